#pragma once
// What the controls keep from one paint to the next, so that a warm paint allocates
// nothing: pens and brushes of solid colours (a painter only shares their data), a font
// made again only when its pixel size changes, and texts laid out once and drawn again
// while their letters and font stay the same.
#include <QFont>
#include <QString>
#include <QRectF>
#include <memory>
#include <string>
#include <string_view>

class QBrush;
class QColor;
class QPainter;
class QPen;
class QTextLayout;

namespace PaintCache {

// A solid pen of the colour, width and cap, and a solid brush of the colour, as
// QPen(color, width) with the cap and QBrush(color) make them. They come from a cache of
// the calling thread; a painter that holds one shares it, so a later miss that reuses
// its slot does not change what the painter holds.
const QPen& Pen(const QColor& color, double width = 1.0, Qt::PenCapStyle cap = Qt::SquareCap);
const QBrush& Brush(const QColor& color);

} // namespace PaintCache

// A font of one family at a pixel size, made again only when the size changes.
class CPixelFont {
public:
    explicit CPixelFont(const char* family) : m_family(family) {}
    const QFont& At(int pixels);

private:
    const char* m_family;
    QFont m_font;
    int m_pixels = -1;
};

// One line of text drawn as QPainter::drawText(box, flags, text) draws it in the font
// (horizontal and vertical alignment; no wrapping, line breaks, tabs or mnemonics),
// laid out only when the text, the font or the painter's resolution changes.
class CPaintedText {
public:
    CPaintedText();
    ~CPaintedText();
    CPaintedText(CPaintedText&&) noexcept;
    CPaintedText& operator=(CPaintedText&&) noexcept;

    // Takes the text (UTF-8) in the font; lays it out when it differs from the last.
    void Set(QPainter& painter, const QFont& font, std::string_view utf8);
    // Takes the text that `key` (any bytes) stands for: `make()` gives it, called only
    // when the key, the font or the painter's resolution differs from the last.
    template <class Make> void Set(QPainter& painter, const QFont& font, std::string_view key, Make&& make) {
        if (!Holds(painter, font, key)) Lay(painter, font, key, make());
    }
    // A number as QString::number(value, 'f', precision) writes it.
    void SetNumber(QPainter& painter, const QFont& font, double value, int precision);
    // QFontMetricsF(font) of the text: its advance and the line height.
    double Advance() const { return m_advance; }
    double LineHeight() const { return m_lineHeight; }
    // Draws the text last set in the box; with the painter's pen.
    void Draw(QPainter& painter, const QRectF& box, int flags) const;

private:
    bool Holds(QPainter& painter, const QFont& font, std::string_view key) const;
    void Lay(QPainter& painter, const QFont& font, std::string_view key, const QString& text);

    std::string m_key;
    QFont m_font;
    int m_dpi = 0;
    bool m_empty = true;
    std::unique_ptr<QTextLayout> m_layout;
    double m_width = 0;  // the layout's widest line
    double m_height = 0; // the layout's lines
    double m_advance = 0;
    double m_lineHeight = 0;
};
