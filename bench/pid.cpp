// One pass of a PID loop (settings copied, PV and SP evaluated under the document lock,
// the terms, the private variables, the history, the output assigned by name), against a
// reference measured in the same run: the same two expressions evaluated under the
// document lock and the same assignment by name, nothing else. Counter "allocs_per_op":
// heap allocations per pass once warm.
#include <benchmark/benchmark.h>

#include <string>

#include "alarms/pid.h"
#include "bench/allocation_count.h"
#include "bench/ratio_reporter.h"
#include "core/object_registry.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/value.h"
#include "scripting/variable_list.h"

namespace {

// The registry and a document whose global variables hold the PV and take the output.
struct SWorld {
    CObjectRegistry registry;
    CControlDoc doc;

    SWorld() {
        doc.OnNewDocument();
        CVariableList& globals = doc.GetConnectionList().GetGlobalVariables();
        CValue value;
        for (const char* name : {"PVIn", "PIDOut"}) {
            globals.DeclareVariable(name, 0, 0, 0);
            value.SetNumber(40);
            globals.SetVariableByName(name, value, nullptr, 0);
        }
    }
};

SWorld& World() {
    static SWorld world;
    return world;
}

void BM_PIDPass(benchmark::State& state) {
    World();
    CPID loop;
    {
        CSingleLock guard(&loop.Core().lock, true);
        SPIDSettings& s = loop.Core().Settings;
        s.PVExpression = "PVIn";
        s.SPExpression = "50";
        s.OutputChannel = "PIDOut";
        s.I = 1;
        s.D = 0.5;
        loop.Core().Running = 1;
    }
    double now = 1e9;
    for (int i = 0; i < 10; ++i)
        loop.RunPass(now += 1);
    const uint64_t before = g_allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(loop.RunPass(now += 1));
    state.counters["allocs_per_op"] =
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PIDPass);

void BM_EvaluateAndAssignReference(benchmark::State& state) {
    SWorld& world = World();
    CFormulaList pv, sp;
    std::string error;
    CompileExpression("PVIn", pv, error);
    CompileExpression("50", sp, error);
    CChannelSpecifier output;
    output.SetText("PIDOut");
    CValue work;
    for (auto _ : state) {
        double sum = 0;
        {
            CSingleLock lock(&world.doc.GetConnectionList().GetLock(), true);
            if (EvaluateFormulaInDocument(&pv, nullptr, work, nullptr)) sum += work.GetNumber();
            if (EvaluateFormulaInDocument(&sp, nullptr, work, nullptr)) sum += work.GetNumber();
        }
        work.SetSingleNumber(sum, nullptr);
        DocumentSetGlobalMember(world.doc, output, work, error);
    }
    DeleteFormulaItems(pv);
    DeleteFormulaItems(sp);
}
BENCHMARK(BM_EvaluateAndAssignReference);

} // namespace

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("BM_PIDPass", 1, "BM_EvaluateAndAssignReference", 1,
                "PID pass / its two evaluations and one assignment by name");
    });
    return RunWithRatios(argc, argv, reporter);
}
