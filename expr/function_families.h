#pragma once
// Shared pieces of the built-in function bodies: saturating number-to-integer views and
// the family entry points the dispatch calls. Internal to expr/.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "expr/array3d.h"

class CValue;

// Every double-to-integer conversion of the functions goes through these: out of range
// the C++ conversion is undefined, so they saturate (NaN gives 0).
inline int64_t TruncateToInt64(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (x <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(x);
}
inline int32_t TruncateToInt32(double x) {
    const int64_t v = TruncateToInt64(x);
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}
// The integer view of the bit operators: floored, as a 64-bit integer, low 32 bits.
inline uint32_t FloorToBits32(double x) {
    return static_cast<uint32_t>(static_cast<uint64_t>(TruncateToInt64(std::floor(x))));
}
// A bit number or shift count: truncated, modulo 32.
inline uint32_t BitNumber(double x) {
    return static_cast<uint32_t>(static_cast<uint64_t>(TruncateToInt64(x)) & 31u);
}
// A count or size: truncated toward zero, below 0 (or NaN) gives 0.
inline size_t CountFromNumber(double x) {
    const int64_t v = TruncateToInt64(x);
    return v <= 0 ? 0 : static_cast<size_t>(v);
}
// A position or index for the text functions, rounded down and kept within int.
inline int FlooredInt(double x) {
    return TruncateToInt32(std::floor(x));
}

// The message of an id into error; always false, so a failure reads "return Fail(...)".
bool Fail(std::string& error, int id);
// "C1088 Mathmatical error: %s" with the array math's text.
bool FailMath(std::string& error, const std::string& what);

// The family bodies. A friend of CValue: they fill the stored arrays directly.
struct SFunctionBodies {
    // The dispatch bodies, behind the exception guard of the public routines.
    static bool Binary(CValue& result, CValue& first, CValue& second, int code, std::string& error);
    static bool Unary(CValue& result, CValue& operand, int code, std::string& error);
    // The operand's numbers as a kit array of its shape (depth, columns, rows).
    static CArray3D ToKit(const CValue& value);

    // --- Operators and bit functions ---
    // Scalar with array (no lock, no kit arrays): false when the fast path does not apply.
    static bool ScalarArrayOperator(CValue& result, CValue& first, CValue& second, int code);
    // Operators with a text first operand; false when the code has no text form.
    static bool TextOperator(CValue& result, CValue& first, CValue& second, int code);
    // JoinTextsInto (expr/text_join.h); JoinTextInPlace is its case of target == first.
    static bool JoinTextInPlace(CValue& text, const CValue& addition, double (*clock)());
    static bool JoinTextsInto(CValue& target, const CValue& first, const CValue& second, double (*clock)());
    // Element operators of two number arrays over the part both cover (bit functions use
    // the bit number), written straight into the result's numbers (no lock, no kit
    // arrays); false when the code has no element rule.
    static bool ArrayArrayOperator(CValue& result, const CValue& first, const CValue& second, int code,
                                   double bit);
    // The rule of one element of a one-operand code, or null for a code without one.
    using NumberRule = double (*)(double);
    // "!", "~", "~~", "~~~" on every element; false for other codes.
    static bool KitUnaryOperator(CArray3D& array, int code);
    static NumberRule UnaryOperatorRule(int code);
    // The operator or bit function of a scalar-operator code (20 to 26, 30 to 37, 62 to 68)
    // between two single numbers, as the element loops compute it; false for other codes.
    static bool NumberOperator(int code, double x, double y, double& out);
    // The rule NumberOperator applies for the code; null for other codes.
    using NumberPairRule = double (*)(double, double);
    static NumberPairRule NumberOperatorRule(int code);
    // "!", "~", "~~", "~~~" and the element math functions (codes 83 to 101) of a single
    // number, in place; false for other codes.
    static bool NumberUnary(int code, double& x);
    // The rule NumberUnary applies for the code; null for other codes.
    static NumberRule NumberUnaryRule(int code);

    // --- Math ---
    // Codes 87 to 101 on every element; false for other codes.
    static bool KitMath(CArray3D& array, int code);
    static NumberRule MathRule(int code);

    // --- Array and statistics functions ---
    // The statistics codes 134 to 139 and 142 to 153; false for other codes.
    static bool Statistics(CValue& result, const CValue& operand, int code);
    // NumRows, NumCols, NumDepth.
    static void SizeFunction(CValue& result, const CValue& operand, int code);
    static void Point(CValue& result, const CValue& operand);
    static void Rand(CValue& result, CValue& operand);
    static bool Transpose(CValue& result, CValue& first, CValue& second);
    static bool FillText(CValue& result, CValue& first, CValue& second, std::string& error);
    static CArray3D FillNumbers(CValue& first, CValue& second);

    // --- Three-operand functions ---
    static bool ThreeOperand(CValue& result, CValue& a, CValue& b, CValue& c, int code, std::string& error);
    static bool Concat(CValue& result, const std::vector<CValue*>& arguments, std::string& error);

    // --- Results shaped like an operand (its rows, columns, depth and row times) ---
    static void NumbersInShape(CValue& result, const CValue& like, std::vector<double> numbers);
    static void TextsInShape(CValue& result, const CValue& like, std::vector<std::string> texts);
    // The elements of a value in plain order (rows x columns x depth of them at most).
    static uint64_t ElementsOf(const CValue& value);

    // --- Time functions ---
    // GetTime: the row times as numbers; false without a message when there are none.
    static bool GetTime(CValue& result, const CValue& operand);
    static void ClearTime(CValue& result, const CValue& operand);
    static bool ShiftTime(CValue& result, CValue& first, CValue& second, std::string& error);
    static bool SortTime(CValue& result, const CValue& operand, std::string& error);
    // FormatTime 130 and FormatDate 131 of a numeric operand.
    static void FormatTimes(CValue& result, const CValue& operand, int code);
    static void FormatDateTime(CValue& result, CValue& formats, CValue& values);
    static void StrToTime(CValue& result, CValue& texts, CValue& masks);

    // --- Text functions ---
    // Codes 117 to 122 and 125 to 129 of a text operand.
    static bool TextUnary(CValue& result, CValue& operand, int code, std::string& error);
    // DoubleToStr 123, Chr 140 and ChrA 141 of a numeric operand.
    static bool NumberToText(CValue& result, const CValue& operand, int code, std::string& error);
    // The two-operand text functions of a text first operand: 54 (the printf form of
    // Format), 55 to 61, 77, 79 and 80.
    static bool TextBinary(CValue& result, CValue& first, CValue& second, int code, std::string& error);
    // Format: the argument form (escapes, up to 19 values) and the two-operand form.
    static bool Format(CValue& result, const std::vector<CValue*>& arguments, std::string& error);
    static bool FormatEach(CValue& result, CValue& formats, CValue& second, std::string& error);

    // --- Signal processing and thermocouples ---
    // The windows and Fourier views (105 to 115) of the kit array; false for other codes.
    static bool SpectralUnary(CValue& result, CArray3D& array, int code);
    // PoissonWindow and the convolutions and correlations (48 to 52); false for other codes.
    static bool SpectralBinary(CArray3D& out, const CArray3D& a, const CArray3D& b, int code);
    static bool Thermocouple(CValue& result, CValue& first, CValue& second, int code, std::string& error);
};

// Convention of the two-operand text and time functions: element i of the first operand
// takes element i of the second when the second has at least as many elements, else the
// second's single value (its number or text as the value converts it).
class CElementParameter {
public:
    CElementParameter(CValue& second, uint64_t firstCount);
    std::string Text(uint64_t i) const;
    double Number(uint64_t i) const;

private:
    const CValue& m_second;
    bool m_perElement;
    std::string m_text;
    double m_number;
};
