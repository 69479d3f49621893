#include "scripting/byte_conversions.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "core/string_table.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"

namespace {

// "Invalid Parameter Specified"
constexpr int kIdsInvalidParameter = 60930;

enum class EEncoding { kSigned, kUnsigned, kFloat, kDouble };

// One member: its width, which encoding byte sits in each column, and how the bytes read.
struct SByteLayout {
    const char* name;
    uint32_t width;
    std::array<uint8_t, 8> order;
    EEncoding encoding;
};

constexpr SByteLayout kLayouts[] = {
    {"Byte", 1, {0}, EEncoding::kSigned},
    {"uByte", 1, {0}, EEncoding::kUnsigned},
    {"Word", 2, {0, 1}, EEncoding::kSigned},
    {"uWord", 2, {0, 1}, EEncoding::kUnsigned},
    {"rWord", 2, {1, 0}, EEncoding::kSigned},
    {"urWord", 2, {1, 0}, EEncoding::kUnsigned},
    {"Long", 4, {0, 1, 2, 3}, EEncoding::kSigned},
    {"uLong", 4, {0, 1, 2, 3}, EEncoding::kUnsigned},
    {"rbLong", 4, {1, 0, 3, 2}, EEncoding::kSigned},
    {"urbLong", 4, {1, 0, 3, 2}, EEncoding::kUnsigned},
    {"rwLong", 4, {2, 3, 0, 1}, EEncoding::kSigned},
    {"urwLong", 4, {2, 3, 0, 1}, EEncoding::kUnsigned},
    {"Float", 4, {0, 1, 2, 3}, EEncoding::kFloat},
    {"rwFloat", 4, {2, 3, 0, 1}, EEncoding::kFloat},
    {"rbFloat", 4, {3, 2, 1, 0}, EEncoding::kFloat},
    {"Double", 8, {0, 1, 2, 3, 4, 5, 6, 7}, EEncoding::kDouble},
};

void* LayoutOwner(const SByteLayout& layout) { return const_cast<SByteLayout*>(&layout); }
const SByteLayout& LayoutOf(void* owner) { return *static_cast<const SByteLayout*>(owner); }

int Fail(std::string& error) { return SetErrorTextFromResource(kIdsInvalidParameter, error); }

int Succeed(CValue& value, CValue& result, std::string& error) {
    value.TakeContents(result);
    error.clear();
    return 1;
}

// Argument 0, unrolled so that rows are read in order; false when absent or failing.
bool ReadArgument(CChannelSpecifier& spec, CValue& argument) {
    if (!spec.EvaluateIndex(0, 0, argument)) return false;
    argument.Unroll();
    return true;
}

// A value of one column and depth 1 is read as one row whose columns are its former rows.
bool ReadsAsOneRow(const CValue& argument) { return argument.GetNumCols() == 1 && argument.GetDepth() == 1; }

// The argument's times, or none.
std::vector<double> TimesOf(CValue& argument) {
    std::vector<double> times;
    if (argument.HasTimes()) argument.GetTimeArray(times);
    return times;
}

double TimeAt(const std::vector<double>& times, uint32_t row) { return row < times.size() ? times[row] : 0; }

// The encoding's bytes b0 (least significant) ... b7 for a number.
std::array<uint8_t, 8> Encode(double number, EEncoding encoding) {
    uint64_t bits = 0;
    if (encoding == EEncoding::kFloat) {
        bits = std::bit_cast<uint32_t>(static_cast<float>(number));
    } else if (encoding == EEncoding::kDouble) {
        bits = std::bit_cast<uint64_t>(number);
    } else {
        bits = static_cast<uint64_t>(TruncateTo64(number));
    }
    std::array<uint8_t, 8> bytes{};
    for (size_t j = 0; j < bytes.size(); ++j) bytes[j] = static_cast<uint8_t>(bits >> (8 * j));
    return bytes;
}

double Decode(uint64_t bits, const SByteLayout& layout) {
    const uint32_t width = layout.width;
    switch (layout.encoding) {
    case EEncoding::kFloat:
        return std::bit_cast<float>(static_cast<uint32_t>(bits));
    case EEncoding::kDouble:
        return std::bit_cast<double>(bits);
    case EEncoding::kUnsigned:
        return static_cast<double>(bits);
    case EEncoding::kSigned:
        break;
    }
    const uint64_t sign = uint64_t{1} << (8 * width - 1);
    if (width < 8 && (bits & sign)) bits |= ~((sign << 1) - 1);
    return static_cast<double>(static_cast<int64_t>(bits));
}

int FromBytes(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
    const SByteLayout& layout = LayoutOf(owner);
    CValue argument;
    if (!ReadArgument(spec, argument)) return Fail(error);
    const uint32_t rows = argument.GetNumRows();
    const std::vector<double> times = TimesOf(argument);
    CValue result;
    if (rows) result.SetSize(rows, layout.width, 1, false, true);
    for (uint32_t i = 0; i < rows; ++i) {
        double number = 0;
        if (!argument.GetNumberAt(number, i, 0, 0)) return Fail(error);
        const std::array<uint8_t, 8> bytes = Encode(number, layout.encoding);
        for (uint32_t column = 0; column < layout.width; ++column)
            result.SetNumberAt(bytes[layout.order[column]], TimeAt(times, i), i, column, 0);
    }
    return Succeed(value, result, error);
}

int ToNumbers(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
    const SByteLayout& layout = LayoutOf(owner);
    CValue argument;
    if (!ReadArgument(spec, argument)) return Fail(error);
    std::vector<double> times = TimesOf(argument);
    CValue result;

    if (layout.width == 1) {
        const uint32_t rows = argument.GetNumRows();
        for (uint32_t i = 0; i < rows; ++i) {
            double number = 0;
            if (!argument.GetNumberAt(number, i, 0, 0)) return Fail(error);
            const auto low = static_cast<uint8_t>(TruncateTo64(number));
            const double decoded = layout.encoding == EEncoding::kSigned ? static_cast<int8_t>(low) : low;
            result.SetNumberAt(decoded, TimeAt(times, i), i, 0, 0);
        }
        return Succeed(value, result, error);
    }

    // A column of bytes is one encoded number; it keeps its first time only. An argument
    // without rows is one row without columns.
    const bool oneRow = argument.GetNumRows() == 0 || ReadsAsOneRow(argument);
    const uint32_t rows = oneRow ? 1 : argument.GetNumRows();
    for (uint32_t i = 0; i < rows; ++i) {
        uint64_t bits = 0;
        for (uint32_t column = 0; column < layout.width; ++column) {
            double number = 0;
            const bool read = oneRow ? argument.GetNumberAt(number, column, 0, 0)
                                     : argument.GetNumberAt(number, i, column, 0);
            if (!read) return Fail(error);
            bits |= uint64_t{static_cast<uint8_t>(TruncateTo64(number))} << (8 * layout.order[column]);
        }
        result.SetNumberAt(Decode(bits, layout), TimeAt(times, i), i, 0, 0);
    }
    return Succeed(value, result, error);
}

int FromBit(CChannelSpecifier& spec, CValue& value, std::string& error, void*, int) {
    CValue argument;
    if (!ReadArgument(spec, argument)) {
        value.Clear();
        return Fail(error);
    }
    const std::vector<double> times = TimesOf(argument);
    const bool oneRow = argument.GetNumRows() == 0 || ReadsAsOneRow(argument);
    const uint32_t rows = oneRow ? 1 : argument.GetNumRows();
    const uint32_t columns = oneRow ? argument.GetNumRows() : argument.GetNumCols();
    CValue result;
    for (uint32_t i = 0; i < rows; ++i) {
        uint32_t bits = 0;
        for (uint32_t j = 0; j < columns; ++j) {
            double flag = 0;
            const bool read = oneRow ? argument.GetNumberAt(flag, j, 0, 0) : argument.GetNumberAt(flag, i, j, 0);
            if (!read) {
                value.Clear();
                return Fail(error);
            }
            if (flag != 0) bits |= uint32_t{1} << (j % 32);
        }
        result.SetNumberAt(bits, TimeAt(times, i), i, 0, 0);
    }
    return Succeed(value, result, error);
}

int ToBit(CChannelSpecifier& spec, CValue& value, std::string& error, void*, int) {
    CValue argument;
    if (!ReadArgument(spec, argument)) return Fail(error);
    int64_t count = 32;
    CValue countArgument;
    if (spec.EvaluateIndex(1, 0, countArgument)) count = TruncateTo64(countArgument.GetNumber());
    const std::vector<double> times = TimesOf(argument);
    const uint32_t rows = argument.GetNumRows();
    CValue result;
    // A count of 0 or below writes no columns: the result is empty.
    if (count > 0) {
        if (rows) result.SetSize(rows, static_cast<uint32_t>(count), 1, false, true);
        for (uint32_t i = 0; i < rows; ++i) {
            double number = 0;
            if (!argument.GetNumberAt(number, i, 0, 0)) return Fail(error);
            const auto bits = static_cast<uint32_t>(TruncateTo64(number));
            for (int64_t j = 0; j < count; ++j)
                result.SetNumberAt((bits >> (j % 32)) & 1, TimeAt(times, i), i, static_cast<uint32_t>(j), 0);
        }
    }
    return Succeed(value, result, error);
}

} // namespace

int64_t TruncateTo64(double number) {
    // 2^63 is exact as a double; the range check also rejects NaN.
    constexpr double kLimit = 9223372036854775808.0;
    if (!(number >= -kLimit && number < kLimit)) return INT64_MIN;
    return static_cast<int64_t>(number);
}

CFromObject::CFromObject() {
    CkvObject::SetName("From");
    for (const SByteLayout& layout : kLayouts)
        AddFunction(layout.name, kNoMemberHelp, &FromBytes, LayoutOwner(layout), 1, 0, 0, 1);
    AddFunction("Bit", kNoMemberHelp, &FromBit, this, 1, 0, 0, 1);
}

CFromObject::~CFromObject() = default;

CToObject::CToObject() {
    CkvObject::SetName("To");
    for (const SByteLayout& layout : kLayouts)
        AddFunction(layout.name, kNoMemberHelp, &ToNumbers, LayoutOwner(layout), 1, 0, 0, 1);
    AddFunction("Bit", kNoMemberHelp, &ToBit, this, 1, 0, 0, 1);
}

CToObject::~CToObject() = default;
