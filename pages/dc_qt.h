#pragma once
// How the drawing context's descriptions become Qt's: colours, fonts and their
// measures. Every output measures text the same way (pixel-sized fonts, no kerning), so a
// recording lays text out exactly as the screen does.
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <string>

#include "pages/gdi_types.h"

QColor KvToQColor(COLORREF color);
COLORREF KvFromQRgb(unsigned rgb);
// The font a logical font describes; its pixel size follows the Windows meaning of the
// height (negative: character height; positive: cell height; 0: 16 pixels).
QFont KvToQFont(const SLogFont& logFont);
QString KvToQString(const std::string& utf8);
// The same conversion into a string kept by the caller, reusing its storage: no
// allocation once it has held a text as long.
void KvToQString(const std::string& utf8, QString& into);

struct SFontMeasure {
    int ascent = 0;
    int descent = 0;
    int height = 0; // ascent + descent
    int averageWidth = 0;
    int maxWidth = 0;
    int externalLeading = 0;
};
SFontMeasure KvMeasureFont(const SLogFont& logFont);
// The same measures from metrics already made for the font.
SFontMeasure KvMeasureFont(const QFontMetrics& metrics);
