// Array and statistics functions: statistics along dimensions, sizes, Point, Rand,
// Transpose, Fill and Concat.
#include <gtest/gtest.h>

#include "core/number_format.h"
#include "expr/value.h"
#include "tests/expr/function_test_support.h"

namespace {

// Calls built-in array operations by numeric code through Unary and Binary, and joins values
// through ConcatValues, then compares numbers, texts, shape and times with expected ones. Shapes
// are written as rows, columns, depth. Table-driven tests make a fresh result and error for each
// case. Where one result serves several calls, a check also depends on the call replacing what the
// one before left there.
TEST(ArrayFunctions, StatisticsAlongDimensions) {
    struct SCase {
        Val operand;
        int code;
        std::vector<uint32_t> shape;
        std::vector<double> expected;
    };
    // Block numbers its elements from 1, row by row, so Block(2, 3) holds 1 2 3 and 4 5 6, and
    // code 137 gives 1+4, 2+5, 3+6. The NaN in the first case counts neither in the sum nor in the
    // divisor: (1+2)/2 = 1.5. Code 138 divides by n-1: around the mean 2.5 the squares add up to
    // 5, hence 5/3.
    const SCase cases[] = {
        {Column({1, 2, kNaN}), 134, {1, 1, 1}, {1.5}},
        {Block(2, 3), 137, {1, 3, 1}, {5, 7, 9}}, // Sum: the column sums
        {Block(2, 3), 149, {2, 1, 1}, {6, 15}},   // SumCols: the row sums
        {Block(2, 1, 2), 148, {2, 1, 1}, {3, 7}}, // SumDepth
        {Block(2, 3), 143, {2, 1, 1}, {2, 5}},    // MeanCols
        {Block(3, 1), 135, {1, 1, 1}, {1}},
        {Block(3, 1), 136, {1, 1, 1}, {3}},
        {Block(2, 2), 145, {2, 1, 1}, {2, 4}},    // MaxCols
        {Block(2, 2), 147, {2, 1, 1}, {1, 3}},    // MinCols
        {Block(2, 1, 2), 144, {2, 1, 1}, {2, 4}}, // MaxDepth
        {Column({1, 2, 3, 4}), 138, {1, 1, 1}, {5.0 / 3}},
    };
    for (const SCase& c : cases) {
        std::string error;
        CValue result;
        ASSERT_TRUE(Unary(result, c.operand, c.code, error)) << c.code;
        EXPECT_EQ(Shape(result), c.shape) << c.code;
        ASSERT_EQ(Numbers(result).size(), c.expected.size()) << c.code;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_DOUBLE_EQ(Numbers(result)[i], c.expected[i]) << c.code;
    }
}

TEST(ArrayFunctions, SizesAndPoint) {
    std::string error;
    CValue result;
    // The three extents differ, so an answer taken from the wrong dimension cannot pass: 155 must
    // give the 3 columns and 156 the depth of 2.
    ASSERT_TRUE(Unary(result, Block(4, 3, 2), 155, error));
    EXPECT_EQ(Numbers(result), std::vector<double>{3});
    EXPECT_FALSE(result.HasTimes());
    ASSERT_TRUE(Unary(result, Block(4, 3, 2), 156, error));
    EXPECT_EQ(Numbers(result), std::vector<double>{2});
    ASSERT_TRUE(Unary(result, Texts({"a", "b"}), 154, error));
    EXPECT_EQ(Numbers(result), std::vector<double>{2});

    // Equal values of 9 show that 0, 1, 2 come from the row positions, while the falling times
    // must pass through unsorted.
    ASSERT_TRUE(Unary(result, Column({9, 9, 9}, {30, 20, 10}), 104, error));
    EXPECT_EQ(Numbers(result), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(TimesOf(result), (std::vector<double>{30, 20, 10}));
    ASSERT_TRUE(Unary(result, Texts({"a", "b"}), 104, error));
    EXPECT_EQ(Numbers(result), (std::vector<double>{0, 1}));
    EXPECT_FALSE(result.IsString());
}

TEST(ArrayFunctions, Rand) {
    std::string error;
    CValue result;
    ASSERT_TRUE(Unary(result, Number(4), 103, error));
    ASSERT_EQ(Numbers(result).size(), 4u);
    for (double x : Numbers(result)) {
        EXPECT_GE(x, 0);
        EXPECT_LE(x, 32767);
        EXPECT_EQ(x, static_cast<double>(static_cast<int>(x)));
    }
    // The operand's times stay only when there is one per new row.
    ASSERT_TRUE(Unary(result, Column({2, 2}, {5, 6}), 103, error));
    EXPECT_EQ(TimesOf(result), (std::vector<double>{5, 6}));
    // Three new rows against two times drop the times. A count taken from the last value, 2, would
    // have kept them.
    ASSERT_TRUE(Unary(result, Column({3, 2}, {5, 6}), 103, error));
    EXPECT_FALSE(result.HasTimes());
}

TEST(ArrayFunctions, Transpose) {
    struct SCase {
        Val operand;
        double target;
        std::vector<uint32_t> shape; // empty: fails
    };
    // The target is the dimension, 0 to 2, that receives the elements. Block(2, 2) has two
    // dimensions longer than 1 and is refused, as is a column whose target is the rows it already
    // fills. A single number is accepted.
    const SCase cases[] = {
        {Block(1, 5), 0, {5, 1, 1}}, {Block(5, 1), 2, {1, 1, 5}}, {Block(1, 1, 4), 1, {1, 4, 1}},
        {Number(3), 1, {1, 1, 1}},   {Block(2, 2), 2, {}},        {Block(5, 1), 0, {}},
        {Block(1, 5), 3, {}},        {Block(1, 5), -1, {}},       {Block(1, 5), 1e308, {}},
    };
    for (const SCase& c : cases) {
        std::string error;
        CValue result;
        CValue operand;
        operand.Copy(*c.operand);
        operand.StampTimes();
        const bool ok = Binary(result, operand, Number(c.target), 78, error);
        EXPECT_EQ(ok, !c.shape.empty()) << c.target;
        // A refusal leaves no message, so callers have only the return value to go by.
        EXPECT_EQ(error, "");
        if (!ok) continue;
        EXPECT_EQ(Shape(result), c.shape);
        EXPECT_EQ(Numbers(result), Numbers(c.operand));
        EXPECT_FALSE(result.HasTimes());
    }
}

TEST(ArrayFunctions, Fill) {
    std::string error;
    CValue result;
    ASSERT_TRUE(Binary(result, Text("a"), Number(3), 46, error));
    EXPECT_EQ(TextsOf(result), (std::vector<std::string>{"a", "a", "a"}));
    // The fraction is dropped, not rounded: 2.9 gives two copies.
    ASSERT_TRUE(Binary(result, Text("a"), Number(2.9), 46, error));
    EXPECT_EQ(TextsOf(result).size(), 2u);
    EXPECT_FALSE(Binary(result, Text("a"), Number(0), 46, error));
    EXPECT_EQ(error, "C1094 Tried to Fill() with a zero or negative fill count");
    // The cap counts bytes too: 1e8 short texts are within the element count but take
    // gigabytes, as do a million texts of 2000 characters.
    for (const auto& [text, count] : std::vector<std::pair<std::string, double>>{
             {"a", 1e308}, {"abc", 1e8}, {std::string(2000, 'x'), 1e6}}) {
        // Each case expects the same message, so one left from the case before would hide a
        // missing one.
        error.clear();
        // 1e308 fits no integer type, so the size has to be judged before the count is converted.
        EXPECT_FALSE(Binary(result, Text(text.c_str()), Number(count), 46, error)) << count;
        EXPECT_EQ(error, "C1088 Mathmatical error: Redim: Array too large");
    }
    // The same long text is accepted a thousand times over, about 2 MB, so its length alone is no
    // reason to refuse.
    ASSERT_TRUE(Binary(result, Text(std::string(2000, 'x').c_str()), Number(1000), 46, error));
    EXPECT_EQ(TextsOf(result).size(), 1000u);
    ASSERT_TRUE(Binary(result, Number(1.5), Number(3), 46, error));
    EXPECT_EQ(Numbers(result), (std::vector<double>{1.5, 1.5, 1.5}));
    EXPECT_EQ(Shape(result), (std::vector<uint32_t>{3, 1, 1}));
}

TEST(ArrayFunctions, Concat) {
    struct SCase {
        std::vector<Val> arguments;
        std::vector<double> numbers;
        size_t times;
        const char* error;
    };
    // Times survive when both arguments carry them. Joining ends at the empty argument, so the 3
    // after Empty() is not reached. The first argument settles whether numbers or texts are
    // expected, which gives the two mismatch messages.
    const SCase cases[] = {
        {{Column({1, 2}, {9, 8}), Column({3, 4, 5}, {7, 6, 5})}, {1, 2, 3, 4, 5}, 5, ""},
        {{Column({1, 2}, {9, 8}), Column({3, 4, 5})}, {1, 2, 3, 4, 5}, 0, ""},
        {{Column({1, 2}), Empty(), Column({3})}, {1, 2}, 0, ""},
        {{Column({1, 2}), Block(2, 2)}, {}, 0, "C1095 Second and third dimensions must match for Concat()"},
        {{Column({1, 2}), Text("a")}, {}, 0, "C1097 String operator found when number expected."},
        {{Text("a"), Number(1)}, {}, 0, "C1132 Numeric value found when string was expected"},
        {{Column({1})}, {}, 0, "Invalid number of parameters."},
    };
    for (const SCase& c : cases) {
        // ConcatValues takes plain non-const pointers, so it gets copies, and arguments must stay
        // alive until it returns.
        std::vector<Val> arguments;
        std::vector<CValue*> pointers;
        for (const Val& a : c.arguments) {
            arguments.push_back(CopyOf(a));
            pointers.push_back(arguments.back().get());
        }
        std::string error;
        CValue result;
        const bool ok = ConcatValues(result, pointers, error);
        EXPECT_EQ(ok, *c.error == 0);
        EXPECT_EQ(error, c.error);
        if (!ok) continue;
        EXPECT_EQ(Numbers(result), c.numbers);
        EXPECT_EQ(TimesOf(result).size(), c.times);
    }
    std::vector<Val> texts{Texts({"a"}), Texts({"b", "c"})};
    std::string error;
    CValue result;
    ASSERT_TRUE(ConcatValues(result, {texts[0].get(), texts[1].get()}, error));
    EXPECT_EQ(TextsOf(result), (std::vector<std::string>{"a", "b", "c"}));
}

} // namespace
