// Texts kept shaped for the drawing thread: each draws the pixels QPainter::drawText draws
// at the same baseline, in the painter's font, and measures as the font's metrics do.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "pages/dc_qt.h"
#include "pages/text_shapes.h"
#include "tests/pages/draw_support.h"

namespace {

class TextShapesTest : public testing::Test {
protected:
    static void SetUpTestSuite() { EnsureGuiApplication(); }
};

TEST_F(TextShapesTest, DrawsAndMeasuresAsThePainterAndMetrics) {
    SLogFont bold;
    bold.height = 16;
    bold.weight = FW_BOLD;
    std::snprintf(bold.faceName, sizeof bold.faceName, "Arial");
    SLogFont plain;
    plain.height = -11;
    const char* const texts[] = {"25000.50", " Item 50.12 ", "Data", "\xC3\x84rger \xE2\x82\xAC", "a  b", ""};
    for (const SLogFont& logFont : {bold, plain}) {
        const QFont font = KvToQFont(logFont);
        const QFontMetrics metrics(font);
        for (const char* text : texts) {
            const QString string = QString::fromUtf8(text);
            EXPECT_EQ(CTextShapes::OfThread().Width(font, metrics, text), metrics.horizontalAdvance(string)) << text;
            QImage expected(200, 40, QImage::Format_RGB32);
            expected.fill(Qt::white);
            QImage drawn = expected;
            for (QImage* image : {&expected, &drawn}) {
                QPainter p(image);
                p.setRenderHint(QPainter::TextAntialiasing, true);
                p.setFont(font);
                p.setPen(QColor(0, 0, 128));
                // Twice: the second draw uses the kept shape.
                for (int x : {3, 100}) {
                    if (image == &expected) p.drawText(QPoint(x, 25), string);
                    else CTextShapes::OfThread().Draw(p, QPoint(x, 25), text);
                }
            }
            EXPECT_TRUE(drawn == expected) << text;
        }
    }
}

} // namespace
