/*
 * Turns the drawing context's colours, UTF-8 text and logical fonts into Qt values, and reads a
 * font's measures back. Nothing is kept between calls. A font gets its face, weight and style in
 * BaseFont and then its pixel size in KvToQFont. Measuring from a logical font takes the same
 * road, so the measures belong to the font that KvToQFont returns for drawing.
 */
#include "pages/dc_qt.h"

#include <QFontMetrics>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

QColor KvToQColor(COLORREF color) {
    return QColor(KvRed(color), KvGreen(color), KvBlue(color));
}

// Takes a 0xAARRGGBB value and drops the alpha: 0xFF102030 gives red 0x10, green 0x20, blue 0x30.
COLORREF KvFromQRgb(unsigned rgb) {
    return KvRgb(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                 static_cast<int>(rgb & 0xFF));
}

QString KvToQString(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

void KvToQString(const std::string& utf8, QString& into) {
    const auto size = static_cast<qsizetype>(utf8.size());
    // A UTF-8 text never has more UTF-16 units than bytes.
    into.resize(size);
    QChar* out = into.data();
    qsizetype i = 0;
    for (; i < size && static_cast<unsigned char>(utf8[i]) < 0x80; ++i) out[i] = QChar(static_cast<ushort>(utf8[i]));
    if (i < size) {
        // As fromUtf8 does: a byte order mark at the very start goes (one after the ASCII
        // part stays), bad bytes become U+FFFD.
        QStringDecoder::Flags flags = QStringDecoder::Flag::Stateless;
        if (i > 0) flags |= QStringDecoder::Flag::ConvertInitialBom;
        QStringDecoder decoder(QStringDecoder::Utf8, flags);
        out = decoder.appendToBuffer(out + i, QByteArrayView(utf8.data() + i, size - i));
        // Cuts the unused tail: "aé" is 3 bytes, so 3 units were reserved, but only 2 are written.
        // Plain ASCII fills the string exactly and never gets here.
        into.truncate(out - into.constData());
    }
}

namespace {

constexpr int kDefaultPixelSize = 16;

QFont BaseFont(const SLogFont& logFont) {
    // The length is bounded because a name that fills the array has no closing zero.
    QFont font(QString::fromUtf8(logFont.faceName, static_cast<qsizetype>(strnlen(logFont.faceName, sizeof logFont.faceName))));
    if (logFont.faceName[0] == 0) font.setFamily(QStringLiteral("Arial"));
    const int weight = logFont.weight <= 0 ? FW_NORMAL : std::clamp(logFont.weight, 1, 1000);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(logFont.italic != 0);
    font.setUnderline(logFont.underline != 0);
    font.setStrikeOut(logFont.strikeOut != 0);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

} // namespace

QFont KvToQFont(const SLogFont& logFont) {
    QFont font = BaseFont(logFont);
    int pixels = kDefaultPixelSize;
    if (logFont.height < 0) {
        pixels = -logFont.height;
    } else if (logFont.height > 0) {
        // A cell height: scale the character height by the face's cell-to-em ratio.
        QFont probe = font;
        probe.setPixelSize(100);
        const QFontMetricsF metrics(probe);
        const double cell = metrics.ascent() + metrics.descent();
        // If the 100-pixel probe has a cell of 115, a height of 20 gives 20 * 100 / 115 = 17.4, so
        // 17 pixels.
        pixels = cell > 0 ? static_cast<int>(std::lround(logFont.height * 100.0 / cell)) : logFont.height;
    }
    // Rounding may give 0 for a tiny cell height, and Qt needs a size above 0.
    font.setPixelSize(std::max(1, pixels));
    return font;
}

SFontMeasure KvMeasureFont(const SLogFont& logFont) { return KvMeasureFont(QFontMetrics(KvToQFont(logFont))); }

SFontMeasure KvMeasureFont(const QFontMetrics& metrics) {
    SFontMeasure measure;
    measure.ascent = metrics.ascent();
    measure.descent = metrics.descent();
    measure.height = measure.ascent + measure.descent;
    measure.averageWidth = metrics.averageCharWidth();
    measure.maxWidth = metrics.maxWidth();
    measure.externalLeading = std::max(0, metrics.leading());
    return measure;
}
