// A graph on a page as the web server's page images draw it: with its traces, as the page
// view shows them.
#include <gtest/gtest.h>

#include "pages/page.h"
#include "pages/page_image.h"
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

} // namespace graph_page_image
