// Script variables and variable tables: the members of a variable, the table's names,
// copies and archive forms, through the member protocol as scripts reach them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object_registry.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "scripting/variable.h"
#include "scripting/variable_list.h"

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

    // A table round trip gives new variables under the same names.
    m_table.DeclareVariable("A", 0, 0, 0);
    m_table.DeclareVariable("b", 0, 1, 0);
    Set("A", Number(1, 5));
    CArchive tableOut;
    m_table.Serialize(tableOut);
    CArchive tableIn(tableOut.TakeBytes());
    CVariableList restored;
    restored.Serialize(tableIn);
    std::vector<std::string> names;
    restored.GetNameList(names);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "b"}));
    uint64_t before = 0, after = 0;
    m_table.FindVariable("A", before);
    restored.FindVariable("A", after);
    EXPECT_NE(before, after);
}

} // namespace
