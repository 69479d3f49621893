// The dispatch of built-in functions and operators: the checks shared by every function
// body, size matching of two arrays, the times of the result, and the exception guard
// that turns array math errors into messages.
#include <algorithm>
#include <exception>
#include <new>
#include <string>

#include "core/string_table.h"
#include "expr/array3d.h"
#include "expr/array_math_lock.h"
#include "expr/function_families.h"
#include "expr/value.h"

namespace {

constexpr int kEmptyParameter = 8179;
constexpr int kRelativeSubset = 8180;
constexpr int kUnknownError = 8182;
constexpr int kStringOperator = 8190;
constexpr int kBoundsInconsistent = 8191;
constexpr int kNotFound = 8192;
constexpr int kObjectOperation = 61055;

// Runs a body; array math errors become "C1088 ..." with their text (a size beyond what
// memory allows among them), anything else "C1089 ...". RAII locks inside the body are
// released by the unwinding.
template <class F> bool Guarded(std::string& error, F body) {
    try {
        return body();
    } catch (const CArrayMathError& e) {
        return FailMath(error, e.what());
    } catch (const std::bad_alloc&) {
        return FailMath(error, "Out of memory");
    } catch (...) {
        return Fail(error, kUnknownError);
    }
}

// The statistic of the whole-column function behind each Boxcar code.
int BoxcarStatistic(int code) {
    switch (code) {
    case 39:
        return 134; // Boxcar: mean
    case 40:
        return 139; // BoxcarSD
    case 41:
        return 136; // BoxcarMax
    case 42:
        return 137; // BoxcarSum
    case 43:
        return 135; // BoxcarMin
    default:
        return 0;
    }
}

bool IsTextFunctionCode(int code) {
    return code == 54 || (code >= 55 && code <= 61) || code == 77 || code == 79 || code == 80;
}

// Cuts two arrays (neither a single value) to their common size.
void MatchSizes(CValue& first, CValue& second) {
    if (first.IsSingleValue() || second.IsSingleValue() || &first == &second) return;
    const uint32_t rows = std::min(first.GetNumRows(), second.GetNumRows());
    const double lastRow = static_cast<double>(rows) - 1;
    if (first.GetDepth() == 1 && second.GetDepth() == 1 && first.GetNumCols() > 1 &&
        second.GetNumCols() > 1) {
        const uint32_t columns = std::min(first.GetNumCols(), second.GetNumCols());
        for (CValue* v : {&first, &second})
            if (v->GetNumRows() != rows || v->GetNumCols() != columns)
                v->Subset(0, lastRow, 0, static_cast<double>(columns) - 1, 0, 0);
        return;
    }
    for (CValue* v : {&first, &second})
        if (v->GetNumRows() > rows) v->Subset(0, lastRow, 0, 0, 0, 0);
}

} // namespace

bool Fail(std::string& error, int id) {
    return SetErrorTextFromResource(id, error) != 0;
}

bool FailMath(std::string& error, const std::string& what) {
    std::string text = LoadStringResource(8181);
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, what);
    return SetErrorText(text, error) != 0;
}

CArray3D SFunctionBodies::ToKit(const CValue& value) {
    return CArray3D(value.m_numbers.data(), value.m_numbers.size(), value.m_nDepth, value.m_nColumns,
                    value.m_nRows);
}

SFunctionBodies::NumberRule SFunctionBodies::NumberUnaryRule(int code) {
    if (code < 83 || code > 101) return nullptr;
    const NumberRule rule = UnaryOperatorRule(code);
    return rule ? rule : MathRule(code);
}

bool SFunctionBodies::NumberUnary(int code, double& x) {
    const NumberRule rule = NumberUnaryRule(code);
    if (!rule) return false;
    x = rule(x);
    return true;
}

bool CValue::ApplyBinaryFunction(CValue& first, CValue& second, int code, std::string& error) {
    if (this == &first || this == &second) {
        // The operands are read while the result is built: work into a separate value.
        CValue result;
        const bool ok = result.ApplyBinaryFunction(first, second, code, error);
        Copy(result);
        return ok;
    }
    Clear();
    return Guarded(error, [&] { return SFunctionBodies::Binary(*this, first, second, code, error); });
}

bool CValue::ApplyUnaryFunction(CValue& operand, int code, std::string& error) {
    if (this == &operand) {
        CValue result;
        const bool ok = result.ApplyUnaryFunction(operand, code, error);
        Copy(result);
        return ok;
    }
    Clear();
    return Guarded(error, [&] { return SFunctionBodies::Unary(*this, operand, code, error); });
}

bool CValue::ApplyStatistic(const CValue& operand, int code, std::string& error) {
    if (!IsStatisticCode(code)) return false;
    if (this == &operand) {
        CValue result;
        const bool ok = result.ApplyStatistic(operand, code, error);
        Copy(result);
        return ok;
    }
    Clear();
    // The checks of the function form, in its order; the statistic reads a ring in its
    // two runs where the function form unrolls it first, element for element the same.
    if (operand.HasHandles()) return Fail(error, kObjectOperation);
    if (operand.m_nRows == 0) return Fail(error, kEmptyParameter);
    return Guarded(error, [&] { return SFunctionBodies::Statistics(*this, operand, code); });
}

bool ApplyThreeOperandFunction(CValue& result, CValue& a, CValue& b, CValue& c, int code,
                               std::string& error) {
    if (&result == &a || &result == &b || &result == &c) {
        CValue separate;
        const bool ok = ApplyThreeOperandFunction(separate, a, b, c, code, error);
        result.Copy(separate);
        return ok;
    }
    result.Clear();
    return Guarded(error, [&] { return SFunctionBodies::ThreeOperand(result, a, b, c, code, error); });
}

bool ConcatValues(CValue& result, const std::vector<CValue*>& arguments, std::string& error) {
    if (std::find(arguments.begin(), arguments.end(), &result) != arguments.end()) {
        CValue separate;
        const bool ok = ConcatValues(separate, arguments, error);
        result.Copy(separate);
        return ok;
    }
    result.Clear();
    return Guarded(error, [&] { return SFunctionBodies::Concat(result, arguments, error); });
}

bool SFunctionBodies::Binary(CValue& result, CValue& first, CValue& second, int code, std::string& error) {
    if (first.HasHandles() || second.HasHandles()) {
        const bool bothHandles = first.HasHandles() && second.HasHandles();
        const bool allowed =
            ((code == 30 || code == 31) && bothHandles) ||
            (first.HasHandles() && (code == 27 || code == 28 || code == 29 || code == 44 || code == 78));
        if (!allowed) return Fail(error, kObjectOperation);
    }
    if (first.m_nRows == 0 || second.m_nRows == 0) return Fail(error, kEmptyParameter);

    if (ScalarArrayOperator(result, first, second, code)) return true;

    first.Unroll();
    second.Unroll();

    switch (code) {
    case 27: {
        const double row = second.GetNumber();
        first.Subset(row, row, 0, 0, 0, 0, &result);
        return true;
    }
    case 28:
    case 29: {
        const double n = second.GetNumber();
        if (n < 0) return Fail(error, kRelativeSubset);
        const uint32_t index = static_cast<uint32_t>(std::min<size_t>(CountFromNumber(n), UINT32_MAX));
        result.Copy(first);
        if (code == 28)
            result.KeepColumns(index, index);
        else
            result.KeepDepth(index, index);
        return true;
    }
    case 44:
        return ShiftTime(result, first, second, error);
    case 78:
        return Transpose(result, first, second);
    default:
        break;
    }

    if (first.IsString()) {
        if (TextOperator(result, first, second, code)) return true;
        if (code == 46) return FillText(result, first, second, error);
        if (IsTextFunctionCode(code)) return TextBinary(result, first, second, code, error);
        return true;
    }

    // The block operations report their own failures; the expression path gives no text.
    if (const int statistic = BoxcarStatistic(code))
        return result.Boxcar(first, second.GetNumber(), statistic);
    if (code == 45) return result.Smooth(first, second.GetNumber());
    if (code == 47) return result.Histogram(first, second);

    MatchSizes(first, second);

    const std::vector<double>& times = first.m_nRows > second.m_nRows && first.HasTimes() ? first.m_times
                                       : second.HasTimes()                             ? second.m_times
                                                                                       : first.m_times;

    if (code >= 69 && code <= 76) return Thermocouple(result, first, second, code, error);

    if (first.IsString() || second.IsString()) return Fail(error, kStringOperator);
    if (first.ElementCount() > first.m_numbers.size() || second.ElementCount() > second.m_numbers.size())
        return Fail(error, kBoundsInconsistent);

    // Into the result's own buffer, which keeps its capacity from one evaluation to the next.
    result.m_times.assign(times.begin(), times.end());
    const double bit = (code >= 66 && code <= 68) ? second.GetNumber() : 0;
    // The element operators touch only the operands and the result, which belong to the
    // calling thread: no lock.
    if (code != 46 && ArrayArrayOperator(result, first, second, code, bit)) return true;

    // The fill and the spectral functions still go through kit arrays, under the lock.
    CSingleLock lock(&ArrayMathLock(), true);
    CArray3D out;
    if (code == 46) {
        out = FillNumbers(first, second);
    } else if (!SpectralBinary(out, ToKit(first), ToKit(second), code)) {
        result.m_times.clear();
        return Fail(error, kNotFound);
    }
    result.SetFromKitArray(out);
    return true;
}

bool SFunctionBodies::Unary(CValue& result, CValue& operand, int code, std::string& error) {
    const bool sizeCode = code >= 154 && code <= 156;
    if (operand.HasHandles() && !(code == 102 || code == 104 || code == 132 || sizeCode))
        return Fail(error, kObjectOperation);
    if (operand.m_nRows == 0) {
        if (!sizeCode) return Fail(error, kEmptyParameter);
        result.SetNumber(0);
        return true;
    }
    operand.Unroll();

    if (code == 132) {
        ClearTime(result, operand);
        return true;
    }
    if (Statistics(result, operand, code)) return true;
    if (sizeCode) {
        SizeFunction(result, operand, code);
        return true;
    }

    if (operand.IsString()) {
        if (code == 104) {
            Point(result, operand);
            return true;
        }
        if (code == 102) return GetTime(result, operand);
        if (code == 116) return SortTime(result, operand, error);
        if ((code >= 117 && code <= 122) || (code >= 125 && code <= 129)) return TextUnary(result, operand, code, error);
        result.Copy(operand);
        return true;
    }

    CSingleLock lock(&ArrayMathLock(), true);
    if (operand.ElementCount() > operand.m_numbers.size()) return Fail(error, kBoundsInconsistent);
    if (code == 103) {
        Rand(result, operand);
        return true;
    }
    if (code == 104) {
        Point(result, operand);
        return true;
    }
    if (code == 102) return GetTime(result, operand);
    if (code == 116) return SortTime(result, operand, error);
    if (code == 130 || code == 131) {
        FormatTimes(result, operand, code);
        return true;
    }
    if (code == 123 || code == 140 || code == 141) return NumberToText(result, operand, code, error);
    result.Copy(operand);
    result.ReleaseHandles();
    CArray3D array = ToKit(operand);
    if (!KitUnaryOperator(array, code) && !KitMath(array, code) && !SpectralUnary(result, array, code))
        return Fail(error, kNotFound);
    result.SetFromKitArray(array);
    return true;
}
