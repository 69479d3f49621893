// CValue: whole copies, subsets of rows, columns and layers (or a time window of rows),
// and writing one value into another at an offset.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "core/number_format.h"
#include "expr/subset_range.h"
#include "expr/value.h"

namespace {

// A non-negative index, truncated; beyond the 32-bit range it saturates (no value has
// that many elements along a dimension).
uint64_t TruncatedIndex(double x) {
    if (!(x > 0)) return 0;
    if (x >= 4294967295.0) return 4294967295u;
    return static_cast<uint64_t>(x);
}

// A bound as SetValueAtSubset hands it on: -1 and -2 keep their meaning, other numbers
// are truncated toward zero (NaN counts as a failed bound).
int64_t TruncatedBound(double x) {
    if (std::isnan(x)) return -2;
    if (x >= 4294967295.0) return 4294967295;
    if (x <= -4294967295.0) return -4294967295;
    return static_cast<int64_t>(x);
}

} // namespace

void CValue::Copy(const CValue& source) {
    if (&source == this) return;
    size_t numbers = source.m_numbers.size();
    size_t texts = source.m_texts.size();
    size_t times = source.m_times.size();
    if (source.m_nCurrent == 0) {
        numbers = std::min<uint64_t>(numbers, source.ElementCount());
        texts = std::min<uint64_t>(texts, source.ElementCount());
        times = std::min<size_t>(times, source.m_nRows);
    }
    // The new references are taken before the old ones go, so an object both values
    // refer to never drops to zero in between.
    if (source.m_nHandles)
        for (size_t i = 0; i < numbers; ++i)
            AddRefValueId(source.m_numbers[i]);
    ReleaseHandles();
    m_nAddCount = source.m_nAddCount;
    m_numbers.assign(source.m_numbers.begin(), source.m_numbers.begin() + static_cast<ptrdiff_t>(numbers));
    m_times.assign(source.m_times.begin(), source.m_times.begin() + static_cast<ptrdiff_t>(times));
    m_texts.assign(source.m_texts.begin(), source.m_texts.begin() + static_cast<ptrdiff_t>(texts));
    m_nCurrent = source.m_nCurrent;
    m_nKind = source.m_nKind;
    m_pScope = source.m_pScope;
    m_strText = source.m_strText;
    m_nHandles = source.m_nHandles;
    m_nRows = source.m_nRows;
    m_nColumns = source.m_nColumns;
    m_nDepth = source.m_nDepth;
}

void CValue::TakeContents(CValue& source) {
    if (&source == this) return;
    if (source.m_nHandles || m_nHandles) {
        Copy(source);
        return;
    }
    m_numbers.swap(source.m_numbers);
    m_times.swap(source.m_times);
    m_texts.swap(source.m_texts);
    m_strText.swap(source.m_strText);
    m_nAddCount = source.m_nAddCount;
    m_nCurrent = source.m_nCurrent;
    m_nKind = source.m_nKind;
    m_pScope = source.m_pScope;
    m_nRows = source.m_nRows;
    m_nColumns = source.m_nColumns;
    m_nDepth = source.m_nDepth;
    // What Copy leaves out of a value in plain order.
    if (m_nCurrent == 0) {
        m_numbers.resize(std::min<uint64_t>(m_numbers.size(), ElementCount()));
        m_texts.resize(std::min<uint64_t>(m_texts.size(), ElementCount()));
        m_times.resize(std::min<size_t>(m_times.size(), m_nRows));
    }
    source.Clear();
}

void CValue::ReverseCopy(CValue& source) {
    if (&source == this) {
        CValue copy;
        copy.Copy(source);
        ReverseCopy(copy);
        return;
    }
    source.Unroll();
    if (source.IsString()) {
        if (source.m_texts.size() > source.ElementCount()) source.m_texts.resize(source.ElementCount());
    } else if (source.m_numbers.size() > source.ElementCount()) {
        source.ResizeNumbers(source.ElementCount());
    }
    if (source.m_times.size() > source.m_nRows) source.m_times.resize(source.m_nRows);

    if (source.m_nHandles)
        for (double id : source.m_numbers)
            AddRefValueId(id);
    ReleaseHandles();
    m_nCurrent = 0;
    m_nKind = source.m_nKind;
    m_nHandles = source.m_nHandles;
    m_nAddCount = source.m_nAddCount;
    m_numbers.assign(source.m_numbers.rbegin(), source.m_numbers.rend());
    m_texts.assign(source.m_texts.rbegin(), source.m_texts.rend());
    m_times.assign(source.m_times.rbegin(), source.m_times.rend());
    m_nRows = source.m_nRows;
    m_nColumns = source.m_nColumns;
    m_nDepth = source.m_nDepth;
}

void CValue::RowToColumn() {
    if (m_nHandles || IsString()) return;
    Validate();
    Unroll();
    if (IsSingleValue() || IsColumn() || m_nDepth > 1 || m_nRows == 0) return;
    m_numbers.resize(m_nColumns);
    m_numbers.shrink_to_fit();
    m_nRows = m_nColumns;
    m_nColumns = 1;
    m_nDepth = 1;
    m_times.clear();
}

void CValue::KeepColumns(uint32_t first, uint32_t last) {
    KeepRange(first, last, true);
}

void CValue::KeepDepth(uint32_t first, uint32_t last) {
    KeepRange(first, last, false);
}

void CValue::KeepRange(uint32_t first, uint32_t last, bool columns) {
    Validate();
    if (m_nHandles) return;
    Unroll();
    const uint32_t extent = columns ? m_nColumns : m_nDepth;
    if (first >= extent || last < first) {
        Clear();
        return;
    }
    last = std::min(last, extent - 1);
    const uint32_t c0 = columns ? first : 0, c1 = columns ? last : m_nColumns - 1;
    const uint32_t k0 = columns ? 0 : first, k1 = columns ? m_nDepth - 1 : last;
    const bool texts = IsString();
    std::vector<double> numbers;
    std::vector<std::string> strings;
    for (uint64_t r = 0; r < m_nRows; ++r)
        for (uint64_t c = c0; c <= c1; ++c)
            for (uint64_t k = k0; k <= k1; ++k) {
                const uint64_t index = k + uint64_t{m_nDepth} * (c + uint64_t{m_nColumns} * r);
                if (texts)
                    strings.push_back(m_texts[index]);
                else
                    numbers.push_back(m_numbers[index]);
            }
    m_numbers = std::move(numbers);
    m_texts = std::move(strings);
    if (columns)
        m_nColumns = last - first + 1;
    else
        m_nDepth = last - first + 1;
}

void CValue::Subset(double rowFrom, double rowTo, double columnFrom, double columnTo, double depthFrom,
                    double depthTo, CValue* destination) {
    if (destination == this) destination = nullptr;
    double from[3] = {rowFrom, columnFrom, depthFrom};
    double to[3] = {rowTo, columnTo, depthTo};
    for (int d = 0; d < 3; ++d) {
        if (from[d] == -2 || to[d] == -2 || std::isnan(from[d]) || std::isnan(to[d])) {
            if (destination) destination->Clear();
            return;
        }
    }
    for (int d = 0; d < 3; ++d)
        if (from[d] > to[d] && to[d] != -1) std::swap(from[d], to[d]);
    if (destination) destination->Clear();
    Validate();

    const uint64_t extent[3] = {m_nRows, m_nColumns, m_nDepth};
    uint64_t first[3] = {0, 0, 0};
    uint64_t last[3] = {0, 0, 0};

    if (from[0] > 1e8) {
        // A time window: the run of rows, newest first, whose times lie inside it.
        if (m_times.empty()) return;
        if (IsSingleValue()) {
            if (destination) destination->Copy(*this);
            return;
        }
        const double low = from[0] - from[0] * 1e-14;
        const double high = to[0] * (1 + 1e-14);
        const auto inside = [&](uint64_t k) {
            const uint64_t slot = SlotOfRow(k);
            if (slot >= m_times.size()) return false;
            const double t = m_times[slot];
            return t >= low && t <= high;
        };
        uint64_t k = 0;
        while (k < m_nRows && !inside(k))
            ++k;
        if (k >= m_nRows) return;
        first[0] = k;
        while (k + 1 < m_nRows && inside(k + 1))
            ++k;
        last[0] = k;
    } else if (from[0] >= 0) {
        first[0] = TruncatedIndex(from[0]);
        last[0] = to[0] >= 0 ? TruncatedIndex(to[0]) : first[0];
    } else {
        first[0] = 0;
        last[0] = extent[0] ? extent[0] - 1 : 0;
    }
    for (int d = 1; d < 3; ++d) {
        if (from[d] >= 0) {
            first[d] = TruncatedIndex(from[d]);
            last[d] = to[d] >= 0 ? TruncatedIndex(to[d]) : first[d];
        } else {
            first[d] = 0;
            last[d] = extent[d] ? extent[d] - 1 : 0;
        }
    }
    for (int d = 0; d < 3; ++d) {
        if (first[d] >= extent[d]) return;
        last[d] = std::min(last[d], extent[d] - 1);
    }

    const bool texts = IsString();
    const bool wholeRows = first[1] == 0 && last[1] + 1 == extent[1] && first[2] == 0 && last[2] + 1 == extent[2];
    if (destination && wholeRows && !texts && !m_nHandles) {
        CopyRowsInto(first[0], last[0], *destination);
        return;
    }
    std::vector<double> numbers;
    std::vector<std::string> strings;
    std::vector<double> times;
    for (uint64_t r = first[0]; r <= last[0]; ++r) {
        const uint64_t slot = SlotOfRow(r);
        if (!m_times.empty()) times.push_back(slot < m_times.size() ? m_times[slot] : 0.0);
        for (uint64_t c = first[1]; c <= last[1]; ++c)
            for (uint64_t k = first[2]; k <= last[2]; ++k) {
                const uint64_t index = k + uint64_t{m_nDepth} * (c + uint64_t{m_nColumns} * slot);
                if (texts)
                    strings.push_back(index < m_texts.size() ? m_texts[index] : std::string());
                else
                    numbers.push_back(index < m_numbers.size() ? m_numbers[index] : 0.0);
            }
    }

    CValue& target = destination ? *destination : *this;
    // The target's references on the selected ids come before this value (when it is the
    // target) lets go of its own.
    if (m_nHandles)
        for (double id : numbers)
            AddRefValueId(id);
    const int32_t handles = m_nHandles;
    const uint32_t kind = m_nKind;
    target.ReleaseHandles();
    target.m_numbers = std::move(numbers);
    target.m_texts = std::move(strings);
    target.m_times = std::move(times);
    target.m_nHandles = handles;
    target.m_nKind = kind;
    target.m_nCurrent = 0;
    target.m_nRows = static_cast<uint32_t>(last[0] - first[0] + 1);
    target.m_nColumns = static_cast<uint32_t>(last[1] - first[1] + 1);
    target.m_nDepth = static_cast<uint32_t>(last[2] - first[2] + 1);
}

bool CValue::RowsOfSubset(double from, double to, uint64_t& first, uint64_t& last) const {
    return RowBoundsOfSubset(from, to, first, last) && HeldRowsOfBounds(first, last);
}

bool CValue::RowBoundsOfSubset(double from, double to, uint64_t& first, uint64_t& last) {
    if (from == -2 || to == -2 || std::isnan(from) || std::isnan(to)) return false;
    if (from > to && to != -1) std::swap(from, to);
    if (from > 1e8) return false; // a time window
    if (from >= 0) {
        first = TruncatedIndex(from);
        last = to >= 0 ? TruncatedIndex(to) : first;
    } else {
        first = 0;
        last = kAllRows;
    }
    return true;
}

bool CValue::HeldRowsOfBounds(uint64_t& first, uint64_t& last) const {
    if (m_nHandles || IsString() || m_nColumns != 1 || m_nDepth != 1 || m_nRows == 0) return false;
    if (first >= m_nRows) return false;
    last = std::min<uint64_t>(last, m_nRows - 1);
    // Subset's Validate would change nothing, and CopyRowsInto would find every slot.
    const bool ring = !m_times.empty() && m_times.size() >= m_nRows;
    if (m_numbers.size() < std::max<uint64_t>(m_nRows, ring ? m_times.size() : last + 1)) return false;
    return m_times.empty() || ring || m_times.size() > last;
}

void CValue::CopyRowsInto(uint64_t first, uint64_t last, CValue& target) const {
    // Runs of rows that lie in consecutive slots are copied whole into the target's own
    // (cleared) buffers: a history comes out newest row first without being rearranged.
    const uint64_t rowSize = RowSize();
    const bool ring = !m_times.empty() && m_times.size() >= m_nRows;
    const uint64_t capacity = m_times.size();
    target.m_numbers.reserve((last - first + 1) * rowSize);
    if (!m_times.empty()) target.m_times.reserve(last - first + 1);
    const auto append = [](std::vector<double>& to, const std::vector<double>& from, uint64_t begin, uint64_t end) {
        // What the source does not hold reads as 0.
        const uint64_t held = std::min<uint64_t>(end, from.size());
        if (begin < held) to.insert(to.end(), from.begin() + static_cast<ptrdiff_t>(begin),
                                    from.begin() + static_cast<ptrdiff_t>(held));
        to.resize(to.size() + (end - std::max(begin, held)), 0.0);
    };
    for (uint64_t r = first; r <= last;) {
        const uint64_t slot = SlotOfRow(r);
        uint64_t count = last - r + 1;
        if (ring) count = std::min(count, capacity - slot);
        append(target.m_numbers, m_numbers, slot * rowSize, (slot + count) * rowSize);
        if (!m_times.empty()) append(target.m_times, m_times, slot, slot + count);
        r += count;
    }
    target.m_nKind = m_nKind;
    target.m_nCurrent = 0;
    target.m_nRows = static_cast<uint32_t>(last - first + 1);
    target.m_nColumns = m_nColumns;
    target.m_nDepth = m_nDepth;
}

void CValue::ApplySubset(CSubsetRange* range, CValue& destination) {
    double bound[3][2];
    for (int d = 0; d < 3; ++d)
        for (int b = 0; b < 2; ++b)
            bound[d][b] = range ? range->GetSubsetBound(d, b) : -1;
    Subset(bound[0][0], bound[0][1], bound[1][0], bound[1][1], bound[2][0], bound[2][1], &destination);
}

void CValue::SetValueAt(CValue& source, int64_t row, int64_t column, int64_t depth) {
    if (&source == this) {
        CValue copy;
        copy.Copy(source);
        SetValueAt(copy, row, column, depth);
        return;
    }
    m_nKind = 0;
    if (source.m_nHandles && !m_nHandles) {
        Clear();
        m_nHandles = 1;
    } else if (!source.m_nHandles && m_nHandles) {
        Clear();
    }
    source.Unroll();
    if (m_nRows > 0) {
        if (IsString())
            source.NumbersToStrings();
        else
            source.StringsToNumbers();
    }
    if (row == -2 || column == -2 || depth == -2) return;
    m_nKind = source.m_nKind;
    if (row == -1 && column == -1 && depth == -1) {
        Copy(source);
        return;
    }
    row = std::max<int64_t>(row, 0);
    column = std::max<int64_t>(column, 0);
    depth = std::max<int64_t>(depth, 0);
    const uint64_t sr = source.m_nRows, sc = source.m_nColumns, sd = source.m_nDepth;
    // Offsets beyond the 32-bit dimensions cannot be held.
    constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
    if (row + sr > kMax || column + sc > kMax || depth + sd > kMax) return;

    Unroll();
    // An empty value takes the source's element kind.
    const bool texts = m_nRows > 0 ? IsString() : source.IsString();
    if (m_nRows == 0) {
        if (texts)
            m_numbers.clear();
        else
            m_texts.clear();
    }
    const auto sourceAt = [&](uint64_t r, uint64_t c, uint64_t k) { return k + sd * (c + sc * r); };

    if (m_nColumns >= column + sc && m_nDepth >= depth + sd) {
        SetSize(static_cast<uint32_t>(row + sr), m_nColumns, m_nDepth, texts, false);
        if (!source.m_times.empty()) {
            m_times.resize(m_nRows, 0.0);
            for (uint64_t r = 0; r < sr && r < source.m_times.size(); ++r)
                m_times[row + r] = source.m_times[r];
        }
        for (uint64_t r = 0; r < sr; ++r)
            for (uint64_t c = 0; c < sc; ++c)
                for (uint64_t k = 0; k < sd; ++k) {
                    const uint64_t from = sourceAt(r, c, k);
                    const uint64_t to =
                        (depth + k) + uint64_t{m_nDepth} * ((column + c) + uint64_t{m_nColumns} * (row + r));
                    if (texts) {
                        if (from < source.m_texts.size()) m_texts[to] = source.m_texts[from];
                    } else if (from < source.m_numbers.size()) {
                        if (m_nHandles) {
                            AddRefValueId(source.m_numbers[from]);
                            ReleaseValueId(m_numbers[to]);
                        }
                        m_numbers[to] = source.m_numbers[from];
                    }
                }
        return;
    }

    // The source does not fit: build the grown block and place both values in it.
    const uint64_t rows = std::max<uint64_t>(m_nRows, row + sr);
    const uint64_t columns = std::max<uint64_t>(m_nColumns, column + sc);
    const uint64_t layers = std::max<uint64_t>(m_nDepth, depth + sd);
    const auto at = [&](uint64_t r, uint64_t c, uint64_t k) { return k + layers * (c + columns * r); };
    // A block too large to be held fails as a failed allocation does, before anything of
    // the value changes.
    uint64_t elements = 0;
    if (__builtin_mul_overflow(rows, columns, &elements) || __builtin_mul_overflow(elements, layers, &elements) ||
        elements > std::vector<std::string>().max_size())
        throw std::bad_alloc();
    std::vector<double> numbers;
    std::vector<std::string> strings;
    if (texts)
        strings.resize(elements);
    else
        numbers.resize(elements, 0.0);
    const bool timed = !source.m_times.empty() || !m_times.empty();
    if (timed) m_times.reserve(rows);
    for (uint64_t r = 0; r < m_nRows; ++r)
        for (uint64_t c = 0; c < m_nColumns; ++c)
            for (uint64_t k = 0; k < m_nDepth; ++k) {
                const uint64_t from = k + uint64_t{m_nDepth} * (c + uint64_t{m_nColumns} * r);
                if (texts) {
                    if (from < m_texts.size()) strings[at(r, c, k)] = m_texts[from];
                } else if (from < m_numbers.size()) {
                    numbers[at(r, c, k)] = m_numbers[from];
                }
            }
    for (uint64_t r = 0; r < sr; ++r)
        for (uint64_t c = 0; c < sc; ++c)
            for (uint64_t k = 0; k < sd; ++k) {
                const uint64_t from = sourceAt(r, c, k);
                const uint64_t to = at(row + r, column + c, depth + k);
                if (texts) {
                    if (from < source.m_texts.size()) strings[to] = source.m_texts[from];
                } else if (from < source.m_numbers.size()) {
                    numbers[to] = source.m_numbers[from];
                }
            }
    // Every id of the new block gets its reference before every id of the old is released.
    if (m_nHandles) {
        for (double id : numbers)
            AddRefValueId(id);
        for (double id : m_numbers)
            ReleaseValueId(id);
    }
    m_numbers = std::move(numbers);
    m_texts = std::move(strings);
    m_nRows = static_cast<uint32_t>(rows);
    m_nColumns = static_cast<uint32_t>(columns);
    m_nDepth = static_cast<uint32_t>(layers);
    if (timed) {
        m_times.resize(m_nRows, 0.0);
        for (uint64_t r = 0; r < sr && r < source.m_times.size(); ++r)
            m_times[row + r] = source.m_times[r];
    }
}

void CValue::SetValueAtSubset(CValue& source, CSubsetRange* range) {
    m_nKind = 0;
    if (source.m_nRows == 0) {
        Clear();
        return;
    }
    Unroll();
    int64_t from[3];
    for (int d = 0; d < 3; ++d)
        from[d] = TruncatedBound(range ? range->GetSubsetBound(d, 0) : -1);
    SetValueAt(source, from[0], from[1], from[2]);
}
