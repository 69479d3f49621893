// Values to and from JSON: numbers, texts, columns, object handles through a stand-in for
// the script objects, and JSON of shapes no value takes.
#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/kv_object.h"
#include "core/object_registry.h"
#include "expr/value.h"
#include "expr/value_json.h"
#include "tests/expr/function_test_support.h"

namespace {

// A user object of a script class: a class name and members that are values.
class CUserObjectDouble : public CkvObject {
public:
    std::string className;
    std::map<std::string, std::unique_ptr<CValue>> members;

    CValue& Member(const std::string& name) {
        auto& slot = members[name];
        if (!slot) slot = std::make_unique<CValue>();
        return *slot;
    }
};

// The script objects as the JSON conversion sees them: the classes "Point" and "Line".
class CBridgeDouble : public CJsonObjectBridge {
public:
    explicit CBridgeDouble(CObjectRegistry& registry) : m_registry(registry) {}

    bool WriteObject(CkvObject& object, Json::Value& json) override {
        auto* user = dynamic_cast<CUserObjectDouble*>(&object);
        if (!user) return false;
        json = Json::Value(Json::objectValue);
        json["_ClassName"] = user->className;
        for (auto& [name, value] : user->members) value->ToJson(name, json);
        return true;
    }
    void ReadObject(CkvObject& object, const Json::Value& json) override {
        auto* user = dynamic_cast<CUserObjectDouble*>(&object);
        if (!user) return;
        for (const std::string& name : json.getMemberNames())
            if (name != "_ClassName") user->Member(name).FromJson(json[name]);
    }
    bool NewObjectOfClass(const std::string& className, uint64_t& id) override {
        std::string lower = className;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
        if (lower != "point" && lower != "line") return false;
        auto* object = new CUserObjectDouble;
        object->className = className;
        id = m_registry.RegisterObject(object);
        m_registry.AddRef(id); // the caller's
        created.push_back(id);
        return true;
    }

    std::vector<uint64_t> created;

private:
    CObjectRegistry& m_registry;
};

class ValueJson : public testing::Test {
protected:
    void SetUp() override { m_previous = SetJsonObjectBridge(&m_bridge); }
    void TearDown() override { SetJsonObjectBridge(m_previous); }

    // A registered user object the test holds one reference on.
    CUserObjectDouble& NewObject(const std::string& className, uint64_t& id) {
        EXPECT_TRUE(m_bridge.NewObjectOfClass(className, id));
        m_held.push_back(id);
        return *static_cast<CUserObjectDouble*>(CObjectRef(id).Get());
    }
    CUserObjectDouble* Object(uint64_t id) {
        CObjectRef pinned(id);
        return static_cast<CUserObjectDouble*>(pinned.Get());
    }
    int LiveCreated() {
        int live = 0;
        for (uint64_t id : m_bridge.created) live += CObjectRef(id) ? 1 : 0;
        return live;
    }
    void ReleaseHeld() {
        for (uint64_t id : m_held) m_registry.Release(id);
        m_held.clear();
    }
    ~ValueJson() override { ReleaseHeld(); }

    CObjectRegistry m_registry;
    CBridgeDouble m_bridge{m_registry};
    CJsonObjectBridge* m_previous = nullptr;
    std::vector<uint64_t> m_held;
};

// The JSON written as text and parsed again, so that round trips go through the text form.
Json::Value ThroughText(const Json::Value& json) {
    Json::StreamWriterBuilder writer;
    const std::string text = Json::writeString(writer, json);
    Json::CharReaderBuilder reader;
    std::unique_ptr<Json::CharReader> parser(reader.newCharReader());
    Json::Value back;
    std::string errors;
    EXPECT_TRUE(parser->parse(text.data(), text.data() + text.size(), &back, &errors)) << errors;
    return back;
}

TEST_F(ValueJson, NumbersAndTextsRoundTrip) {
    Json::Value object(Json::objectValue);
    CValue number;
    number.SetNumber(2.5, 1000); // the time is not written
    number.ToJson("x", object);
    Texts({"a", "b", "c"})->ToJson("names", object);
    Column({1.5, -2, 1e308})->ToJson("column", object);
    Text("caf\xC3\xA9")->ToJson("text", object);
    Empty()->ToJson("empty", object);

    const Json::Value back = ThroughText(object);
    EXPECT_TRUE(back["x"].isDouble());
    EXPECT_EQ(back["x"].asDouble(), 2.5);
    EXPECT_FALSE(back.isMember("empty"));
    ASSERT_TRUE(back["names"].isArray());

    CValue value;
    ASSERT_TRUE(value.FromJson(back["x"]));
    EXPECT_EQ(Numbers(value), (std::vector<double>{2.5}));
    EXPECT_FALSE(value.HasTimes());
    ASSERT_TRUE(value.FromJson(back["names"]));
    EXPECT_EQ(TextsOf(value), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Shape(value), (std::vector<uint32_t>{3, 1, 1}));
    ASSERT_TRUE(value.FromJson(back["column"]));
    EXPECT_EQ(Numbers(value), (std::vector<double>{1.5, -2, 1e308}));
    ASSERT_TRUE(value.FromJson(back["text"]));
    EXPECT_EQ(TextsOf(value), (std::vector<std::string>{"caf\xC3\xA9"}));
}

TEST_F(ValueJson, ScalarsOfEveryJsonKind) {
    struct SCase {
        Json::Value json;
        double number;
    };
    const SCase cases[] = {{Json::Value(true), 1}, {Json::Value(false), 0}, {Json::Value(), 0}, {Json::Value(7), 7}};
    for (const SCase& c : cases) {
        CValue value;
        ASSERT_TRUE(value.FromJson(c.json));
        EXPECT_EQ(Numbers(value), (std::vector<double>{c.number}));
    }
    // Several columns: only the first rows stored elements, in stored order.
    Json::Value object;
    Block(2, 2)->ToJson("m", object);
    EXPECT_EQ(object["m"].size(), 2u);
    EXPECT_EQ(object["m"][1].asDouble(), 2);
}

TEST_F(ValueJson, ShapesNoValueTakesFailAndLeaveTheValue) {
    const char* texts[] = {"[[1, 2]]", "[1, {\"_ClassName\": \"Point\"}]", "[\"a\", [1]]", "[1, \"a\"]",
                           "[{\"_ClassName\": \"Point\"}, 1]", "{\"x\": 1}", "{\"_ClassName\": [1]}",
                           "[{\"_ClassName\": \"Point\"}, {\"_ClassName\": \"Nowhere\"}]"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Json::Value json;
        Json::CharReaderBuilder reader;
        std::unique_ptr<Json::CharReader> parser(reader.newCharReader());
        std::string errors;
        ASSERT_TRUE(parser->parse(text, text + std::string(text).size(), &json, &errors));
        CValue value;
        value.SetNumber(7);
        EXPECT_FALSE(value.FromJson(json));
        EXPECT_EQ(Numbers(value), (std::vector<double>{7}));
    }
    // Objects created before the failure do not outlive it.
    m_registry.RunDeletionPass();
    EXPECT_EQ(LiveCreated(), 0);

    CValue value;
    value.SetNumber(7);
    EXPECT_TRUE(value.FromJson(Json::Value(Json::arrayValue))); // empty: unchanged
    EXPECT_EQ(Numbers(value), (std::vector<double>{7}));
}

TEST_F(ValueJson, UserObjectsRoundTripWithNestedObjects) {
    uint64_t pointId = 0, lineId = 0;
    CUserObjectDouble& point = NewObject("Point", pointId);
    point.Member("x").SetNumber(1);
    point.Member("label").SetString("p");
    CUserObjectDouble& line = NewObject("Line", lineId);
    line.Member("from").SetObjectHandle(pointId);
    line.Member("width").SetNumber(0.5);

    Json::Value object;
    CValue handle;
    handle.SetObjectHandle(lineId);
    handle.ToJson("shape", object);
    const Json::Value back = ThroughText(object);
    EXPECT_EQ(back["shape"]["_ClassName"].asString(), "Line");
    EXPECT_EQ(back["shape"]["from"]["_ClassName"].asString(), "Point");
    EXPECT_EQ(back["shape"]["from"]["x"].asDouble(), 1);

    const size_t before = m_bridge.created.size();
    CValue value;
    ASSERT_TRUE(value.FromJson(back["shape"]));
    ASSERT_TRUE(value.HasHandles());
    EXPECT_EQ(m_bridge.created.size(), before + 2); // a new line and a new point
    const uint64_t newLine = value.GetFirstHandle();
    EXPECT_NE(newLine, lineId);
    CUserObjectDouble* copy = Object(newLine);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->className, "Line");
    EXPECT_EQ(copy->Member("width").GetNumber(), 0.5);
    CUserObjectDouble* from = Object(copy->Member("from").GetFirstHandle());
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(from->Member("label").GetString(), "p");

    // A column of handles is an array of objects and comes back as one.
    CValue two;
    CValue one;
    one.SetObjectHandle(pointId);
    two.AppendAlong(one, 0);
    two.AppendAlong(one, 0);
    Json::Value pair;
    two.ToJson("pair", pair);
    ASSERT_EQ(pair["pair"].size(), 2u);
    CValue pairBack;
    ASSERT_TRUE(pairBack.FromJson(pair["pair"]));
    EXPECT_TRUE(pairBack.HasHandles());
    EXPECT_EQ(pairBack.GetNumRows(), 2u);

    // Everything read back dies with the values that hold it.
    value.Clear();
    pairBack.Clear();
    m_registry.RunDeletionPass();
    EXPECT_EQ(LiveCreated(), 2); // only the test's own two
}

TEST_F(ValueJson, AnObjectThatRefersToItselfEndsAtTheDepthBound) {
    uint64_t id = 0;
    CUserObjectDouble& point = NewObject("Point", id);
    point.Member("self").SetObjectHandle(id);
    Json::Value object;
    CValue handle;
    handle.SetObjectHandle(id);
    handle.ToJson("p", object);
    int depth = 0;
    for (const Json::Value* level = &object["p"]; level->isObject(); level = &(*level)["self"]) ++depth;
    EXPECT_EQ(depth, kMaxJsonDepth);
    point.Member("self").Clear(); // break the cycle so the object can die

    // Reading nests no deeper either.
    Json::Value deep(Json::objectValue);
    Json::Value* level = &deep;
    for (int i = 0; i < 3 * kMaxJsonDepth; ++i) {
        (*level)["_ClassName"] = "Point";
        level = &(*level)["self"];
        *level = Json::Value(Json::objectValue);
    }
    CValue value;
    EXPECT_TRUE(value.FromJson(deep));
    EXPECT_TRUE(value.HasHandles());
    value.Clear();
}

TEST_F(ValueJson, WithoutScriptObjectsHandlesWriteNullAndObjectsAreRefused) {
    SetJsonObjectBridge(nullptr);
    uint64_t id = 0;
    NewObject("Point", id);
    Json::Value object;
    CValue handle;
    handle.SetObjectHandle(id);
    handle.ToJson("p", object);
    EXPECT_TRUE(object["p"].isNull());
    CValue value;
    Json::Value json(Json::objectValue);
    json["_ClassName"] = "Point";
    EXPECT_FALSE(value.FromJson(json));
}

} // namespace
