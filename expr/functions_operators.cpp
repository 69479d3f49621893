// The element rules of the operators and bit functions, for a single number with an
// array (the fast loops), two arrays (the array math), one operand, and texts.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>

#include "core/number_format.h"
#include "expr/array3d.h"
#include "expr/function_families.h"
#include "expr/text_join.h"
#include "expr/value.h"

namespace {

inline double Truth(bool b) {
    return b ? 1.0 : 0.0;
}

// Calls body with the element function of a two-operand code; false when the code has
// none. For the bit functions the second argument is the bit number (0 to 31). One
// instantiation per operator keeps the switch out of the element loops.
template <class Body> bool WithElementOperator(int code, Body&& body) {
    switch (code) {
    case 20:
        body([](double x, double y) { return static_cast<double>(FloorToBits32(x) ^ FloorToBits32(y)); });
        return true;
    case 21:
        body([](double x, double y) { return Truth(x != 0 && y != 0); });
        return true;
    case 22:
        body([](double x, double y) { return Truth(x != 0 || y != 0); });
        return true;
    case 23:
        body([](double x, double y) { return Truth(x < y); });
        return true;
    case 24:
        body([](double x, double y) { return Truth(!(x <= y)); });
        return true;
    case 25:
        body([](double x, double y) { return Truth(!(x < y)); });
        return true;
    case 26:
        body([](double x, double y) { return Truth(x <= y); });
        return true;
    case 30:
        body([](double x, double y) { return Truth(x == y); });
        return true;
    case 31:
        body([](double x, double y) { return Truth(x != y); });
        return true;
    case 32:
        body([](double x, double y) { return x + y; });
        return true;
    case 33:
        body([](double x, double y) { return x - y; });
        return true;
    case 34:
        body([](double x, double y) { return x * y; });
        return true;
    case 35:
        body([](double x, double y) { return x / y; });
        return true;
    case 36:
        body([](double x, double y) { return std::pow(x, y); });
        return true;
    case 37:
        body([](double x, double y) { return std::fmod(x, y); });
        return true;
    case 62:
        body([](double x, double y) { return static_cast<double>(FloorToBits32(x) & FloorToBits32(y)); });
        return true;
    case 63:
        body([](double x, double y) { return static_cast<double>(FloorToBits32(x) | FloorToBits32(y)); });
        return true;
    case 64:
        body([](double x, double y) {
            return static_cast<double>(FloorToBits32(x) >> (FloorToBits32(y) & 31u));
        });
        return true;
    case 65:
        body([](double x, double y) {
            return static_cast<double>(static_cast<uint32_t>(FloorToBits32(x) << (FloorToBits32(y) & 31u)));
        });
        return true;
    case 66:
        body([](double x, double n) {
            return static_cast<double>((FloorToBits32(x) >> static_cast<uint32_t>(n)) & 1u);
        });
        return true;
    case 67:
        body([](double x, double n) {
            return static_cast<double>(FloorToBits32(x) | (1u << static_cast<uint32_t>(n)));
        });
        return true;
    case 68:
        body([](double x, double n) {
            return static_cast<double>(FloorToBits32(x) & ~(1u << static_cast<uint32_t>(n)));
        });
        return true;
    default:
        return false;
    }
}

bool IsBitFunction(int code) {
    return code >= 66 && code <= 68;
}

bool IsScalarOperatorCode(int code) {
    return (code >= 20 && code <= 26) || (code >= 30 && code <= 37) || (code >= 62 && code <= 68);
}

// The number a single-value operand stands for: its newest element.
double NewestNumber(const CValue& value) {
    const std::vector<double>& numbers = value.Numbers();
    const size_t slot = size_t{value.GetCurrentIndex()} * value.GetNumCols() * value.GetDepth();
    return slot < numbers.size() ? numbers[slot] : numbers.front();
}

} // namespace

SFunctionBodies::NumberPairRule SFunctionBodies::NumberOperatorRule(int code) {
    if (!IsScalarOperatorCode(code)) return nullptr;
    NumberPairRule rule = nullptr;
    if (IsBitFunction(code))
        WithElementOperator(code, [&](auto op) {
            rule = [](double x, double y) { return decltype(op){}(x, static_cast<double>(BitNumber(y))); };
        });
    else
        WithElementOperator(code, [&](auto op) { rule = [](double x, double y) { return decltype(op){}(x, y); }; });
    return rule;
}

bool SFunctionBodies::NumberOperator(int code, double x, double y, double& out) {
    const NumberPairRule rule = NumberOperatorRule(code);
    if (!rule) return false;
    out = rule(x, y);
    return true;
}

size_t CValue::ApplyNumberArrayOperator(CValue& result, double a, CValue& b, int code) {
    const size_t count = std::min(b.m_numbers.size(), result.m_numbers.size());
    if (count == 0) return 0;
    // A bit function tests, sets or clears the same bit of the single number everywhere.
    const double bit = IsBitFunction(code) ? static_cast<double>(BitNumber(b.GetNumber())) : 0;
    const double* in = b.m_numbers.data();
    double* out = result.m_numbers.data();
    const bool known = WithElementOperator(code, [&](auto op) {
        if (IsBitFunction(code)) {
            std::fill(out, out + count, op(a, bit));
            return;
        }
        for (size_t i = 0; i < count; ++i)
            out[i] = op(a, in[i]);
    });
    return known ? count : 0;
}

size_t CValue::ApplyArrayNumberOperator(CValue& result, const CValue& a, double b, int code) {
    const size_t count = std::min(a.m_numbers.size(), result.m_numbers.size());
    if (count == 0) return 0;
    const double y = IsBitFunction(code) ? static_cast<double>(BitNumber(b)) : b;
    const double* in = a.m_numbers.data();
    double* out = result.m_numbers.data();
    const bool known = WithElementOperator(code, [&](auto op) {
        for (size_t i = 0; i < count; ++i)
            out[i] = op(in[i], y);
    });
    return known ? count : 0;
}

bool SFunctionBodies::ScalarArrayOperator(CValue& result, CValue& first, CValue& second, int code) {
    if (!IsScalarOperatorCode(code) || first.IsString() || second.IsString()) return false;
    first.Validate();
    second.Validate();
    const CValue* single = nullptr;
    if (std::min<uint64_t>(first.ElementCount(), first.m_numbers.size()) < 2) {
        const double a = NewestNumber(first);
        result.Copy(second);
        result.ReleaseHandles();
        CValue::ApplyNumberArrayOperator(result, a, second, code);
        single = &first;
    } else if (second.IsSingleValue()) {
        const double b = NewestNumber(second);
        result.Copy(first);
        result.ReleaseHandles();
        CValue::ApplyArrayNumberOperator(result, first, b, code);
        single = &second;
    } else {
        return false;
    }
    if (result.m_times.empty() && single->HasTimes())
        result.m_times.assign(result.m_nRows, single->GetTime());
    return true;
}

namespace {

// Reads op(a[i], b[i]) as a sequence, so that a vector fills itself from it in one pass
// (no zero fill first, the vector's own buffer reused).
template <class Op> class CPairwise {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = double;
    using difference_type = std::ptrdiff_t;
    using pointer = const double*;
    using reference = double;

    CPairwise(const double* a, const double* b, Op op, std::ptrdiff_t i) : m_a(a), m_b(b), m_op(op), m_i(i) {}
    double operator*() const { return m_op(m_a[m_i], m_b[m_i]); }
    CPairwise& operator++() {
        ++m_i;
        return *this;
    }
    CPairwise operator++(int) {
        CPairwise before = *this;
        ++m_i;
        return before;
    }
    CPairwise& operator--() {
        --m_i;
        return *this;
    }
    CPairwise& operator+=(std::ptrdiff_t n) {
        m_i += n;
        return *this;
    }
    std::ptrdiff_t operator-(const CPairwise& other) const { return m_i - other.m_i; }
    bool operator==(const CPairwise& other) const { return m_i == other.m_i; }
    bool operator!=(const CPairwise& other) const { return m_i != other.m_i; }

private:
    const double* m_a;
    const double* m_b;
    Op m_op;
    std::ptrdiff_t m_i;
};

} // namespace

bool SFunctionBodies::ArrayArrayOperator(CValue& result, const CValue& first, const CValue& second, int code,
                                         double bit) {
    // An operand beyond the cap cannot have been made here; refuse it as the math would.
    for (const CValue* v : {&first, &second})
        if (v->ElementCount() > CArray3D::kMaxElements) throw CArrayMathError("Redim: Array too large");
    const uint64_t depth = std::min(first.m_nDepth, second.m_nDepth);
    const uint64_t columns = std::min(first.m_nColumns, second.m_nColumns);
    const uint64_t rows = std::min(first.m_nRows, second.m_nRows);
    const uint64_t count = depth * columns * rows;
    const bool sameShape = first.ElementCount() == count && second.ElementCount() == count;
    const double* a = first.m_numbers.data();
    const double* b = second.m_numbers.data();
    std::vector<double>& out = result.m_numbers;

    result.m_texts.clear();
    result.DropNumbers();
    const auto fill = [&](auto op) {
        if (sameShape) {
            out.assign(CPairwise(a, b, op, 0), CPairwise(a, b, op, static_cast<std::ptrdiff_t>(count)));
            return;
        }
        // Different shapes: the common part, element (r, c, k) of each.
        out.reserve(count);
        for (uint64_t r = 0; r < rows; ++r)
            for (uint64_t c = 0; c < columns; ++c)
                for (uint64_t k = 0; k < depth; ++k)
                    out.push_back(op(a[k + first.m_nDepth * (c + uint64_t{first.m_nColumns} * r)],
                                     b[k + second.m_nDepth * (c + uint64_t{second.m_nColumns} * r)]));
    };
    bool known = false;
    if (IsBitFunction(code)) {
        const double n = static_cast<double>(BitNumber(bit));
        known = WithElementOperator(code, [&](auto op) { fill([op, n](double x, double) { return op(x, n); }); });
    } else {
        known = WithElementOperator(code, fill);
    }
    if (!known) return false;
    result.m_nKind = 0;
    result.m_nCurrent = 0;
    result.m_nDepth = static_cast<uint32_t>(depth);
    result.m_nColumns = static_cast<uint32_t>(columns);
    result.m_nRows = static_cast<uint32_t>(rows);
    if (result.m_times.size() != rows) result.m_times.clear();
    return true;
}

SFunctionBodies::NumberRule SFunctionBodies::UnaryOperatorRule(int code) {
    switch (code) {
    case 83:
        return [](double x) { return Truth(x == 0); };
    case 84:
        return [](double x) { return static_cast<double>(~static_cast<uint32_t>(TruncateToInt32(x)) & 0xFFu); };
    case 85:
        return [](double x) { return static_cast<double>(~static_cast<uint32_t>(TruncateToInt32(x)) & 0xFFFFu); };
    case 86:
        return [](double x) { return static_cast<double>(~static_cast<uint32_t>(TruncateToInt32(x))); };
    default:
        return nullptr;
    }
}

bool SFunctionBodies::KitUnaryOperator(CArray3D& array, int code) {
    const NumberRule function = UnaryOperatorRule(code);
    if (!function) return false;
    array.Transform(function);
    return true;
}

namespace {

// The first operand for which TextOperator's join of one element is all "+" does: one
// element, a text, no handle, pointer or ring offset, at most one time.
bool IsPlainSingleText(const CValue& text, const std::vector<std::string>& texts, const std::vector<double>& numbers,
                       const std::vector<double>& times) {
    return text.GetKind() == 0 && !text.HasHandles() && text.IsSingleValue() && texts.size() == 1 &&
           numbers.empty() && text.GetCurrentIndex() == 0 && times.size() <= 1 && !text.GetPointerScope() &&
           text.GetPointerName().empty();
}

// A second operand whose first stored text is the element that joins to a single text.
bool IsJoinableAddition(const CValue& addition) {
    return !addition.HasHandles() && addition.GetKind() == 0 && addition.GetRows() != 0 &&
           addition.GetCurrentIndex() == 0 && addition.IsString() &&
           uint64_t{addition.GetRows()} * addition.GetNumCols() * addition.GetDepth() != 0;
}

} // namespace

bool SFunctionBodies::JoinTextInPlace(CValue& text, const CValue& addition, double (*clock)()) {
    if (!IsPlainSingleText(text, text.m_texts, text.m_numbers, text.m_times) || !IsJoinableAddition(addition))
        return false;
    if (&text == &addition) {
        const std::string copy = addition.m_texts[0];
        text.m_texts[0] += copy;
    } else {
        text.m_texts[0] += addition.m_texts[0];
    }
    // A single text without a time is stamped when it is assigned.
    if (text.m_times.empty()) text.m_times.push_back(clock());
    return true;
}

bool SFunctionBodies::JoinTextsInto(CValue& target, const CValue& first, const CValue& second, double (*clock)()) {
    if (&target == &first) return JoinTextInPlace(target, second, clock);
    if (&target == &second || !IsPlainSingleText(first, first.m_texts, first.m_numbers, first.m_times) ||
        !IsJoinableAddition(second))
        return false;
    // The assignment copies the join into the target whole; a target that holds numbers
    // would turn it into a number, and one with handles or a pointer is no plain store.
    if (target.m_nHandles || target.m_nKind || (target.m_nRows > 0 && !target.IsString())) return false;
    // What copying "first" and joining the second text to its element leaves, written
    // into the target's own buffers.
    target.m_numbers.clear();
    target.m_texts.resize(1);
    target.m_texts[0].assign(first.m_texts[0]);
    target.m_texts[0] += second.m_texts[0];
    if (first.m_times.empty())
        target.m_times.assign(1, clock());
    else
        target.m_times.assign(1, first.m_times[0]);
    target.m_nRows = target.m_nColumns = target.m_nDepth = 1;
    target.m_nCurrent = 0;
    target.m_pScope = nullptr;
    target.m_strText.clear();
    target.m_nAddCount = first.m_nAddCount;
    return true;
}

bool JoinTextsInto(CValue& target, const CValue& first, const CValue& second, JoinClock clock) {
    return SFunctionBodies::JoinTextsInto(target, first, second, clock);
}

bool SFunctionBodies::TextOperator(CValue& result, CValue& first, CValue& second, int code) {
    const bool join = code == 32;
    if (!join && !(code >= 23 && code <= 26) && code != 30 && code != 31) return false;
    result.Copy(first);
    const size_t count = std::min<uint64_t>(first.ElementCount(), first.m_texts.size());
    // Per element when the second operand has as many elements, else its single text.
    const uint64_t secondCount = std::min<uint64_t>(
        second.ElementCount(), second.IsString() ? second.m_texts.size() : second.m_numbers.size());
    const bool perElement = secondCount >= count;
    const std::string single = perElement ? std::string() : second.GetString();
    auto other = [&](size_t i) -> std::string {
        if (!perElement) return single;
        return second.IsString() ? second.m_texts[i] : FormatNumber(second.m_numbers[i]);
    };
    if (join) {
        for (size_t i = 0; i < count; ++i)
            result.m_texts[i] += other(i);
        return true;
    }
    std::vector<double> numbers(count);
    for (size_t i = 0; i < count; ++i) {
        const int order = first.m_texts[i].compare(other(i));
        bool truth = false;
        switch (code) {
        case 23:
            truth = order < 0;
            break;
        case 24:
            truth = order > 0;
            break;
        case 25:
            truth = order >= 0;
            break;
        case 26:
            truth = order <= 0;
            break;
        case 30:
            truth = order == 0;
            break;
        default:
            truth = order != 0;
            break;
        }
        numbers[i] = Truth(truth);
    }
    result.m_texts.clear();
    result.m_numbers = std::move(numbers);
    return true;
}
