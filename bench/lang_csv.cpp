// The language table's comma-separated import, next to a plain line loop in the same run:
//   - ImportRecords: a 10 MB text of quoted phrase records read into a table, per text;
//   - ImportUnterminated/N: N MB of lines behind a quote that never closes, so the whole
//     text stays one pending record to the end: its ratio to the line loop over the same
//     text stays flat as the text grows (a record test that walked the pending text again
//     per line would grow with the square of the size);
//   - GetlineLoop/N: the N MB text split into lines with std::getline, the floor any line
//     reader pays (memory that large costs page faults on each pass, in both).
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "bench/ratio_reporter.h"
#include "core/lang.h"
#include "core/lang_csv.h"

namespace {

std::string Records(size_t bytes, bool unterminated) {
    std::string text = "Phrase,Translation\n";
    if (unterminated) text += "\"never closed,";
    for (int i = 0; text.size() < bytes; ++i) {
        if (unterminated) // no quote that could close the open section
            text += "Phrase number " + std::to_string(i) + ",Translation " + std::to_string(i % 977) + "\n";
        else
            text += "\"Phrase number " + std::to_string(i) + "\",\"Translation \"\"" + std::to_string(i % 977) + "\"\"\"\n";
    }
    return text;
}

const std::string& TenMegabytes() {
    static const std::string text = Records(10u << 20, false);
    return text;
}

void ImportRecords(benchmark::State& state) {
    for (auto _ : state) {
        CLang lang("bench");
        std::istringstream in(TenMegabytes());
        ReadLangCsv(lang, in);
        benchmark::DoNotOptimize(lang.Translate("Phrase number 7"));
    }
}
BENCHMARK(ImportRecords)->Unit(benchmark::kMillisecond);

void ImportUnterminated(benchmark::State& state) {
    const std::string text = Records(static_cast<size_t>(state.range(0)) << 20, true);
    for (auto _ : state) {
        CLang lang("bench");
        std::istringstream in(text);
        ReadLangCsv(lang, in);
        if (!lang.GetEntries().empty()) std::abort();
    }
}
BENCHMARK(ImportUnterminated)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

void GetlineLoop(benchmark::State& state) {
    const std::string text = Records(static_cast<size_t>(state.range(0)) << 20, true);
    for (auto _ : state) {
        std::istringstream in(text);
        std::string line;
        size_t bytes = 0;
        while (std::getline(in, line)) bytes += line.size();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(GetlineLoop)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("ImportRecords", 1, "GetlineLoop/10", 1, "import of 10 MB of records / getline loop over 10 MB");
        r.Ratio("ImportUnterminated/10", 1, "GetlineLoop/10", 1, "unterminated 10 MB / getline loop over it");
        r.Ratio("ImportUnterminated/40", 1, "GetlineLoop/40", 1, "unterminated 40 MB / getline loop over it");
    });
    return RunWithRatios(argc, argv, reporter);
}
