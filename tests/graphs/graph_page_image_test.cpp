// A graph on a page as the web server's page images draw it: with its traces, as the page
// view shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "graphs/chart/chart.h"
#include "pages/page.h"
#include "pages/page_capture.h"
#include "pages/page_image.h"
#include "pages/pdf_dc.h"
#include "tests/graphs/graph_fixture.h"

namespace graph_page_image {

using GraphPageImageTest = GraphFixture;

int RedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            count += qRed(pixel) > 180 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
        }
    return count;
}

TEST_F(GraphPageImageTest, APageImageOfAGraphWithDataShowsItsTraces) {
    AddChannel("A", {2, 8, 2, 8, 2});
    LinearXAxis("0", "10");
    YScale("0", "10");
    CTrace* trace = AddTrace("V.A", "");
    trace->m_color.SetSingleColor(KvRgb(255, 0, 0));
    CPage* page = nullptr;
    int index = -1;
    ASSERT_TRUE(m_doc.FindPage("Page_0", page, index));
    // The fixture owns the graph; the page only points to it for this drawing.
    page->AddComponent(std::shared_ptr<CComponent>(&m_graph, [](CComponent*) {}));
    std::vector<uint8_t> jpeg;
    const bool drawn = RenderPageImage("Page_0-0,0,400,300", jpeg);
    page->DeleteComponent(&m_graph);
    ASSERT_TRUE(drawn);
    const QImage image = QImage::fromData(jpeg.data(), static_cast<int>(jpeg.size()), "JPG");
    ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
    EXPECT_GT(RedPixels(image), 100) << "the trace across the plot";
}

// --- A page with a graph printed to a PDF page ----------------------------------------------

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The words of the file's text, as the PDF text tool finds them.
std::set<std::string> Words(const std::string& pdf) {
    const std::string text = pdf + ".txt";
    if (std::system(("pdftotext '" + pdf + "' '" + text + "'").c_str()) != 0) return {};
    std::istringstream in(ReadFile(text));
    std::set<std::string> words;
    for (std::string word; in >> word;)
        words.insert(word);
    return words;
}

// The file drawn at a pixel a recorded unit (its points written at resolution 36).
QImage Rendered(const std::string& pdf) {
    const std::string base = pdf + "_page";
    if (std::system(("pdftoppm -png -r 72 -singlefile '" + pdf + "' '" + base + "'").c_str()) != 0) return {};
    return QImage(QString::fromStdString(base + ".png")).convertToFormat(QImage::Format_RGB32);
}

// The share of pixels that differ in a colour channel by more than a JPEG's noise.
double DifferingShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 1.0;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            differing += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                   std::abs(qBlue(p) - qBlue(q))}) > 64;
        }
    return static_cast<double>(differing) / (a.width() * a.height());
}

} // namespace

TEST_F(GraphPageImageTest, APagePrintedToPdfKeepsTheGraphsLabelsAndDottedGrid) {
    AddChannel("A", {2, 8, 2, 8, 2});
    LinearXAxis("0", "10");
    YScale("0", "10");
    AddTrace("V.A", "")->m_color.SetSingleColor(KvRgb(255, 0, 0));
    CPage* page = nullptr;
    int index = -1;
    ASSERT_TRUE(m_doc.FindPage("Page_0", page, index));
    page->AddComponent(std::shared_ptr<CComponent>(&m_graph, [](CComponent*) {}));
    // The page's capture, as the script command writes it.
    const std::string jpeg = m_dir.Path() + "capture.jpg";
    std::FILE* file = std::fopen(jpeg.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const int captured = RenderToBitmap(m_doc, "Page_0-0,0,400,300", file, 0, 0);
    std::fclose(file);
    ASSERT_EQ(captured, 1);
    const QImage capture = QImage(QString::fromStdString(jpeg)).convertToFormat(QImage::Format_RGB32);
    // The page printed as the script command prints it: the background, then the rest.
    const std::string printed = m_dir.Path() + "page.pdf";
    {
        CPdfDC dc;
        ASSERT_TRUE(dc.OpenRecording());
        for (bool background : {true, false})
            page->DrawComponents(dc, false, background, nullptr);
        dc.WriteFile(printed, 36, kWidth / 72.0, kHeight / 72.0);
    }
    // The graph's own picture played into a PDF page: its texts are recorded as texts.
    const std::string played = m_dir.Path() + "played.pdf";
    {
        CPdfDC dc;
        ASSERT_TRUE(dc.OpenRecording());
        kvchart::PlayPicture(m_log.Picture(m_graph.GetChart()), &dc, CRect(0, 0, kWidth, kHeight));
        dc.WriteFile(played, 36, kWidth / 72.0, kHeight / 72.0);
    }
    page->DeleteComponent(&m_graph);

    const std::set<std::string> words = Words(printed), playedWords = Words(played);
    for (const char* label : {"0", "2", "4", "6", "8", "10"})
        EXPECT_TRUE(words.count(label)) << label;
    EXPECT_TRUE(std::includes(words.begin(), words.end(), playedWords.begin(), playedWords.end()));
    // The dotted grid: a line across the plot at a label, drawn as dots one unit long.
    const std::string content = ReadFile(printed);
    const size_t dots = [&] {
        size_t count = 0;
        for (size_t at = content.find(" l\n"); at != std::string::npos; at = content.find(" l\n", at + 1))
            ++count;
        return count;
    }();
    EXPECT_GT(dots, 500u) << "the grid's dots, each a short line";
    const QImage pageImage = Rendered(printed), playedImage = Rendered(played);
    SaveScreenshot(pageImage, "graph_page_pdf");
    SaveScreenshot(capture, "graph_page_capture");
    const double share = DifferingShare(pageImage, capture),
                 playedShare = DifferingShare(playedImage, capture);
    EXPECT_LE(share, playedShare + 0.005) << share << " of the pixels differ";
}

} // namespace graph_page_image
