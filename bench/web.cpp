// Page images served over HTTP to one client (keep-alive, loopback), next to compressing
// the same image with libjpeg alone in the same run: the request draws two pages and
// compresses them, so the ratio shows what drawing and serving add to the compression.
//
// And the page view's repaint of the same pages, alone and while a client keeps asking for
// page images: a component is drawn by one thread at a time, so a repaint waits at most for
// the component an image is drawing. What serving images adds to the worst repaint (the
// worst repaint while images are served less the repaint alone) is set against one whole
// page image request.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <curl/curl.h>
#include <jpeglib.h>

#include "bench/document_once.h"
#include "bench/gui_application.h"
#include "bench/ratio_reporter.h"
#include "document/document_access.h"
#include "document/web_settings.h"
#include "pages/component.h"
#include "pages/kv_dc.h"
#include "pages/page.h"

namespace {

constexpr int kWidth = 800, kHeight = 600, kQuality = 75;
const char* const kSpec = "Page_0+Page_1";

// A panel: a framed background, a coloured bar and a value text, as instruments draw.
class CPanel : public CComponent {
public:
    explicit CPanel(COLORREF colour) : m_colour(colour) { m_font.CreateFont(-18, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"); }
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t*) override {
        if (fullBackground) {
            dc.FillSolidRect(m_rect, KvRgb(230, 230, 235));
            dc.DrawEdge(&m_rect, EDGE_SUNKEN, BF_RECT);
        } else if (!background) {
            dc.FillSolidRect(CRect(m_rect.left + 10, m_rect.top + 40, m_rect.right - 10, m_rect.top + 60), m_colour);
            CFont* old = dc.SelectObject(&m_font);
            dc.SetBkMode(TRANSPARENT);
            dc.DrawText("123.456 degC", CRect(m_rect.left, m_rect.top + 5, m_rect.right, m_rect.top + 35),
                        DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
            dc.SelectObject(old);
        }
    }

private:
    COLORREF m_colour;
    CFont m_font;
};

struct SSetup {
    SSetup() {
        StartBenchGui();
        EnsureDocument();
        CControlDoc* doc = nullptr;
        GetDocument(doc);
        doc->m_nWebMaxImageWidth = kWidth;
        doc->m_nWebMaxImageHeight = kHeight;
        for (int p = 0; p < 2; ++p) {
            CPage* page = nullptr;
            int index = -1;
            doc->FindPage("Page_" + std::to_string(p), page, index);
            for (int i = 0; i < 12; ++i) {
                auto panel = std::make_shared<CPanel>(KvRgb(40 * i % 255, 120 + 60 * p, 200 - 15 * i));
                const int x = (i % 4) * 200 + p * 20, y = (i / 4) * 200 + p * 20;
                panel->m_rect = CRect(x + 5, y + 5, x + 175, y + 95);
                page->AddComponent(std::move(panel));
            }
        }
        folder = "/tmp/bench_web_" + std::to_string(getpid());
        mkdir(folder.c_str(), 0755);
        // The served folder stays empty (only page images are asked for); it goes at exit.
        static std::string served;
        served = folder;
        std::atexit([] { rmdir(served.c_str()); });
        SetWebSettingsDialogRunner([this](SWebSettings& settings) {
            settings.active = true;
            settings.path = folder;
            settings.port = 0;
            settings.maxImageWidth = kWidth;
            settings.maxImageHeight = kHeight;
            settings.jpegQuality = kQuality;
            settings.fastJpeg = false;
            return true;
        });
        doc->EditWebSettings();
        SetWebSettingsDialogRunner({});
        url = "http://127.0.0.1:" + std::to_string(doc->GetWebServerPort()) + "/" + kSpec;

        // The same image, drawn the way the server draws it.
        image = QImage(kWidth, kHeight, QImage::Format_RGB32);
        CkvDC dc(&image);
        dc.FillSolidRect(0, 0, kWidth, kHeight, 0xFFFFFF);
        for (const bool fullBackground : {true, false})
            for (const char* name : {"Page_0", "Page_1"}) {
                CPage* page = nullptr;
                int index = -1;
                doc->FindPage(name, page, index);
                page->DrawComponents(dc, fullBackground, false, nullptr);
            }
    }
    std::string folder;
    std::string url;
    QImage image;
};

SSetup& Setup() {
    static SSetup* setup = new SSetup();
    return *setup;
}

size_t Collect(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

void BM_PageImageRequest(benchmark::State& state) {
    SSetup& setup = Setup();
    CURL* curl = curl_easy_init();
    std::string body;
    body.reserve(1 << 20);
    curl_easy_setopt(curl, CURLOPT_URL, setup.url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    size_t bytes = 0;
    for (auto _ : state) {
        body.clear();
        long status = 0;
        if (curl_easy_perform(curl) != CURLE_OK ||
            (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status), status != 200)) {
            state.SkipWithError("the request failed");
            break;
        }
        bytes = body.size();
    }
    curl_easy_cleanup(curl);
    state.counters["jpeg_bytes"] = static_cast<double>(bytes);
    state.counters["images/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LibjpegAlone(benchmark::State& state) {
    SSetup& setup = Setup();
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // A buffer larger than any image of the surface, so libjpeg never replaces it.
    const unsigned long capacity = kWidth * kHeight * 4;
    unsigned char* const buffer = static_cast<unsigned char*>(malloc(capacity));
    unsigned long size = 0;
    for (auto _ : state) {
        unsigned char* out = buffer;
        size = capacity;
        jpeg_mem_dest(&info, &out, &size);
        info.image_width = kWidth;
        info.image_height = kHeight;
        info.input_components = 4;
        info.in_color_space = JCS_EXT_BGRX;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, kQuality, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(setup.image.constScanLine(static_cast<int>(info.next_scanline)));
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
    }
    state.counters["jpeg_bytes"] = static_cast<double>(size);
    jpeg_destroy_compress(&info);
    free(buffer);
    state.counters["images/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Asks for page images over one keep-alive connection until told to stop.
void RequestImagesUntil(const std::string& url, const std::atomic<bool>& stop) {
    CURL* curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    while (!stop.load()) {
        body.clear();
        if (curl_easy_perform(curl) != CURLE_OK) break;
    }
    curl_easy_cleanup(curl);
}

// The worst repaint seen while page images were served, in seconds.
std::atomic<double> g_worstRepaintWithImages{0};

// The page view's repaint: both pages, background pass then foreground pass, on a surface
// of the view's size. Argument 1: while a client asks for page images all along.
void BM_ViewRepaint(benchmark::State& state) {
    SSetup& setup = Setup();
    CControlDoc* doc = nullptr;
    GetDocument(doc);
    std::shared_ptr<CPage> pages[] = {doc->HoldPage("Page_0"), doc->HoldPage("Page_1")};
    QImage view(kWidth, kHeight, QImage::Format_RGB32);
    std::atomic<bool> stop{false};
    std::thread client;
    if (state.range(0)) client = std::thread(RequestImagesUntil, std::cref(setup.url), std::cref(stop));
    double worst = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        CkvDC dc(&view);
        dc.FillSolidRect(0, 0, kWidth, kHeight, 0xFFFFFF);
        for (const bool background : {true, false})
            for (const std::shared_ptr<CPage>& page : pages) page->DrawComponents(dc, false, background, nullptr);
        worst = std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    stop.store(true);
    if (client.joinable()) client.join();
    state.counters["worst_us"] = worst * 1e6;
    if (state.range(0)) g_worstRepaintWithImages.store(std::max(g_worstRepaintWithImages.load(), worst));
}

BENCHMARK(BM_PageImageRequest)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LibjpegAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ViewRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    Setup();
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("BM_PageImageRequest/real_time", 1, "BM_LibjpegAlone/real_time", 1,
                "page image over HTTP, one client / the same image through libjpeg alone (goal 1.5)");
        r.Ratio("BM_ViewRepaint/1/real_time", 1, "BM_ViewRepaint/0/real_time", 1,
                "view repaint while page images are served / alone");
        // What serving images adds to the worst repaint, against one whole image request:
        // a repaint waits at most for the component an image is drawing.
        const double request = r.Seconds("BM_PageImageRequest/real_time");
        const double alone = r.Seconds("BM_ViewRepaint/0/real_time");
        if (request > 0 && alone > 0)
            printf("  %-66s %8.2f\n", "(worst repaint while served - repaint alone) / one image request (goal <= 1)",
                   (g_worstRepaintWithImages.load() - alone) / request);
    });
    return RunWithRatios(argc, argv, reporter);
}
