// Script statements per second: the "for" loop 'x = x + i' against the same loop in
// plain C++, Lua 5.4 and Python 3 (the last two in child processes that time their own
// loop the same way), synchronous runs of a short event text, and calls of a user
// function ('x = f(x)') against the same calls in Lua 5.4 and Python 3. Every loop is timed in
// the CPU time of the thread (or process) that runs it, so that a busy machine does not
// skew the ratios. The call and event benches count the heap allocations of a warm
// call (or run) as well.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/allocation_count.h"
#include "bench/document_once.h"
#include "expr/value.h"
#include "sequences/sequence.h"

namespace {

constexpr int kLoopCount = 200000;

std::string LoopText(int count) {
    return "private x = 0\nfor (private i = 0, i < " + std::to_string(count) + ", i++)\n  x = x + i\nendfor";
}

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Nanoseconds per iteration that a child process reports, or 0 when it cannot run.
double ChildNanoseconds(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return 0;
    double ns = 0;
    if (std::fscanf(pipe, "%lf", &ns) != 1) ns = 0;
    pclose(pipe);
    return ns;
}

double PythonNanoseconds() {
    static const double ns = ChildNanoseconds(
        "python3 -c '\nimport time\ndef f(n):\n    x = 0\n    t = time.thread_time()\n"
        "    for i in range(n):\n        x = x + i\n    return time.thread_time() - t\n"
        "print(min(f(2000000) for _ in range(3)) / 2000000 * 1e9)\n' 2>/dev/null");
    return ns;
}

double LuaNanoseconds() {
    static const double ns = ChildNanoseconds(
        "lua5.4 -e 'local best = math.huge\nfor k = 1, 3 do\n  local t = os.clock()\n  local x = 0\n"
        "  for i = 0, 9999999 do x = x + i end\n  best = math.min(best, os.clock() - t)\nend\n"
        "print(best / 10000000 * 1e9)' 2>/dev/null");
    return ns;
}

constexpr int kCallCount = 20000;

double PythonCallNanoseconds() {
    static const double ns = ChildNanoseconds(
        "python3 -c '\nimport time\ndef g(a):\n    return a + 1\ndef f(n):\n    x = 0\n"
        "    t = time.thread_time()\n    for i in range(n):\n        x = g(x)\n    return time.thread_time() - t\n"
        "print(min(f(1000000) for _ in range(3)) / 1000000 * 1e9)\n' 2>/dev/null");
    return ns;
}

double LuaCallNanoseconds() {
    static const double ns = ChildNanoseconds(
        "lua5.4 -e 'local function g(a) return a + 1 end\nlocal best = math.huge\nfor k = 1, 3 do\n"
        "  local t = os.clock()\n  local x = 0\n  for i = 0, 4999999 do x = g(x) end\n"
        "  best = math.min(best, os.clock() - t)\nend\nprint(best / 5000000 * 1e9)' 2>/dev/null");
    return ns;
}

double g_cppNanoseconds = 0;

void BM_CppLoop(benchmark::State& state) {
    double total = 0;
    const double start = ThreadSeconds();
    for (auto _ : state) {
        double x = 0;
        for (int i = 0; i < kLoopCount; ++i) {
            x = x + i;
            benchmark::DoNotOptimize(x);
        }
        total += x;
    }
    const double seconds = ThreadSeconds() - start;
    g_cppNanoseconds = seconds * 1e9 / (static_cast<double>(state.iterations()) * kLoopCount);
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * kLoopCount);
}
BENCHMARK(BM_CppLoop)->Unit(benchmark::kMillisecond);

void BM_ScriptForLoop(benchmark::State& state) {
    EnsureDocument();
    CSequence sequence;
    const std::string text = LoopText(kLoopCount);
    std::string error;
    sequence.CallSynchronous(text, &error, nullptr, nullptr, nullptr, ""); // compiled and warm
    const double start = ThreadSeconds();
    for (auto _ : state) sequence.CallSynchronous(text, &error, nullptr, nullptr, nullptr, "");
    const double seconds = ThreadSeconds() - start;
    const double ns = seconds * 1e9 / (static_cast<double>(state.iterations()) * kLoopCount);
    state.SetItemsProcessed(state.iterations() * kLoopCount);
    state.counters["ns_per_iteration"] = ns;
    if (g_cppNanoseconds > 0) state.counters["ratio_to_cpp"] = ns / g_cppNanoseconds;
    const double python = PythonNanoseconds();
    const double lua = LuaNanoseconds();
    if (python > 0) {
        state.counters["python_ns"] = python;
        state.counters["ratio_to_python"] = ns / python;
    }
    if (lua > 0) {
        state.counters["lua_ns"] = lua;
        state.counters["ratio_to_lua"] = ns / lua;
    }
    if (!error.empty()) state.SkipWithError(error.c_str());
}
BENCHMARK(BM_ScriptForLoop)->Unit(benchmark::kMillisecond);

// A channel's event: a short text run synchronously on the calling thread.
void BM_CallSynchronousEvent(benchmark::State& state) {
    EnsureDocument();
    CSequence sequence;
    sequence.SetNoStatus(1);
    const std::string text = "private a = 2\na = a * 3 + 1";
    std::string error;
    sequence.CallSynchronous(text, &error, nullptr, nullptr, nullptr, "");
    const uint64_t before = g_allocations.load();
    for (auto _ : state) sequence.CallSynchronous(text, &error, nullptr, nullptr, nullptr, "");
    state.counters["allocations_per_run"] =
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    if (!error.empty()) state.SkipWithError(error.c_str());
}
BENCHMARK(BM_CallSynchronousEvent);

// A user function called from the script's own loop: each call prepares a frame of the
// function's sequence and runs it on the calling thread.
void BM_UserFunctionCall(benchmark::State& state) {
    EnsureDocument();
    CSequence sequence;
    sequence.SetNoStatus(1);
    const std::string text = "function Main()\nendfunction\nfunction f(a)\n  return a + 1\nendfunction\n"
                             "private x = 0\nfor (private i = 0, i < " +
                             std::to_string(kCallCount) + ", i++)\n  x = f(x)\nendfor\nreturn x";
    std::string error;
    CValue result;
    sequence.CallSynchronous(text, &error, nullptr, &result, nullptr, "");
    if (result.GetNumber() != kCallCount) error = "the calls did not all run: " + error;
    const uint64_t before = g_allocations.load();
    const double start = ThreadSeconds();
    for (auto _ : state) sequence.CallSynchronous(text, &error, nullptr, &result, nullptr, "");
    const double seconds = ThreadSeconds() - start;
    const double ns = seconds * 1e9 / (static_cast<double>(state.iterations()) * kCallCount);
    state.counters["allocations_per_call"] =
        static_cast<double>(g_allocations.load() - before) / (static_cast<double>(state.iterations()) * kCallCount);
    state.SetItemsProcessed(state.iterations() * kCallCount);
    state.counters["calls_per_second"] = 1e9 / ns;
    state.counters["ns_per_call"] = ns;
    const double python = PythonCallNanoseconds();
    const double lua = LuaCallNanoseconds();
    if (python > 0) state.counters["ratio_to_python"] = ns / python;
    if (lua > 0) state.counters["ratio_to_lua"] = ns / lua;
    if (!error.empty()) state.SkipWithError(error.c_str());
}
BENCHMARK(BM_UserFunctionCall)->Unit(benchmark::kMillisecond);

} // namespace
