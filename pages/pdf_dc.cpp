/*
 * Drawing is recorded first and turned into PDF only in WriteFile, which replays the records in
 * order through WriteContent and wraps the operators in eight numbered objects and a
 * cross-reference table. WriteContent works as a state machine: colours, font size, transform,
 * created pens, brushes and fonts and the last path record are kept in members, so the output of a
 * record depends on those before it. MapPoint turns top-down recorded units into bottom-up points
 * with the scale and page height that WriteFile sets before the replay.
 */
#include "pages/pdf_dc.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <memory>

#include "document/global_accessors.h"

namespace {

// Declared apart from its body to carry the attribute that lets the compiler check the arguments
// against the format.
void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Output beyond 255 characters is cut, so this suits short operators and numbers; text of free
// length is added to the string directly. A formatting error adds nothing.
void Append(std::string& out, const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length > 0) out.append(buffer, static_cast<size_t>(std::min<int>(length, sizeof buffer - 1)));
}

// Tests the value after rounding to float, because WriteFile keeps the page size as float and
// later casts it to int for the MediaBox. NaN and infinity fail; 8.5 inches gives 612 and passes.
bool FitsPoints(double inches) {
    const double points = static_cast<double>(static_cast<float>(inches * 72));
    return std::isfinite(points) && points > static_cast<double>(std::numeric_limits<int32_t>::min()) - 1 &&
           points < static_cast<double>(std::numeric_limits<int32_t>::max()) + 1;
}

// Windows-1252 at 0x80 to 0x9F; 0 where the code page has no character.
constexpr char16_t kAnsiHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

CPdfDC::CPdfDC() = default;

CPdfDC::~CPdfDC() {
    // A recording never written is discarded with the base.
    m_pending = nullptr;
}

// The view is needed only as a condition; the recording itself does not use it.
bool CPdfDC::CreateRecording() {
    CControlView* view = nullptr;
    if (!GetControlView(view)) return false;
    return OpenRecording();
}

// From here until WriteFile ends the recording, the viewport origin is kept in this class,
// starting at 0, 0, instead of in the base.
bool CPdfDC::OpenRecording() {
    if (Recording()) return false;
    SetOutput(std::make_unique<CDcRecording>());
    m_hasAttribute = true;
    m_attributeOrigin = CPoint();
    return true;
}

CDcRecording* CPdfDC::Recording() const {
    auto* recording = dynamic_cast<CDcRecording*>(Output());
    return recording && recording->IsOpen() ? recording : nullptr;
}

CPoint CPdfDC::SetViewportOrg(int x, int y) {
    if (!m_hasAttribute) return CkvDC::SetViewportOrg(x, y);
    const CPoint previous = m_attributeOrigin;
    m_attributeOrigin = CPoint(x, y);
    return previous;
}

// Goes through the virtual getter and setter, so it works on whichever origin is in force.
CPoint CPdfDC::OffsetViewportOrg(int dx, int dy) {
    const CPoint previous = GetViewportOrg();
    SetViewportOrg(previous.x + dx, previous.y + dy);
    return previous;
}

CPoint CPdfDC::GetViewportOrg() const { return m_hasAttribute ? m_attributeOrigin : CkvDC::GetViewportOrg(); }

// Callers that skip what is not visible skip nothing, so the whole page gets recorded.
bool CPdfDC::RectVisible(const CRect&) const { return true; }

// Parentheses and backslashes would end or alter a PDF literal string: "a(b)" becomes "a\(b\)".
// Bytes from 0x80 up pass unchanged.
std::string CPdfDC::EscapeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '(':
        case ')':
        case '\\': out += '\\'; out += c; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string CPdfDC::ToAnsi(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A surrogate pair is one character and gives one "?"; a surrogate without its partner
        // finds no match in the table below and gives one too.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out += '?';
            ++i;
            continue;
        }
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        // The table index is the offset from 0x80: U+20AC is entry 0 and becomes byte 0x80, U+2122
        // is entry 25 and becomes 0x99.
        char mapped = '?';
        for (int k = 0; k < 32; ++k)
            if (kAnsiHigh[k] != 0 && kAnsiHigh[k] == c) mapped = static_cast<char>(0x80 + k);
        out += mapped;
    }
    return out;
}

// Applies the world transform, then the scale, then flips y, as PDF measures up from the bottom
// edge. With the identity transform, scale 0.5 and page height 792, the point 100, 200 becomes 50,
// 692.
CPdfDC::SPoint CPdfDC::MapPoint(int32_t x, int32_t y) const {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float mx = fx * m_transform[0] + fy * m_transform[2] + m_transform[4];
    const float my = fx * m_transform[1] + fy * m_transform[3] + m_transform[5];
    return SPoint{mx * m_scale, m_pageHeight - my * m_scale};
}

void CPdfDC::WritePoint(std::string& content, const char* op, int32_t x, int32_t y) const {
    const SPoint p = MapPoint(x, y);
    Append(content, "%.3f %.3f %s\n", static_cast<double>(p.x), static_cast<double>(p.y), op);
}

// The operator chooses the use: "RG" sets the stroke colour, "rg" the fill colour. Components run
// from 0 to 1, so 255, 128, 0 is written as 1.000 0.502 0.000.
void CPdfDC::WriteColor(std::string& content, COLORREF color, const char* op) const {
    constexpr double kStep = 0.00392156862745098; // 1 / 255
    Append(content, "%.3f %.3f %.3f %s\n", KvRed(color) * kStep, KvGreen(color) * kStep, KvBlue(color) * kStep, op);
}

// Keeps a pointer to the record in m_pending when it is a move-to or line-to, so the record must
// stay in place until the next calls are done. Move-to 0,0, line-to 10,0, line-to 10,10, rectangle
// gives "m", "l", "l", then "S" before the rectangle's "re" and "f".
bool CPdfDC::WriteContent(const SMetaRecord& record, std::string& content) {
    const bool lineTo = record.type == kEmrLineTo;
    const bool select = record.type == kEmrSelectObject;
    // The open path first: a select between line-tos keeps it open.
    if (!m_pending && lineTo) WritePoint(content, "m", record.points[0].x, record.points[0].y);
    // A move-to is written only once a line follows it; a move that leads to no line leaves no
    // trace. The first record that is neither a line-to nor a select strokes the open path.
    if (m_pending && !select) {
        if (lineTo && m_pending->type == kEmrMoveToEx)
            WritePoint(content, "m", m_pending->points[0].x, m_pending->points[0].y);
        if (!lineTo && m_pending->type == kEmrLineTo) content += "S\n";
    }
    if (!select) m_pending = nullptr;

    switch (record.type) {
    case kEmrSetTextColor: m_textColor = record.color; break;
    case kEmrMoveToEx: m_pending = &record; break;
    case kEmrSaveDC:
        content += "q\n";
        ResetTransform();
        break;
    case kEmrRestoreDC:
        content += "Q\n";
        ResetTransform();
        break;
    case kEmrSetWorldTransform: m_transform = record.transform; break;
    case kEmrModifyWorldTransform:
        if (record.mode == 1) ResetTransform();
        break;
    case kEmrSelectObject: {
        // Stock objects have no create record to look up, so selecting one changes nothing here.
        if (record.index & kStockObjectFlag) break;
        const auto found = m_handles.find(record.index);
        if (found == m_handles.end()) break;
        const SMetaRecord& object = found->second;
        if (object.type == kEmrCreatePen) {
            if (object.style == PS_SOLID || object.style == PS_DOT) content += "[] 0 d\n";
            else if (object.style == PS_DASH || object.style == PS_DASHDOT || object.style == PS_DASHDOTDOT)
                content += "[3] 0 d\n";
            // The width is fixed with the transform in force at selection. Width 2 at scale 0.5,
            // without a transform, gives 1.000.
            const float width = static_cast<float>(object.width) * m_transform[3] * m_scale;
            Append(content, "%.3f w\n", static_cast<double>(width));
            WriteColor(content, object.color, "RG");
        } else if (object.type == kEmrCreateBrushIndirect) {
            WriteColor(content, object.color, "rg");
            // Remembered because text is painted with the fill colour too, and the brush colour
            // must be put back after it.
            m_fillColor = object.color;
        } else {
            // The magnitude: a character height is stored negative.
            m_fontSize = static_cast<float>(std::abs(object.font.height)) * m_transform[3];
        }
        break;
    }
    // Creating an object writes nothing; the copy waits in its slot until a select turns it into
    // operators. A slot used again takes the new record.
    case kEmrCreatePen:
    case kEmrCreateBrushIndirect:
    case kEmrExtCreateFontIndirectW: m_handles[record.index] = record; break;
    case kEmrDeleteObject: m_handles.erase(record.index); break;
    case kEmrRectangle: {
        // Because y is flipped, the height comes out negative for a rectangle with top above
        // bottom, which the "re" operator accepts.
        const SPoint a = MapPoint(record.rect.left, record.rect.top);
        const SPoint b = MapPoint(record.rect.right, record.rect.bottom);
        Append(content, "%.3f %.3f %.3f %.3f re\nf\n", static_cast<double>(a.x), static_cast<double>(a.y),
               static_cast<double>(b.x - a.x), static_cast<double>(b.y - a.y));
        break;
    }
    case kEmrLineTo:
        WritePoint(content, "l", record.points[0].x, record.points[0].y);
        m_pending = &record;
        break;
    case kEmrBitBlt: {
        if (record.rop != PATCOPY) break;
        // rect holds x, y, width and height.
        const SPoint origin = MapPoint(record.rect.left, record.rect.top);
        // Width and height are extents, not points, so they take the scale but neither the
        // translation nor the page height; the minus sign makes the area reach downwards.
        const float width = static_cast<float>(record.rect.right) * m_scale * m_transform[0];
        const float height = -(static_cast<float>(record.rect.bottom) * m_transform[3] * m_scale);
        Append(content, "%.3f %.3f %.3f %.3f re\nf\n", static_cast<double>(origin.x), static_cast<double>(origin.y),
               static_cast<double>(width), static_cast<double>(height));
        break;
    }
    case kEmrExtTextOutW: {
        if (record.rect.right == -1) break;
        const std::string text = EscapeText(ToAnsi(record.text));
        WriteColor(content, m_textColor, "rg");
        const float size = m_fontSize * m_scale * 0.85f;
        const float x = static_cast<float>(record.rect.left) * m_scale;
        // Text is placed by its baseline, so y drops one text size below the recorded top. With
        // font size 16, scale 0.5, page height 792 and top 100, the size is 6.8 and y is 735.2.
        const float y = m_pageHeight - static_cast<float>(record.rect.top) * m_scale - size;
        Append(content, "BT\n/F1 %.3f Tf\n%.3f %.3f Td\n", static_cast<double>(size), static_cast<double>(x),
               static_cast<double>(y));
        // Added directly, since Append would cut a long text.
        content += "(" + text + ") Tj\nET\n";
        WriteColor(content, m_fillColor, "rg");
        break;
    }
    case kEmrPolygon16:
    case kEmrPolyline16: {
        if (record.points.size() < 2) break;
        WritePoint(content, "m", record.points[0].x, record.points[0].y);
        for (size_t i = 1; i < record.points.size(); ++i)
            WritePoint(content, "l", record.points[i].x, record.points[i].y);
        content += record.type == kEmrPolygon16 ? "h\nf\n" : "S\n";
        break;
    }
    default: break;
    }
    return true;
}

void CPdfDC::WriteFile(const std::string& path, double resolution, double width, double height) {
    CDcRecording* recording = Recording();
    if (!recording) return;
    // Size and path are checked before anything is consumed: a refused size leaves an existing
    // file untouched, and the recording stays open after any of these returns.
    if (!FitsPoints(width) || !FitsPoints(height)) return;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) return;
    m_scale = static_cast<float>(36.0 / resolution);
    m_pageWidth = static_cast<float>(width * 72);
    m_pageHeight = static_cast<float>(height * 72);
    // Byte position of each object, indexed by object number; entry 0 is the free entry. Every
    // position must be taken just before its object is appended, or the cross-reference table
    // points elsewhere. Object 1 starts at 9, after the header.
    std::array<size_t, 9> offsets{};
    std::string out = "%PDF-1.4\n";
    offsets[1] = out.size();
    out += "1 0 obj\n<< /Type /Catalog\n/Outlines 2 0 R\n/Pages 3 0 R\n>>\nendobj\n";
    offsets[2] = out.size();
    out += "2 0 obj\n<< /Type /Outlines\n/Count 0\n>>\nendobj\n";
    offsets[3] = out.size();
    out += "3 0 obj\n<< /Type /Pages\n/Kids [4 0 R]\n/Count 1\n>>\nendobj\n";
    offsets[5] = out.size();
    // The length refers to object 8, written later, when the size of the content is known.
    out += "5 0 obj\n<< /Length 8 0 R >>\nstream\n";

    // The content: every record in order, then the recording is gone.
    std::string content;
    m_pending = nullptr;
    m_handles.clear();
    const std::vector<SMetaRecord> records = recording->EndRecording();
    // m_pending points into this vector during the loop, so it must not be changed or copied away
    // meanwhile; the pointer is cleared afterwards because it is a member and outlives the vector.
    for (const SMetaRecord& record : records) WriteContent(record, content);
    m_pending = nullptr;
    m_handles.clear();
    SetOutput(nullptr);
    m_hasAttribute = false;

    out += content;
    out += "endstream\nendobj\n";
    offsets[4] = out.size();
    out += "4 0 obj\n<< /Type /Page\n/Parent 3 0 R\n";
    // The fractions are dropped: a width of 595.44 points is written as 595.
    Append(out, "/MediaBox [0 0 %d %d]\n", static_cast<int>(m_pageWidth), static_cast<int>(m_pageHeight));
    out += "/Contents 5 0 R\n/Resources << /ProcSet 6 0 R\n/Font << /F1 7 0 R >>\n>> >>\nendobj\n";
    offsets[6] = out.size();
    out += "6 0 obj\n[/PDF /Text]\nendobj\n";
    offsets[7] = out.size();
    out += "7 0 obj\n<< /Type /Font\n/Subtype /Type1\n/Name /F1\n/BaseFont /Helvetica\n"
           "/Encoding /MacRomanEncoding\n>>\nendobj\n";
    offsets[8] = out.size();
    Append(out, "8 0 obj\n%d\nendobj\n", static_cast<int>(content.size()));
    const size_t xref = out.size();
    Append(out, "xref\n0 %d\n", static_cast<int>(offsets.size()));
    out += "0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, including the space before the line end, since readers
    // find entries by position.
    for (size_t i = 1; i < offsets.size(); ++i) Append(out, "%010d 00000 n \n", static_cast<int>(offsets[i]));
    Append(out, "trailer\n<< /Size %d\n/Root 1 0 R\n>>\nstartxref\n%d\n%%%%EOF\n", static_cast<int>(offsets.size()),
           static_cast<int>(xref));
    std::fwrite(out.data(), 1, out.size(), file.get());
}
