/*
 * Lets script objects take part in the JSON conversions of values and builds a script object from
 * JSON text. The bridge forwards both directions to the user object's own conversion, and one
 * shared instance is registered once per process. Object creation from text runs in a fixed order:
 * trim, parse, find the class, create, fill, then release.
 */
#include "scripting/json_bridge.h"

#include <memory>
#include <mutex>

#include <json/json.h>

#include "core/object_registry.h"
#include "expr/value.h"
#include "expr/value_json.h"
#include "scripting/class_table.h"
#include "scripting/user_object.h"

namespace {

// Holds no state, so one instance can serve every conversion. Objects that are not user objects
// are declined on writing, with the JSON left as it was, and ignored on reading.
class CUserObjectJsonBridge : public CJsonObjectBridge {
public:
    bool WriteObject(CkvObject& object, Json::Value& json) override {
        auto* user = dynamic_cast<CUserObject*>(&object);
        if (!user) return false;
        user->ToJsonObject(json);
        return true;
    }

    void ReadObject(CkvObject& object, const Json::Value& json) override {
        if (auto* user = dynamic_cast<CUserObject*>(&object)) user->FromJsonObject(json);
    }

    bool NewObjectOfClass(const std::string& className, uint64_t& id) override {
        return ::NewObjectOfClass(className, id) != 0;
    }
};

// The JSON forms of scripts bound their nesting as the conversions of values do (each
// level of an object is two levels of JSON: the object and its member), with room to spare.
constexpr int kMaxJsonReadNesting = 2 * kMaxJsonDepth + 8;

} // namespace

void InstallUserObjectJsonBridge() {
    // Static because SetJsonObjectBridge receives its address; a local would be gone when this
    // function returns.
    static CUserObjectJsonBridge bridge;
    static std::once_flag installed;
    std::call_once(installed, [] { SetJsonObjectBridge(&bridge); });
}

bool ParseJsonText(const std::string& text, Json::Value& json) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    builder["allowComments"] = true;
    builder["stackLimit"] = kMaxJsonReadNesting;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // Parsing goes into a local that is swapped in only on success, so a failed parse leaves the
    // caller's value as it was.
    Json::Value parsed;
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) return false;
    } catch (const std::exception&) {
        return false; // nesting beyond the bound
    }
    json.swap(parsed);
    return true;
}

// The two writers are the library's classic ones, whose text forms scripts rely on.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::string WriteJsonText(const Json::Value& json, bool styled) {
    if (styled) {
        Json::StyledWriter writer;
        return writer.write(json);
    }
    Json::FastWriter writer;
    return writer.write(json);
}
#pragma GCC diagnostic pop

// On either failure the result is left untouched. Text of nothing but white space is parsed as an
// empty string.
bool NewObjectFromJsonText(const std::string& text, CValue& result, std::string& error) {
    const size_t first = text.find_first_not_of(" \t\r\n\v\f");
    const size_t last = text.find_last_not_of(" \t\r\n\v\f");
    const std::string trimmed =
        first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    Json::Value json;
    if (!ParseJsonText(trimmed, json)) {
        error = "Failed to parse JSON String";
        return false;
    }
    std::string className;
    // The const reference selects the lookup that does not insert: on the non-const value, asking
    // for a missing "_ClassName" would add a null member. isObject comes first because looking up
    // a name in an array or a number is an error in the library.
    const Json::Value& parsed = json;
    if (parsed.isObject() && parsed["_ClassName"].isString()) className = parsed["_ClassName"].asString();
    uint64_t id = 0;
    if (className.empty() || !NewObjectOfClass(className, id)) {
        error = "Failed to create object, class not found";
        return false;
    }
    // The result gets the handle and the object is filled, under a pin, before Release runs at the
    // end; releasing earlier could leave nothing to fill.
    result.SetObjectHandle(id);
    {
        CObjectRef pinned(id);
        if (auto* user = dynamic_cast<CUserObject*>(pinned.Get())) user->FromJsonObject(json);
    }
    if (CObjectRegistry* registry = CObjectRegistry::Get()) registry->Release(id);
    return true;
}
