// Array and statistics functions: statistics along a dimension, sizes, Point, Rand,
// Transpose, Fill and Concat.
#include <algorithm>
#include <numeric>

#include "expr/array3d.h"
#include "expr/function_families.h"
#include "expr/value.h"

namespace {

constexpr int kStringOperator = 8190;
constexpr int kFillCount = 8187;
constexpr int kConcatDimensions = 8188;
constexpr int kConcatParameters = 60772;
constexpr int kConcatNumber = 60958;
constexpr int kConcatObjects = 61056;

using StatisticFunction = void (*)(const CValue&, CValue&, int);

struct SStatistic {
    int code;
    StatisticFunction function;
    int dimension; // 0 rows, 1 columns, 2 depth
};

constexpr SStatistic kStatistics[] = {
    {134, CValue::MeanAlong, 0},     {143, CValue::MeanAlong, 1},     {142, CValue::MeanAlong, 2},
    {137, CValue::SumAlong, 0},      {149, CValue::SumAlong, 1},      {148, CValue::SumAlong, 2},
    {135, CValue::MinAlong, 0},      {147, CValue::MinAlong, 1},      {146, CValue::MinAlong, 2},
    {136, CValue::MaxAlong, 0},      {145, CValue::MaxAlong, 1},      {144, CValue::MaxAlong, 2},
    {138, CValue::VarianceAlong, 0}, {153, CValue::VarianceAlong, 1}, {152, CValue::VarianceAlong, 2},
    {139, CValue::StdDevAlong, 0},   {151, CValue::StdDevAlong, 1},   {150, CValue::StdDevAlong, 2},
};

} // namespace

bool SFunctionBodies::Statistics(CValue& result, const CValue& operand, int code) {
    for (const SStatistic& s : kStatistics)
        if (s.code == code) {
            s.function(operand, result, s.dimension);
            return true;
        }
    return false;
}

bool CValue::IsStatisticCode(int code) {
    for (const SStatistic& s : kStatistics)
        if (s.code == code) return true;
    return false;
}

void SFunctionBodies::SizeFunction(CValue& result, const CValue& operand, int code) {
    const uint32_t size = code == 154 ? operand.m_nRows : code == 155 ? operand.m_nColumns : operand.m_nDepth;
    result.SetNumber(size);
}

void SFunctionBodies::Point(CValue& result, const CValue& operand) {
    result.Clear();
    const uint32_t rows = operand.m_nRows;
    result.m_numbers.resize(CArray3D::CheckedCount(1, 1, rows));
    std::iota(result.m_numbers.begin(), result.m_numbers.end(), 0.0);
    result.m_nRows = rows;
    if (operand.m_times.size() >= rows)
        result.m_times.assign(operand.m_times.begin(), operand.m_times.begin() + rows);
}

void SFunctionBodies::Rand(CValue& result, CValue& operand) {
    const CArray3D array = CArray3D::RandomIntegers(CountFromNumber(operand.GetNumber()));
    // The operand's times stay only when there is one per new row (SetFromKitArray).
    result.m_times.assign(operand.m_times.begin(),
                          operand.m_times.begin() +
                              std::min<size_t>(operand.m_times.size(), operand.m_nRows));
    result.SetFromKitArray(array);
}

bool SFunctionBodies::Transpose(CValue& result, CValue& first, CValue& second) {
    const int64_t target = TruncateToInt64(second.GetNumber());
    if (target < 0 || target > 2) return false;
    uint32_t extent[3] = {first.m_nRows, first.m_nColumns, first.m_nDepth};
    if (extent[target] != 1) return false;
    // Of the two other dimensions one must be 1; the other moves to the target.
    const int a = (target + 1) % 3, b = (target + 2) % 3;
    if (extent[a] != 1 && extent[b] != 1) return false;
    const uint32_t size = extent[a] * extent[b];
    extent[a] = extent[b] = 1;
    extent[target] = size;
    result.Copy(first);
    result.m_times.clear();
    result.m_nRows = extent[0];
    result.m_nColumns = extent[1];
    result.m_nDepth = extent[2];
    return true;
}

bool SFunctionBodies::FillText(CValue& result, CValue& first, CValue& second, std::string& error) {
    const size_t count = CountFromNumber(second.GetNumber());
    if (count < 1) return Fail(error, kFillCount);
    const std::string text = first.GetString();
    result.Clear();
    result.m_texts.assign(CArray3D::CheckedTextCount(count, text.size()), text);
    result.m_nRows = static_cast<uint32_t>(count);
    return true;
}

CArray3D SFunctionBodies::FillNumbers(CValue& first, CValue& second) {
    return CArray3D::Filled(CountFromNumber(second.GetNumber()), first.GetNumber());
}

bool SFunctionBodies::Concat(CValue& result, const std::vector<CValue*>& arguments, std::string& error) {
    if (arguments.size() < 2) return Fail(error, kConcatParameters);
    CValue& head = *arguments[0];
    if (head.HasHandles()) return Fail(error, kConcatObjects);
    head.Unroll();
    result.Copy(head);
    const bool text = result.IsString();
    // Work on exactly rows x columns x depth elements and one time per row at most.
    const uint64_t rowSize = result.RowSize();
    if (text)
        result.m_texts.resize(std::min<uint64_t>(result.m_texts.size(), result.ElementCount()));
    else
        result.m_numbers.resize(std::min<uint64_t>(result.m_numbers.size(), result.ElementCount()));
    if (result.m_times.size() > result.m_nRows) result.m_times.resize(result.m_nRows);

    // What the texts take so far, held to the byte cap.
    uint64_t textBytes = 0;
    if (text)
        for (const std::string& t : result.m_texts)
            textBytes += CArray3D::TextBytes(t.size());
    for (size_t i = 1; i < arguments.size(); ++i) {
        CValue& next = *arguments[i];
        if (next.m_nRows == 0) break;
        next.Unroll();
        const uint64_t count = next.ElementCount();
        if (text) {
            if (!next.IsString()) return Fail(error, kConcatNumber);
            for (uint64_t t = 0; t < std::min<uint64_t>(count, next.m_texts.size()); ++t)
                textBytes += CArray3D::TextBytes(next.m_texts[t].size());
            if (textBytes > CArray3D::kMaxBytes) throw CArrayMathError("Redim: Array too large");
            result.m_texts.insert(result.m_texts.end(), next.m_texts.begin(),
                                  next.m_texts.begin() +
                                      static_cast<ptrdiff_t>(std::min<uint64_t>(count, next.m_texts.size())));
            // Without a dimension check the rows grow by what the texts fill.
            result.m_nRows =
                static_cast<uint32_t>(std::min<uint64_t>(result.m_texts.size() / rowSize, UINT32_MAX));
        } else {
            if (next.IsString()) return Fail(error, kStringOperator);
            if (next.m_nColumns != result.m_nColumns || next.m_nDepth != result.m_nDepth)
                return Fail(error, kConcatDimensions);
            if (uint64_t{result.m_nRows} + next.m_nRows > CArray3D::kMaxElements)
                throw CArrayMathError("Redim: Array too large");
            result.m_numbers.insert(result.m_numbers.end(), next.m_numbers.begin(),
                                    next.m_numbers.begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(
                                                                 count, next.m_numbers.size())));
            result.m_nRows += next.m_nRows;
        }
        result.m_times.insert(result.m_times.end(), next.m_times.begin(),
                              next.m_times.begin() + std::min<size_t>(next.m_times.size(), next.m_nRows));
        if (result.m_texts.size() + result.m_numbers.size() > CArray3D::kMaxElements)
            throw CArrayMathError("Redim: Array too large");
    }
    if (result.m_times.size() != result.m_nRows) result.m_times.clear();
    result.Validate();
    return true;
}
