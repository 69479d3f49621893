// Array work of expressions against plain loops over the same doubles, measured side by
// side in one run. Each case prints ns (its median time per call), ref_ns (the plain
// loop's) and ratio; allocs counts heap allocations per call once warm.
//
//   MeanOfWrappedHistory     Mean of a channel's 1000-row history ring, read in place
//   MeanOfChannelRead        the channel read an expression makes (the history, newest
//                            row first) and Mean of it
//   MeanExpression           "Mean(A)" and "Mean(A[0,99])" evaluated in a document, A
//                            its channel (the subset honoured; the whole history read
//                            in place), and "Mean(G)" of a global variable's array;
//                            ref loops over the rows named
//   ArrayPlusArray           two 100,000-row columns added into a reused result
//   NumberTimesArray         a number times a 100,000-row column
#include <benchmark/benchmark.h>


#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_code.h"
#include "expr/value.h"
#include "scripting/variable_list.h"

// --- Counting allocator: every allocation of the program passes here ---------------------

namespace {
std::atomic<uint64_t> g_allocations{0};
} // namespace

void* operator new(size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

constexpr uint32_t kHistoryRows = 1000;
constexpr uint32_t kArrayRows = 100000;

// Median nanoseconds per call of f over seven runs of n calls.
template <class F> double MedianNs(F&& f, int n) {
    std::vector<double> runs;
    for (int run = 0; run < 7; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
            f();
        const auto end = std::chrono::steady_clock::now();
        runs.push_back(std::chrono::duration<double, std::nano>(end - start).count() / n);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// Heap allocations per call of f, after one warming call.
template <class F> double AllocationsPerCall(F&& f) {
    f();
    const uint64_t before = g_allocations.load();
    for (int i = 0; i < 100; ++i)
        f();
    return static_cast<double>(g_allocations.load() - before) / 100;
}

// Runs the case under the benchmark's own loop and prints its ratio to the reference.
template <class F, class R> void Compare(benchmark::State& state, F&& subject, R&& reference, int n) {
    for (auto _ : state)
        subject();
    const double ns = MedianNs(subject, n);
    const double refNs = MedianNs(reference, n);
    state.counters["ns"] = ns;
    state.counters["ref_ns"] = refNs;
    state.counters["ratio"] = ns / refNs;
    state.counters["allocs"] = AllocationsPerCall(subject);
}

// The reference statistic: the mean of the finite numbers up to 1e100, one pass.
double PlainMean(const double* x, size_t n) {
    double sum = 0;
    uint64_t count = 0;
    for (size_t i = 0; i < n; ++i)
        if (std::isfinite(x[i]) && x[i] <= 1e100) {
            sum += x[i];
            ++count;
        }
    return count ? sum / static_cast<double>(count) : 1e308;
}

// A channel whose 1000-row history has wrapped (its newest row is not in slot 0).
void FillWrappedHistory(CChannel& channel) {
    CValue row;
    for (uint32_t i = 0; i < kHistoryRows * 3 / 2; ++i) {
        row.SetNumber(std::sin(i * 0.01), 1.7e9 + i);
        channel.History.AddToHistory(row, kHistoryRows, 0, nullptr);
    }
    channel.HasData = 1;
}

std::vector<double> Doubles(size_t n) {
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = std::sin(static_cast<double>(i) * 0.01);
    return x;
}

void MeanOfWrappedHistory(benchmark::State& state) {
    CChannel channel;
    FillWrappedHistory(channel);
    const std::vector<double> plain = Doubles(kHistoryRows);
    CValue result;
    Compare(
        state,
        [&] {
            CValue::MeanAlong(channel.History, result, 0);
            benchmark::DoNotOptimize(result.Numbers().data());
        },
        [&] { benchmark::DoNotOptimize(PlainMean(plain.data(), plain.size())); }, 20000);
}
BENCHMARK(MeanOfWrappedHistory);

void MeanOfChannelRead(benchmark::State& state) {
    CChannel channel;
    FillWrappedHistory(channel);
    const std::vector<double> plain = Doubles(kHistoryRows);
    CChannelSpecifier spec;
    spec.SetText("A");
    CValue read, result;
    std::string error;
    Compare(
        state,
        [&] {
            spec.SetSegmentIndex(1);
            channel.GetMember(spec, read, error);
            result.ApplyUnaryFunction(read, 134, error);
            benchmark::DoNotOptimize(result.Numbers().data());
        },
        [&] { benchmark::DoNotOptimize(PlainMean(plain.data(), plain.size())); }, 20000);
}
BENCHMARK(MeanOfChannelRead);

// A document whose default connection "Local" holds the channel A with a wrapped
// 1000-row history (its newest row is not in slot 0), and whose global variable G holds
// the same numbers as a 1000-row array.
class CMeanDocument {
public:
    CMeanDocument() {
        CConnectionList& connections = m_doc.GetConnectionList();
        connections.AddLocalConnection();
        connections.SetDefaultConnection("Local");
        CConnection* local = nullptr;
        connections.FindConnection("Local", local);
        CChannelList& list = local->GetChannelList();
        CChannel channel;
        channel.Name = "A";
        channel.HistoryLength = kHistoryRows;
        list.AddOrUpdateChannel(channel, "Local");
        CChannel* added = list.FindByName("A");
        CValue reading;
        for (uint32_t i = 0; i < kHistoryRows * 3 / 2; ++i) {
            reading.SetNumber(std::sin(i * 0.01), 1.7e9 + i);
            added->NewData(reading, local);
        }
        CVariableList& globals = connections.GetGlobalVariables();
        globals.DeclareVariable("G", 0, 0, 0);
        CValue array;
        array.SetFromDoubleArrays(Doubles(kHistoryRows), kHistoryRows, 1, 1);
        globals.SetVariableByName("G", array, nullptr, 1);
    }

private:
    CControlDoc m_doc;
};

void MeanExpression(benchmark::State& state, const char* text, size_t rows) {
    CMeanDocument document;
    const std::vector<double> plain = Doubles(rows);
    CFormulaList list;
    std::string error;
    if (!CompileExpression(text, list, error)) {
        state.SkipWithError(("compile: " + error).c_str());
        return;
    }
    CValue result;
    if (!EvaluateFormulaInDocument(&list, nullptr, result, &error) || result.GetRows() != 1) {
        state.SkipWithError(("evaluate: " + error).c_str());
        DeleteFormulaItems(list);
        return;
    }
    Compare(
        state,
        [&] {
            EvaluateFormulaInDocument(&list, nullptr, result, &error);
            benchmark::DoNotOptimize(result.Numbers().data());
        },
        [&] { benchmark::DoNotOptimize(PlainMean(plain.data(), plain.size())); }, 5000);
    DeleteFormulaItems(list);
}
BENCHMARK_CAPTURE(MeanExpression, whole_history, "Mean(A)", kHistoryRows);
BENCHMARK_CAPTURE(MeanExpression, rows_0_to_99, "Mean(A[0,99])", 100);
BENCHMARK_CAPTURE(MeanExpression, global_array, "Mean(G)", kHistoryRows);

void ArrayPlusArray(benchmark::State& state) {
    const std::vector<double> a = Doubles(kArrayRows), b = Doubles(kArrayRows);
    CValue first, second, result;
    first.SetFromDoubleArrays(a, kArrayRows, 1, 1);
    second.SetFromDoubleArrays(b, kArrayRows, 1, 1);
    std::vector<double> out(kArrayRows);
    std::string error;
    Compare(
        state,
        [&] {
            result.ApplyBinaryFunction(first, second, 32, error);
            benchmark::DoNotOptimize(result.Numbers().data());
        },
        [&] {
            for (size_t i = 0; i < kArrayRows; ++i)
                out[i] = a[i] + b[i];
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        },
        200);
}
BENCHMARK(ArrayPlusArray);

void NumberTimesArray(benchmark::State& state) {
    const std::vector<double> a = Doubles(kArrayRows);
    CValue array, number, result;
    array.SetFromDoubleArrays(a, kArrayRows, 1, 1);
    number.SetNumber(3);
    std::vector<double> out(kArrayRows);
    std::string error;
    Compare(
        state,
        [&] {
            result.ApplyBinaryFunction(number, array, 34, error);
            benchmark::DoNotOptimize(result.Numbers().data());
        },
        [&] {
            for (size_t i = 0; i < kArrayRows; ++i)
                out[i] = 3 * a[i];
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        },
        200);
}
BENCHMARK(NumberTimesArray);

} // namespace
