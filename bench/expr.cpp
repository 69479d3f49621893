// The expression evaluator against muparser, in the same run, on the same expressions
// with one input changing every evaluation. Each Kelvara case prints its ratio to the
// muparser case measured just before it (counter "x_muparser"), and the number of heap
// allocations per evaluation after the first (counter "allocs_per_eval").
//
// Array work (statistics, array with array) is measured by its own cases below.
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/allocation_count.h"
#include "channels/channel.h"
#include "channels/channel_list.h"
#include "core/doc_exposer.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_code.h"
#include "expr/value.h"

namespace {

// The last muparser time per case group (nanoseconds per evaluation), for the ratios.
std::map<std::string, double>& Reference() {
    static std::map<std::string, double> times;
    return times;
}

double NanosecondsPerIteration(benchmark::State& state, double seconds) {
    return state.iterations() ? seconds * 1e9 / static_cast<double>(state.iterations()) : 0;
}

// Times the loop body with a steady clock, so that the ratio of two cases can be printed.
template <class Body> double TimeLoop(benchmark::State& state, Body body) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) body();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(end - start).count();
}

void Report(benchmark::State& state, const std::string& group, double seconds, uint64_t allocations) {
    const double ns = NanosecondsPerIteration(state, seconds);
    const auto it = Reference().find(group);
    if (it != Reference().end() && it->second > 0) state.counters["x_muparser"] = ns / it->second;
    state.counters["allocs_per_eval"] =
        state.iterations() ? static_cast<double>(allocations) / static_cast<double>(state.iterations()) : 0;
}

// --- muparser ----------------------------------------------------------------------------

void Muparser(benchmark::State& state, const std::string& group, const std::string& text) {
    double a = 1.5, b = 2, c = 3, d = 0.5;
    mu::Parser parser;
    parser.DefineVar("a", &a);
    parser.DefineVar("b", &b);
    parser.DefineVar("c", &c);
    parser.DefineVar("d", &d);
    parser.SetExpr(text);
    double sum = parser.Eval();
    const double seconds = TimeLoop(state, [&] {
        a += 1e-9;
        sum += parser.Eval();
    });
    benchmark::DoNotOptimize(sum);
    Reference()[group] = NanosecondsPerIteration(state, seconds);
}

// --- A scope of four fixed numbers ------------------------------------------------------

// Names resolve to four numbers the scope holds, looked up by name at each evaluation;
// "a" changes every evaluation.
class CFixedScope : public CDocExposer {
public:
    CFixedScope() {
        const char* names[] = {"a", "b", "c", "d"};
        const double numbers[] = {1.5, 2, 3, 0.5};
        for (int i = 0; i < 4; ++i) {
            m_names[i] = names[i];
            m_values[i].SetNumber(numbers[i]);
        }
    }
    int GetOuterMember(CChannelSpecifier& spec, CValue& value, std::string&) override {
        const std::string name = spec.GetBaseText();
        for (int i = 0; i < 4; ++i)
            if (name == m_names[i]) {
                value.Copy(m_values[i]);
                return 1;
            }
        return 0;
    }
    // A new number in "a", written in place (a bound reference sees it).
    void Step() {
        m_a += 1e-9;
        m_values[0].SetSingleNumber(m_a, nullptr);
    }
    const std::string& Name(int i) const { return m_names[i]; }
    const CValue& Value(int i) const { return m_values[i]; }

private:
    std::string m_names[4];
    CValue m_values[4];
    double m_a = 1.5; // the number in "a"
};

// The same four numbers in a scope that binds its names: a compiled reference reads the
// number where the scope keeps it.
class CBoundFixedScope : public CFixedScope, public CBindingScope {
public:
    const CValue* BindName(const CChannelSpecifier& reference) override {
        const std::string name = reference.GetBaseText();
        for (int i = 0; i < 4; ++i)
            if (name == Name(i)) return &Value(i);
        return nullptr;
    }
    uint64_t GetBindingGeneration() const override { return m_generation; }

private:
    uint64_t m_generation = NewBindingGeneration();
};

template <class Scope>
void KelvaraScope(benchmark::State& state, const std::string& group, const std::string& text) {
    CFormulaList list;
    std::string error;
    if (!CompileExpression(text, list, error)) {
        state.SkipWithError(("compile: " + error).c_str());
        return;
    }
    Scope scope;
    CValue result;
    bool ok = EvaluateFormula(&list, nullptr, result, &scope, &error) != 0; // the first evaluation
    const uint64_t before = g_allocations.load();
    const double seconds = TimeLoop(state, [&] {
        scope.Step();
        ok = ok && EvaluateFormula(&list, nullptr, result, &scope, &error) != 0;
    });
    const uint64_t allocations = g_allocations.load() - before;
    if (!ok) state.SkipWithError(("evaluate: " + error).c_str());
    benchmark::DoNotOptimize(result.Numbers().data());
    Report(state, group, seconds, allocations);
    DeleteFormulaItems(list);
}

void Muparser_ProductQuotientSine(benchmark::State& state) { Muparser(state, "pqs", "a*b + c/2 - sin(d)"); }
void Kelvara_ProductQuotientSine_ScopeLookup(benchmark::State& state) {
    KelvaraScope<CFixedScope>(state, "pqs", "a*b + c/2 - sin(d)");
}
void Kelvara_ProductQuotientSine_BoundScope(benchmark::State& state) {
    KelvaraScope<CBoundFixedScope>(state, "pqs", "a*b + c/2 - sin(d)");
}
void Muparser_ConstantFactorsSine(benchmark::State& state) { Muparser(state, "cfs", "a*2+b/3-sin(c)"); }
void Kelvara_ConstantFactorsSine_ScopeLookup(benchmark::State& state) {
    KelvaraScope<CFixedScope>(state, "cfs", "a*2+b/3-sin(c)");
}
void Kelvara_ConstantFactorsSine_BoundScope(benchmark::State& state) {
    KelvaraScope<CBoundFixedScope>(state, "cfs", "a*2+b/3-sin(c)");
}
BENCHMARK(Muparser_ProductQuotientSine);
BENCHMARK(Kelvara_ProductQuotientSine_ScopeLookup);
BENCHMARK(Kelvara_ProductQuotientSine_BoundScope);
BENCHMARK(Muparser_ConstantFactorsSine);
BENCHMARK(Kelvara_ConstantFactorsSine_ScopeLookup);
BENCHMARK(Kelvara_ConstantFactorsSine_BoundScope);

// --- Local channels of a document --------------------------------------------------------

// A document whose Local connection holds the channels a, b, c, d with 600-row histories,
// after `others` channels of other names.
class CBenchDocument {
public:
    explicit CBenchDocument(int others) {
        CConnectionList& connections = m_doc.GetConnectionList();
        connections.AddLocalConnection();
        connections.SetDefaultConnection("Local");
        CConnection* local = nullptr;
        connections.FindConnection("Local", local);
        m_list = &local->GetChannelList();
        for (int i = 0; i < others; ++i) Add(local, "Other" + std::to_string(i));
        const char* names[] = {"a", "b", "c", "d"};
        for (const char* name : names) m_channels.push_back(Add(local, name));
        // The newest rows hold muparser's inputs (1.5, 2, 3, 0.5): the same numbers cost
        // the same in the math library (a sine of a larger argument needs range reduction).
        const double newest[] = {1.5, 2, 3, 0.5};
        double time = 1.7e9;
        CValue reading;
        for (int row = 0; row < 600; ++row) {
            time += 1;
            for (size_t i = 0; i < m_channels.size(); ++i) {
                reading.SetNumber(newest[i] + (row - 599) * 1e-3, time);
                m_channels[i]->NewData(reading, local);
            }
        }
        m_local = local;
        m_time = time;
    }
    // A new number in the newest row of "a", written in place under the channel lock as
    // muparser's input is written in its variable: the road of new data (logging, events,
    // hand-offs) is the channel benchmark's, not the evaluator's.
    void Step() {
        m_time += 1;
        CSingleLock lock(&m_channels[0]->GetLock(), true);
        m_channels[0]->History.SetNumberAt(m_time * 1e-9, m_time, 0, 0, 0);
    }

private:
    CChannel* Add(CConnection* local, const std::string& name) {
        CChannel channel;
        channel.Name = name;
        channel.HistoryLength = 600;
        m_list->AddOrUpdateChannel(channel, "Local");
        CChannel* added = nullptr;
        m_list->FindChannel(name, added);
        (void)local;
        return added;
    }

    CControlDoc m_doc;
    CChannelList* m_list = nullptr;
    CConnection* m_local = nullptr;
    std::vector<CChannel*> m_channels;
    double m_time = 0;
};

void KelvaraDocument(benchmark::State& state, const std::string& group, int others) {
    CBenchDocument document(others);
    CFormulaList list;
    std::string error;
    if (!CompileExpression("a[0]*b[0] + c[0]/2 - sin(d[0])", list, error)) {
        state.SkipWithError(("compile: " + error).c_str());
        return;
    }
    CValue result;
    document.Step(); // the history ring is put in plain order once
    bool ok = EvaluateFormulaInDocument(&list, nullptr, result, &error) != 0;
    const uint64_t before = g_allocations.load();
    const double seconds = TimeLoop(state, [&] {
        document.Step();
        ok = ok && EvaluateFormulaInDocument(&list, nullptr, result, &error) != 0;
    });
    const uint64_t allocations = g_allocations.load() - before;
    if (!ok) state.SkipWithError(("evaluate: " + error).c_str());
    benchmark::DoNotOptimize(result.Numbers().data());
    Report(state, group, seconds, allocations);
    if (others == 0) Reference()["doc0"] = NanosecondsPerIteration(state, seconds);
    else if (Reference().count("doc0"))
        state.counters["x_without_others"] = NanosecondsPerIteration(state, seconds) / Reference()["doc0"];
    DeleteFormulaItems(list);
}

void Muparser_IndexedChannels(benchmark::State& state) { Muparser(state, "doc", "a*b + c/2 - sin(d)"); }
void Kelvara_IndexedChannels_LocalConnection(benchmark::State& state) { KelvaraDocument(state, "doc", 0); }
void Kelvara_IndexedChannels_After1000OtherChannels(benchmark::State& state) { KelvaraDocument(state, "doc", 1000); }
BENCHMARK(Muparser_IndexedChannels);
BENCHMARK(Kelvara_IndexedChannels_LocalConnection);
BENCHMARK(Kelvara_IndexedChannels_After1000OtherChannels);

// --- Array work (the dispatch underneath, no compiled expression) -----------------------

void NumberWithArray(benchmark::State& state) {
    const uint32_t rows = static_cast<uint32_t>(state.range(0));
    CValue array, number, result;
    array.SetFromDoubleArrays(std::vector<double>(rows, 2.0), rows, 1, 1);
    number.SetNumber(3);
    std::string error;
    for (auto _ : state)
        benchmark::DoNotOptimize(result.ApplyBinaryFunction(array, number, 34, error));
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(NumberWithArray)->Arg(100)->Arg(100000);

void ArrayWithArray(benchmark::State& state) {
    const uint32_t rows = static_cast<uint32_t>(state.range(0));
    CValue first, second, result;
    first.SetFromDoubleArrays(std::vector<double>(rows, 2.0), rows, 1, 1);
    second.SetFromDoubleArrays(std::vector<double>(rows, 3.0), rows, 1, 1);
    std::string error;
    for (auto _ : state)
        benchmark::DoNotOptimize(result.ApplyBinaryFunction(first, second, 32, error));
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(ArrayWithArray)->Arg(100)->Arg(100000);

} // namespace
