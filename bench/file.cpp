// The file object's delimited reading, next to a plain character loop in the same run:
//   - ReadDelim: a 10 MB file of rows of three numbers read whole into a matrix, per file;
//   - GetcLoop: the same file read character by character through a stdio stream (without
//     its per-call lock, as the file object reads), each line end counted: the floor any
//     line reader pays, per file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/ratio_reporter.h"
#include "core/object_registry.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "scripting/file_object.h"

namespace {

constexpr size_t kFileBytes = 10u << 20;

struct SBenchFile {
    SBenchFile() {
        char folder[] = "/tmp/kvbench-file-XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        path = std::string(folder) + "/table.txt";
        FILE* out = std::fopen(path.c_str(), "wb");
        size_t written = 0;
        char line[64];
        for (int i = 0; written < kFileBytes; ++i) {
            const int n = std::snprintf(line, sizeof line, "%d.%03d,%d.25,-%d.5\n", i % 100000, i % 1000, i % 777,
                                        i % 31);
            std::fwrite(line, 1, static_cast<size_t>(n), out);
            written += static_cast<size_t>(n);
            ++rows;
        }
        std::fclose(out);
    }
    ~SBenchFile() {
        std::remove(path.c_str());
        std::remove(path.substr(0, path.rfind('/')).c_str());
    }
    std::string path;
    int rows = 0;
};

SBenchFile& BenchFile() {
    static SBenchFile file;
    return file;
}

int Call(CFileObject& file, const std::string& text, CValue& result) {
    CChannelSpecifier spec;
    spec.SetText(text);
    std::string error;
    return file.GetMember(spec, result, error);
}

void ReadDelim(benchmark::State& state) {
    CObjectRegistry registry;
    CFileObject file;
    CValue result;
    if (!Call(file, "Open(\"" + BenchFile().path + "\", 1, 0, 0, 1)", result)) std::abort();
    const std::string handle = std::to_string(static_cast<uint32_t>(result.GetNumber()));
    for (auto _ : state) {
        Call(file, "SeekToBegin(" + handle + ")", result);
        if (!Call(file, "ReadDelim(" + handle + ", -1, \",\", Chr(10), 0)", result)) std::abort();
        if (result.GetNumRows() != static_cast<uint32_t>(BenchFile().rows)) std::abort();
    }
}
BENCHMARK(ReadDelim)->Unit(benchmark::kMillisecond);

void GetcLoop(benchmark::State& state) {
    FILE* in = std::fopen(BenchFile().path.c_str(), "rb");
    for (auto _ : state) {
        std::rewind(in);
        int lines = 0;
        for (int c = ::getc_unlocked(in); c != EOF; c = ::getc_unlocked(in)) lines += c == '\n';
        benchmark::DoNotOptimize(lines);
    }
    std::fclose(in);
}
BENCHMARK(GetcLoop)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("ReadDelim", 1, "GetcLoop", 1, "ReadDelim of a 10 MB table / getc loop over it, per file");
        const double perFile = r.Seconds("ReadDelim");
        if (perFile > 0)
            printf("\nReadDelim: %.2f million rows/s (%d rows of three numbers)\n",
                   BenchFile().rows / perFile * 1e-6, BenchFile().rows);
    });
    return RunWithRatios(argc, argv, reporter);
}
