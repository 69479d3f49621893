// Warm requests of a user device and a user protocol: each request sets the eight request
// variables and runs its I/O type's script (compiled once) on the calling thread. The
// reference is the same text run directly through CSequence::CallSynchronous with an
// equal variable list holding the values a read request gives it, the least the sequence
// runtime needs; the ratio and the heap allocations per run show what a request adds. The script returns nothing, so no
// reading is made (a reading is one record handed to the store).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/allocation_count.h"
#include "bench/document_once.h"
#include "bench/ratio_reporter.h"
#include "comm/comm_device.h"
#include "comm/user_poll_protocol.h"
#include "devices/user_device.h"
#include "expr/value.h"
#include "scripting/variable_list.h"
#include "sequences/sequence.h"

namespace {

const std::string kScript = "private a = DeviceNumber + Channel\n";

void CountAllocations(benchmark::State& state, uint64_t before) {
    state.counters["allocations_per_run"] =
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
}

void BM_UserDeviceRequest(benchmark::State& state) {
    EnsureDocument();
    CUserDevice device("Pump", 5);
    device.AddIOTypeScript("A to D", 0, 0x10, kScript);
    device.AddRequest(5, 1, 0, 3, nullptr, 1.0, nullptr, "", ""); // compiled and loaded
    const uint64_t before = g_allocations.load();
    for (auto _ : state) device.AddRequest(5, 1, 0, 3, nullptr, 1.0, nullptr, "", "");
    CountAllocations(state, before);
}
BENCHMARK(BM_UserDeviceRequest);

void BM_UserProtocolRequest(benchmark::State& state) {
    EnsureDocument();
    CUserPollProtocal protocol("Scripted");
    protocol.AddIOTypeScript("Input", 0, 0x10, kScript);
    CCommDevice device;
    device.SetId(5);
    protocol.AddRequest(&device, 5, 1, 0, 3, nullptr, 1.0, nullptr, "", "");
    const uint64_t before = g_allocations.load();
    for (auto _ : state) protocol.AddRequest(&device, 5, 1, 0, 3, nullptr, 1.0, nullptr, "", "");
    CountAllocations(state, before);
}
BENCHMARK(BM_UserProtocolRequest);

void BM_CallSynchronousReference(benchmark::State& state) {
    EnsureDocument();
    CSequence sequence;
    sequence.SetNoStatus(1);
    CVariableList variables;
    for (const char* name : {"DeviceNumber", "Channel", "SetToValue", "OriginalValue"})
        variables.DeclareVariable(name, 0, 0, 0);
    for (const char* name : {"Specifier", "ChannelName", "strSetToValue", "strOriginalValue"})
        variables.DeclareVariable(name, 0, 1, 0);
    // The values a read request gives them: two numbers, two (empty) texts.
    CValue number, text;
    number.SetNumber(1);
    text.SetString("");
    variables.SetVariableByName("DeviceNumber", number, nullptr, 1);
    variables.SetVariableByName("Channel", number, nullptr, 1);
    variables.SetVariableByName("Specifier", text, nullptr, 1);
    variables.SetVariableByName("ChannelName", text, nullptr, 1);
    std::string error;
    CValue result;
    sequence.CallSynchronous(kScript, &error, &variables, &result, nullptr, "");
    const uint64_t before = g_allocations.load();
    for (auto _ : state) sequence.CallSynchronous(kScript, &error, &variables, &result, nullptr, "");
    CountAllocations(state, before);
    if (!error.empty()) state.SkipWithError(error.c_str());
}
BENCHMARK(BM_CallSynchronousReference);

} // namespace

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("BM_UserDeviceRequest", 1, "BM_CallSynchronousReference", 1,
                "user device request / the same script run directly");
        r.Ratio("BM_UserProtocolRequest", 1, "BM_CallSynchronousReference", 1,
                "user protocol request / the same script run directly");
    });
    return RunWithRatios(argc, argv, reporter);
}
