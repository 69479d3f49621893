#pragma once
// One picture of a symbol: a standard 16-bit Windows metafile or a bitmap, shown from a
// threshold on, with a rotation and flips. It draws itself rotated, flipped and fitted
// into a rectangle (a metafile also split-filled in two colours), and takes its picture
// from a metafile file, a picture file, the clipboard or a drop.
//
// A state is used by one thread at a time: its owner's display lock guards it. No Qt
// in this header: headless folders include the component headers that include it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/doc_exposer.h"
#include "platform/object.h"
#include "pages/gdi_types.h"

class CArchive;
class CDC;
class QImage;
class QMimeData;

// The string-table texts of picture loading.
constexpr int kIdsImageFromClipboardFailed = 60638; // alert
constexpr int kIdsNoMemoryForDrop = 60639;          // message box
constexpr int kIdsNoMemoryForClipboard = 60640;     // message box

// The clipboard and drop format of a metafile picture: the metafile's bytes, with or
// without the placeable header (whose box and units give the picture's size).
inline constexpr const char* kMetafileMimeType = "image/x-wmf";

class CImageStates : public CDocumentObject {
    KV_DECLARE_SERIAL(CImageStates)

public:
    CImageStates();
    ~CImageStates() override;
    CImageStates(const CImageStates&) = delete;
    CImageStates& operator=(const CImageStates&) = delete;

    // Version 4; reads versions 0 to 4 (see the member comments for what each adds). A
    // byte count or bitmap size is checked against the bytes left before anything is
    // allocated for it.
    void Serialize(CArchive& ar) override;

    // Reads a metafile file (a placeable header is skipped); a file that cannot be read or
    // is empty changes nothing.
    void LoadMetafile(const std::string& path);
    // Empties the bitmap and reads a picture file of any format the image reader knows;
    // on success the bitmap flag is set and the size returned, else (-1, 0).
    CSize LoadImageFile(const std::string& path);
    // The picture on the clipboard: a metafile first, else a bitmap. (-1, -1) when
    // nothing was taken; failures post alert 60638, exhausted memory shows 60640.
    CSize PasteFromClipboard();
    // The same from dropped data; exhausted memory shows 60639.
    CSize LoadFromDataObject(const QMimeData* data);

    // Draws the picture into the rectangle: rotated by angle plus the base angle
    // (degrees), flipped, a metafile fitted to the rectangle and, with split, filled in
    // two parts (first and second colour) cut at fraction of the width (horizontal) or
    // height; a bitmap is stretched and mirrored, never drawn into a recording.
    // `unusedFlag` is passed through by callers and read by nothing.
    void Draw(CDC& dc, const CRect& rect, float angle, bool unusedFlag, bool split, double fraction,
              bool horizontal, bool reverse, COLORREF firstColor, COLORREF secondColor);

    // Whether a picture is held (a bitmap, or metafile bytes).
    bool HasPicture() const;
    const std::vector<uint8_t>& MetafileBits() const { return m_metafile; }
    void SetMetafileBits(std::vector<uint8_t> bits);
    // Makes the bitmap from an image (its header fields too); false for a null image.
    bool SetBitmap(const QImage& image);
    // The bitmap's pixels, or none.
    const QImage* Bitmap() const { return m_bitmap.get(); }

    float m_fThreshold = 0;
    int16_t m_nRotationStep = 0;
    int16_t m_nOrder = 0;
    float m_fBaseAngle = 0;
    int32_t m_bFlipHorizontal = 0;
    int32_t m_bFlipVertical = 0;
    int32_t m_nReserved = 3; // kept and archived; 1 for states written before version 3
    int32_t m_nMetafileBytes = 0;
    int32_t m_bBitmap = 0;
    // The header of the last pasted or dropped bitmap.
    int32_t m_nBitmapType = 0;
    int32_t m_nBitmapWidth = 0;
    int32_t m_nBitmapHeight = 0;
    int32_t m_nBitmapWidthBytes = 0;
    int16_t m_nBitmapPlanes = 0;
    int16_t m_nBitmapBitsPixel = 0;

private:
    void StoreBitmap(CArchive& ar) const;
    void LoadBitmap(CArchive& ar);
    void DrawBitmap(CDC& dc, const CRect& rect) const;
    void DrawMetafile(CDC& dc, const CRect& rect, double radians, bool split, double fraction, bool horizontal,
                      bool reverse, COLORREF firstColor, COLORREF secondColor) const;

    std::vector<uint8_t> m_metafile;
    // The bitmap as a BMP file (what the archive holds) and its decoded pixels.
    std::vector<uint8_t> m_bmpFile;
    std::unique_ptr<QImage> m_bitmap;
};
