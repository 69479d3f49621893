// The alarm check of each reading: the fire and reset passes of a list of ten alarms whose
// conditions read a channel and do not hold (the common case), against evaluating the same
// ten compiled conditions in a plain loop, both under the document and connection locks as
// the store steps hold them. The heap allocations per pass are counted; a warm pass makes
// none. The ratio (of medians over five repetitions unless --benchmark_repetitions says
// otherwise) is printed after the table.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "alarms/alarm_list.h"
#include "bench/allocation_count.h"
#include "bench/ratio_reporter.h"
#include "channels/channel.h"
#include "channels/channel_list.h"
#include "core/object_registry.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "platform/install_folder.h"

namespace {

constexpr int kAlarms = 10;

std::string ConditionText(int i) { return "Temp > " + std::to_string(100 + i); }

// One document for the whole run, with Temp holding 20 and ten alarms on it; never
// destroyed, so that no thread of it outlives the program's static objects.
CConnection& Local() {
    static CConnection* local = [] {
        char pattern[] = "/tmp/kv_bench_alarms_XXXXXX";
        const std::string folder = mkdtemp(pattern) ? pattern : "/tmp";
        setenv("KELVARA_CONFIG", (folder + "/config").c_str(), 1);
        std::filesystem::create_directories(folder + "/install");
        std::ofstream(folder + "/install/bench.dds") << "; no device\n";
        SetInstallationFolder(folder + "/install/");
        new CObjectRegistry();
        auto* doc = new CControlDoc();
        doc->OnNewDocument();
        CConnection* made = nullptr;
        doc->GetConnectionList().FindConnection("Local", made);
        CChannel source;
        source.Name = "Temp";
        made->GetChannelList().AddOrUpdateChannel(source, "Local");
        CChannel* temp = nullptr;
        made->GetChannelList().FindChannel("Temp", temp);
        CValue value;
        value.SetNumber(20, 1.7e9);
        temp->NewData(value, made);
        CAlarmList& alarms = made->GetAlarmList();
        alarms.SetLogTarget("");
        for (int i = 0; i < kAlarms; ++i) {
            CAlarm alarm;
            alarm.SetName("A" + std::to_string(i));
            alarm.Condition = ConditionText(i);
            alarm.ResetCondition = "Temp < 0";
            alarms.AddOrUpdateAlarm(alarm);
        }
        return made;
    }();
    return *local;
}

// The locks a store step holds while it runs the passes.
struct SStoreLocks {
    SStoreLocks()
        : document(&CControlDoc::Published()->GetConnectionList().GetLock(), true),
          connection(&Local().GetLock(), true) {}
    CSingleLock document;
    CSingleLock connection;
};

void Passes(benchmark::State& state) {
    CAlarmList& alarms = Local().GetAlarmList();
    SStoreLocks locks;
    alarms.CheckFireConditions(0); // compiled and warm
    alarms.CheckResetConditions(0);
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        alarms.CheckFireConditions(0);
        alarms.CheckResetConditions(0);
    }
    state.counters["allocs_per_pass"] =
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
    if (alarms.CountUnacknowledged(true, 0) != 0) state.SkipWithError("an alarm fired");
}
BENCHMARK(Passes);

void PlainEvaluation(benchmark::State& state) {
    Local();
    std::vector<CFormulaList> conditions(kAlarms);
    std::string error;
    for (int i = 0; i < kAlarms; ++i)
        CompileExpression(ConditionText(i), conditions[static_cast<size_t>(i)], error);
    SStoreLocks locks;
    CValue result;
    int holding = 0;
    for (auto _ : state) {
        for (CFormulaList& code : conditions) {
            EvaluateFormulaInDocument(&code, nullptr, result, nullptr);
            holding += result.GetNumber() != 0;
        }
    }
    benchmark::DoNotOptimize(holding);
    for (CFormulaList& code : conditions)
        DeleteFormulaItems(code);
}
BENCHMARK(PlainEvaluation);

} // namespace

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("Passes", 1, "PlainEvaluation", 1, "fire and reset passes over 10 alarms / evaluating the 10 conditions");
    });
    return RunWithRatios(argc, argv, reporter);
}
