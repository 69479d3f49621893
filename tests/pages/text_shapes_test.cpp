// Texts kept shaped for the drawing thread: each draws the pixels QPainter::drawText draws
// at the same baseline, in the painter's font, and measures as the font's metrics do.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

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
            QImage expected(300, 40, QImage::Format_RGB32);
            expected.fill(Qt::white);
            QImage drawn = expected;
            for (QImage* image : {&expected, &drawn}) {
                QPainter p(image);
                p.setRenderHint(QPainter::TextAntialiasing, true);
                p.setFont(font);
                p.setPen(QColor(0, 0, 128));
                // Three times: met first, then kept, then drawn from the kept shape.
                for (int x : {3, 100, 200}) {
                    if (image == &expected) p.drawText(QPoint(x, 25), string);
                    else CTextShapes::OfThread().Draw(p, QPoint(x, 25), text);
                }
            }
            EXPECT_TRUE(drawn == expected) << text;
        }
    }
}

// A value's text met for the first time is drawn as a run of glyphs learnt per font, not
// shaped: byte for byte what drawText draws, kerning between neighbours included, in fonts
// with kerning pairs and ligatures, at any baseline, translated and clipped. Texts that
// shape into something else (a ligature, a character outside printable ASCII) are still
// drawn by drawText.
TEST_F(TextShapesTest, ANewValueTextDrawsAsShapedWithoutShaping) {
    SLogFont bold;
    bold.height = 16;
    bold.weight = FW_BOLD;
    std::snprintf(bold.faceName, sizeof bold.faceName, "Arial");
    const auto family = [](const char* name, int pixels, bool italic) {
        QFont font(name);
        font.setPixelSize(pixels);
        font.setItalic(italic);
        return font;
    };
    const char* const values[] = {"Wave: 0.123 V", "Slow: -0.998 V", "Noise: 42.7 %", "V.Sum: 1.234e+05 V",
                                  " -1,234.50 ",   "AVA Wa To Ty 11 r.", "LT.Y'y,P.F. \"17\"", "12:00:01",
                                  "x",             "  ",                 "11 V",                "V 11"};
    const char* const shaped[] = {"ffi fl ffl Ta", "\xC3\x84rger 1.5 \xE2\x82\xAC"};
    // Fonts with kerning pairs (Liberation Serif's "11" after a letter steps otherwise than
    // alone) and with ligatures.
    const QFont fonts[] = {KvToQFont(bold), family("DejaVu Sans", 12, false), family("DejaVu Serif", 30, true),
                           family("Liberation Serif", 21, false), family("Lato", 17, false)};
    const QRect clip(30, 20, 90, 30);
    for (const QFont& font : fonts) {
        // Each way of drawing in a cache of its own, where every text is new.
        for (const QPoint translation : {QPoint(0, 0), QPoint(7, -3)}) {
            for (const QRect* cut : {static_cast<const QRect*>(nullptr), &clip}) {
                CTextShapes shapes;
                int x = 5;
                const auto check = [&](const char* text) {
                    QImage expected(420, 60, QImage::Format_RGB32);
                    expected.fill(Qt::white);
                    QImage image = expected;
                    const QPoint baseline(x++, 40);
                    for (QImage* target : {&expected, &image}) {
                        QPainter p(target);
                        p.setRenderHint(QPainter::TextAntialiasing, true);
                        p.setFont(font);
                        p.setPen(QColor(0, 0, 128));
                        p.translate(translation);
                        if (target == &image) {
                            shapes.Draw(p, baseline, text, cut);
                        } else {
                            if (cut) p.setClipRect(*cut);
                            p.drawText(baseline, QString::fromUtf8(text));
                        }
                    }
                    EXPECT_TRUE(image == expected) << font.family().toStdString() << " \"" << text << "\"";
                };
                for (const char* text : values) check(text);
                EXPECT_EQ(shapes.AssembledTexts(), std::size(values)) << font.family().toStdString();
                for (const char* text : shaped) check(text);
            }
        }
    }
}

// A text is kept from its second draw or measure: texts a live value shows once each are
// not, however many there are, and one measured twice in a draw is measured once. Texts a
// value shows twice each are kept a while, not for good, beside a caption drawn all along.
TEST_F(TextShapesTest, KeepsATextFromItsSecondUse) {
    CTextShapes shapes;
    QFont font("DejaVu Sans");
    font.setPixelSize(16);
    const QFontMetrics metrics(font);
    QImage image(200, 40, QImage::Format_RGB32);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    const std::string caption = "Level";
    for (int round = 0; round < 1000; ++round) {
        char value[32];
        std::snprintf(value, sizeof value, " %.3f V ", round / 1000.0);
        const size_t before = shapes.WorkedBytes();
        EXPECT_EQ(shapes.Width(font, metrics, value), shapes.Width(font, metrics, value));
        shapes.Draw(p, QPoint(0, 20), value);
        EXPECT_EQ(shapes.WorkedBytes() - before, 2 * std::strlen(value)) << "measured once and drawn, round " << round;
        shapes.Draw(p, QPoint(100, 20), caption);
    }
    EXPECT_EQ(shapes.KeptTexts(), 1u);
    for (int round = 0; round < 3000; ++round) {
        const std::string value = std::to_string(round / 2);
        shapes.Draw(p, QPoint(0, 20), value);
        shapes.Draw(p, QPoint(100, 20), caption);
    }
    EXPECT_LE(shapes.KeptTexts(), 600u);
    const size_t before = shapes.WorkedBytes();
    shapes.Draw(p, QPoint(100, 20), caption);
    EXPECT_EQ(shapes.WorkedBytes(), before) << "the caption is kept shaped";
}

// A value that did not change since the last refresh draws its text again from the run it
// was last drawn with: the same pixels as drawText in whatever pen, place and clip the
// draw has now, never the run of the same letters in another font, and kept from its
// second draw as any text. Draws of one text alternate with another's, as values do.
TEST_F(TextShapesTest, ATextDrawnAgainUnchangedDrawsAsThePainter) {
    QFont bold("DejaVu Sans");
    bold.setPixelSize(16);
    bold.setBold(true);
    QFont serif("Liberation Serif");
    serif.setPixelSize(21);
    const QRect wide(0, 0, 300, 60), tight(20, 22, 40, 12);
    struct SDraw {
        const char* text;
        const QFont* font;
        QColor colour;
        QPoint baseline;
        const QRect* clip;
    };
    const SDraw draws[] = {
        {" Slow: 0.250 V ", &bold, Qt::darkBlue, {5, 30}, nullptr},
        {" Slow: 0.250 V ", &bold, Qt::darkBlue, {5, 30}, nullptr},
        {" Slow: 0.250 V ", &bold, Qt::red, {9, 33}, &wide},
        {" Slow: 0.250 V ", &serif, Qt::red, {9, 33}, nullptr},
        {" Slow: 0.250 V ", &bold, Qt::black, {9, 33}, &tight},
        {" Slow: 0.250 V ", &bold, Qt::black, {9, 33}, &wide},
        {"  ", &bold, Qt::black, {9, 33}, nullptr},
        {"  ", &bold, Qt::black, {9, 33}, &tight},
    };
    CTextShapes shapes;
    // The text through the cache after other texts (out of sight), and by drawText.
    const auto check = [&](const SDraw& draw, int others, int step) {
        QImage expected(300, 60, QImage::Format_RGB32);
        expected.fill(Qt::white);
        QImage image = expected;
        for (QImage* target : {&expected, &image}) {
            QPainter p(target);
            p.setRenderHint(QPainter::TextAntialiasing, true);
            p.setFont(*draw.font);
            p.setPen(draw.colour);
            if (target == &image) {
                for (int other = 0; other < others; ++other)
                    shapes.Draw(p, QPoint(0, -50), std::to_string(step * 1000 + other));
                shapes.Draw(p, draw.baseline, draw.text, draw.clip);
            } else {
                if (draw.clip) p.setClipRect(*draw.clip);
                p.drawText(draw.baseline, QString::fromUtf8(draw.text));
            }
        }
        EXPECT_TRUE(image == expected) << "draw " << step;
    };
    int step = 0;
    for (const SDraw& draw : draws) {
        check(draw, 1, step);
        if (step == 1) EXPECT_EQ(shapes.KeptTexts(), 1u) << "kept from its second draw";
        ++step;
    }
    EXPECT_EQ(shapes.AssembledTexts(), 2 * std::size(draws));
    // After many other texts, the kept text draws from its kept run, cut and not.
    for (const QRect* clip : {&tight, static_cast<const QRect*>(nullptr), &wide})
        check({" Slow: 0.250 V ", &bold, Qt::darkGreen, {9, 33}, clip}, 200, step++);
}

// Cut to a rectangle, a kept text draws what drawText draws with that clip, however
// near its pixels each side of the rectangle runs, inside a clip of the painter or not.
// Fonts of large synthesised bold and slant paint beyond their glyphs' outlines.
TEST_F(TextShapesTest, ClippedDrawsAsThePainterClipped) {
    struct SFont {
        const char* family;
        int pixels;
        bool bold, italic;
    };
    const SFont fonts[] = {{"DejaVu Sans", 18, true, false},
                           {"DejaVu Serif", 30, false, true},
                           {"Droid Sans Fallback", 44, true, false},
                           {"Droid Sans Fallback", 30, true, true}};
    const char* const texts[] = {"123.456 degC", "\xC3\x85gjpq|Wf", "\xE4\xB8\xAD\xE6\x96\x87 Wf"};
    const QColor background(Qt::white);
    for (const SFont& spec : fonts) {
        QFont font(spec.family);
        font.setPixelSize(spec.pixels);
        font.setBold(spec.bold);
        font.setItalic(spec.italic);
        for (const char* text : texts) {
            const QString string = QString::fromUtf8(text);
            const QPoint baseline(12, 12 + QFontMetrics(font).ascent());
            const auto draw = [&](const QRect* clip, const QRect* painterClip, bool kept) {
                QImage image(360, 110, QImage::Format_RGB32);
                image.fill(background);
                QPainter p(&image);
                p.setRenderHint(QPainter::TextAntialiasing, true);
                p.setFont(font);
                p.setPen(QColor(0, 0, 128));
                if (painterClip) p.setClipRect(*painterClip);
                if (kept) {
                    CTextShapes::OfThread().Draw(p, baseline, text, clip);
                } else {
                    if (clip) p.setClipRect(*clip, painterClip ? Qt::IntersectClip : Qt::ReplaceClip);
                    p.drawText(baseline, string);
                }
                return image;
            };
            // The pixels the whole text paints.
            const QImage whole = draw(nullptr, nullptr, false);
            QRect ink;
            for (int y = 0; y < whole.height(); ++y)
                for (int x = 0; x < whole.width(); ++x)
                    if (whole.pixelColor(x, y) != background) ink |= QRect(x, y, 1, 1);
            ASSERT_FALSE(ink.isEmpty()) << text;
            const QRect wide(0, 0, 360, 110);
            // Each side from two pixels inside the ink to six beyond it, the others far off.
            for (int side = 0; side < 4; ++side) {
                for (int beyond = -2; beyond <= 6; ++beyond) {
                    QRect clip = wide;
                    if (side == 0) clip.setLeft(ink.left() - beyond);
                    else if (side == 1) clip.setTop(ink.top() - beyond);
                    else if (side == 2) clip.setRight(ink.right() + beyond);
                    else clip.setBottom(ink.bottom() + beyond);
                    EXPECT_EQ(draw(&clip, nullptr, true), draw(&clip, nullptr, false))
                        << spec.family << " " << text << " side " << side << " beyond " << beyond;
                }
            }
            // Within the painter's clip: the two cut together.
            const QRect painterClip = ink.adjusted(ink.width() / 3, 0, 0, 0);
            const QRect around = ink.adjusted(-8, -8, 8, 8);
            EXPECT_EQ(draw(&around, &painterClip, true), draw(&around, &painterClip, false)) << text;
        }
    }
}

} // namespace
