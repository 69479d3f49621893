#pragma once
// A page drawing context that records what is drawn into it and writes it as a one-page
// PDF 1.4 file: filled rectangles and pattern fills, stroked lines and polylines, filled
// polygons and text in the standard Helvetica font. Curves, regions, clipping and bitmaps
// are recorded but left out of the file, so the file holds the page's flat geometry and
// texts, not a picture of it. It answers as a CkvDC (zoom 1) to everything that asks.
//
// One export: construct, open the recording, draw, WriteFile, destroy. WriteFile ends the
// recording, so a second call writes nothing. Nothing is reported: a recording that
// cannot open or a file that cannot be created leaves no file.
#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "pages/dc_recording.h"
#include "pages/kv_dc.h"

class CPdfDC : public CkvDC {
public:
    CPdfDC();
    ~CPdfDC() override;

    // Opens the recording in memory for the active page view; false without one.
    bool CreateRecording();
    // Opens the recording without a page view (text is measured on an image context of
    // ours either way); false when one is open already.
    bool OpenRecording();

    // Writes the file at the path: resolution in recorded units per inch, width and height
    // in inches. Writes nothing without an open recording, for a page whose size in points
    // is not finite or does not fit a 32-bit integer, or when the file cannot be created.
    void WriteFile(const std::string& path, double resolution, double width, double height);
    // The operators of one record, appended to the content.
    bool WriteContent(const SMetaRecord& record, std::string& content);
    // The text made fit for a PDF literal string.
    static std::string EscapeText(const std::string& text);
    // A UTF-16 text in the Windows-1252 code page, "?" for what it lacks.
    static std::string ToAnsi(const std::u16string& text);

    // The viewport origin belongs to the attribute context: it moves nothing recorded.
    CPoint SetViewportOrg(int x, int y) override;
    CPoint OffsetViewportOrg(int dx, int dy) override;
    CPoint GetViewportOrg() const override;
    bool RectVisible(const CRect& rect) const override;

    // The recording while open (for tests and for records no drawing call makes).
    CDcRecording* Recording() const;

private:
    struct SPoint {
        float x, y;
    };
    SPoint MapPoint(int32_t x, int32_t y) const;
    void WritePoint(std::string& content, const char* op, int32_t x, int32_t y) const;
    void WriteColor(std::string& content, COLORREF color, const char* op) const;
    void ResetTransform() { m_transform = {1, 0, 0, 1, 0, 0}; }

    float m_scale = 0.5f;
    float m_pageHeight = 0;
    float m_pageWidth = 0;
    float m_fontSize = 16;
    COLORREF m_textColor = 0;
    COLORREF m_fillColor = 0;
    std::array<float, 6> m_transform{1, 0, 0, 1, 0, 0};
    const SMetaRecord* m_pending = nullptr;
    // The handle table while the records are read: slot to its create record.
    std::map<uint32_t, SMetaRecord> m_handles;
    CPoint m_attributeOrigin;
    bool m_hasAttribute = false;
};
