/*
 * Keeps one picture, either decoded pixels with their BMP bytes or metafile bytes, and loads,
 * archives and draws it. Pictures come in from files, the clipboard, dropped data or an archive;
 * bitmaps are turned into 32-bit pixels plus a BMP file image, and metafiles are stripped to their
 * standard form and test-loaded before they are kept. m_bBitmap decides which of the two Draw
 * uses. Drawing a metafile parses the kept bytes anew, rotates, flips and fits the records in
 * memory and then plays them, so the stored bytes never take on the effects of a drawing.
 */
#include "pages/image_states.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QString>

#include <cmath>
#include <fstream>
#include <iterator>
#include <new>

#include "core/string_table.h"
#include "document/global_accessors.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "pages/metafile_player.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CImageStates, CExposer, VERSIONABLE_SCHEMA | 1)

namespace {

// Serialize writes this number first and branches on it when reading. A change to the stored
// fields needs a new number and a branch that still reads the older layouts.
constexpr int32_t kImageStatesVersion = 4;
// Degrees to radians as pictures have always been turned (slightly less than pi/180).
constexpr double kRadiansPerDegree = 0.017451186111111114;
constexpr size_t kBmpFileHeader = 14;
constexpr size_t kBmpInfoHeader = 40;

// Writes the low 16 bits, low byte first, as BMP fields require whatever the byte order of the
// machine; higher bits are dropped.
void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}
uint32_t GetU32(const uint8_t* p) {
    // The top byte is widened to unsigned before its shift, because shifting it as an int could
    // run into the sign bit.
    return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
}

// The BMP file of an image: 24 bits per pixel, rows bottom-up and padded to 4 bytes, no
// colour table.
std::vector<uint8_t> EncodeBmp(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const uint32_t width = static_cast<uint32_t>(image.width());
    const uint32_t height = static_cast<uint32_t>(image.height());
    // Rounds the row up to a multiple of 4. A width of 5 needs 15 bytes, and (15 + 3) & ~3 gives
    // 16, so one padding byte ends each row; with 2 rows the pixels take 32 bytes and the file 54
    // + 32 = 86.
    const uint32_t rowBytes = (width * 3 + 3) & ~3u;
    const uint32_t pixelBytes = rowBytes * height;
    const uint32_t offset = kBmpFileHeader + kBmpInfoHeader;
    std::vector<uint8_t> out;
    out.reserve(offset + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    PutU32(out, offset + pixelBytes);
    PutU32(out, 0);
    PutU32(out, offset);
    PutU32(out, kBmpInfoHeader);
    PutU32(out, width);
    // A positive height tells readers that the rows are stored bottom-up, which the row loop below
    // must match.
    PutU32(out, height);
    PutU16(out, 1);
    PutU16(out, 24);
    PutU32(out, 0); // uncompressed
    PutU32(out, pixelBytes);
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 0);
    // Testing before the decrement visits height - 1 down to 0 and ends there without the unsigned
    // counter wrapping round.
    for (uint32_t row = height; row-- > 0;) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(row)));
        for (uint32_t x = 0; x < width; ++x) {
            out.push_back(static_cast<uint8_t>(qBlue(line[x])));
            out.push_back(static_cast<uint8_t>(qGreen(line[x])));
            out.push_back(static_cast<uint8_t>(qRed(line[x])));
        }
        for (uint32_t pad = width * 3; pad < rowBytes; ++pad) out.push_back(0);
    }
    return out;
}

// The standard metafile inside bytes that may start with the placeable header, and the
// picture's extents in hundredths of a millimetre (0 without that header).
std::vector<uint8_t> StandardMetafile(const std::vector<uint8_t>& bytes, CSize* extents) {
    if (extents) *extents = CSize();
    // Bytes too short for the placeable header, or without its key, are returned unchanged, so
    // callers may pass either form.
    if (bytes.size() < wmf::kPlaceableSize || GetU32(bytes.data()) != wmf::kPlaceableKey) return bytes;
    // The box's edges are signed words, so a picture may start left of or above the origin.
    auto word = [&](size_t at) { return static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8)); };
    // Units per inch is unsigned, unlike the edges. Zero leaves the extents at 0 instead of
    // dividing by it. A box 720 units wide at 1440 per inch gives 720 * 2540 / 1440 = 1270, half
    // an inch.
    const int inch = static_cast<uint16_t>(word(14));
    if (extents && inch > 0)
        *extents = CSize((word(10) - word(6)) * 2540 / inch, (word(12) - word(8)) * 2540 / inch);
    return std::vector<uint8_t>(bytes.begin() + wmf::kPlaceableSize, bytes.end());
}

// Decides by actually parsing the bytes into a temporary metafile, which is then thrown away.
bool IsMetafile(const std::vector<uint8_t>& bits) {
    CMetafile metafile;
    return !bits.empty() && metafile.Load(bits.data(), bits.size());
}

} // namespace

CImageStates::CImageStates() = default;
CImageStates::~CImageStates() = default;

bool CImageStates::HasPicture() const {
    // BMP bytes that did not decode do not count as a picture, since m_bitmap is then null.
    return (m_bBitmap && m_bitmap) || !m_metafile.empty();
}

// Keeps the byte count in step with the bytes; an empty vector removes the metafile. m_bBitmap is
// left alone, so choosing which picture is drawn stays with the caller.
void CImageStates::SetMetafileBits(std::vector<uint8_t> bits) {
    m_metafile = std::move(bits);
    m_nMetafileBytes = static_cast<int32_t>(m_metafile.size());
}

bool CImageStates::SetBitmap(const QImage& image) {
    // A null image is refused before anything changes, so the present picture survives.
    if (image.isNull()) return false;
    m_bitmap = std::make_unique<QImage>(image.convertToFormat(QImage::Format_RGB32));
    m_bmpFile = EncodeBmp(*m_bitmap);
    m_bBitmap = 1;
    m_nBitmapType = 0;
    m_nBitmapWidth = m_bitmap->width();
    m_nBitmapHeight = m_bitmap->height();
    // These fields describe the 32-bit image in memory, not the 24-bit BMP file: at a width of 5
    // this is 20 bytes a row, where the file has 16.
    m_nBitmapWidthBytes = static_cast<int32_t>(m_bitmap->bytesPerLine());
    m_nBitmapPlanes = 1;
    m_nBitmapBitsPixel = static_cast<int16_t>(m_bitmap->depth());
    return true;
}

// --- Archive form

void CImageStates::StoreBitmap(CArchive& ar) const {
    // No length goes before the bytes, because LoadBitmap takes it from the BMP header. Bytes that
    // never decoded are written back just as they came.
    ar.Write(m_bmpFile.data(), m_bmpFile.size());
}

// The BMP file: its header's total size says how many bytes follow. Bytes that do not
// decode are kept (and written again) but draw nothing.
void CImageStates::LoadBitmap(CArchive& ar) {
    uint8_t header[kBmpFileHeader];
    ar.Read(header, sizeof header);
    const uint32_t total = GetU32(header + 2);
    // The lower limit on the total also keeps the subtraction below from wrapping: the smallest
    // accepted file, 54 bytes, leaves 40 to read.
    if (header[0] != 'B' || header[1] != 'M' || total < kBmpFileHeader + kBmpInfoHeader)
        throw CArchiveException(CArchiveException::genericException, "not a bitmap file");
    ar.Require(total - kBmpFileHeader);
    std::vector<uint8_t> file(total);
    std::copy(header, header + kBmpFileHeader, file.begin());
    ar.Read(file.data() + kBmpFileHeader, total - kBmpFileHeader);
    m_bmpFile = std::move(file);
    QImage image;
    // The decoder gets the bytes from the info header on, without the 14-byte file header. On
    // failure the old pixels are dropped, so they cannot be drawn in place of the new bytes.
    if (DecodeDib(m_bmpFile.data() + kBmpFileHeader, m_bmpFile.size() - kBmpFileHeader, &image))
        m_bitmap = std::make_unique<QImage>(std::move(image));
    else
        m_bitmap.reset();
}

void CImageStates::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The flag says whether a BMP follows, so a state without pixels stores none.
        const int32_t bitmap = m_bBitmap && !m_bmpFile.empty() ? 1 : 0;
        // The metafile's size is taken from the vector itself, so the stored count matches the
        // bytes written below. The order here must stay the same as in the reading branch.
        ar << kImageStatesVersion << m_nRotationStep << m_fThreshold << static_cast<int32_t>(m_metafile.size())
           << m_nOrder << bitmap << m_nBitmapBitsPixel << m_nBitmapHeight << m_nBitmapPlanes << m_nBitmapType
           << m_nBitmapWidth << m_nBitmapWidthBytes << m_bFlipHorizontal << m_bFlipVertical << m_fBaseAngle;
        if (bitmap) StoreBitmap(ar);
        if (!m_metafile.empty()) ar.Write(m_metafile.data(), m_metafile.size());
        ar << m_nReserved;
        return;
    }
    int32_t version = 0;
    ar >> version;
    if (version >= 1) {
        ar >> m_nRotationStep >> m_fThreshold >> m_nMetafileBytes >> m_nOrder >> m_bBitmap >> m_nBitmapBitsPixel >>
            m_nBitmapHeight >> m_nBitmapPlanes >> m_nBitmapType >> m_nBitmapWidth >> m_nBitmapWidthBytes;
        if (version >= 2) {
            ar >> m_bFlipHorizontal >> m_bFlipVertical >> m_fBaseAngle;
        } else {
            // Version 1 had no flips or base angle, so they are reset rather than left from an
            // earlier use of the object.
            m_bFlipHorizontal = m_bFlipVertical = 0;
            m_fBaseAngle = 0;
        }
    }
    if (m_bBitmap) LoadBitmap(ar);
    m_metafile.clear();
    if (m_nMetafileBytes > 0) {
        const size_t count = static_cast<size_t>(m_nMetafileBytes);
        // The count comes from the archive, so it is put to Require before memory is taken for it.
        ar.Require(count);
        m_metafile.resize(count);
        ar.Read(m_metafile.data(), count);
    }
    // Version 4 stores this field after the picture data. Versions below 3 get 1, and version 3
    // leaves the member as it is.
    if (version >= 4) ar >> m_nReserved;
    else if (version < 3) m_nReserved = 1;
}

// --- Loading pictures

void CImageStates::LoadMetafile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return;
    // The extra parentheses round the first argument keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> bits = StandardMetafile(bytes, nullptr);
    // A file that cannot be opened or parsed leaves the present picture untouched.
    if (!IsMetafile(bits)) return;
    SetMetafileBits(std::move(bits));
}

CSize CImageStates::LoadImageFile(const std::string& path) {
    // The old pixels go before the file is read, so a failed load, reported as (-1, 0), leaves no
    // bitmap behind. The metafile bytes are not touched.
    m_bitmap.reset();
    m_bmpFile.clear();
    QImageReader reader(QString::fromStdString(path));
    const QImage image = reader.read();
    if (image.isNull()) return CSize(-1, 0);
    m_bitmap = std::make_unique<QImage>(image.convertToFormat(QImage::Format_RGB32));
    m_bmpFile = EncodeBmp(*m_bitmap);
    m_bBitmap = 1;
    return CSize(m_bitmap->width(), m_bitmap->height());
}

namespace {
// Takes the picture of clipboard or dropped data: a metafile first, else a bitmap.
// `failed` is set when a format was there but could not be used.
CSize TakePicture(CImageStates& state, const QMimeData& data, bool* failed, CSize* found);
} // namespace

CSize CImageStates::PasteFromClipboard() {
    CSize found(-1, -1);
    try {
        // The clipboard needs a GUI application; with a plain core application, or none, the cast
        // gives null and the alert below is posted.
        QClipboard* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                    ? QGuiApplication::clipboard()
                                    : nullptr;
        if (!clipboard) {
            PostAlertFromResource(kIdsImageFromClipboardFailed);
            return found;
        }
        const QMimeData* data = clipboard->mimeData();
        if (!data) return found; // an empty clipboard
        bool failed = false;
        // TakePicture also reports the size through `found`, so when memory runs out halfway the
        // handler can still return a size already worked out.
        const CSize size = TakePicture(*this, *data, &failed, &found);
        if (failed) PostAlertFromResource(kIdsImageFromClipboardFailed);
        return size;
    } catch (const std::bad_alloc&) {
        AlertMessageBox(LoadStringResource(kIdsNoMemoryForClipboard), "", 0);
        return found;
    }
}

CSize CImageStates::LoadFromDataObject(const QMimeData* data) {
    CSize found(-1, -1);
    // No data gives (-1, -1) without an alert.
    if (!data) return found;
    try {
        bool failed = false;
        const CSize size = TakePicture(*this, *data, &failed, &found);
        if (failed) PostAlertFromResource(kIdsImageFromClipboardFailed);
        return size;
    } catch (const std::bad_alloc&) {
        AlertMessageBox(LoadStringResource(kIdsNoMemoryForDrop), "", 0);
        return found;
    }
}

namespace {
// When both formats are offered the metafile wins, and one that does not load is a failure with no
// fallback to the bitmap. When neither is there the result is (-1, -1) with `failed` unset, so the
// callers stay silent.
CSize TakePicture(CImageStates& state, const QMimeData& data, bool* failed, CSize* found) {
    if (data.hasFormat(kMetafileMimeType)) {
        const QByteArray raw = data.data(kMetafileMimeType);
        const std::vector<uint8_t> bytes(raw.begin(), raw.end());
        CSize extents;
        StandardMetafile(bytes, &extents);
        *found = CSize(extents.cx / 15, extents.cy / 15);
        std::vector<uint8_t> bits = StandardMetafile(bytes, nullptr);
        if (!IsMetafile(bits)) {
            *failed = true;
            return *found;
        }
        state.SetMetafileBits(std::move(bits));
        // Draw tests this flag first, so it must be cleared for the new metafile to show.
        state.m_bBitmap = 0;
        return *found;
    }
    if (data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        if (!state.SetBitmap(image)) {
            *failed = true;
            return CSize(-1, -1);
        }
        // Drops the former metafile, so the state is archived with the bitmap alone.
        state.SetMetafileBits({});
        *found = CSize(image.width(), image.height());
        return *found;
    }
    return CSize(-1, -1);
}
} // namespace

// --- Drawing

void CImageStates::Draw(CDC& dc, const CRect& rect, float angle, bool /*unusedFlag*/, bool split, double fraction,
                        bool horizontal, bool reverse, COLORREF firstColor, COLORREF secondColor) {
    float degrees = angle + m_fBaseAngle;
    // Brings a sum of 180 or more down by one turn: 170 + 30 = 200 becomes -160.
    if (degrees >= 180) degrees -= 360;
    // A bitmap ignores the angle, the split and the colours, and a recording context gets none.
    // The return is taken even when there are no pixels, so the metafile is not drawn instead.
    if (m_bBitmap) {
        if (m_bitmap && !dc.IsRecording()) DrawBitmap(dc, rect);
        return;
    }
    if (m_metafile.empty()) return;
    DrawMetafile(dc, rect, degrees * kRadiansPerDegree, split, fraction, horizontal, reverse, firstColor, secondColor);
}

void CImageStates::DrawBitmap(CDC& dc, const CRect& rect) const {
    const double scale = CkvDC::ScaleOf(&dc);
    const QImage image =
        m_bFlipHorizontal || m_bFlipVertical ? m_bitmap->mirrored(m_bFlipHorizontal != 0, m_bFlipVertical != 0) : *m_bitmap;
    CBitmap bitmap;
    if (!bitmap.CreateFromImage(image)) return;
    CDC memory;
    if (!memory.CreateCompatibleDC(&dc)) return;
    CBitmap* old = memory.SelectObject(&bitmap);
    dc.StretchBlt(rect.left, rect.top, rect.Width(), rect.Height(), &memory, 0, 0,
                  static_cast<int>(image.width() * scale), static_cast<int>(image.height() * scale), SRCCOPY);
    // The bitmap is selected out again before it and the memory context are destroyed, since GDI
    // objects should not be deleted while selected.
    memory.SelectObject(old);
}

void CImageStates::DrawMetafile(CDC& dc, const CRect& rect, double radians, bool split, double fraction,
                                bool horizontal, bool reverse, COLORREF firstColor, COLORREF secondColor) const {
    CMetafile metafile;
    if (!metafile.Load(m_metafile.data(), m_metafile.size())) return;
    const double scale = CkvDC::ScaleOf(&dc);
    const double k = 1.0; // aspect factor
    // x' = x cos - y sin and y' = x sin + y cos. At 90 degrees (100, 0) gives a y just under 100,
    // because the degree constant is slightly short, and the cast below cuts it to 99.
    const double m11 = std::cos(radians), m12 = std::sin(radians), m21 = -std::sin(radians), m22 = std::cos(radians);
    std::vector<SWmfRecord>& records = metafile.Records();

    // Rotate (and flip). A negative window extent mirrors the picture's own axes, so it
    // toggles the flip for the records after it.
    bool flipH = m_bFlipHorizontal != 0, flipV = m_bFlipVertical != 0;
    for (SWmfRecord& record : records) {
        if (record.function == wmf::kSetWindowExt) {
            // Metafile parameters are stored in reverse order, so word 1 is the x extent and word
            // 0 the y extent. A second negative extent turns the flip back, which is why the
            // records must be handled in order.
            if (metafile.Word(record, 1) < 0) flipH = !flipH;
            if (metafile.Word(record, 0) < 0) flipV = !flipV;
            continue;
        }
        for (CPoint& p : record.points) {
            double x = p.x * m11 + k * p.y * m21;
            double y = p.x * m12 + k * p.y * m22;
            if (flipH) x = -x;
            if (flipV) y = -y;
            p = CPoint(static_cast<int32_t>(x), static_cast<int32_t>(y / k));
        }
    }

    // Bounds.
    int32_t minX = 32766, minY = 32766, maxX = -32766, maxY = -32766;
    auto measure = [&](CPoint p) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    };
    for (const SWmfRecord& record : records) {
        for (const CPoint& p : record.points) measure(p);
        // A region's corner is not among the record's points, so it is measured separately to be
        // covered by the box.
        if (record.regionCorner) measure(*record.regionCorner);
    }

    // Fit: the box fills the rectangle (a box without width or height puts its points on
    // the rectangle's left or top edge).
    if (maxX >= minX && maxY >= minY) {
        // With x from -50 to 150 and a rectangle 100 wide starting at 10, sx is 0.5 and x = 50
        // lands at 10 + 100 * 0.5 = 60. A box without width takes 0 here instead of a division by
        // zero. With nothing measured, the maxima stay below the minima and the fit is skipped.
        const double sx = maxX > minX ? static_cast<double>(rect.Width()) / (maxX - minX) : 0.0;
        const double sy = maxY > minY ? static_cast<double>(rect.Height()) / (maxY - minY) : 0.0;
        for (SWmfRecord& record : records) {
            if (record.function == wmf::kStretchDib) {
                record.destSize = CSize(static_cast<int32_t>(record.destSize.cx * scale),
                                        static_cast<int32_t>(record.destSize.cy * scale));
                // Embedded bitmaps are only shifted by the rectangle's corner, with their size
                // scaled above; the box's fit does not apply to them.
                for (CPoint& p : record.points) p = CPoint(p.x + rect.left, p.y + rect.top);
                continue;
            }
            for (CPoint& p : record.points)
                p = CPoint(rect.left + static_cast<int32_t>((p.x - minX) * sx),
                           rect.top + static_cast<int32_t>((p.y - minY) * sy));
        }
    }

    if (!split) {
        metafile.Play(dc);
        return;
    }
    // Split fill: the first part takes `fraction` of the width (from the left, or the
    // right when reversed) or of the height (from the bottom, or the top when reversed).
    const int32_t extent = horizontal ? rect.Width() : rect.Height();
    double cut = fraction * extent;
    // The clamping has to come before the cast to an integer, which is undefined for not-a-number
    // and for values out of range.
    if (!(cut >= 0)) cut = 0; // also not-a-number
    if (cut > extent) cut = extent;
    const int32_t d = static_cast<int32_t>(cut);
    CRect first = rect, second = rect;
    if (horizontal) {
        // The commas keep both assignments in one branch. For x from 10 to 110 and a fraction of
        // 0.25, d is 25: the first part is 10 to 35 and the second 35 to 110, or 85 to 110 and 10
        // to 85 when reversed. The shared edge leaves neither gap nor overlap.
        if (reverse) first.left = rect.right - d, second.right = first.left;
        else first.right = rect.left + d, second.left = first.right;
    } else {
        if (reverse) first.bottom = rect.top + d, second.top = first.bottom;
        else first.top = rect.bottom - d, second.bottom = first.top;
    }
    CBrush firstBrush(firstColor), secondBrush(secondColor);
    // The same fitted records are played once for each part, with that part's brush and rectangle.
    // At a fraction of 0 or 1 one part is empty and its play is skipped.
    if (!first.IsRectEmpty()) metafile.Play(dc, &firstBrush, &first);
    if (!second.IsRectEmpty()) metafile.Play(dc, &secondBrush, &second);
}
