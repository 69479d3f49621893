// Values to and from JSON: numbers, texts, columns of them, and object handles as the
// user objects they refer to.
#include "expr/value_json.h"

#include <atomic>
#include <exception>
#include <vector>

#include <json/json.h>

#include "core/object_registry.h"
#include "core/string_ops.h"
#include "expr/value.h"

namespace {

std::atomic<CJsonObjectBridge*> g_bridge{nullptr};

// Nesting of the conversions running on this thread (user objects convert their members
// through values again).
thread_local int t_depth = 0;

class CDepthGuard {
public:
    CDepthGuard() { ++t_depth; }
    ~CDepthGuard() { --t_depth; }
    CDepthGuard(const CDepthGuard&) = delete;
    CDepthGuard& operator=(const CDepthGuard&) = delete;
    bool TooDeep() const { return t_depth > kMaxJsonDepth; }
};

// The object of the id into json (left null when it is no user object).
void WriteObject(uint64_t id, Json::Value& json) {
    json = Json::Value(Json::nullValue);
    CJsonObjectBridge* bridge = g_bridge.load();
    if (!bridge) return;
    CObjectRef pinned(id);
    if (pinned) bridge->WriteObject(*pinned.Get(), json);
}

// A new object of the class named in the JSON object, which then reads its members; the
// id with the one reference the bridge took for it, or 0 when the class cannot be created.
uint64_t NewObjectFrom(const Json::Value& json) {
    CJsonObjectBridge* bridge = g_bridge.load();
    if (!bridge) return 0;
    const Json::Value& name = json["_ClassName"];
    if (!name.isString()) return 0;
    uint64_t id = 0;
    if (!bridge->NewObjectOfClass(name.asString(), id) || id == 0) return 0;
    CObjectRef pinned(id);
    if (pinned) bridge->ReadObject(*pinned.Get(), json);
    return id;
}

} // namespace

CJsonObjectBridge* SetJsonObjectBridge(CJsonObjectBridge* bridge) {
    return g_bridge.exchange(bridge);
}

void CValue::ToJson(const std::string& key, Json::Value& object) {
    if (!(object.isNull() || object.isObject())) return;
    if (m_nKind == 1 && IsSameName(m_strText, "null")) {
        object[key] = Json::Value(Json::nullValue); // the script value null
        return;
    }
    if (m_nRows == 0) return;
    CDepthGuard depth;
    Json::Value& slot = object[key];
    if (depth.TooDeep()) {
        slot = Json::Value(Json::nullValue);
        return;
    }
    if (HasHandles()) {
        if (m_nRows == 1) {
            WriteObject(ValueNumberToId(GetNumber()), slot);
            return;
        }
        slot = Json::Value(Json::arrayValue);
        for (uint32_t i = 0; i < m_nRows; ++i) {
            Json::Value& element = slot[i];
            if (i < m_numbers.size()) WriteObject(ValueNumberToId(m_numbers[i]), element);
        }
        return;
    }
    if (m_nRows == 1) {
        slot = IsString() ? Json::Value(GetString()) : Json::Value(GetNumber());
        return;
    }
    // Several rows: the first rows stored elements, in stored order.
    slot = Json::Value(Json::arrayValue);
    for (uint32_t i = 0; i < m_nRows; ++i) {
        if (IsString())
            slot.append(i < m_texts.size() ? Json::Value(m_texts[i]) : Json::Value(""));
        else
            slot.append(i < m_numbers.size() ? Json::Value(m_numbers[i]) : Json::Value(0.0));
    }
}

bool CValue::FromJson(const Json::Value& json) {
    CDepthGuard depth;
    if (depth.TooDeep()) return false;
    // Built aside and copied in at the end, so a failure leaves this value as it was.
    CValue built;
    std::vector<uint64_t> created; // ids holding one reference each until handed over
    auto releaseCreated = [&created] {
        for (uint64_t id : created) ReleaseValueId(static_cast<double>(id));
        created.clear();
    };
    try {
        if (json.isObject()) {
            const uint64_t id = NewObjectFrom(json);
            if (id == 0) return false;
            created.push_back(id);
            built.SetObjectHandle(id);
        } else if (json.isArray()) {
            if (json.empty()) return true; // an empty array leaves the value as it is
            const Json::ArrayIndex count = json.size();
            const Json::Value& head = json[0];
            if (head.isString()) {
                std::vector<std::string> texts;
                texts.reserve(count);
                for (const Json::Value& element : json) {
                    if (element.isArray() || element.isObject()) return false;
                    texts.push_back(element.asString());
                }
                built.SetFromStringArray(texts, count, 1, 1);
            } else if (head.isObject()) {
                for (const Json::Value& element : json) {
                    if (!element.isObject()) {
                        releaseCreated();
                        return false;
                    }
                    const uint64_t id = NewObjectFrom(element);
                    if (id == 0) {
                        releaseCreated();
                        return false;
                    }
                    created.push_back(id);
                }
                // One reference per element for the built value, as every handle value holds.
                for (uint64_t id : created) {
                    AddRefValueId(static_cast<double>(id));
                    built.m_numbers.push_back(static_cast<double>(id));
                }
                built.m_nHandles = 1;
                built.m_nRows = count;
            } else {
                std::vector<double> numbers;
                numbers.reserve(count);
                for (const Json::Value& element : json) {
                    if (element.isArray() || element.isObject() || element.isString()) return false;
                    numbers.push_back(element.asDouble());
                }
                built.SetFromDoubleArrays(numbers, count, 1, 1);
            }
        } else if (json.isString()) {
            built.SetString(json.asString());
        } else {
            built.SetNumber(json.asDouble()); // numbers, true 1, false and null 0
        }
    } catch (const std::exception&) {
        releaseCreated();
        return false;
    }
    Copy(built);
    releaseCreated(); // this value now holds its own references
    return true;
}
