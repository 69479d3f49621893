// The chart's print and export window, driven as a user meets it: the chart's operation
// opens it, its buttons save a PNG image and a PDF page that show the chart where it lies.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdlib>

#include "graphs/ui/chart_print_window.h"
#include "pages/pdf_dc.h"
#include "tests/graphs/chart_support.h"
#include "tests/support/temp_dir.h"

namespace {

namespace p = kvchart::prop;

class ChartPrintWindow : public testing::Test {
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }
    ChartPrintWindow() : m_chart(400, 300) {
        m_chart.Text(p::kMainTitle, "Export");
        m_chart.XAxis(0, 10);
        m_chart.YAxis(0, false, 0, 10, kvchart::kLine);
        STestSubset s;
        s.color = 0x0000C8;
        s.lineType = kvchart::kExtraThickSolid;
        s.x = {0, 10};
        s.y = {2, 8};
        m_chart.Subsets({s});
        m_chart.Int(p::kGridLines, 3);
        m_chart.Render();
    }
    // Where the line lies at x = 5 in a picture of the lay-out's size.
    QPoint Middle() {
        int px, py;
        EXPECT_TRUE(m_chart.ToPixel(0, false, 5, 5, &px, &py));
        return {px, py};
    }
    // Answers the next modal file dialog with the path.
    static void AnswerFileDialog(const QString& path) {
        QTimer::singleShot(0, [path] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept");
        });
    }

    CTestChart m_chart;
    CTempDir m_dir;
};

TEST_F(ChartPrintWindow, TheChartOperationOpensTheWindowAtTheChartsSize) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<CChartPrintWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        seen = true;
        EXPECT_EQ(window->findChild<QSpinBox*>("Width")->value(), 400);
        EXPECT_EQ(window->findChild<QSpinBox*>("Height")->value(), 300);
        QTest::mouseClick(window->findChild<QPushButton*>("Close"), Qt::LeftButton);
    });
    m_chart.Api().ShowPrintWindow(m_chart.Handle());
    EXPECT_TRUE(seen);
}

TEST_F(ChartPrintWindow, SavesPngAndPdfThatShowTheChart) {
    CChartPrintWindow window(m_chart.Handle());
    window.show();
    const QString png = QString::fromStdString(m_dir.Path() + "chart.png");
    AnswerFileDialog(png);
    QTest::mouseClick(window.findChild<QPushButton*>("SavePng"), Qt::LeftButton);
    QImage image(png);
    ASSERT_EQ(image.size(), QSize(400, 300));
    const QPoint middle = Middle();
    EXPECT_TRUE(ColorNear(image, middle.x(), middle.y(), 0x0000C8, 1));
    SaveScreenshot(image, "chart_export_png");

    // The PDF at twice the size: a page of 800 by 600 points, the line drawn as a vector.
    window.findChild<QSpinBox*>("Width")->setValue(800);
    window.findChild<QSpinBox*>("Height")->setValue(600);
    const QString pdf = QString::fromStdString(m_dir.Path() + "chart.pdf");
    AnswerFileDialog(pdf);
    QTest::mouseClick(window.findChild<QPushButton*>("SavePdf"), Qt::LeftButton);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains("/Subtype /Image")); // no picture of pixels inside
    const std::string base = ScreenshotFolder() + "/chart_export_pdf";
    ASSERT_EQ(
        std::system(("pdftoppm -png -r 72 -singlefile '" + pdf.toStdString() + "' '" + base + "'").c_str()),
        0);
    QImage page(QString::fromStdString(base + ".png"));
    ASSERT_EQ(page.size(), QSize(800, 600));
    // The chart was laid out anew at 800 by 600: its line rises from left to right across
    // the page's middle.
    auto lineAt = [&](int x) {
        for (int y = 0; y < page.height(); ++y)
            if (ColorNear(page, x, y, 0x0000C8, 0, 60)) return y;
        return -1;
    };
    const int left = lineAt(250), centre = lineAt(400), right = lineAt(550);
    ASSERT_GT(right, 0);
    EXPECT_GT(left, centre + 40);
    EXPECT_GT(centre, right + 40);
    EXPECT_NEAR(centre, 300, 60);
    // The chart's own lay-out is untouched by the export.
    EXPECT_EQ(Middle(), middle);
}

TEST_F(ChartPrintWindow, ThePicturePlayedIntoAPagePdfKeepsTheCurve) {
    // As the graph draws on a page that is exported: the picture played into the page's
    // PDF context, whose file holds lines and polygons but no pictures of pixels.
    CPdfDC dc;
    ASSERT_TRUE(dc.OpenRecording());
    kvchart::PlayPicture(m_chart.Api().Picture(m_chart.Handle()), &dc, CRect(0, 0, 400, 300));
    const std::string pdf = m_dir.Path() + "page.pdf";
    dc.WriteFile(pdf, 36, 400 / 72.0, 300 / 72.0); // a recorded unit to a point
    const std::string base = ScreenshotFolder() + "/chart_page_pdf";
    ASSERT_EQ(std::system(("pdftoppm -png -r 72 -singlefile '" + pdf + "' '" + base + "'").c_str()), 0);
    QImage page(QString::fromStdString(base + ".png"));
    ASSERT_EQ(page.size(), QSize(400, 300));
    const QPoint middle = Middle();
    EXPECT_TRUE(ColorNear(page, middle.x(), middle.y(), 0x0000C8, 2, 60));
}

} // namespace
