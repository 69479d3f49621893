// CValue: statistics along one dimension (rows, columns or depth), skipping missing values.
// The elements are read where they lie: a history ring in its two runs of slots, newest
// row first, without a copy; each run is a plain loop over contiguous doubles.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/number_format.h"
#include "expr/function_families.h"
#include "expr/value.h"

namespace {

enum class EStatistic { mean, sum, min, max, variance, stdDev };

// Mean, sum and extremes take finite numbers up to 1e100; the variance takes every
// number up to 1e100, so a negative infinity poisons it.
inline bool CountsForPlain(double x) {
    return std::isfinite(x) && x <= 1e100;
}
inline bool CountsForVariance(double x) {
    return !(x > 1e100);
}

// What one result slot gathers.
struct SAccumulator {
    double value = 0;
    double mean = 0; // running mean (variance)
    uint64_t count = 0;
};

template <EStatistic S> SAccumulator StartValue() {
    SAccumulator a;
    if constexpr (S == EStatistic::min) a.value = kNaN;
    if constexpr (S == EStatistic::max) a.value = -kNaN;
    return a;
}

// Takes one element; true when it became the slot's new extreme.
template <EStatistic S> inline bool Gather(SAccumulator& a, double x) {
    if constexpr (S == EStatistic::mean || S == EStatistic::sum) {
        if (!CountsForPlain(x)) return false;
        a.value += x;
        ++a.count;
        return false;
    } else if constexpr (S == EStatistic::min || S == EStatistic::max) {
        if (!CountsForPlain(x)) return false;
        const bool better = S == EStatistic::min ? x < a.value : x > a.value;
        if (better) a.value = x;
        return better;
    } else {
        if (!CountsForVariance(x)) return false;
        ++a.count;
        const double d = x - a.mean;
        a.mean += d / static_cast<double>(a.count);
        a.value += d * (x - a.mean);
        return false;
    }
}

// A mean's or sum's run of consecutive elements into the accumulator, as Gather takes them
// one by one, two at a time without a branch: an element that does not count adds +0.0
// instead, which changes no sum (a sum that starts at +0.0 is never -0.0 when rounding to
// nearest, and x + 0.0 is x for every other x), so the same additions run in the same
// order and give the same bits. The checks of a pair run side by side, off the chain of
// additions, in half the instructions of the plain loop.
inline void SumRun(SAccumulator& a, const double* data, uint64_t count) {
    double sum = a.value;
    uint64_t n = 0;
    uint64_t e = 0;
#if defined(__SSE2__)
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX));
    const __m128d infinity = _mm_set1_pd(HUGE_VAL);
    const __m128d limit = _mm_set1_pd(1e100);
    __m128i counted = _mm_setzero_si128(); // the count of each lane (a kept lane is -1)
    for (; e + 2 <= count; e += 2) {
        const __m128d x = _mm_loadu_pd(data + e);
        // Finite (its magnitude below infinity, which no NaN is) and up to 1e100.
        const __m128d keep =
            _mm_and_pd(_mm_cmplt_pd(_mm_and_pd(x, magnitude), infinity), _mm_cmple_pd(x, limit));
        const __m128d taken = _mm_and_pd(x, keep);
        sum += _mm_cvtsd_f64(taken);
        sum += _mm_cvtsd_f64(_mm_unpackhi_pd(taken, taken));
        counted = _mm_sub_epi64(counted, _mm_castpd_si128(keep));
    }
    n = static_cast<uint64_t>(_mm_cvtsi128_si64(counted)) +
        static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(counted, counted)));
#endif
    for (; e < count; ++e)
        if (CountsForPlain(data[e])) {
            sum += data[e];
            ++n;
        }
    a.value = sum;
    a.count += n;
}

template <EStatistic S> double Finish(const SAccumulator& a) {
    switch (S) {
    case EStatistic::mean:
        return a.count ? a.value / static_cast<double>(a.count) : kNaN;
    case EStatistic::sum:
    case EStatistic::min:
        return a.value;
    case EStatistic::max:
        return a.value == -kNaN ? kNaN : a.value;
    case EStatistic::variance:
    case EStatistic::stdDev: {
        double v = a.count > 1 ? a.value / static_cast<double>(a.count - 1) : kNaN;
        if (S == EStatistic::stdDev && v != kNaN && v > 0) v = std::sqrt(v);
        return v;
    }
    }
    return kNaN;
}

// Calls run(first logical row, elements, element count) for each contiguous run of the
// value's elements in logical order; false for a ring whose arrays do not have exactly
// one row of elements per slot (the caller then reads an unrolled copy).
template <class Run> bool ForEachRun(const CValue& v, Run&& run) {
    const std::vector<double>& numbers = v.Numbers();
    const uint64_t rowSize = uint64_t{v.GetNumCols()} * v.GetDepth();
    const uint64_t rows = v.GetNumRows();
    const uint64_t capacity = v.Times().size();
    const uint64_t current = v.GetCurrentIndex();
    if (current == 0 || capacity == 0) {
        // Plain order: as many elements as are stored, up to rows x columns x depth.
        const uint64_t total = std::min<uint64_t>(rows * rowSize, numbers.size());
        if (total) run(uint64_t{0}, numbers.data(), total);
        return true;
    }
    // A ring: logical row k lies in slot (current + k) % capacity.
    if (current >= capacity || rows > capacity || numbers.size() != capacity * rowSize) return false;
    const uint64_t firstRun = std::min(rows, capacity - current);
    if (firstRun) run(uint64_t{0}, numbers.data() + current * rowSize, firstRun * rowSize);
    if (rows > firstRun) run(firstRun, numbers.data(), (rows - firstRun) * rowSize);
    return true;
}

// The time of logical row r of the source, when it has one.
inline bool RowTime(const CValue& v, uint64_t r, double& time) {
    const std::vector<double>& times = v.Times();
    if (times.empty()) return false;
    const uint64_t capacity = times.size();
    const uint64_t slot = v.GetCurrentIndex() == 0 ? r : (v.GetCurrentIndex() + r) % capacity;
    if (r >= capacity) return false;
    time = times[slot];
    return true;
}

template <EStatistic S> void Reduce(const CValue& source, CValue& result, int dimension) {
    constexpr bool kExtreme = S == EStatistic::min || S == EStatistic::max;
    const uint64_t rows = source.GetNumRows();
    const uint64_t columns = source.GetNumCols();
    const uint64_t depth = source.GetDepth();
    const uint64_t outRows = dimension == 0 ? 1 : rows;
    const uint64_t outColumns = dimension == 1 ? 1 : std::max<uint64_t>(columns, 1);
    const uint64_t outDepth = dimension == 2 ? 1 : std::max<uint64_t>(depth, 1);
    const uint64_t slots = outRows * outColumns * outDepth;

    // Times of a minimum or maximum follow the rows their extremes came from.
    const bool withTimes = kExtreme && source.HasTimes();
    std::vector<double> times;
    if (withTimes) times.assign(outRows, 0.0);
    const auto noteTime = [&](uint64_t r) {
        const uint64_t rr = dimension == 0 ? 0 : r;
        double time = 0;
        if (rr < times.size() && RowTime(source, r, time)) times[rr] = time;
    };

    SAccumulator single = StartValue<S>();
    std::vector<SAccumulator> many;
    if (slots > 1) many.assign(slots, StartValue<S>());
    SAccumulator* acc = slots > 1 ? many.data() : &single;

    const auto gatherRun = [&](uint64_t firstRow, const double* data, uint64_t count) {
        if (dimension == 0 && columns == 1 && depth == 1) {
            // A column into one slot: the plain loop, on a local copy of the slot.
            SAccumulator a = *acc;
            if constexpr (S == EStatistic::mean || S == EStatistic::sum) {
                SumRun(a, data, count);
            } else {
                for (uint64_t e = 0; e < count; ++e)
                    if (Gather<S>(a, data[e]) && withTimes) noteTime(firstRow + e);
            }
            *acc = a;
            return;
        }
        uint64_t r = firstRow, c = 0, k = 0;
        for (uint64_t e = 0; e < count; ++e) {
            uint64_t slot = 0;
            if (dimension == 0) slot = k + depth * c;
            else if (dimension == 1) slot = k + depth * r;
            else slot = c + columns * r;
            if (Gather<S>(acc[slot], data[e]) && withTimes) noteTime(r);
            if (++k == depth) {
                k = 0;
                if (++c == columns) {
                    c = 0;
                    ++r;
                }
            }
        }
    };
    if (!source.IsString() && !ForEachRun(source, gatherRun)) {
        // An odd ring (fewer elements than its slots need): read it unrolled.
        CValue plain;
        plain.Copy(source);
        plain.Unroll();
        Reduce<S>(plain, result, dimension);
        return;
    }

    // One slot (a column's statistic) needs no buffer of its own.
    double one = 0;
    std::vector<double> out;
    if (slots > 1) out.resize(slots);
    double* finished = slots > 1 ? out.data() : &one;
    for (uint64_t i = 0; i < slots; ++i)
        finished[i] = Finish<S>(acc[i]);
    result.SetFromBuffer(finished, static_cast<uint32_t>(outRows), static_cast<uint32_t>(outColumns),
                         static_cast<uint32_t>(outDepth), times.empty() ? nullptr : times.data());
}

// Reduce along the rows of a column copied from the rows [first, last] of the source
// (Subset), without the copy: the rows are read slot by slot where they lie, in runs of
// consecutive slots, as the copy takes them; a minimum's or maximum's time is its row's.
template <EStatistic S> CValue::SRowsStatistic ReduceRows(const CValue& source, uint64_t first, uint64_t last) {
    constexpr bool kExtreme = S == EStatistic::min || S == EStatistic::max;
    const std::vector<double>& numbers = source.Numbers();
    const std::vector<double>& times = source.Times();
    const uint64_t capacity = times.size();
    const bool ring = capacity != 0 && capacity >= source.GetNumRows();
    const uint64_t current = ring ? source.GetCurrentIndex() : 0;
    CValue::SRowsStatistic out;
    out.hasTime = kExtreme && !times.empty();
    SAccumulator a = StartValue<S>();
    for (uint64_t r = first; r <= last;) {
        // Most rows lie less than a turn past the current slot: no division for them.
        uint64_t slot = ring ? current + r : r;
        if (ring && slot >= capacity) slot %= capacity;
        const uint64_t count = ring ? std::min(last - r + 1, capacity - slot) : last - r + 1;
        const double* data = numbers.data() + slot;
        if constexpr (S == EStatistic::mean || S == EStatistic::sum) {
            SumRun(a, data, count);
        } else {
            for (uint64_t e = 0; e < count; ++e)
                if (Gather<S>(a, data[e]) && out.hasTime) out.time = times[slot + e];
        }
        r += count;
    }
    out.number = Finish<S>(a);
    return out;
}

template <EStatistic S> void ReduceAlong(const CValue& source, CValue& result, int dimension) {
    if (dimension < 0 || dimension > 2) return;
    Reduce<S>(source, result, dimension);
}

} // namespace

bool CValue::IsRowsStatisticCode(int code) {
    switch (code) {
    case 134: case 137: case 135: case 136: case 138: case 139:
        return true;
    default:
        return false;
    }
}

CValue::SRowsStatistic CValue::StatisticOfRows(const CValue& operand, uint64_t first, uint64_t last, int code) {
    switch (code) {
    case 134: return ReduceRows<EStatistic::mean>(operand, first, last);
    case 137: return ReduceRows<EStatistic::sum>(operand, first, last);
    case 135: return ReduceRows<EStatistic::min>(operand, first, last);
    case 136: return ReduceRows<EStatistic::max>(operand, first, last);
    case 138: return ReduceRows<EStatistic::variance>(operand, first, last);
    default: return ReduceRows<EStatistic::stdDev>(operand, first, last);
    }
}

bool CValue::ApplyStatisticToRows(const CValue& operand, uint64_t first, uint64_t last, int code,
                                  std::string& error) {
    if (this == &operand || !IsRowsStatisticCode(code)) return false;
    Clear();
    const SRowsStatistic statistic = StatisticOfRows(operand, first, last, code);
    // The one failure the copy's road could meet here, as ApplyStatistic words it.
    try {
        SetFromBuffer(&statistic.number, 1, 1, 1, statistic.hasTime ? &statistic.time : nullptr);
    } catch (const std::bad_alloc&) {
        return FailMath(error, "Out of memory");
    }
    return true;
}

void CValue::MeanAlong(const CValue& source, CValue& result, int dimension) {
    ReduceAlong<EStatistic::mean>(source, result, dimension);
}
void CValue::SumAlong(const CValue& source, CValue& result, int dimension) {
    ReduceAlong<EStatistic::sum>(source, result, dimension);
}
void CValue::MinAlong(const CValue& source, CValue& result, int dimension) {
    ReduceAlong<EStatistic::min>(source, result, dimension);
}
void CValue::MaxAlong(const CValue& source, CValue& result, int dimension) {
    ReduceAlong<EStatistic::max>(source, result, dimension);
}
void CValue::VarianceAlong(const CValue& source, CValue& result, int dimension) {
    ReduceAlong<EStatistic::variance>(source, result, dimension);
}
void CValue::StdDevAlong(const CValue& source, CValue& result, int dimension) {
    ReduceAlong<EStatistic::stdDev>(source, result, dimension);
}
