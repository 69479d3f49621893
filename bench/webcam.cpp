// Decoding one 320 x 240 webcam frame into the image value: one pass over the pixels into
// arrays kept from frame to frame (no allocation once warm), against a plain loop that
// writes the same numbers in the same order into a kept array.
#include <benchmark/benchmark.h>

#include <vector>

#include "allocation_count.h"
#include "devices/avicap_wnd.h"
#include "ratio_reporter.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

// Connects with the frame size and nothing else.
class CFixedSource : public CFrameSource {
public:
    bool Connect(int) override { return true; }
    bool GetFormat(SVideoFormat& format) override {
        format = {kWidth, kHeight, 24};
        return true;
    }
    bool SetFormat(const SVideoFormat&) override { return true; }
    void SetCallback(FrameCallback) override {}
    bool GetSetup(SCaptureSetup&) override { return true; }
    bool SetSetup(const SCaptureSetup&) override { return true; }
    bool Start() override { return true; }
    void Stop() override {}
};

std::vector<uint8_t> Frame() {
    std::vector<uint8_t> bytes(size_t(kWidth) * kHeight * 3);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    return bytes;
}

void DecodeFrame(benchmark::State& state) {
    CAVICapWnd::SetSourceMakerForTesting([] { return std::make_unique<CFixedSource>(); });
    CAVICapWnd window;
    window.Create();
    window.ConnectDriver(0);
    CAVICapWnd::SetSourceMakerForTesting(nullptr);
    const std::vector<uint8_t> bytes = Frame();
    const SVideoFrame frame{bytes.data(), bytes.size()};
    window.OnVideoFrame(frame); // warm
    const uint64_t before = t_allocations;
    for (auto _ : state)
        benchmark::DoNotOptimize(window.OnVideoFrame(frame));
    state.counters["allocs_per_frame"] =
        static_cast<double>(t_allocations - before) / static_cast<double>(state.iterations());
}
BENCHMARK(DecodeFrame);

void PlainLoop(benchmark::State& state) {
    const std::vector<uint8_t> bytes = Frame();
    std::vector<double> image(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        for (size_t y = 0; y < kHeight; ++y)
            for (size_t x = 0; x < kWidth; ++x) {
                const uint8_t* p = bytes.data() + (y * kWidth + x) * 3;
                image[x * kHeight + (kHeight - 1 - y)] = p[0] * 65536.0 + p[1] * 256.0 + p[2];
            }
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PlainLoop);

} // namespace

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("DecodeFrame", 1, "PlainLoop", 1, "decoding a 320 x 240 frame / the plain conversion loop");
    });
    return RunWithRatios(argc, argv, reporter);
}
