// The page refresh on the GUI thread for the example's start page (four values, a gauge of
// the sine and a graph of its last minute, deferred drawing): each round gives the
// channels new readings and draws the background as the page idle worker does (not
// timed), then times the refresh the background draw posts: the composition of the
// background and the foreground, the compare with what is shown, the copy of what changed
// and the paint of it. The reference, in the same run, is one plain memcpy of the refreshed
// area (the components' area) between two images: the refresh's cost in copies of its area.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/document_once.h"
#include "bench/ratio_reporter.h"
#include "bench/widget_application.h"
#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/v_channel.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/document_access.h"
#include "document/global_accessors.h"
#include "expr/value.h"
#include "pages/ui/control_view.h"
#include "platform/thread.h"
#include "tools/make_demo/start_page.h"

namespace {

// The components' area with the refresh's margin: what a refresh composes.
constexpr int kAreaWidth = 616, kAreaHeight = 496;
constexpr int kReadings = 600;

double g_now = 1000.0;
double Clock() { return g_now; }

// The channels, the start page and the view, made once.
struct SSetup {
    SSetup() {
        StartBenchWidgets();
        RegisterGuiThread();
        EnsureDocument();
        GetDocument(document);
        CConnectionList& connections = document->GetConnectionList();
        connections.FindConnection("Local", local);
        CConnection* virtuals = nullptr;
        connections.FindConnection("V", virtuals);
        for (const char* channelName : {"Wave", "Slow", "Noise"}) {
            CChannel channel;
            channel.Name = channelName;
            channel.HistoryLength = kReadings;
            local->GetChannelList().AddOrUpdateChannel(channel, "Local");
        }
        CVChannel sum;
        sum.Name = "Sum";
        sum.Expression = "Wave[0] + Slow[0]";
        virtuals->GetChannelList().AddOrUpdateChannel(sum, "V");
        SetReadings(0);
        AddStartPage(*document);

        SetDeferredPageDrawing(true);
        CControlView::SetClockForTesting(&Clock);
        view = std::make_unique<CControlView>(*document);
        view->resize(800, 600);
        view->show();
        view->PagesShown(0); // no refresh thread cycles: the rounds refresh
        Round(); // the first refresh after the first paint shows the whole
        Round();
    }

    // The readings of round r: a sine at 10 Hz over the last minute, the slow and noisy
    // channels one reading each.
    void SetReadings(int64_t round) {
        std::vector<double> numbers(kReadings), times(kReadings);
        for (int i = 0; i < kReadings; ++i) {
            const double t = static_cast<double>(round) * 0.5 - i * 0.1;
            numbers[static_cast<size_t>(i)] = std::sin(t);
            times[static_cast<size_t>(i)] = 1.7e9 + t;
        }
        CValue history;
        history.SetFromDoubleArrays(numbers, kReadings, 1, 1, &times);
        CChannelList& list = local->GetChannelList();
        list.SetChannelHistory("Wave", history);
        const std::vector<double> at = {1.7e9 + static_cast<double>(round) * 0.5};
        for (const auto& [channelName, number] : {std::pair{"Slow", 0.25 + static_cast<double>(round % 7) * 0.01},
                                                  std::pair{"Noise", static_cast<double>((round * 37) % 100) / 10.0}}) {
            CValue value;
            value.SetFromDoubleArrays(std::vector<double>{number}, 1, 1, 1, &at);
            list.SetChannelHistory(channelName, value);
        }
    }

    // New readings and the background drawn (the idle worker's part), then the refresh it
    // posted and its paint.
    void Prepare() {
        SetReadings(++round);
        g_now += 0.5;
        CControlView::DrawBackground(reinterpret_cast<uintptr_t>(view.get()), nullptr);
    }
    static void Refresh() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    void Round() {
        Prepare();
        Refresh();
    }

    CControlDoc* document = nullptr;
    CConnection* local = nullptr;
    std::unique_ptr<CControlView> view;
    int64_t round = 0;
};

SSetup& Setup() {
    static SSetup* setup = new SSetup; // kept for the program: the document's threads outlive main
    return *setup;
}

void BM_ExamplePageRefresh(benchmark::State& state) {
    SSetup& setup = Setup();
    for (auto _ : state) {
        state.PauseTiming();
        setup.Prepare();
        state.ResumeTiming();
        SSetup::Refresh();
    }
}

void BM_PlainAreaCopy(benchmark::State& state) {
    Setup();
    QImage from(kAreaWidth, kAreaHeight, QImage::Format_RGB32), to(kAreaWidth, kAreaHeight, QImage::Format_RGB32);
    from.fill(Qt::white);
    to.fill(Qt::black);
    for (auto _ : state) {
        std::memcpy(to.bits(), from.constBits(), static_cast<size_t>(from.sizeInBytes()));
        benchmark::DoNotOptimize(to.bits());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_ExamplePageRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainAreaCopy)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("BM_ExamplePageRefresh", 1, "BM_PlainAreaCopy", 1,
                "example page refresh / memcpy of its area");
    });
    return RunWithRatios(argc, argv, reporter, true);
}
