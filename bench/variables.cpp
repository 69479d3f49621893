// Script variables read and assigned by name: in a variable table and through the script
// root (the document's global reader and writer). Each case prints its ratio to a plain
// reference measured in the same run, a hash-map lookup by name with a double read or
// stored (counter "x_map"), and the heap allocations per operation once warm (counter
// "allocs_per_op"). The threaded cases read or assign one variable from every thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "bench/allocation_count.h"
#include "core/object_registry.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "scripting/variable_list.h"

namespace {

constexpr int kVariables = 64;
const char* const kName = "Level37";

// The reference time per group (nanoseconds per operation), for the ratios.
std::map<std::string, double>& Reference() {
    static std::map<std::string, double> times;
    return times;
}

// The loop's time in seconds: the thread's processor time, which other programs on the
// machine do not inflate, or with wall set (for the threaded cases) the elapsed time.
template <class Body> double TimeLoop(benchmark::State& state, Body body, bool wall = false) {
    const clockid_t clock = wall ? CLOCK_MONOTONIC : CLOCK_THREAD_CPUTIME_ID;
    auto now = [clock] {
        timespec t{};
        clock_gettime(clock, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    const double start = now();
    for (auto _ : state) body();
    return now() - start;
}

double PerIteration(benchmark::State& state, double total) {
    return state.iterations() ? total / static_cast<double>(state.iterations()) : 0;
}

// Records the case's time against its group's reference and its allocations per operation.
void Report(benchmark::State& state, const std::string& group, double seconds, uint64_t allocations) {
    const double ns = PerIteration(state, seconds * 1e9);
    if (const auto it = Reference().find(group); it != Reference().end() && it->second > 0)
        state.counters["x_map"] = ns / it->second;
    state.counters["allocs_per_op"] = PerIteration(state, static_cast<double>(allocations));
}

// The program-wide registry and document, made once (the document's connection list holds
// the global variables the script root answers).
struct SWorld {
    CObjectRegistry registry;
    CControlDoc doc;
    CVariableList table;

    SWorld() {
        CValue value;
        for (int i = 0; i < kVariables; ++i) {
            const std::string name = "Level" + std::to_string(i);
            value.SetNumber(i);
            table.DeclareVariable(name, 0, 0, 0);
            table.SetVariableByName(name, value, nullptr, 0);
            CVariableList& globals = doc.GetConnectionList().GetGlobalVariables();
            globals.DeclareVariable(name, 0, 0, 0);
            globals.SetVariableByName(name, value, nullptr, 0);
        }
    }
};

SWorld& World() {
    static SWorld world;
    return world;
}

// --- The reference: a name looked up in a hash map, a double read or stored ------------

void MapRead(benchmark::State& state) {
    std::unordered_map<std::string, double> map;
    for (int i = 0; i < kVariables; ++i) map["Level" + std::to_string(i)] = i;
    const std::string name = kName;
    double sum = 0;
    const double seconds = TimeLoop(state, [&] {
        sum += map.find(name)->second;
        benchmark::DoNotOptimize(sum);
    });
    Reference()["read"] = PerIteration(state, seconds * 1e9);
}

void MapAssign(benchmark::State& state) {
    std::unordered_map<std::string, double> map;
    for (int i = 0; i < kVariables; ++i) map["Level" + std::to_string(i)] = i;
    const std::string name = kName;
    double x = 0;
    const double seconds = TimeLoop(state, [&] {
        map.find(name)->second = x;
        x += 1;
        benchmark::ClobberMemory();
    });
    Reference()["assign"] = PerIteration(state, seconds * 1e9);
}

// --- By name in a table and through the script root -----------------------------------

// Times the call, made once first so that it is warm, against the group's reference.
template <class Call> void Measure(benchmark::State& state, const std::string& group, Call call) {
    call();
    const uint64_t before = g_allocations.load();
    const double seconds = TimeLoop(state, call);
    Report(state, group, seconds, g_allocations.load() - before);
}

// Reads the variable by name through the reader (a table's or the script root's).
template <class Reader> void ReadByName(benchmark::State& state, Reader reader) {
    CChannelSpecifier spec;
    spec.SetText(kName);
    CValue result;
    std::string error;
    Measure(state, "read", [&] {
        spec.SetSegmentIndex(0);
        reader(spec, result, error);
    });
    if (result.GetNumber() != 37) state.SkipWithError("wrong value read");
}

// Assigns a new number to the variable by name through the writer.
template <class Writer> void AssignByName(benchmark::State& state, Writer writer) {
    CChannelSpecifier spec;
    spec.SetText(kName);
    CValue value;
    std::string error;
    double x = 0;
    Measure(state, "assign", [&] {
        value.SetNumber(x);
        x += 1;
        spec.SetSegmentIndex(0);
        writer(spec, value, error);
    });
    if (!error.empty()) state.SkipWithError(error.c_str());
}

void TableRead(benchmark::State& state) {
    SWorld& world = World();
    ReadByName(state, [&](CChannelSpecifier& spec, CValue& value, std::string& error) {
        return world.table.GetMember(spec, value, error);
    });
}

void TableAssign(benchmark::State& state) {
    SWorld& world = World();
    AssignByName(state, [&](CChannelSpecifier& spec, CValue& value, std::string& error) {
        return world.table.SetMember(spec, value, error);
    });
}

void RootRead(benchmark::State& state) {
    SWorld& world = World();
    ReadByName(state, [&](CChannelSpecifier& spec, CValue& value, std::string& error) {
        return DocumentGetGlobalMember(world.doc, spec, value, error);
    });
}

void RootAssign(benchmark::State& state) {
    SWorld& world = World();
    AssignByName(state, [&](CChannelSpecifier& spec, CValue& value, std::string& error) {
        return DocumentSetGlobalMember(world.doc, spec, value, error);
    });
}

// --- Every thread on one variable ---------------------------------------------------------

// The reference: one double behind a mutex, as a plain program would share it.
void SharedDouble(benchmark::State& state) {
    static std::mutex lock;
    static double shared = 0;
    const double seconds = TimeLoop(
        state,
        [&] {
            std::lock_guard guard(lock);
            shared += 1;
        },
        true);
    if (state.thread_index() == 0) Reference()["threads" + std::to_string(state.threads())] = PerIteration(state, seconds * 1e9);
}

// Half the threads read the global, the other half assign it, through the script root.
void RootShared(benchmark::State& state) {
    SWorld& world = World();
    CChannelSpecifier spec;
    spec.SetText(kName);
    CValue value;
    std::string error;
    const bool writer = state.thread_index() % 2 == 1;
    double x = 0;
    auto step = [&] {
        spec.SetSegmentIndex(0);
        if (writer) {
            value.SetNumber(x);
            x += 1;
            DocumentSetGlobalMember(world.doc, spec, value, error);
        } else {
            DocumentGetGlobalMember(world.doc, spec, value, error);
        }
    };
    step();
    const double seconds = TimeLoop(state, step, true);
    if (state.thread_index() == 0) Report(state, "threads" + std::to_string(state.threads()), seconds, 0);
}

} // namespace

BENCHMARK(MapRead);
BENCHMARK(TableRead);
BENCHMARK(RootRead);
BENCHMARK(MapAssign);
BENCHMARK(TableAssign);
BENCHMARK(RootAssign);
BENCHMARK(SharedDouble)->Threads(4)->UseRealTime();
BENCHMARK(RootShared)->Threads(4)->UseRealTime();
