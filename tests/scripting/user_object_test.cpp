// Script classes and their objects: the class parse, new objects with their members and
// events, member calls, the JSON forms, the built-in classes and objects used by several
// threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "core/string_table.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "scripting/class_table.h"
#include "scripting/json_bridge.h"
#include "scripting/user_object.h"
#include "scripting/variable.h"
#include "sequences/sequence.h"
#include "tests/support/temp_dir.h"

namespace {

// Tells the test when the registry has deleted it: held by an object that is to die, it
// dies after that object's destructor has run.
class CSentinel : public CkvObject {
public:
    ~CSentinel() override {
        std::lock_guard lock(s_lock);
        ++s_deleted;
        s_deletedChanged.notify_all();
    }
    static std::mutex s_lock;
    static std::condition_variable s_deletedChanged;
    static int s_deleted;
};
std::mutex CSentinel::s_lock;
std::condition_variable CSentinel::s_deletedChanged;
int CSentinel::s_deleted = 0;

class UserObjects : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        DrainAlertQueue();
    }
    void TearDown() override { DrainAlertQueue(); }

    // Compiles a sequence text that declares classes; its error text.
    static std::string Compile(const std::string& text) {
        CSequence sequence;
        sequence.SetNoStatus(1);
        sequence.SetSource(text);
        std::string error;
        int line = 0;
        sequence.CompileText(error, line, 0);
        return error;
    }
    // Hands a class text to the class object of that name, as the compiler does; the error.
    static std::string Parse(const std::string& className, const std::string& text) {
        CChannelSpecifier command;
        command.SetSimpleName("setscriptandcompile");
        CValue value;
        value.SetString(text);
        std::string error;
        CObjectRegistry::AccessOuterVariable(GetOrMakeClassObject(className), command, value, error);
        return error;
    }
    static uint64_t ClassId(const std::string& className) {
        uint64_t id = 0;
        FindClassId(className, id);
        return id;
    }
    CVariableList& Globals() { return m_doc.GetConnectionList().GetGlobalVariables(); }
    // A new object of the class, held by the document's global variable of that name.
    uint64_t Hold(const std::string& name, const std::string& className) {
        CValue handle;
        EXPECT_TRUE(NewObjectHandleOfClass(className, handle)) << className;
        Globals().DeclareVariable(name, 0, 0, 0);
        Globals().StoreVariableValue(name, handle);
        return handle.GetFirstHandle();
    }
    // Lets go of the object a global variable holds and waits (bounded) until the registry
    // has deleted it.
    void ReleaseAndAwaitDeletion(const std::string& name, uint64_t id) {
        int before = 0;
        {
            std::lock_guard lock(CSentinel::s_lock);
            before = CSentinel::s_deleted;
        }
        {
            CObjectRef pinned(id);
            auto* object = dynamic_cast<CUserObject*>(pinned.Get());
            ASSERT_NE(object, nullptr);
            CValue sentinel;
            sentinel.SetObjectHandle(m_registry.RegisterObject(new CSentinel));
            object->GetMembers().DeclareVariable("sentinel", 0, 0, 0);
            object->GetMembers().StoreVariableValue("sentinel", sentinel);
        }
        Globals().StoreVariableValue(name, CValue());
        // The object, then the variable that held the sentinel, then the sentinel die, each
        // in a deletion pass: three here, or the registry's own (one a second) for an object
        // that a stopping thread still pins.
        for (int pass = 0; pass < 3; ++pass)
            m_registry.RunDeletionPass();
        std::unique_lock lock(CSentinel::s_lock);
        ASSERT_TRUE(CSentinel::s_deletedChanged.wait_for(lock, std::chrono::seconds(10),
                                                         [&] { return CSentinel::s_deleted > before; }));
    }
    // What scripts printed so far, joined by "|".
    static std::string Printed() {
        std::string out;
        for (const SAlertEntry& entry : DrainAlertQueue())
            out += (out.empty() ? "" : "|") + entry.text;
        return out;
    }
    // The error of script code that fails, without the place the run adds to it.
    static std::string ErrorOf(const std::string& text) {
        std::string error;
        if (ExecuteCodeString(text, &error, nullptr)) return "(no error)";
        DrainAlertQueue();
        return error.substr(0, error.find(':'));
    }
    // Runs script code; what it printed joined by "|", then " ERR " and the error on failure.
    static std::string Run(const std::string& text) {
        std::string error;
        const int ok = ExecuteCodeString(text, &error, nullptr);
        std::string out;
        for (const SAlertEntry& entry : DrainAlertQueue())
            out += (out.empty() ? "" : "|") + entry.text;
        if (!ok) out += " ERR " + error;
        return out;
    }
    // A member read through the object's member protocol.
    static void ReadMember(uint64_t id, const std::string& name, CValue& value) {
        CChannelSpecifier reference;
        reference.SetText(name);
        std::string error;
        EXPECT_EQ(CObjectRegistry::GetValue(id, reference, value, error), 1) << name << ": " << error;
    }
    static double Number(uint64_t id, const std::string& name) {
        CValue value;
        ReadMember(id, name, value);
        return value.GetNumber();
    }
    static std::string Text(uint64_t id, const std::string& name) {
        CValue value;
        ReadMember(id, name, value);
        return value.GetString();
    }
    static uint64_t Handle(uint64_t id, const std::string& name) {
        CValue value;
        ReadMember(id, name, value);
        return value.HasHandles() ? value.GetFirstHandle() : 0;
    }
    static bool HasMember(uint64_t id, const std::string& name) {
        CObjectRef pinned(id);
        auto* object = dynamic_cast<CUserObject*>(pinned.Get());
        return object && object->GetMembers().HasVariable(name);
    }

    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
};

TEST_F(UserObjects, ClassParseErrorsEndTheParseAndKeepWhatCameBefore) {
    struct SCase {
        const char* text;
        std::string error;
        const char* kept; // a member declared before the error
    };
    const SCase cases[] = {
        {"class A\n  local x = 1\nclass B\n", LoadStringResource(61050), "x"},
        {"class A : Missing\n", LoadStringResource(61052), nullptr},
        {"class A : 5\n", LoadStringResource(61051), nullptr},
        {"class A\n  local x\n  function F\n", LoadStringResource(60957), "x"},
        {"class A\n  local x\n  endfunction\n", LoadStringResource(61053), "x"},
        {"class A\n  local x = 1\n  local y = (2\n  local z = 3\n", "", "x"}, // the compiler's own text
        // Accepted: two words have no base; comments, quotes and continuations.
        {"class A\n", "", nullptr},
        {"class A /* a : Missing */\n  local string s = \"// kept\" // dropped\n  local t = \\\n 4\n", "",
         "t"},
    };
    for (const SCase& c : cases) {
        RemoveAllClasses();
        const std::string error = Parse("A", c.text);
        if (std::string(c.text).find("(2") != std::string::npos) {
            EXPECT_FALSE(error.empty()) << c.text;
            EXPECT_FALSE(HasMember(ClassId("A"), "z")) << c.text;
        } else {
            EXPECT_EQ(error, c.error) << c.text;
        }
        if (c.kept) {
            EXPECT_TRUE(HasMember(ClassId("A"), c.kept)) << c.text;
        }
    }
    EXPECT_EQ(Text(ClassId("A"), "s"), "// kept");
    EXPECT_EQ(Number(ClassId("A"), "t"), 4);
}

TEST_F(UserObjects, AClassWhoseBaseChainLeadsBackToItselfIsRefused) {
    const std::string loop = "A class cannot be derived from itself or from a class derived from it.";
    EXPECT_EQ(Parse("A", "class A : A\n"), loop);
    EXPECT_EQ(Parse("B", "class B : A\n"), "");
    EXPECT_EQ(Parse("C", "class C : B\n"), "");
    EXPECT_EQ(Parse("A", "class A : C\n"), loop);
    EXPECT_EQ(Hold("c", "C") != 0, true);
    EXPECT_EQ(Run("? c.ToJson()"), "{\"_ClassName\":\"c\"}\n");
}

const char* const kShapes = R"(
class Base
  local x = 1
  local string transient note = "n"
  local transient string y = 4
  function OnCreate()
    ? "create base"
    ? z
  endfunction
  function OnDestroy()
    ? "destroy base"
  endfunction
  function Bump(a)
    x = x + a
    return Kind()
  endfunction
  function Kind()
    return "base"
  endfunction
endclass
class Derived : Base
  local x = 2
  local z = 3
  function OnCreate()
    ? "create derived"
  endfunction
  function OnDestroy()
    ? "destroy derived"
    ? z
  endfunction
  function Kind()
    return "derived"
  endfunction
endclass
)";

TEST_F(UserObjects, InstancesTakeTheMembersAndEventsOfTheirWholeChain) {
    ASSERT_EQ(Compile(kShapes), "");
    const uint64_t id = Hold("d", "Derived");
    DrainAlertQueue();

    // Both declare x: the base's initial value is the one copied last.
    EXPECT_EQ(Run("? d.x\n? d.note"), "1|n");
    // "string transient" is a transient text; "transient string" a member named "string".
    EXPECT_TRUE(HasMember(id, "string"));
    EXPECT_FALSE(HasMember(id, "y"));
    EXPECT_EQ(Run("? d.ToJson()"), "{\"_ClassName\":\"derived\",\"x\":1.0,\"z\":3.0}\n");

    // A function of the base runs on the instance, and calls reach the most derived first.
    EXPECT_EQ(Run("? d.Bump(5)\n? d.x\nd.x = 10\n? d.x"), "derived|6|10");
    EXPECT_EQ(Number(ClassId("Base"), "x"), 1);

    ReleaseAndAwaitDeletion("d", id);
    EXPECT_EQ(Printed(), "destroy derived|3|destroy base");
}

TEST_F(UserObjects, OnCreateRunsBaseFirstAndSeesTheInstance) {
    ASSERT_EQ(Compile(kShapes), "");
    DrainAlertQueue();
    CValue handle;
    ASSERT_TRUE(NewObjectHandleOfClass("DERIVED", handle));
    // The base's OnCreate sees the instance's own member z.
    EXPECT_EQ(Printed(), "create base|3|create derived");
}

TEST_F(UserObjects, AnOnDestroyThatMakesObjectsRunsWhenTheRegistryDeletesItsObject) {
    // Deleting runs on the registry's pass; "OnDestroy" makes new objects there (new, and
    // FromJson of a nested object, through the class table and the registry) and reads
    // members, its own and the new objects'.
    ASSERT_EQ(Compile("class Keeper\n  local n = 4\n  local made\n  function OnDestroy()\n"
                      "    private p = new(CPoint)\n    p.y = 1\n"
                      "    FromJson('{\"made\": {\"_ClassName\": \"CPoint\", \"x\": 2}}')\n"
                      "    ? n + made.x + p.y\n  endfunction\nendclass\n"),
              "");
    const uint64_t id = Hold("k", "Keeper");
    ReleaseAndAwaitDeletion("k", id);
    EXPECT_EQ(Printed(), "7");
}

TEST_F(UserObjects, CopyCommandsThatNameNoLiveUserObjectAreRefused) {
    ASSERT_EQ(Compile("class P\n  local x = 1\n  function Forge(n)\n    copyuserobjectto = n\n  "
                      "endfunction\nendclass\n"),
              "");
    const uint64_t id = Hold("p", "P");
    const uint64_t variable = m_registry.RegisterObject(new CVariable);
    const std::string refused = LoadStringResource(61058);
    for (const std::string& forged : {std::string("123456"), std::to_string(variable), std::to_string(id),
                                      std::to_string(ClassId("P")), std::string("1.5"), std::string("\"7\"")})
        EXPECT_EQ(ErrorOf("p.Forge(" + forged + ")"), refused) << forged;

    // A live user object without a class takes the class's members.
    CValue plain;
    const uint64_t target = m_registry.RegisterObject(new CUserObject);
    plain.SetObjectHandle(target);
    EXPECT_EQ(Run("p.Forge(" + std::to_string(target) + ")"), "");
    EXPECT_TRUE(HasMember(target, "x"));
}

TEST_F(UserObjects, MemberReadsAndTheOuterLookup) {
    ASSERT_EQ(Compile("class Counter\n  local n = 0\n  function Add(k)\n    Local.n = n + k\n"
                      "    declarelocal.extra = 9\n    return this.n\n  endfunction\nendclass\n"),
              "");
    const uint64_t id = Hold("c", "Counter");
    EXPECT_EQ(Run("? c.Add(2)\n? c.Add(3)\n? c.n\n? c.extra"), "2|5|5|9");
    EXPECT_EQ(ErrorOf("? c.missing"), LoadStringResource(8090));
    EXPECT_EQ(Handle(id, "this"), id);
}

TEST_F(UserObjects, JsonFormsNestObjectsAndReadThemBack) {
    ASSERT_EQ(Compile("class Point\n  local x = 1\n  local string label = \"p\"\n  local empty\nendclass\n"
                      "class Line\n  local from\n  local self\n  local gone\nendclass\n"),
              "");
    Hold("p", "Point");
    const uint64_t line = Hold("l", "Line");
    CValue null;
    null.SetKind(1);
    null.SetPointerName("null");
    {
        CObjectRef pinned(line);
        static_cast<CUserObject*>(pinned.Get())->GetMembers().StoreVariableValue("gone", null);
    }
    EXPECT_EQ(Run("l.from = p\nl.self = l\n? l.ToJson()"),
              "{\"_ClassName\":\"line\",\"from\":{\"_ClassName\":\"point\",\"label\":\"p\",\"x\":1.0},"
              "\"gone\":null,"
              "\"self\":null}\n");
    EXPECT_EQ(Run("? p.ToJson(1)"),
              "{\n   \"_ClassName\" : \"point\",\n   \"label\" : \"p\",\n   \"x\" : 1.0\n}\n");

    // Read back: a new line whose "from" is a new point.
    CValue copy;
    std::string error;
    ASSERT_TRUE(NewObjectFromJsonText(
        " {\"_ClassName\":\"line\",\"from\":{\"_ClassName\":\"point\",\"x\":7}} ", copy, error));
    const uint64_t from = Handle(copy.GetFirstHandle(), "from");
    ASSERT_NE(from, 0u);
    EXPECT_EQ(Number(from, "x"), 7);
    EXPECT_EQ(Text(from, "label"), "p"); // its class's own member

    // FromJson on an object: the members, or nothing for a text that is no JSON.
    EXPECT_EQ(Run("p.FromJson('{\"x\": 3, \"extra\": [\"a\", \"b\"]}')\n? p.x\n? p.extra[1]"), "3|b");
    EXPECT_EQ(ErrorOf("p.FromJson('{x: 1')"), "Failed to parse JSON String");
    EXPECT_FALSE(NewObjectFromJsonText("{\"_ClassName\":\"nothing\"}", copy, error));
    EXPECT_EQ(error, "Failed to create object, class not found");
    EXPECT_FALSE(NewObjectFromJsonText("[1", copy, error));
    EXPECT_EQ(error, "Failed to parse JSON String");

    // Nesting is bounded on reading: a deep text is refused, not followed.
    EXPECT_FALSE(NewObjectFromJsonText(std::string(100000, '[') + std::string(100000, ']'), copy, error));
    std::string deep = "{\"_ClassName\":\"line\"}";
    for (int i = 0; i < 200; ++i)
        deep = "{\"_ClassName\":\"line\",\"from\":" + deep + "}";
    EXPECT_FALSE(NewObjectFromJsonText(deep, copy, error));
    Globals().StoreVariableValue("l", CValue()); // breaks nothing: "self" is l itself
}

TEST_F(UserObjects, BuiltInClassesInEitherLetterCase) {
    for (const char* name : {"CRect", "crect"}) {
        CValue rect;
        ASSERT_TRUE(NewObjectHandleOfClass(name, rect)) << name;
        CObjectRef pinned(rect.GetFirstHandle());
        auto* object = dynamic_cast<CUserObject*>(pinned.Get());
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->ToJsonText(false),
                  "{\"_ClassName\":\"CRect\",\"bottom\":0.0,\"left\":0.0,\"right\":0.0,\"top\":0.0}\n");
    }
    const uint64_t font = Hold("f", "cfont");
    EXPECT_EQ(Text(font, "Name"), "Arial");
    EXPECT_EQ(Number(font, "Height"), 16);
    EXPECT_EQ(Run("? f.Bold\nf.Name = \"Mono\"\n? f.Name"), "0|Mono");

    // An unknown class makes nothing: the next id registered follows the one before.
    const uint64_t before = m_registry.RegisterObject(new CkvObject);
    uint64_t id = 7;
    EXPECT_EQ(NewObjectOfClass("CNothing", id), 0);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(m_registry.RegisterObject(new CkvObject), before + 1);
}

TEST_F(UserObjects, BuiltInClassesAreRegisteredInTheirOrder) {
    // The registry numbers its objects as they come: the prototypes' ids follow the order.
    const char* const order[] = {
        "CRect",       "CPoint",       "CFont",         "CColumnReport",    "CColumnReportCol",
        "CCommDevice", "CCommEServer", "CCommEthernet", "CCommEthernetUDP", "CCommSerial"};
    uint64_t previous = 0;
    for (const char* name : order) {
        const uint64_t id = ClassId(name);
        EXPECT_GT(id, previous) << name;
        previous = id;
    }
}

TEST_F(UserObjects, LocalThreadsAndEditorSupport) {
    ASSERT_EQ(Compile("class Worker\n  local n = 0\n  function Spin()\n    while (1)\n      n = n + 1\n"
                      "      delay(0.01)\n    endwhile\n  endfunction\nendclass\n"),
              "");
    const uint64_t id = Hold("w", "Worker");
    EXPECT_EQ(ErrorOf("w.StartLocalThread()"), LoadStringResource(60930));
    EXPECT_EQ(Run("? w.GetLocalThreadStatus(\"t\")"), "Thread not found");
    EXPECT_EQ(ErrorOf("w.StartLocalThread(\"Spin()\", \"t\")\nw.StartLocalThread(\"Spin()\", \"t\")"),
              LoadStringResource(61007));
    EXPECT_NE(Run("? w.GetLocalThreadStatus(\" t \")"), "Thread stopped");
    EXPECT_EQ(Run("w.StopLocalThread(\"t\")\n? w.GetLocalThreadStatus(\"t\")"), "Thread stopped");

    // A thread still running when its object is released is stopped with it.
    EXPECT_EQ(Run("w.StartLocalThread(\"Spin()\", \"t\")"), "");
    {
        CObjectRef pinned(id);
        auto* object = static_cast<CUserObject*>(pinned.Get());
        std::vector<std::string> names;
        object->SetName("w");
        object->GetVariableNames("w", names);
        EXPECT_NE(std::find(names.begin(), names.end(), "GetLocalThreadStatus"), names.end());
        EXPECT_NE(std::find(names.begin(), names.end(), "n"), names.end());
        names.clear();
        object->GetFunctionNames("w", names);
        EXPECT_NE(std::find(names.begin(), names.end(), "Spin"), names.end());
        CChannelSpecifier help;
        help.SetText("StopLocalThread");
        std::string text;
        EXPECT_EQ(object->GetMemberHelp(help, text), 1);
        EXPECT_EQ(text, LoadStringResource(61016));
    }
    ReleaseAndAwaitDeletion("w", id);
}

TEST_F(UserObjects, ThreadsCreatingCallingAndReleasingObjectsAtOnce) {
    ASSERT_EQ(Compile("class Cell\n  local v = 0\n  function Set(a)\n    v = a\n    return v\n  endfunction\n"
                      "endclass\n"),
              "");
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                CValue cell;
                if (!NewObjectHandleOfClass(t % 2 ? "Cell" : "CPoint", cell)) {
                    ++failures;
                    continue;
                }
                CChannelSpecifier call;
                call.SetText(t % 2 ? "Set(" + std::to_string(i) + ")" : "x");
                call.SetCallFlag(t % 2);
                CValue result;
                std::string error;
                if (!CObjectRegistry::GetValue(cell.GetFirstHandle(), call, result, error) ||
                    result.GetNumber() != (t % 2 ? i : 0))
                    ++failures;
                CObjectRef pinned(cell.GetFirstHandle());
                if (auto* object = dynamic_cast<CUserObject*>(pinned.Get())) object->ToJsonText(i % 2 == 0);
            }
        });
    // Meanwhile the class is compiled again and the registry deletes what was let go.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Parse("Cell", "class Cell\n  local v = " + std::to_string(i) + "\n"), "");
        m_registry.RunDeletionPass();
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
