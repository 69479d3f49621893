// Lines per second through the delimited-line protocol: one call per received byte, and
// at each line end a batch of one reading per field handed to the store (no document
// here, so the store drops it at once). The reference is a plain loop over the same
// bytes that collects the line and splits it into numbers with strtod.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "comm/async_eol_protocol.h"
#include "comm/comm_device.h"

namespace {

const std::string kLine = "1.5,2,3.25,-4,1e3,6,7.125,8\r\n";
constexpr size_t kFields = 8;

void BM_DelimitedLineProtocol(benchmark::State& state) {
    CAsyncEOLProtocal protocol;
    CCommDevice device;
    device.SetId(5);
    std::vector<std::string> bytes;
    for (char c : kLine)
        bytes.emplace_back(1, c);
    for (auto _ : state)
        for (const std::string& byte : bytes)
            protocol.OnReceive(byte, &device);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_DelimitedLineProtocol);

void BM_PlainSplitReference(benchmark::State& state) {
    std::string line;
    std::vector<double> fields;
    fields.reserve(kFields + 1);
    for (auto _ : state) {
        for (char c : kLine) {
            if (c != '\r' && c != '\n') {
                line += c;
                continue;
            }
            fields.clear();
            const char* p = line.c_str();
            while (*p) {
                char* end = nullptr;
                fields.push_back(std::strtod(p, &end));
                p = *end == ',' ? end + 1 : end + (*end != 0);
            }
            benchmark::DoNotOptimize(fields.data());
            line.clear();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PlainSplitReference);

} // namespace

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("BM_DelimitedLineProtocol", 1, "BM_PlainSplitReference", 1,
                "delimited-line protocol per line (bytes, record, readings) / plain split per line");
    });
    return RunWithRatios(argc, argv, reporter);
}
