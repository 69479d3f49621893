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
#include "bench/ratio_reporter.h"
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

// The references' nanoseconds per pass and the ratios to them (0: the reference could not run).
void CountReferences(benchmark::State& state, double ns, double python, double lua) {
    if (python > 0) {
        state.counters["python_ns"] = python;
        state.counters["ratio_to_python"] = ns / python;
    }
    if (lua > 0) {
        state.counters["lua_ns"] = lua;
        state.counters["ratio_to_lua"] = ns / lua;
    }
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
    CountReferences(state, ns, PythonNanoseconds(), LuaNanoseconds());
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


// --- Strings ------------------------------------------------------------------------------

constexpr int kConcatCount = 100000;
constexpr int kAppendCount = 20000;

std::string PythonLoop(const std::string& setup, const std::string& body, int count) {
    return "python3 -c '\nimport time\ndef f(n):\n    " + setup +
           "\n    t = time.thread_time()\n    for i in range(n):\n        " + body +
           "\n    return time.thread_time() - t\nprint(min(f(" + std::to_string(count) + ") for _ in range(5)) / " +
           std::to_string(count) + " * 1e9)\n' 2>/dev/null";
}

std::string LuaLoop(const std::string& setup, const std::string& body, int count) {
    return "lua5.4 -e 'local best = math.huge\nfor k = 1, 5 do\n  " + setup +
           "\n  local t = os.clock()\n  for i = 1, " + std::to_string(count) + " do " + body +
           " end\n  best = math.min(best, os.clock() - t)\nend\nprint(best / " + std::to_string(count) +
           " * 1e9)' 2>/dev/null";
}

// Runs a warm script text (compiled by a first run) and reports nanoseconds and heap
// allocations per loop pass (or call) with the ratios to Python 3 and Lua 5.4 running the same loop in the same run.
void RunScriptLoop(benchmark::State& state, const std::string& text, int passes, double python, double lua) {
    EnsureDocument();
    CSequence sequence;
    sequence.SetNoStatus(1);
    std::string error;
    sequence.CallSynchronous(text, &error, nullptr, nullptr, nullptr, "");
    const uint64_t before = g_allocations.load();
    const double start = ThreadSeconds();
    for (auto _ : state) sequence.CallSynchronous(text, &error, nullptr, nullptr, nullptr, "");
    const double seconds = ThreadSeconds() - start;
    const double ns = seconds * 1e9 / (static_cast<double>(state.iterations()) * passes);
    state.SetItemsProcessed(state.iterations() * passes);
    state.counters["ns_per_pass"] = ns;
    state.counters["allocations_per_pass"] =
        static_cast<double>(g_allocations.load() - before) / (static_cast<double>(state.iterations()) * passes);
    CountReferences(state, ns, python, lua);
    if (!error.empty()) state.SkipWithError(error.c_str());
}

// A user function called from the script's own loop: each call prepares a frame of the
// function's sequence and runs it on the calling thread.
void BM_UserFunctionCall(benchmark::State& state) {
    EnsureDocument();
    const std::string text = "function Main()\nendfunction\nfunction f(a)\n  return a + 1\nendfunction\n"
                             "private x = 0\nfor (private i = 0, i < " +
                             std::to_string(kCallCount) + ", i++)\n  x = f(x)\nendfor\nreturn x";
    CSequence sequence;
    std::string error;
    CValue result;
    sequence.CallSynchronous(text, &error, nullptr, &result, nullptr, "");
    if (result.GetNumber() != kCallCount) {
        state.SkipWithError(("the calls did not all run: " + error).c_str());
        return;
    }
    RunScriptLoop(state, text, kCallCount, PythonCallNanoseconds(), LuaCallNanoseconds());
}
BENCHMARK(BM_UserFunctionCall)->Unit(benchmark::kMillisecond);

// 's = a + b' of two texts of ten characters.
void BM_ScriptConcatenate(benchmark::State& state) {
    static const double python = ChildNanoseconds(PythonLoop("a = \"abcdefghij\"; b = \"klmnopqrst\"; s = \"\"",
                                                             "s = a + b", 1000000));
    static const double lua = ChildNanoseconds(LuaLoop("local a, b, s = \"abcdefghij\", \"klmnopqrst\", \"\"",
                                                       "s = a .. b", 1000000));
    RunScriptLoop(state,
                  "private string a = \"abcdefghij\"\nprivate string b = \"klmnopqrst\"\nprivate string s\n"
                  "for (private i = 0, i < " +
                      std::to_string(kConcatCount) + ", i++)\n  s = a + b\nendfor",
                  kConcatCount, python, lua);
}
BENCHMARK(BM_ScriptConcatenate)->Unit(benchmark::kMillisecond);

// 's = s + "x"' from an empty text to 20,000 characters.
void BM_ScriptAppend(benchmark::State& state) {
    static const double python = ChildNanoseconds(PythonLoop("s = \"\"", "s = s + \"x\"", kAppendCount));
    static const double lua = ChildNanoseconds(LuaLoop("local s = \"\"", "s = s .. \"x\"", kAppendCount));
    RunScriptLoop(state,
                  "private string s = \"\"\nfor (private i = 0, i < " + std::to_string(kAppendCount) +
                      ", i++)\n  s = s + \"x\"\nendfor",
                  kAppendCount, python, lua);
}
BENCHMARK(BM_ScriptAppend)->Unit(benchmark::kMillisecond);

// The loop 'x = x + i' inside a user function, as Python's loop runs in one.
void BM_ScriptForLoopInAFunction(benchmark::State& state) {
    RunScriptLoop(state,
                  "function main()\nendfunction\nfunction f(n)\n  private x = 0\n  for (private i = 0, i < n, "
                  "i++)\n    x = x + i\n  endfor\n  return x\nendfunction\nf(" +
                      std::to_string(kLoopCount) + ")",
                  kLoopCount, PythonNanoseconds(), LuaNanoseconds());
}
BENCHMARK(BM_ScriptForLoopInAFunction)->Unit(benchmark::kMillisecond);

// --- Compiling ----------------------------------------------------------------------------

constexpr int kBlockCount = 8000;

// Compiles a text and checks its blocks, as a first run does.
void CompileAndMatch(benchmark::State& state, const std::string& text) {
    CSequence sequence;
    for (auto _ : state) {
        sequence.SetSource(text);
        std::string error;
        int line = 0;
        if (!sequence.CompileText(error, line, 0) || !sequence.MatchBlocks(nullptr, error, line)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * kBlockCount);
}

// 8,000 ifs, each inside the one before.
void BM_CompileNestedIfs(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < kBlockCount; ++i) text += "if (1)\n";
    for (int i = 0; i < kBlockCount; ++i) text += "endif\n";
    CompileAndMatch(state, text);
}
BENCHMARK(BM_CompileNestedIfs)->Unit(benchmark::kMillisecond);

// The reference: the same 8,000 ifs one after the other (the same steps).
void BM_CompileSuccessiveIfs(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < kBlockCount; ++i) text += "if (1)\nendif\n";
    CompileAndMatch(state, text);
}
BENCHMARK(BM_CompileSuccessiveIfs)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("BM_CompileNestedIfs", 1, "BM_CompileSuccessiveIfs", 1,
                "8,000 nested ifs compiled / as many successive ifs");
        printf("  (the ratios to C++, Python 3 and Lua 5.4, in thread CPU time, are the counters ratio_to_cpp,\n"
               "   ratio_to_python and ratio_to_lua)\n");
    });
    return RunWithRatios(argc, argv, reporter);
}
