// "From" and "To": numbers into bytes and bits and back, through the document's global
// names as scripts call them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/document_state.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_code.h"
#include "expr/value.h"
#include "scripting/byte_conversions.h"
#include "tests/support/temp_dir.h"

namespace {

// Each test writes an expression as a script would, and Eval compiles it, evaluates it in the
// fixture's document and returns the displayed result or the error as text. Fixed examples pin the
// byte orders, wrapping and failures, and random numbers sent through From and back through To
// must return unchanged. TruncateTo64, the conversion to a 64-bit integer, is also called directly
// at the ends of its range. The document is declared last, so it is destroyed first, while the
// registry and the temporary folder still exist.
class ByteConversionsTest : public testing::Test {
protected:
    void SetUp() override {
        // The path is set before the document is created, so that it already points into the
        // temporary folder by then.
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        DrainAlertQueue();
    }
    void TearDown() override { DrainAlertQueue(); }

    // The value of an expression, or "error: " and the error.
    static std::string Eval(const std::string& text, CValue* out = nullptr) {
        CFormulaList list;
        std::string error;
        if (!CompileExpression(text, list, error)) return "compile: " + error;
        CValue result;
        const int ok = EvaluateFormulaInDocument(&list, nullptr, result, &error);
        DeleteFormulaItems(list);
        // The value is copied out even when the evaluation failed, so a caller that needs a valid
        // one must check the returned text too.
        if (out) out->Copy(result);
        if (!ok) return "error: " + error;
        std::string shown = result.FormatDisplay(-1, 0);
        return shown;
    }

    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
};

// Carries the prefix Eval gives to evaluation errors, so an expression that fails to compile,
// marked "compile: ", cannot match it.
const std::string kInvalid = "error: Invalid Parameter Specified";

TEST_F(ByteConversionsTest, WorkedExamplesAndEdgeCases) {
    // 258 is 1 * 256 + 2, and the low byte comes first: {2, 1}. The r of rWord swaps the two
    // bytes, and rw swaps the 16-bit halves of a four-byte number. rbLong swaps the bytes within
    // each half, {1, 2, 0, 0}, whereas rbFloat reverses all four, {63, 128, 0, 0}. Bits also run
    // from the lowest: {1, 0, 1, 1} is 1 + 4 + 8 = 13.
    const struct {
        const char* expression;
        std::string expected;
    } cases[] = {
        {"From.Word(258)", "{{2, 1}}"},
        {"From.rWord(258)", "{{1, 2}}"},
        {"From.Long(258)", "{{2, 1, 0, 0}}"},
        {"From.rwLong(258)", "{{0, 0, 2, 1}}"},
        {"From.rbLong(258)", "{{1, 2, 0, 0}}"},
        {"From.Float(1)", "{{0, 0, 128, 63}}"},
        {"From.rwFloat(1)", "{{128, 63, 0, 0}}"},
        {"From.rbFloat(1)", "{{63, 128, 0, 0}}"},
        {"From.Double(1)", "{{0, 0, 0, 0, 0, 0, 240, 63}}"},
        {"To.Word({2, 1})", "258"},
        {"To.rWord({1, 2})", "258"},
        {"To.Word({255, 255})", "-1"},
        {"To.uWord({255, 255})", "65535"},
        {"To.Byte(200)", "-56"},
        {"To.uByte(200)", "200"},
        {"From.Bit({1, 0, 1, 1})", "13"},
        {"To.Bit(13, 4)", "{{1, 0, 1, 1}}"},
        // A column of four bytes is one number; rows of bytes are one number each.
        {"To.Long({2, 1, 0, 0})", "258"},
        {"To.Long({{2, 1, 0, 0}, {255, 255, 255, 255}})", "{258, -1}"},
        {"To.uLong({{255, 255, 255, 255}})", "4294967295"},
        {"To.Word(5)", kInvalid},
        {"To.Word({2, 1, 7})", "258"},
        // Two's complement, wrapping and truncation toward zero.
        {"From.Word(-1)", "{{255, 255}}"},
        {"From.uWord(65535)", "{{255, 255}}"},
        {"From.Word(-2)", "{{254, 255}}"},
        {"From.Byte(-1.5)", "255"},
        {"From.Byte(300.9)", "44"},
        // Beyond the 64-bit range (and NaN) the integer is 2^63's pattern: low bytes 0.
        {"From.Long(1e308)", "{{0, 0, 0, 0}}"},
        {"From.Word(-1e300)", "{{0, 0}}"},
        {"From.Long(0/0)", "{{0, 0, 0, 0}}"},
        // Bits fold modulo 32 and repeat past 32.
        {"From.Bit({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})",
         "3"},
        {"From.Bit({{1, 1}, {0, 1}})", "{3, 2}"},
        {"To.Bit(-1, 0)", ""},
        // Texts fail.
        {"From.Word(\"a\")", kInvalid},
        {"To.Long(\"a\")", kInvalid},
        {"From.Bit(\"a\")", kInvalid},
        {"To.Byte({\"a\"})", kInvalid},
    };
    // Out of range numbers keep their low bits: 300.9 is cut to 300 and leaves 300 - 256 = 44, and
    // as a signed byte 200 reads as 200 - 256 = -56. In the long bit row the last 1 folds onto bit
    // 1 and adds 2 to the 1 of bit 0, giving 3.
    for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;

    // Without a count 32 columns; past 32 the low bits repeat.
    CValue bits;
    EXPECT_NE(Eval("To.Bit(5)", &bits), kInvalid);
    EXPECT_EQ(bits.GetNumCols(), 32u);
    EXPECT_NE(Eval("To.Bit(5, 35)", &bits), kInvalid);
    ASSERT_EQ(bits.GetNumCols(), 35u);
    double bit = 0;
    // 5 has bits 0 and 2 set. Columns 32 and 34 repeat those two, and column 33 repeats the clear
    // bit 1.
    for (uint32_t j : {0u, 2u, 32u, 34u}) EXPECT_TRUE(bits.GetNumberAt(bit, 0, j, 0) && bit == 1) << j;
    for (uint32_t j : {1u, 31u, 33u}) EXPECT_TRUE(bits.GetNumberAt(bit, 0, j, 0) && bit == 0) << j;
    EXPECT_EQ(Eval("From.Word()"), kInvalid);
}

TEST_F(ByteConversionsTest, TimesAreCopied) {
    // The rows are stamped 100 and 90. Each row keeps its time although it becomes two bytes wide.
    EXPECT_EQ(Eval("GetTime(From.Word(InsertTime({258, 1}, 100, -10)))"), "{100, 90}");
    EXPECT_EQ(Eval("GetTime(To.Bit(InsertTime({1, 2}, 100, -10), 2))"), "{100, 90}");
    // A column read as one encoded number keeps its first time.
    EXPECT_EQ(Eval("GetTime(To.Word(InsertTime({2, 1}, 100, -10)))"), "100");
}

TEST(ByteConversions, TruncationIsDefinedEverywhere) {
    EXPECT_EQ(TruncateTo64(-1.5), -1);
    EXPECT_EQ(TruncateTo64(9.2e18), 9200000000000000000);
    // This is 2^63, one more than the largest 64-bit integer, and C++ leaves such a conversion
    // undefined, so the function has to catch it itself. The negative counterpart below is in
    // range and is INT64_MIN exactly.
    EXPECT_EQ(TruncateTo64(9223372036854775808.0), INT64_MIN);
    EXPECT_EQ(TruncateTo64(-9223372036854775808.0), INT64_MIN);
    EXPECT_EQ(TruncateTo64(INFINITY), INT64_MIN);
    EXPECT_EQ(TruncateTo64(-INFINITY), INT64_MIN);
    EXPECT_EQ(TruncateTo64(NAN), INT64_MIN);
}

TEST_F(ByteConversionsTest, EachMemberReadsBackWhatFromWrote) {
    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937_64 random(42);
    const struct {
        const char* member;
        double low;
        double high;
        bool integer;
    } members[] = {
        {"Byte", -128, 127, true},          {"uByte", 0, 255, true},
        {"Word", -32768, 32767, true},      {"uWord", 0, 65535, true},
        {"rWord", -32768, 32767, true},     {"urWord", 0, 65535, true},
        {"Long", -2147483648.0, 2147483647.0, true}, {"uLong", 0, 4294967295.0, true},
        {"rbLong", -2147483648.0, 2147483647.0, true}, {"urbLong", 0, 4294967295.0, true},
        {"rwLong", -2147483648.0, 2147483647.0, true}, {"urwLong", 0, 4294967295.0, true},
        {"Float", -1e30, 1e30, false},      {"rwFloat", -1e30, 1e30, false},
        {"rbFloat", -1e30, 1e30, false},    {"Double", -1e300, 1e300, false},
    };
    for (const auto& m : members) {
        std::uniform_real_distribution<double> pick(m.low, m.high);
        for (int i = 0; i < 20; ++i) {
            double x = pick(random);
            if (m.integer) x = std::trunc(x);
            // Also matches rwFloat and rbFloat. Rounding to single precision first makes x a
            // number that four bytes hold exactly; otherwise the exact comparison below would
            // fail.
            if (std::string(m.member).find("Float") != std::string::npos) x = static_cast<float>(x);
            char text[128];
            // Written without "e+", which the expression language reads as a sum.
            std::snprintf(text, sizeof text, "To.%s(From.%s(%.17g))", m.member, m.member, x);
            std::string call = text;
            // Removes only the plus sign, so "1e+20" becomes "1e20"; a negative exponent stays as
            // it is.
            for (size_t plus = call.find("e+"); plus != std::string::npos; plus = call.find("e+"))
                call.erase(plus + 1, 1);
            CValue back;
            ASSERT_NE(Eval(call, &back).rfind("error", 0), 0u) << call;
            EXPECT_EQ(back.GetNumber(), x) << call;
        }
    }
    for (int i = 0; i < 20; ++i) {
        // Kept to 32 bits, because To.Bit without a count gives 32 columns and higher bits would
        // be lost. Such a number has at most ten digits, so it prints without an exponent.
        const double x = static_cast<double>(static_cast<uint32_t>(random()));
        char text[128];
        std::snprintf(text, sizeof text, "From.Bit(To.Bit(%.17g))", x);
        CValue back;
        Eval(text, &back);
        EXPECT_EQ(back.GetNumber(), x) << text;
    }
}

} // namespace
