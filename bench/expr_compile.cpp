// Compiling long flat expressions: the compile's time against tokenising the same text
// alone, and the heap the compiled list keeps per token against the text's own bytes
// per token. "1+1+…" (400 KB) is the case the compile is sized for; "a+a+…" shows what a
// reference item costs.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/ratio_reporter.h"
#include "expr/compiler.h"
#include "expr/formula_code.h"
#include "expr/tokeniser.h"

namespace {

// Operands joined by "+", count of them.
std::string FlatText(const std::string& operand, size_t count) {
    std::string text;
    text.reserve(count * (operand.size() + 1));
    for (size_t i = 0; i < count; ++i) {
        if (i) text += '+';
        text += operand;
    }
    return text;
}

const std::string& Numbers() {
    static const std::string text = FlatText("1", 200001); // 400,001 bytes and tokens
    return text;
}
const std::string& Names() {
    static const std::string text = FlatText("a", 50001);
    return text;
}

size_t CountTokens(const std::string& text) {
    CTokenList tokens;
    tokens.Tokenize(text);
    return tokens.Size();
}

// Bytes the heap has handed out and not taken back, mapped blocks included.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

struct SFigures {
    double heapPerToken = 0;
    double textPerToken = 0;
};
std::map<std::string, SFigures>& Figures() {
    static std::map<std::string, SFigures> figures;
    return figures;
}

void Tokenise(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        CTokenList tokens;
        tokens.Tokenize(text);
        benchmark::DoNotOptimize(tokens.Size());
    }
}

// Each compile starts from an empty list (its room kept, as an owner compiling again
// keeps it); the items are deleted outside the timing.
void Compile(benchmark::State& state, const std::string& name, const std::string& text) {
    const double tokens = static_cast<double>(CountTokens(text));
    CFormulaList list;
    std::string error;
    const size_t before = HeapInUse();
    size_t kept = 0;
    for (auto _ : state) {
        if (!CompileExpression(text, list, error)) {
            state.SkipWithError(("compile: " + error).c_str());
            break;
        }
        state.PauseTiming();
        kept = HeapInUse() - before;
        DeleteFormulaItems(list);
        state.ResumeTiming();
    }
    SFigures& figures = Figures()[name];
    figures.heapPerToken = static_cast<double>(kept) / tokens;
    figures.textPerToken = static_cast<double>(text.size()) / tokens;
    state.counters["heap_bytes_per_token"] = figures.heapPerToken;
    state.counters["text_bytes_per_token"] = figures.textPerToken;
}

void Tokenise_Numbers400KB(benchmark::State& state) { Tokenise(state, Numbers()); }
void Compile_Numbers400KB(benchmark::State& state) { Compile(state, "numbers", Numbers()); }
void Tokenise_Names100KB(benchmark::State& state) { Tokenise(state, Names()); }
void Compile_Names100KB(benchmark::State& state) { Compile(state, "names", Names()); }
BENCHMARK(Tokenise_Numbers400KB)->Unit(benchmark::kMillisecond);
BENCHMARK(Compile_Numbers400KB)->Unit(benchmark::kMillisecond);
BENCHMARK(Tokenise_Names100KB)->Unit(benchmark::kMillisecond);
BENCHMARK(Compile_Names100KB)->Unit(benchmark::kMillisecond);

void PrintHeap(const char* what, const std::string& name) {
    const SFigures& figures = Figures()[name];
    if (figures.textPerToken > 0)
        printf("  %-66s %8.2f\n    (%.1f heap bytes kept per token; the text has %.2f bytes per token)\n", what,
               figures.heapPerToken / figures.textPerToken, figures.heapPerToken, figures.textPerToken);
}

} // namespace

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("Compile_Numbers400KB", 1, "Tokenise_Numbers400KB", 1, "compiling 1+1+... (400 KB) / tokenising it alone");
        r.Ratio("Compile_Names100KB", 1, "Tokenise_Names100KB", 1, "compiling a+a+... (100 KB) / tokenising it alone");
        PrintHeap("heap kept by the compiled 1+1+... / its text, per token", "numbers");
        PrintHeap("heap kept by the compiled a+a+... / its text, per token", "names");
    });
    return RunWithRatios(argc, argv, reporter);
}
