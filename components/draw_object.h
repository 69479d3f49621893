#pragma once
// "Draw": the document's drawing object, through which scripts paint on the context a page
// or a canvas is drawing right now. Every painting function takes the number "DC" first and
// paints only when that number is the id of a registered draw target (see
// pages/draw_targets.h), so a number kept from an ended draw, or made up, paints nothing.
// Coordinates are page units, multiplied by the context's zoom and truncated. The current
// brush, pen, font and text colour persist between calls and between paints.
//
// Failures are the call's error text (the messages below); no alert is posted.
//
// Threads: painting scripts of any thread (the page view, a page image for the web server)
// call in; one lock serialises the calls, so the current settings and the caches are never
// changed while another call uses them. A call evaluates its arguments before it takes the
// lock and runs no outside code under it: a canvas paints through here under its page's
// draw lock, so the lock comes after every draw lock (pages/component.h), and an argument
// that reads a component's member waits for that page's draw lock. No Qt in this header:
// the document includes it.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/exposer.h"

class CBrush;
class CFont;
class CPen;

// The messages of the drawing functions.
constexpr int kIdsNoDrawContext = 60791;
constexpr int kIdsInvalidDrawContext = 60792;
constexpr int kIdsMissingParameter = 60793;
constexpr int kIdsInvalidCoordinates = 60794;
constexpr int kIdsInvalidPolygon = 60795;
constexpr int kIdsColorThresholdSizes = 60796;

class CDrawObject : public CExposer {
public:
    CDrawObject();
    // Deletes every cached brush, pen and font.
    ~CDrawObject() override;
    CDrawObject(const CDrawObject&) = delete;
    CDrawObject& operator=(const CDrawObject&) = delete;

    // Makes the font of these settings current, made once per distinct key. Caller holds
    // the lock (or is the constructor).
    void SelectFont(const std::string& face, int32_t height, int32_t orientation, int32_t bold, int32_t italic,
                    int32_t underline);

    // What the caches hold (for tests and diagnostics).
    size_t BrushCount() const { return m_brushes.size(); }
    size_t PenCount() const { return m_pens.size(); }
    size_t FontCount() const { return m_fonts.size(); }
    CBrush* CurrentBrush() const { return m_pBrush; }
    CPen* CurrentPen() const { return m_pPen; }
    CFont* CurrentFont() const { return m_pFont; }

private:
    friend struct SDrawFunctions;

    std::mutex m_lock; // taken after the call's arguments are evaluated
    CBrush* m_pBrush = nullptr;  // owned by the brush cache
    CPen* m_pPen = nullptr;      // owned by the pen cache
    CFont* m_pFont = nullptr;    // owned by the font cache
    uint32_t m_nTextColor = 0;
    std::string m_strFace = "Arial";
    int32_t m_nHeight = 16;
    int32_t m_nOrientation = 0;
    int32_t m_nBold = 1;
    int32_t m_nItalic = 0;
    int32_t m_nUnderline = 0;
    std::map<std::string, std::unique_ptr<CBrush>> m_brushes;
    std::map<std::string, std::unique_ptr<CPen>> m_pens;
    std::map<std::string, std::unique_ptr<CFont>> m_fonts;
};
