// What the controls keep between paints: a text kept laid out draws the very pixels that
// QPainter::drawText draws (first paint and warm ones, on a moved painter), and the kept
// pens and brushes are the ones asked for, however many colours a page paints with.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <string>

#include "instruments/controls/paint_cache.h"

namespace {

QImage Blank() {
    QImage image(260, 140, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

void Prepare(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(17, 23);
    p.setPen(QColor(20, 40, 200));
}

TEST(PaintedTextTest, DrawsWhatDrawTextDraws) {
    const struct {
        const char* text;
        int flags;
        QRectF box;
        int pixels;
    } cases[] = {
        {"7", Qt::AlignCenter, {10.3, 20.6, 8.2, 12.5}, 12},                 // a label in its own extent
        {"1000", Qt::AlignCenter, {100, 40, 10, 10}, 14},                    // wider than its box: clipped
        {"N", Qt::AlignCenter, {-80, -40, 400, 200}, 11},                    // centred in a large box
        {"Item 1  33.3%", Qt::AlignLeft | Qt::AlignVCenter, {20, 60, 150, 16.4}, 11},
        {"Pie Chart", Qt::AlignHCenter | Qt::AlignTop, {0, 10, 175, 14}, 10},
        {"-12.5", Qt::AlignRight | Qt::AlignBottom, {30, 30, 100, 50}, 20},
        {"Zwei\nZeilen", Qt::AlignCenter, {0, 0, 200, 100}, 12},             // several lines
        {"tab\there", Qt::AlignLeft | Qt::AlignTop, {5, 5, 200, 30}, 12},
        {"\xC3\x84rger \xE2\x82\xAC", Qt::AlignCenter, {0, 0, 120, 40}, 16}, // beyond Latin-1
        {"", Qt::AlignCenter, {0, 0, 100, 100}, 12},
    };
    for (const auto& c : cases) {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(c.pixels);
        QImage expected = Blank();
        {
            QPainter p(&expected);
            Prepare(p);
            p.setFont(font);
            p.drawText(c.box, c.flags, QString::fromUtf8(c.text));
        }
        CPaintedText text;
        for (int paint = 0; paint < 2; ++paint) {
            QImage drawn = Blank();
            QPainter p(&drawn);
            Prepare(p);
            text.Set(p, font, c.text);
            text.Draw(p, c.box, c.flags);
            p.end();
            EXPECT_TRUE(drawn == expected) << "\"" << c.text << "\" paint " << paint;
        }
    }
}

TEST(PaintedTextTest, FollowsItsTextFontAndNumber) {
    QImage expected = Blank();
    QFont small(QStringLiteral("Liberation Sans")), large(QStringLiteral("Liberation Sans"));
    small.setPixelSize(10);
    large.setPixelSize(18);
    {
        QPainter p(&expected);
        Prepare(p);
        p.setFont(large);
        p.drawText(QRectF(0, 0, 200, 60), Qt::AlignCenter, QString::number(-3.25, 'f', 1));
    }
    // The same object given another text, then another font, then a number.
    CPaintedText text;
    QImage drawn = Blank();
    QPainter p(&drawn);
    Prepare(p);
    text.Set(p, small, "old");
    text.Set(p, large, "old");
    text.SetNumber(p, large, -3.25, 1);
    text.Draw(p, QRectF(0, 0, 200, 60), Qt::AlignCenter);
    p.end();
    EXPECT_TRUE(drawn == expected);
}

TEST(PaintCacheTest, PensAndBrushesAreTheOnesAskedForAcrossManyColours) {
    QImage image = Blank();
    QPainter painter(&image);
    painter.setPen(PaintCache::Pen(QColor(255, 0, 0), 2));
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 600; ++i) {
            const QColor colour(i % 256, (i * 7) % 256, (i / 256) * 100);
            const double width = 1 + i % 3;
            const Qt::PenCapStyle cap = i % 2 ? Qt::FlatCap : Qt::SquareCap;
            ASSERT_EQ(PaintCache::Pen(colour, width, cap), QPen(colour, width, Qt::SolidLine, cap)) << i;
            ASSERT_EQ(PaintCache::Brush(colour), QBrush(colour)) << i;
        }
    }
    // A pen the painter holds stays what it was when its slot takes another.
    EXPECT_EQ(painter.pen(), QPen(QColor(255, 0, 0), 2));
}

} // namespace
