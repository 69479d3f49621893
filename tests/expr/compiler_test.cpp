#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/compiler.h"
#include "expr/formula_code.h"
#include "expr/vocabulary.h"
#include "tests/expr/formula_render.h"

namespace {

// The compiled list of the text as RenderFormula writes it; "error: <message>" on failure.
std::string Compile(const std::string& text) {
    CFormulaList list;
    std::string error;
    const int ok = CompileExpression(text, list, error);
    std::string out = ok ? RenderFormula(list) : "error: " + error;
    if (!ok) {
        EXPECT_TRUE(list.empty()) << text;
    }
    DeleteFormulaItems(list);
    return out;
}

struct SCase {
    std::string text;
    std::string expected;
};

void Check(const std::vector<SCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(Compile(c.text), c.expected) << "text: " << c.text;
}

TEST(Compiler, PrecedenceAndAssociativity) {
    Check({
        {"", ""},
        {"1+2*3", "1 2 3 * +"},
        {"(1+2)*3", "1 2 + 3 *"},
        {"2^3^2", "2 3 ^ 2 ^"}, // every binary operator is left-associative, "^" included
        {"a-b-c", "ref:a ref:b - ref:c -"},
        {"a & b == c", "ref:a ref:b ref:c == &"},
        {"a < b && c >= d", "ref:a ref:b < ref:c ref:d >= &&"},
        {"a << 2 + 1", "ref:a 2 1 + <<"},
        {"a % b * c", "ref:a ref:b % ref:c *"},
        {"!a", "ref:a !"},
        {"~~x + 1", "ref:x ~~ 1 +"},
        {"1, 2", "1 2"},
        {"(a)(b)", "ref:a ref:b"},
        {"a # b", "ref:a ref:b #"},
        // A text that is no operator is an item that fails when evaluated.
        {"a ? b", "ref:a ref:b op0"},
        {"a = b", "ref:a ref:b op0"},
    });
}

TEST(Compiler, UnaryMinus) {
    Check({
        {"-x^2", "-1 ref:x 2 ^ *"},
        {"-x*y", "-1 ref:x * ref:y *"},
        {"a - -b", "ref:a -1 ref:b * -"},
        {"-(a+b)", "-1 ref:a ref:b + *"},
        {"-5", "-5"},
        {"2*-3", "2 -3 *"},
        // After "^", "/" and "%" the sign binds to the operand that follows it.
        {"2^-x", "2 -1 ref:x * ^"},
        {"a/-b", "ref:a -1 ref:b * /"},
        {"a%-b", "ref:a -1 ref:b * %"},
        {"a/-b*c", "ref:a -1 ref:b * / ref:c *"},
        {"a/-b^2", "ref:a -1 ref:b 2 ^ * /"}, // a / -(b^2), as -b^2 is -(b^2)
        {"2^-x^2", "2 -1 ref:x * ^ 2 ^"},     // (2^-x)^2, as 2^x^2 is (2^x)^2
        {"2^-(x+1)", "2 -1 ref:x 1 + * ^"},
        {"2^-x+1", "2 -1 ref:x * ^ 1 +"},
    });
}

TEST(Compiler, Literals) {
    Check({
        {"0x10", "16"},
        {"0x1fz", "31"},  // reading stops at the first character that is no digit
        {"0xg", "0"},
        {"0b101", "5"},
        {"0b12", "1"},
        {"3.25", "3.25"},
        {"1e-3", "0.001"},
        {"12h30m", "date(12h30m)"},
        {"5d", "date(5d)"},
        {"1e5", "100000"},
        {"\"a b\"", "'a b'"},
        {"'x' + \"\"", "'x' '' +"},
        {"{1,2,3}", "{3,1,1:1,2,3}"},
        {"{{1,2},{3,4}}", "{2,2,1:1,2,3,4}"},
        {"{{{1,2}}}", "{1,1,2:1,2}"},
        {"{1,2},3", "{2,1,1:1,2} 3"},
        {"{0x10, 0b11}", "{2,1,1:16,3}"},
        {"{1h}", "1"},
        {"{-1, 2.5}", "{2,1,1:-1,2.5}"},
        {"{\"a\",\"b\"}", "{2,1,1:a,b}"},
        {"{{'a','b'},{'c','d'}}", "{2,2,1:a,b,c,d}"},
        {"{1} + 1", "1 1 +"},
    });
}

TEST(Compiler, Names) {
    Check({
        {"value", "Value"},
        {"Value", "Value"},
        {"VALUE*2", "Value 2 *"},
        {"Foo", "ref:Foo"},
        {"Tank.Level", "ref:Tank.Level"},
        {"Sin(x)", "fn98[0.0: ref:x]"},
        {"sin(x)", "fn98[0.0: ref:x]"},
        {"AvgCols(x)", "fn143[0.0: ref:x]"},
        {"avgdepth(x)", "fn142[0.0: ref:x]"},
        {"AVG(x)", "fn134[0.0: ref:x]"},
        {"Pi()", "fn159"},
        {"Pi", "error: C1085 Function without parenthesis"},
        {"f(a,,b)", "ref:f()[0.0: ref:a][2.0: ref:b]"},
        {"Max(a, b)", "fn136[0.0: ref:a][1.0: ref:b]"},
        {"Mid(s, 1 + 2, 3)", "fn12[0.0: ref:s][1.0: 1 2 +][2.0: 3]"},
        {"f((a,b))", "ref:f()[0.0: ref:a ref:b]"},
        {"f({1,2}, g(x, y))", "ref:f()[0.0: {2,1,1:1,2}][1.0: ref:g()[0.0: ref:x][1.0: ref:y]]"},
        {"f(a)(b)", "ref:f()[0.0: ref:a]"}, // a second argument group is not compiled
        {"@x", "ptr:x"},
        {"@x + 1", "ptr:x 1 +"},
        {"(x).y", "ref:x ref:.y"},
        {"x // note", "ref:x"},
        {"x /* note */ - 1", "ref:x 1 -"},
        {"a +\n b", "ref:a ref:b +"},
        {"Value(2)", "Value 2"},
    });
}

TEST(Compiler, Subsets) {
    Check({
        {"x[0]", "ref:x[0][0.0: 0]"},
        {"x[a,b]", "ref:x[a,b][0.0: ref:a][0.1: ref:b]"},
        {"x[a][c]", "ref:x[a][c][0.0: ref:a][1.0: ref:c]"},
        {"x[,5]", "ref:x[,5][0.1: 5]"},
        {"x[1][2][3]", "ref:x[1][2][3][0.0: 1][1.0: 2][2.0: 3]"},
        {"x[f(1,2)]", "ref:x[f(1,2)][0.0: ref:f()[0.0: 1][1.0: 2]]"},
        {"x[a,b,c]", "ref:x[a,b,c][0.0: ref:a][0.1: ref:b]"}, // a third index is not compiled
        {"Sin(x)[0]", "fn98[0.0: ref:x] subset[0.0: 0]"},
        {"(a+b)[1]", "ref:a ref:b + subset[0.0: 1]"},
        {"obj.f(x)[0]", "ref:obj.f()[0.0: ref:x] subset[0.0: 0]"},
        {"x[0] + y[1]", "ref:x[0][0.0: 0] ref:y[1][0.0: 1] +"},
        {"x[y[1]]", "ref:x[y[1]][0.0: ref:y[1][0.0: 1]]"},
    });
    // The segments of a reference; a leading "." stays in its segment.
    CFormulaList list;
    std::string error;
    ASSERT_EQ(CompileExpression("a.b.c + (x).y", list, error), 1);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0]->GetReference().GetSegments(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(list[2]->GetReference().GetSegments(), (std::vector<std::string>{".y"}));
    EXPECT_EQ(list[0]->GetReference().GetBaseText(), "a.b.c");
    DeleteFormulaItems(list);
}

TEST(Compiler, MessagesAndPositions) {
    Check({
        {"(1+2", "error: C1058 No ) found"},
        {"((a)", "error: C1058 No ) found"},
        {"f(1,2", "error: C1058 No ) found"},
        {"f(a]", "error: C1058 No ) found"},
        {"1+2)", "error: C1082 Extra ) found"},
        {")", "error: C1082 Extra ) found"},
        {"x[1", "error: C1061 Missing ]"},
        {"x[1}", "error: C1061 Missing ]"}, // brackets that run out without the list's own "]"
        {"x[1)", "error: C1061 Missing ]"},
        {"{1,2", "error: C1072 Invalid {} pairing"},
        {"{{1,2},{3}}", "error: C1072 Invalid {} pairing"},
        {"{1,'a'}", "error: C1072 Invalid {} pairing"},
        {"{'a',1}", "error: C1072 Invalid {} pairing"},
        {"{}", "error: C1072 Invalid {} pairing"},
        {"{{{", "error: C1072 Invalid {} pairing"},
        {"Sin + 1", "error: C1085 Function without parenthesis"},
        {"x[1][2][3][4]", "error: Too Many Dimensions (max is 3) @ 1"},
        {"ab + x[1][2][3][4]", "error: Too Many Dimensions (max is 3) @ 6"},
        {"f(1)(2)(3)", "error: Too Many Dimensions (max is 3) @ 1"},
        {"y + @", "error: @ found without name, at 4"},
        {"@5", "error: @ found without name, at 0"},
        {"a + {12h}", "error: No time constants allowed in array assignment, @ 4"},
        // A failing element leaves its own message, with its own positions.
        {"f(x[1][2][3][4])", "error: Too Many Dimensions (max is 3) @ 1"},
        {"f(Pi)", "error: C1085 Function without parenthesis"},
    });

    // 20 arguments compile; the 21st fails, as do 21 indices of a subset.
    std::string args = "f(1";
    for (int i = 2; i <= 20; ++i) args += "," + std::to_string(i);
    EXPECT_EQ(Compile(args + ")").substr(0, 15), "ref:f()[0.0: 1]");
    EXPECT_EQ(Compile("a+" + args + ",21)"), "error: Too many parameters (max 20) @ 3");
    EXPECT_EQ(Compile("x[" + args.substr(2) + ",21]"), "error: Too many parameters (max 20) @ 1");
}

std::string Nested(const std::string& open, const std::string& inner, const std::string& close, int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += open;
    text += inner;
    for (int i = 0; i < levels; ++i) text += close;
    return text;
}

TEST(Compiler, NestingIsBounded) {
    // The limit counts bracket lists inside bracket lists, of any kind.
    CFormulaList list;
    std::string error;
    EXPECT_EQ(CompileExpression(Nested("f(", "1", ")", kMaxExpressionNesting), list, error), 1) << error;
    EXPECT_EQ(list.size(), 1u);
    DeleteFormulaItems(list); // a tree this deep goes without trouble
    EXPECT_EQ(Compile(Nested("f(", "1", ")", kMaxExpressionNesting + 1)),
              "error: Expression nested too deeply (max is 256) @ 1");
    // The message is the innermost compile's, with its position: "1+x[1]" at the limit.
    EXPECT_EQ(Compile(Nested("x[1+", "1", "]", kMaxExpressionNesting + 1)),
              "error: Expression nested too deeply (max is 256) @ 3");
    EXPECT_EQ(Compile(Nested("f(x[", "1", "])", 200)), "error: Expression nested too deeply (max is 256) @ 1");
    // Plain groups and array braces never nest compiles.
    EXPECT_EQ(Compile(Nested("(", "1", ")", 5000)), "1");
    EXPECT_EQ(Compile("x + " + Nested("{", "1", "}", 5000)), "ref:x 1 +");
}

TEST(Compiler, ElementsReadAsTheirOwnTexts) {
    // An argument or index is compiled as if its text stood alone, even where the whole
    // text's tokens differ at its start: a "." name directly after the bracket (alone it
    // is a number), a comment before its first operand (alone, the "-" after it is a sign).
    Check({
        {"f(.x)", "ref:f()[0.0: 0]"}, // ".x" alone reads as a hexadecimal number with no digits
        {"f(/**/-1)", "ref:f()[0.0: -1]"},
        {"y[/* c */-2]", "ref:y[/* c *-2][0.0: -2]"},
        {"f(a, .5)", "ref:f()[0.0: ref:a][1.0: 0.5]"},
        {"f(\\\n.x)", "ref:f()[0.0: 0]"},
    });
    // Positions in an element's messages count from the element's own start.
    EXPECT_EQ(Compile("aa + f(  y[1][2][3][4])"), "error: Too Many Dimensions (max is 3) @ 3");
}

TEST(Compiler, NestingIsRefusedBeforeTheInnerTextIsRead) {
    // Far deeper than the bound and long: refused at the bound with the innermost
    // message, after one reading of the text.
    const std::string deep = Nested("Abs(", "1", ")", 2000);
    EXPECT_EQ(Compile(deep), "error: Expression nested too deeply (max is 256) @ 3");
    // A long flat text compiles in one pass.
    std::string sum = "1";
    for (int i = 0; i < 5000; ++i) sum += "+1";
    CFormulaList list;
    std::string error;
    ASSERT_EQ(CompileExpression(sum, list, error), 1) << error;
    EXPECT_EQ(list.size(), 10001u);
    DeleteFormulaItems(list);
}

TEST(Compiler, FuzzFindings) {
    // Texts a fuzzing run kept; each must compile or fail cleanly.
    Check({
        {"{", "error: C1072 Invalid {} pairing"},
        {"[", "error: C1061 Missing ]"},
        {"(", "error: C1058 No ) found"},
        {"f(", "error: C1058 No ) found"},
        {"@", "error: @ found without name, at 0"},
        {"-", "-1 *"},
        {"--", "-1 * -"},
        {"a[]", "ref:a[]"},
        {"f()", "ref:f()"},
        {"f(,)", "ref:f()"},
        {"]", "op0"},
        {"}", "op0"},
        {"x[1]]", "ref:x[1][0.0: 1] op0"},
        {"{,}", "error: C1072 Invalid {} pairing"},
        {"{{},{}}", "error: C1072 Invalid {} pairing"},
        {"{1}{2}", "1 2"},
        {"\\", ""},
        {"'", "''"},
        {"/*", ""},
        {"\x80(1)", "1"},
    });
}

TEST(Compiler, FailureEmptiesTheListAndSuccessReplacesIt) {
    CFormulaList list;
    std::string error;
    ASSERT_EQ(CompileExpression("a+b", list, error), 1);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(CompileExpression("f(g(h(1)", list, error), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(error, "C1058 No ) found");
    ASSERT_EQ(CompileExpression("1", list, error), 1);
    EXPECT_EQ(list.size(), 1u);
    DeleteFormulaItems(list);
}

TEST(Compiler, ItemFields) {
    CFormulaList list;
    std::string error;
    ASSERT_EQ(CompileExpression("f(1) + Sin(x) + y[2] + 7h", list, error), 1);
    ASSERT_EQ(list.size(), 7u);
    CFormulaCode& call = *list[0];
    EXPECT_EQ(call.GetKind(), kItemReference);
    EXPECT_EQ(call.GetCode(), 0u);
    EXPECT_EQ(call.GetReference().GetCallFlag(), 1u);
    EXPECT_TRUE(call.GetReference().IsParsed());
    EXPECT_EQ(call.GetReference().GetText(), "f");
    CFormulaCode& builtin = *list[1];
    EXPECT_EQ(builtin.GetKind(), kItemBuiltinFunction);
    EXPECT_EQ(builtin.GetReference().GetText(), "Sin");
    EXPECT_TRUE(builtin.GetReference().GetSegments().empty()); // only references get segments
    EXPECT_EQ(builtin.GetReference().GetCallFlag(), 0u);
    CFormulaCode& subset = *list[3];
    EXPECT_EQ(subset.GetReference().GetText(), "y[2]");
    EXPECT_EQ(subset.GetReference().GetBaseText(), "y");
    EXPECT_EQ(subset.GetReference().GetCallFlag(), 0u);
    CFormulaCode& date = *list[5];
    EXPECT_TRUE(date.IsDateLiteral());
    EXPECT_EQ(date.GetConstant().GetNumber(), 0);
    DeleteFormulaItems(list);

    ASSERT_EQ(CompileExpression("@Tank", list, error), 1);
    EXPECT_EQ(list[0]->GetConstant().GetKind(), 1u);
    EXPECT_EQ(list[0]->GetConstant().GetPointerScope(), nullptr);
    DeleteFormulaItems(list);
}

TEST(Compiler, Placeholders) {
    EXPECT_EQ(ReplacePlaceholders("$a$+$b$*$a$", {"a", "b"}, {"x", "2"}), "x+2*x");
    EXPECT_EQ(ReplacePlaceholders("$A$ $a", {"a"}, {"x"}), "$A$ $a"); // exact and case-sensitive
    EXPECT_EQ(ReplacePlaceholders("$a$", {}, {}), "$a$");
    EXPECT_EQ(ReplacePlaceholders("$a$", {"a", "b"}, {"$b$", "y"}), "y"); // in order, on the new text
    CFormulaList list;
    std::string error;
    ASSERT_EQ(CompileFormula("$ch$[0] * $k$", list, {"ch", "k"}, {"Tank.Level", "2"}, error), 1);
    EXPECT_EQ(RenderFormula(list), "ref:Tank.Level[0][0.0: 0] 2 *");
    DeleteFormulaItems(list);
}

TEST(Vocabulary, CodesPrecedencesAndTables) {
    EXPECT_EQ(GetOperatorCode("<="), 26u);
    EXPECT_EQ(GetOperatorCode(">="), 25u);
    EXPECT_EQ(GetOperatorCode(","), 0u);
    EXPECT_EQ(GetOperatorCode("=>"), 0u);
    EXPECT_EQ(GetOperatorPrecedence("=>"), 8);
    EXPECT_EQ(GetOperatorPrecedence("("), 10);
    EXPECT_EQ(GetOperatorPrecedence(","), 1);
    EXPECT_EQ(GetOperatorPrecedence(">>"), 4);
    EXPECT_EQ(GetStackPrecedence(kCodeOpenBracket), 0);
    EXPECT_EQ(GetStackPrecedence(kCodeStackBottom), 0);
    EXPECT_EQ(GetStackPrecedence(kCodeNot), 8);
    EXPECT_EQ(GetStackPrecedence(kCodeBitOr), 2);
    EXPECT_EQ(GetFunctionCode("Foo"), 0u);
    EXPECT_EQ(GetFunctionCode("mean"), 134u);
    EXPECT_EQ(GetFunctionCode("AvgDepth"), 142u);
    EXPECT_EQ(GetFunctionCode("nan"), 181u);
    EXPECT_EQ(GetFunctionCode("RGB"), 18u);
    EXPECT_EQ(GetFunctionCode(""), 0u);

    EXPECT_EQ(GetBuiltinName(0), "Abs");
    EXPECT_EQ(GetBuiltinName(kBuiltinNameCount - 1), "InterpolateRational");
    EXPECT_EQ(GetBuiltinName(kBuiltinNameCount), "");
    EXPECT_EQ(GetBuiltinHelp(15), "SysTime()");
    EXPECT_EQ(GetBuiltinHelp(0), "Abs(Value)");
    EXPECT_EQ(GetBuiltinHelp(99), "TypeB(Voltage, CJC (deg C)");
    // Every listed name is a keyword; the codes a name never has are never answered.
    for (int i = 0; i < kBuiltinNameCount; ++i) {
        const uint32_t code = GetFunctionCode(GetBuiltinName(i));
        EXPECT_NE(code, 0u) << GetBuiltinName(i);
        for (uint32_t unused : {1u, 2u, 3u, 19u, 27u, 28u, 29u, 81u, 82u, 133u, 157u}) EXPECT_NE(code, unused);
        EXPECT_EQ(GetBuiltinHelp(i).rfind(GetBuiltinName(i) + "(", 0), 0u) << GetBuiltinHelp(i);
    }
}

} // namespace
