// Script variables and variable tables: the members of a variable, the table's names,
// copies and archive forms, through the member protocol as scripts reach them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "channels/channel_list.h"
#include "channels/v_channel.h"
#include "core/object_registry.h"
#include "core/string_ops.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "scripting/variable.h"
#include "scripting/variable_list.h"
#include "tests/support/archive_bytes.h"

namespace {

class VariableTest : public testing::Test {
protected:
    // A read or call through the table: "ok: <display>" or "error: <text>".
    std::string Get(const std::string& text) {
        CChannelSpecifier spec;
        spec.SetText(text);
        CValue result;
        std::string error;
        if (!m_table.GetMember(spec, result, error)) return "error: " + error;
        return "ok: " + result.FormatDisplay(-1, 0);
    }
    // The value to assign is made by the filler.
    template <class Fill> std::string Set(const std::string& text, Fill fill) {
        CValue value;
        fill(value);
        CChannelSpecifier spec;
        spec.SetText(text);
        std::string error;
        if (!m_table.SetMember(spec, value, error)) return "error: " + error;
        return "ok";
    }
    static auto Number(double n, double time = 0) {
        return [=](CValue& v) { v.SetNumber(n, time); };
    }
    static auto Column(std::vector<double> numbers, std::vector<double> times = {}) {
        return [=](CValue& v) {
            v.SetFromDoubleArrays(numbers, static_cast<uint32_t>(numbers.size()), 1, 1, times.empty() ? nullptr : &times);
        };
    }
    static auto Pointer(const std::string& target) {
        return [=](CValue& v) {
            v.Clear();
            v.SetKind(1);
            v.SetPointerName(target);
        };
    }

    CObjectRegistry m_registry;
    CVariableList m_table;
};

TEST_F(VariableTest, MembersOfAVariable) {
    ASSERT_EQ(m_table.DeclareVariable("x", 0, 0, 0), 1);
    ASSERT_EQ(m_table.DeclareVariable("strT", 0, 1, 0), 1);
    // Writes convert to the variable's kind; a single undated value gets the clock time.
    EXPECT_EQ(Set("x", [](CValue& v) { v.SetString("12.5"); }), "ok");
    EXPECT_EQ(Get("x"), "ok: 12.5");
    EXPECT_EQ(Get("x.Time").rfind("ok: ", 0), 0u) << "stamped";
    EXPECT_EQ(Set("strT", Number(3)), "ok");
    CValue text;
    CChannelSpecifier t;
    t.SetText("strT");
    std::string error;
    ASSERT_EQ(m_table.GetMember(t, text, error), 1);
    EXPECT_TRUE(text.IsString());
    EXPECT_EQ(text.GetString(), "3");

    ASSERT_EQ(Set("x", Column({3, 2, 1}, {30, 20, 10})), "ok");
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"x", "ok: {3, 2, 1}"},
        {"x[1]", "ok: 2"},
        {"x.Time", "ok: {30, 20, 10}"},
        {"x.AddValue()", "error: C1060 Improper number of parameters"},
        {"x.AddValue({7, 8})", "error: AddValue requires a value with Time if value has multiple rows"},
        {"x.ClearHistory(2)", "ok: "},
        {"x", "ok: {3, 2}"},
        {"x.ClearHistory(1e10)", "error: ClearHistory() parameter must be a positive integer"},
        {"x.ClearHistory(-5)", "ok: "},
        {"x", "ok: "},
        {"x.Pop()", "ok: "}, // empty: an empty result, nothing removed
        {"x.Append(4)", "ok: "},
        {"x.Append(5)", "ok: "},
        {"x.Push(6)", "ok: "},
        {"x", "ok: {6, 4, 5}"},
        {"x.Pop()", "ok: 6"},
        {"x.InsertAt(1, 9)", "ok: "},
        {"x", "ok: {4, 9, 5}"},
        {"x.InsertAt(1)", "error: C1060 Improper number of parameters"},
        {"x.RemoveAt(5)", "ok: "},
        {"x.RemoveAt(1, 10)", "ok: "},
        {"x", "ok: 4"},
        {"x.RemoveAt()", "error: C1060 Improper number of parameters"},
        {"x.NoSuchMember", "error: "}, // no handles: fails without a text
    };
    for (const auto& c : cases)
        EXPECT_EQ(Get(c.text), c.expected) << c.text;

    // The history length: only assigned; 0 and below are refused.
    EXPECT_EQ(Set("x.HistoryLength", Number(0)), "error: History Length must be a positive integer");
    EXPECT_EQ(Set("x.HistoryLength", Number(2.7)), "ok");
    EXPECT_EQ(Get("x.HistoryLength"), "error: ");
    EXPECT_EQ(Get("x.ClearHistory()"), "ok: ");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Get("x.AddValue(" + std::to_string(i) + ")"), "ok: ");
    EXPECT_EQ(Get("x"), "ok: {3, 2}");
}

TEST_F(VariableTest, TimesAndReadOnlyVariables) {
    m_table.DeclareVariable("x", 0, 0, 0);
    ASSERT_EQ(Set("x", Column({1, 2})), "ok");
    EXPECT_EQ(Get("x.Time"), "error: C1112 Tried to do a GetTime() on a value without any time associated");
    ASSERT_EQ(Set("x.Time[1]", Column({500, 400})), "ok"); // times from row 1 on; the rows grow
    EXPECT_EQ(Get("x.Time"), "ok: {0, 500, 400}");

    // A define refuses later writes but takes its declaration's value.
    m_table.DeclareVariable("K", 1, 0, 0);
    CValue five, seven;
    Number(5)(five);
    Number(7)(seven);
    EXPECT_EQ(m_table.SetVariableByName("K", five, nullptr, 1), 1);
    EXPECT_EQ(Set("K", Number(6)), "error: C1133 Tried to write to a read only variable.");
    std::string error;
    EXPECT_EQ(m_table.SetVariableByName("K", seven, &error, 0), 0);
    EXPECT_EQ(Get("K"), "ok: 5");
}

TEST_F(VariableTest, TableNamesAndCopies) {
    ASSERT_EQ(m_table.DeclareVariable("Level", 0, 0, 0), 1);
    ASSERT_EQ(Set("Level", Number(4, 100)), "ok");
    // Another letter case names the same variable and keeps its value.
    ASSERT_EQ(m_table.DeclareVariable("LEVEL", 0, 0, 0), 1);
    EXPECT_EQ(Get("level"), "ok: 4");
    CChannelSpecifier dotted;
    dotted.SetSimpleName(".Level");
    CValue read;
    std::string readError;
    EXPECT_EQ(m_table.GetMember(dotted, read, readError), 1);
    EXPECT_EQ(read.GetNumber(), 4);
    std::vector<std::string> names;
    m_table.GetNameList(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Level"}));
    EXPECT_EQ(Get("Absent"), "error: ");

    CVariableList copy;
    copy.CopyFrom(m_table);
    CChannelSpecifier spec;
    spec.SetText("Level");
    CValue five;
    five.SetNumber(5);
    std::string error;
    ASSERT_EQ(copy.SetMember(spec, five, error), 1);
    EXPECT_EQ(Get("Level"), "ok: 4") << "the copy's variable is its own";

    // A variable another holder references outlives the table.
    uint64_t id = 0;
    ASSERT_EQ(m_table.FindVariable("Level", id), 1);
    m_registry.AddRef(id);
    m_table.RemoveAll();
    {
        CObjectRef pinned(id);
        ASSERT_TRUE(pinned);
        EXPECT_NE(dynamic_cast<CVariable*>(pinned.Get()), nullptr);
    }
    m_registry.Release(id);
}

// A table that outlives its registry (kept for the process while sessions come and go)
// knows its variables gone, also when a new registry takes the old one's memory and hands
// out the same ids again: it neither reaches nor releases the new registry's objects, and
// a declaration makes the variable again in the new registry.
TEST(VariableTableRegistry, ARegistryInTheMemoryOfAGoneOneIsNotTakenForIt) {
    CVariableList table;
    alignas(CObjectRegistry) unsigned char room[sizeof(CObjectRegistry)];
    auto* registry = new (room) CObjectRegistry;
    ASSERT_EQ(CObjectRegistry::Get(), registry);
    ASSERT_EQ(table.DeclareVariable("strAlert", 0, 1, 0), 1);
    uint64_t gone = 0;
    ASSERT_EQ(table.FindVariable("strAlert", gone), 1);
    registry->~CObjectRegistry();
    registry = new (room) CObjectRegistry;
    ASSERT_EQ(CObjectRegistry::Get(), registry);

    CVariableList other;
    ASSERT_EQ(other.DeclareVariable("Other", 0, 0, 0), 1);
    uint64_t id = 0;
    ASSERT_EQ(other.FindVariable("Other", id), 1);
    ASSERT_EQ(id, gone) << "each registry counts its ids from the start";
    CValue text;
    text.SetString("alert");
    EXPECT_EQ(table.SetVariableByName("strAlert", text, nullptr, 0), 0);
    EXPECT_EQ(table.DeclareVariable("strAlert", 0, 1, 0), 0);
    CVariableList copy;
    copy.CopyFrom(table);
    EXPECT_EQ(copy.GetCount(), 0u);
    table.RemoveAll();
    {
        CObjectRef pinned(id);
        EXPECT_TRUE(pinned) << "the new registry's object of the same id lives on";
    }
    ASSERT_EQ(table.DeclareVariable("strAlert", 0, 1, 0), 1);
    EXPECT_EQ(table.SetVariableByName("strAlert", text, nullptr, 0), 1);
    table.RemoveAll();
    other.RemoveAll();
    copy.RemoveAll();
    registry->~CObjectRegistry();
}

TEST_F(VariableTest, ArchiveFormsOfAVariableAndATable) {
    CVariable variable;
    variable.SetDeclaredName("Flow");
    variable.SetFlags(1, 0, 1);
    CValue stored;
    stored.SetNumber(2, 10);
    variable.StoreValue(stored);
    CArchive out;
    variable.Serialize(out);
    const std::vector<uint8_t> bytes = out.TakeBytes();
    CArchive valueOut;
    stored.Serialize(valueOut);
    std::vector<uint8_t> expected = {2, 0, 0, 0, 0, 0, 0x10, 0x0e, 0, 0, 4, 'F', 'l', 'o', 'w', 4, 'F', 'l', 'o', 'w',
                                     0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> valueBytes = valueOut.TakeBytes();
    expected.insert(expected.end(), valueBytes.begin(), valueBytes.end());
    expected.insert(expected.end(), {1, 0, 0, 0});
    EXPECT_EQ(bytes, expected);

    // Version 1: no persist flag.
    std::vector<uint8_t> version1(bytes.begin(), bytes.end() - 4);
    version1[0] = 1;
    CArchive in(version1);
    CVariable loaded;
    loaded.Serialize(in);
    EXPECT_EQ(loaded.GetDeclaredName(), "Flow");
    EXPECT_EQ(loaded.IsReadOnly(), 1);
    EXPECT_EQ(loaded.IsPersist(), 0);

    // A table: its version, then the children-table form (each variable with its class
    // record, in key order, then the names as first declared).
    m_table.DeclareVariable("b", 0, 1, 0);
    m_table.DeclareVariable("A", 0, 0, 0);
    Set("A", Number(1, 5));
    auto bytesOf = [&](const char* name) {
        uint64_t id = 0;
        m_table.FindVariable(name, id);
        CObjectRef pinned(id);
        CArchive archive;
        pinned->Serialize(archive);
        return archive.TakeBytes();
    };
    CArchive tableOut;
    m_table.Serialize(tableOut);
    const Bytes tableBytes = tableOut.TakeBytes();
    EXPECT_EQ(tableBytes, Bytes(CBytes()
                                    .U32(2)
                                    .U32(2)
                                    .U32(2)
                                    .ClassRecord("CVariable", 2)
                                    .Add(bytesOf("A"))
                                    .ClassRecord("CVariable", 2)
                                    .Add(bytesOf("b"))
                                    .Count(2)
                                    .Text("b")
                                    .Text("A")));
    CArchive tableIn(tableBytes);
    CVariableList restored;
    restored.Serialize(tableIn);
    std::vector<std::string> names;
    restored.GetNameList(names);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "A"}));
    uint64_t before = 0, after = 0;
    m_table.FindVariable("A", before);
    restored.FindVariable("A", after);
    EXPECT_NE(before, after);
}

TEST_F(VariableTest, VersionOneTablesLoadTheirVariables) {
    CArchive valueOut;
    CValue level;
    level.SetNumber(4.5, 100);
    level.Serialize(valueOut);
    const Bytes value = valueOut.TakeBytes();
    // A version-1 variable: every field but the persist flag, each text its own.
    auto variable = [&](const std::string& name, uint32_t readOnly, uint32_t text) {
        return CBytes()
            .U32(1)
            .Text("description")
            .Text("group")
            .U32(25)
            .Text(name)
            .Text(name)
            .U32(1)
            .U32(readOnly)
            .U32(text)
            .Text("options")
            .Text("fifth")
            .Text("number")
            .Add(value)
            .Get();
    };
    // A version-1 table: a count, then per variable its name and the variable after its
    // class record.
    const Bytes fixture = CBytes()
                              .U32(1)
                              .U32(2)
                              .Text("Level")
                              .ClassRecord("CVariable", 1)
                              .Add(variable("Level", 1, 0))
                              .Text("strUnit")
                              .ClassRecord("CVariable", 1)
                              .Add(variable("strUnit", 0, 1));
    CArchive in(fixture);
    m_table.Serialize(in);
    std::vector<std::string> names;
    m_table.GetNameList(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Level", "strUnit"}));
    EXPECT_EQ(Get("Level"), "ok: 4.5");
    EXPECT_EQ(Get("Level.Time"), "ok: 100");
    EXPECT_EQ(Set("Level", Number(1)), "error: C1133 Tried to write to a read only variable.");

    uint64_t id = 0;
    ASSERT_EQ(m_table.FindVariable("strUnit", id), 1);
    EXPECT_NE(id, 0u);
    CObjectRef pinned(id);
    auto* unit = dynamic_cast<CVariable*>(pinned.Get());
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetDeclaredName(), "strUnit");
    EXPECT_EQ(unit->GetName(), "strUnit");
    EXPECT_EQ(unit->GetHistoryLength(), 25);
    EXPECT_EQ(unit->IsText(), 1);
    EXPECT_EQ(unit->IsProperty(), 1);
    EXPECT_EQ(unit->IsPersist(), 0);
    std::string texts[5];
    unit->GetPropertyTexts(texts);
    EXPECT_EQ(std::vector<std::string>(texts, texts + 5),
              (std::vector<std::string>{"group", "description", "number", "options", "fifth"}));
}

TEST_F(VariableTest, NumbersThatBecomeIntegersSaturate) {
    m_table.DeclareVariable("x", 0, 0, 0);
    ASSERT_EQ(Set("x", Column({3, 2, 1})), "ok");
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"x.InsertAt(-1e300, 7)", "ok: "},
        {"x.InsertAt(1e300, 8)", "ok: "},
        {"x", "ok: {7, 3, 2, 1, 8}"},
        {"x.RemoveAt(-1e300)", "ok: "},
        {"x.RemoveAt(3, -1e300)", "ok: "},
        {"x.RemoveAt(4, 1e300)", "ok: "},
        {"x", "ok: {7, 3, 2, 1}"},
        {"x.ClearHistory(-1e10)", "error: ClearHistory() parameter must be a positive integer"},
        {"x.ClearHistory(2147483648)", "error: ClearHistory() parameter must be a positive integer"},
        {"x.ClearHistory(2147483647)", "ok: "},
        {"x", "ok: {7, 3, 2, 1}"},
        {"x.ClearHistory(-2147483648)", "ok: "},
        {"x", "ok: "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Get(c.text), c.expected) << c.text;

    EXPECT_EQ(Set("x.HistoryLength", Number(1e20)), "ok");
    EXPECT_EQ(Set("x.HistoryLength", Number(-1e20)), "error: History Length must be a positive integer");
    EXPECT_EQ(Set("x.HistoryLength", Number(std::nan(""))), "error: History Length must be a positive integer");
    // A row beyond 32 bits cannot be held: nothing is written.
    ASSERT_EQ(Set("x", Number(1)), "ok");
    EXPECT_EQ(Set("x[1e300]", Number(2)), "ok");
    EXPECT_EQ(Get("x"), "ok: 1");
}

// A registered object with a member to read and assign and one to call.
class CTank : public CExposer {
public:
    explicit CTank(double level) : level(level) {}
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string&) override {
        std::string member;
        spec.GetNextSegment(member);
        if (IsSameName(member, "Level")) {
            value.SetNumber(level);
            return 1;
        }
        CValue argument;
        if (IsSameName(member, "Twice") && spec.GetIndexValue(0, 0, argument)) {
            value.SetNumber(2 * argument.GetNumber());
            return 1;
        }
        return 0;
    }
    int SetMember(CChannelSpecifier& spec, CValue& value, std::string&) override {
        std::string member;
        spec.GetNextSegment(member);
        if (!IsSameName(member, "Level")) return 0;
        level = value.GetNumber();
        return 1;
    }
    double level;
};

TEST_F(VariableTest, HeldHandlesReachTheirObjects) {
    auto* first = new CTank(2);
    auto* second = new CTank(1);
    const uint64_t ids[] = {m_registry.RegisterObject(first), m_registry.RegisterObject(second)};
    for (uint64_t id : ids) m_registry.AddRef(id);
    m_table.DeclareVariable("h", 0, 0, 0);
    m_table.DeclareVariable("both", 0, 1, 0); // a text variable keeps handles as they are
    ASSERT_EQ(Set("h", [&](CValue& v) { v.SetObjectHandle(ids[0]); }), "ok");
    ASSERT_EQ(Set("both", [&](CValue& v) {
                  for (uint64_t id : ids) {
                      CValue handle;
                      handle.SetObjectHandle(id);
                      v.AppendAlong(handle, 0);
                  }
              }),
              "ok");

    EXPECT_EQ(Get("h.Level"), "ok: 2");
    EXPECT_EQ(Get("h.Twice(4)"), "ok: 8");
    EXPECT_EQ(Get("h.Depth"), "error: ");
    EXPECT_EQ(Set("h.Level", Number(5)), "ok");
    EXPECT_EQ(first->level, 5);
    EXPECT_EQ(Get("both.Level"), "ok: {5, 1}");
    EXPECT_EQ(Set("both[1].Level", Number(6)), "ok");
    EXPECT_EQ(second->level, 6);
    EXPECT_EQ(first->level, 5);

    m_table.RemoveAll();
    for (uint64_t id : ids) m_registry.Release(id);
}

// Pointers resolve in the document: a global variable and a channel of a virtual
// connection, assigned at a row as well as whole.
class VariablePointerTest : public VariableTest {
protected:
    void SetUp() override {
        CConnectionList& list = m_doc.GetConnectionList();
        list.AddConnection("V", "Not Used", 1, 1, "");
        CVChannel channel;
        channel.Name = "T";
        CConnection* v = nullptr;
        ASSERT_TRUE(list.FindConnection("V", v));
        ASSERT_TRUE(v->GetChannelList().AddOrUpdateChannel(channel, "V"));
        ASSERT_EQ(Root("V.T", Column({7})), "ok");
        list.GetGlobalVariables().DeclareVariable("Y", 0, 0, 0);
        ASSERT_EQ(Root("Y", Column({1, 2, 3}, {30, 20, 10})), "ok");
    }
    // An assignment through the document's writer, or a read through its reader.
    template <class Fill> std::string Root(const std::string& text, Fill fill) {
        CValue value;
        fill(value);
        CChannelSpecifier spec;
        spec.SetText(text);
        std::string error;
        return DocumentSetGlobalMember(m_doc, spec, value, error) ? "ok" : "error: " + error;
    }
    std::string Root(const std::string& text) {
        CChannelSpecifier spec;
        spec.SetText(text);
        CValue result;
        std::string error;
        if (!DocumentGetGlobalMember(m_doc, spec, result, error)) return "error: " + error;
        return "ok: " + result.FormatDisplay(-1, 0);
    }

    CControlDoc m_doc;
};

TEST_F(VariablePointerTest, ReadsAndWritesLandInTheTarget) {
    m_table.DeclareVariable("x", 0, 0, 0);
    m_table.DeclareVariable("p", 0, 0, 0);
    ASSERT_EQ(Set("x", Pointer("Y")), "ok");
    ASSERT_EQ(Set("p", Pointer("V.T")), "ok");
    EXPECT_EQ(Get("x"), "ok: {1, 2, 3}");
    EXPECT_EQ(Get("x[1]"), "ok: 2");
    EXPECT_EQ(Get("x.Time"), "ok: {30, 20, 10}");
    EXPECT_EQ(Get("p"), "ok: 7");

    EXPECT_EQ(Set("x[1]", Number(5)), "ok");
    EXPECT_EQ(Root("Y"), "ok: {1, 5, 3}");
    EXPECT_EQ(Set("x", Number(9)), "ok");
    EXPECT_EQ(Root("Y"), "ok: 9");
    // A channel takes an assignment into its history.
    EXPECT_EQ(Set("p", Number(8)), "ok");
    EXPECT_EQ(Root("V.T"), "ok: {8, 7}");
    // One row through the pointer lands in that row of the history alone, as it does when
    // the channel is named itself.
    EXPECT_EQ(Set("p[1]", Number(5)), "ok");
    EXPECT_EQ(Root("V.T"), "ok: {8, 5}");
    EXPECT_EQ(Root("V.T[0]", Number(6)), "ok");
    EXPECT_EQ(Set("p[0][0]", Number(4)), "ok");
    EXPECT_EQ(Root("V.T"), "ok: {4, 5}");
    ASSERT_EQ(Root("V.T[0]", Number(8)), "ok");
    ASSERT_EQ(Root("V.T[1]", Number(7)), "ok");

    // A pointer assigned over a pointer replaces it; the old target keeps its value.
    EXPECT_EQ(Set("x", Pointer("V.T")), "ok");
    EXPECT_EQ(Get("x"), "ok: {8, 7}");
    EXPECT_EQ(Root("Y"), "ok: 9");
    // A pointer to "null" reads empty, and a value replaces it.
    EXPECT_EQ(Set("x", Pointer("null")), "ok");
    EXPECT_EQ(Get("x"), "ok: ");
    EXPECT_EQ(Set("x", Number(3)), "ok");
    EXPECT_EQ(Get("x"), "ok: 3");
    EXPECT_EQ(Root("V.T"), "ok: {8, 7}");
}

TEST_F(VariablePointerTest, PointersThatLeadBackToThemselvesFail) {
    CVariableList& globals = m_doc.GetConnectionList().GetGlobalVariables();
    globals.DeclareVariable("a", 0, 0, 0);
    globals.DeclareVariable("b", 0, 0, 0);
    ASSERT_EQ(Root("a", Pointer("b")), "ok");
    ASSERT_EQ(Root("b", Pointer("a")), "ok");
    EXPECT_EQ(Root("a"), "error: Pointer nested too deeply (max is 32)");
    EXPECT_EQ(Root("a", Number(1)), "error: Pointer nested too deeply (max is 32)");
    // A pointer at itself, and the depth counter is back at 0 afterwards.
    ASSERT_EQ(Root("b", Pointer("null")), "ok");
    ASSERT_EQ(Root("b", Pointer("b")), "ok");
    EXPECT_EQ(Root("b.Time"), "error: Pointer nested too deeply (max is 32)");
    EXPECT_EQ(Root("Y"), "ok: {1, 2, 3}");
}

} // namespace

namespace {

// The variable of that name in the table (null: none), pinned while the reference lives.
CVariable* VariableOf(const CVariableList& table, const std::string& name, std::unique_ptr<CObjectRef>& pin) {
    uint64_t id = 0;
    if (!table.FindVariable(name, id)) return nullptr;
    pin = std::make_unique<CObjectRef>(id);
    return dynamic_cast<CVariable*>(pin->Get());
}

// What a variable is and holds: flags, history length, value, times, add count and kind.
std::string StateOf(const CVariableList& table, const std::string& name) {
    std::unique_ptr<CObjectRef> pin;
    const CVariable* variable = VariableOf(table, name, pin);
    if (!variable) return "none";
    CValue value;
    variable->CopyValueTo(value);
    std::string state = std::to_string(variable->IsReadOnly()) + std::to_string(variable->IsText()) +
                        std::to_string(variable->IsPersist()) + std::to_string(variable->IsProperty()) + " " +
                        std::to_string(variable->GetHistoryLength()) + " " + value.FormatDisplay(-1, 0) + " @";
    for (double time : value.Times()) state += " " + std::to_string(time);
    return state + " +" + std::to_string(value.GetAddCount()) + " kind " + std::to_string(value.GetKind());
}

// The numbers of a frame's "a" and "argc", and the values ResetTo takes for them.
struct SArguments {
    SArguments(CVariableList::SNumberInitial a, CVariableList::SNumberInitial argc) : numbers{a, argc} {
        for (size_t k = 0; k < 2; ++k) {
            values[k].SetSingleNumber(numbers[k].number, &numbers[k].time);
            values[k].SetAddCount(numbers[k].addCount);
            initials[k] = {k == 0 ? "a" : "argc", false, &values[k]};
        }
    }
    SArguments(const SArguments&) = delete;
    SArguments& operator=(const SArguments&) = delete;
    CVariableList::SNumberInitial numbers[2];
    CValue values[2];
    CVariableList::SInitial initials[2];
};

} // namespace

// A call frame's number arguments start its kept variables again as ResetTo would with
// values of those numbers, whatever the call before left in them; a variable that someone
// else holds leaves the table to ResetTo, which then gives the same table.
TEST_F(VariableTest, NumbersStartTheKeptVariablesAsResetToDoes) {
    SArguments first({7, 70, 3}, {1, 20, 0});
    // Each leaves both variables in a form of its own after a first start with numbers.
    const std::vector<std::function<void(CVariable&)>> befores = {
        [](CVariable&) {},
        [](CVariable& v) {
            CValue text;
            text.SetString("t", 5);
            v.SetFlags(0, 1, 0);
            std::string error;
            v.Assign(text, error, false);
        },
        [](CVariable& v) {
            CValue rows;
            rows.SetFromDoubleArrays({1, 2, 3}, 3, 1, 1);
            v.StoreValue(rows);
            v.SetFlags(1, 0, 1);
        },
        [](CVariable& v) {
            CValue pointer;
            pointer.SetKind(1);
            pointer.SetPointerName("elsewhere");
            v.StoreValue(pointer);
        },
        [](CVariable& v) {
            CValue untimed;
            untimed.SetNumber(4);
            v.StoreValue(untimed);
        },
        [](CVariable& v) { v.SetFlags(1, 0, 1); },
        [](CVariable& v) { v.SetPropertyTexts("group", "description", "edit", "options", "fifth"); },
    };
    for (size_t i = 0; i < befores.size(); ++i) {
        CVariableList numbered;
        CVariableList general;
        std::vector<uint64_t> ids;
        for (CVariableList* table : {&numbered, &general}) {
            table->ResetTo(first.initials, 2);
            for (const char* name : {"a", "argc"}) {
                std::unique_ptr<CObjectRef> pin;
                CVariable* variable = VariableOf(*table, name, pin);
                ASSERT_NE(variable, nullptr);
                befores[i](*variable);
                uint64_t id = 0;
                table->FindVariable(name, id);
                if (table == &numbered) ids.push_back(id);
            }
        }
        EXPECT_TRUE(numbered.ResetToNumbers(first.numbers, 2)) << i;
        general.ResetTo(first.initials, 2, true);
        for (const char* name : {"a", "argc"})
            EXPECT_EQ(StateOf(numbered, name), StateOf(general, name)) << i << name;
        uint64_t id = 0;
        EXPECT_TRUE(numbered.FindVariable("argc", id) && id == ids[1]) << "the variables stay";
    }

    // "argc" held by a value: "a" may start again first, and ResetTo then gives the table
    // the same variables while the held one keeps what it had.
    CVariableList table;
    table.ResetTo(first.initials, 2);
    uint64_t a = 0;
    uint64_t argc = 0;
    ASSERT_TRUE(table.FindVariable("a", a) && table.FindVariable("argc", argc));
    CValue holder;
    holder.SetObjectHandle(argc);
    CVariableList again;
    again.ResetTo(first.initials, 2);
    SArguments next({8, 80, 4}, {1, 30, 0});
    EXPECT_FALSE(table.ResetToNumbers(next.numbers, 2));
    table.ResetTo(next.initials, 2, true);
    again.ResetTo(next.initials, 2, true);
    for (const char* name : {"a", "argc"}) EXPECT_EQ(StateOf(table, name), StateOf(again, name)) << name;
    uint64_t id = 0;
    EXPECT_TRUE(table.FindVariable("a", id) && id == a);
    EXPECT_TRUE(table.FindVariable("argc", id) && id != argc);
    {
        CObjectRef held(argc);
        auto* variable = dynamic_cast<CVariable*>(held.Get());
        ASSERT_NE(variable, nullptr);
        CValue value;
        variable->CopyValueTo(value);
        EXPECT_EQ(value.GetNumber(), 1);
        ASSERT_EQ(value.Times().size(), 1u);
        EXPECT_EQ(value.Times()[0], 20);
    }
    holder.Clear();
}
