// The page drawing context on an image: a scene drawn at zoom 1 and 2, kept as PNG, with
// pixel probes for the Windows pixel rules, and the behaviours around it (objects,
// save and restore, text layout, block transfers, the QPainter it lends).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <cmath>
#include <functional>

#include "pages/dc_qt.h"
#include "pages/kv_dc.h"
#include "pages/text_shapes.h"
#include "shell/leak_suppressions.h"
#include "tests/pages/draw_support.h"

namespace {

constexpr COLORREF kBackground = KvRgb(200, 220, 255);
constexpr COLORREF kRed = KvRgb(255, 0, 0);
constexpr COLORREF kGreen = KvRgb(0, 160, 0);
constexpr COLORREF kBlue = KvRgb(0, 0, 255);
constexpr COLORREF kBlack = 0;
constexpr COLORREF kWhite = 0xFFFFFF;

class KvDcTest : public testing::Test {
protected:
    static void SetUpTestSuite() { EnsureGuiApplication(); }

    static QImage NewImage(int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(CkvDC::ToColor(kBackground));
        return image;
    }

    // Draws each step in its own row of one context, and each again on a fresh context of its
    // own; every row must show ink and come out the same both ways.
    template <typename Step, typename Draw, typename Label>
    static void ExpectStepsDrawAsOnFreshContexts(const Step* steps, int count, int width, int rowHeight,
                                                 const char* file, Draw draw, Label label) {
        QImage together = NewImage(width, rowHeight * count);
        {
            CkvDC dc(&together);
            for (int i = 0; i < count; ++i) draw(dc, steps[i], i);
        }
        QImage apart = NewImage(width, rowHeight * count);
        for (int i = 0; i < count; ++i) {
            CkvDC dc(&apart);
            draw(dc, steps[i], i);
        }
        together.save(QString::fromStdString(ScreenshotFolder() + "/" + file));
        for (int i = 0; i < count; ++i) {
            const QRect row(0, i * rowHeight, width, rowHeight);
            EXPECT_NE(apart.copy(row), NewImage(width, rowHeight)) << label(steps[i]);
            EXPECT_EQ(together.copy(row), apart.copy(row)) << label(steps[i]);
        }
    }
};

// Where a probe looks: a page point times the zoom, moved by a few device pixels.
struct SProbe {
    const char* what;
    int x, y;   // page
    int dx, dy; // device pixels after zooming
    COLORREF expected;
};

int Z(double zoom, int value) { return static_cast<int>(std::trunc(value * zoom)); }

// The scene as a component would draw it: page coordinates times the context's zoom.
void DrawScene(CkvDC& dc) {
    const double s = CkvDC::ScaleOf(&dc);
    auto z = [s](int v) { return Z(s, v); };
    // Fills exclude their right and bottom edges.
    dc.FillSolidRect(CRect(z(10), z(10), z(30), z(30)), kRed);
    // A rectangle: one-pixel outline inside the edges, brush within.
    CPen black(PS_SOLID, 1, kBlack);
    CBrush white(kWhite);
    CPen* oldPen = dc.SelectObject(&black);
    CBrush* oldBrush = dc.SelectObject(&white);
    dc.Rectangle(z(40), z(10), z(60), z(30));
    // LineTo leaves its end point; pen widths 0 and 1 draw one pixel.
    dc.MoveTo(z(10), z(40));
    dc.LineTo(z(30), z(40));
    CPen hair(PS_SOLID, 0, kBlue);
    dc.SelectObject(&hair);
    dc.MoveTo(z(10), z(44));
    dc.LineTo(z(30), z(44));
    // Ellipse and polygon.
    CBrush green(kGreen);
    dc.SelectObject(&green);
    dc.SelectObject(&black);
    dc.Ellipse(z(70), z(10), z(90), z(30));
    const CPoint triangle[3] = {{z(100), z(30)}, {z(110), z(10)}, {z(120), z(30)}};
    dc.Polygon(triangle, 3);
    // A hatched brush in opaque mode shows the background colour between its lines.
    CBrush hatch(HS_CROSS, kBlue);
    dc.SetBkColor(kWhite);
    dc.SetBkMode(OPAQUE);
    dc.FillRect(CRect(z(130), z(10), z(150), z(30)), &hatch);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
    // Edges.
    CRect raised(z(10), z(50), z(30), z(70));
    dc.DrawEdge(&raised, EDGE_RAISED, BF_RECT);
    CRect sunken(z(40), z(50), z(60), z(70));
    dc.DrawEdge(&sunken, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
    // Clip and save / restore: the fill stays inside the clip, and the clip goes with the
    // restore.
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(z(70), z(50), z(80), z(60));
    dc.SetViewportOrg(z(0), z(0));
    dc.FillSolidRect(CRect(z(65), z(45), z(95), z(75)), kBlue);
    dc.RestoreDC(saved);
    dc.FillSolidRect(CRect(z(85), z(65), z(90), z(70)), kGreen);
    // The viewport origin moves what follows.
    const CPoint oldOrigin = dc.SetViewportOrg(z(100), z(50));
    dc.FillSolidRect(CRect(z(0), z(0), z(10), z(10)), kRed);
    dc.SetViewportOrg(oldOrigin);
    // Text in a rectangle, one box per DrawText flag.
    CFont font;
    font.CreateFont(-z(12), 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    CFont* oldFont = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kBlack);
    const struct {
        unsigned format;
        const char* text;
    } boxes[] = {{DT_LEFT | DT_SINGLELINE, "Left"},
                 {DT_CENTER | DT_SINGLELINE, "Mid"},
                 {DT_RIGHT | DT_SINGLELINE, "Right"},
                 {DT_VCENTER | DT_SINGLELINE | DT_CENTER, "V"},
                 {DT_BOTTOM | DT_SINGLELINE, "Bot"},
                 {DT_WORDBREAK, "several words here"},
                 {DT_SINGLELINE | DT_NOPREFIX, "a&b"},
                 {DT_SINGLELINE, "a&b"}};
    int top = 80;
    for (const auto& box : boxes) {
        const CRect r(z(10), z(top), z(70), z(top + 30));
        CBrush frame(KvRgb(128, 128, 128));
        dc.FrameRect(r, &frame);
        dc.DrawText(box.text, r, box.format);
        top += 34;
    }
    dc.SelectObject(oldFont);
}

const SProbe kSceneProbes[] = {
    {"fill first pixel", 10, 10, 0, 0, kRed},
    {"fill last pixel", 30, 30, -1, -1, kRed},
    {"fill right edge excluded", 30, 20, 0, 0, kBackground},
    {"fill bottom edge excluded", 20, 30, 0, 0, kBackground},
    {"rectangle outline top left", 40, 10, 0, 0, kBlack},
    {"rectangle outline bottom right", 60, 30, -1, -1, kBlack},
    {"rectangle inside", 50, 20, 0, 0, kWhite},
    {"rectangle right edge excluded", 60, 20, 0, 0, kBackground},
    {"line start", 10, 40, 0, 0, kBlack},
    {"line before end", 30, 40, -1, 0, kBlack},
    {"line end left out", 30, 40, 0, 0, kBackground},
    {"line one pixel high", 20, 40, 0, 1, kBackground},
    {"hairline drawn", 20, 44, 0, 0, kBlue},
    {"hairline end left out", 30, 44, 0, 0, kBackground},
    {"ellipse middle", 80, 20, 0, 0, kGreen},
    {"ellipse corner", 70, 10, 0, 0, kBackground},
    {"polygon middle", 110, 25, 0, 0, kGreen},
    {"polygon outside", 101, 11, 0, 0, kBackground},
    {"raised edge top left", 10, 50, 0, 0, KvRgb(227, 227, 227)},
    {"raised edge inner top left", 10, 50, 1, 1, kWhite},
    {"raised edge bottom right", 30, 70, -1, -1, KvRgb(105, 105, 105)},
    {"raised edge inner bottom right", 30, 70, -2, -2, KvRgb(160, 160, 160)},
    {"raised edge inside untouched", 20, 60, 0, 0, kBackground},
    {"sunken edge top left", 40, 50, 0, 0, KvRgb(160, 160, 160)},
    {"sunken edge inner top left", 40, 50, 1, 1, KvRgb(105, 105, 105)},
    {"sunken edge bottom right", 60, 70, -1, -1, kWhite},
    {"sunken edge middle", 50, 60, 0, 0, KvRgb(240, 240, 240)},
    {"clipped fill inside", 70, 50, 0, 0, kBlue},
    {"clipped fill last inside", 80, 60, -1, -1, kBlue},
    {"clipped fill outside", 80, 60, 0, 0, kBackground},
    {"clipped fill outside left", 69, 55, 0, 0, kBackground},
    {"fill after restore unclipped", 85, 65, 0, 0, kGreen},
    {"origin moves fill", 100, 50, 0, 0, kRed},
    {"origin fill last pixel", 110, 60, -1, -1, kRed},
    {"origin fill not at page origin", 5, 5, 0, 0, kBackground},
};

// The box of pixels darker than the frame inside a rectangle (device pixels).
QRect InkBox(const QImage& image, const QRect& inside) {
    QRect box;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100) box |= QRect(x, y, 1, 1);
    return box;
}

TEST_F(KvDcTest, SceneKeepsThePixelRulesAtZoomOneAndTwo) {
    for (const double zoom : {1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        QImage image = NewImage(Z(zoom, 160), Z(zoom, 360));
        {
            CkvDC dc(&image);
            dc.m_dZoom = zoom;
            DrawScene(dc);
            // Any other context, or none, draws at 1.
            CDC other;
            EXPECT_EQ(CkvDC::ScaleOf(&other), 1.0);
            EXPECT_EQ(CkvDC::ScaleOf(nullptr), 1.0);
        }
        const std::string name = ScreenshotFolder() + "/dc_scene_zoom" + std::to_string(static_cast<int>(zoom)) + ".png";
        ASSERT_TRUE(image.save(QString::fromStdString(name)));
        for (const SProbe& probe : kSceneProbes) {
            const int x = Z(zoom, probe.x) + probe.dx, y = Z(zoom, probe.y) + probe.dy;
            EXPECT_EQ(PixelAt(image, x, y), probe.expected) << probe.what << " at " << x << "," << y;
        }
        // Text boxes: where the ink lies in each box (inside the grey frame).
        auto box = [&](int index) {
            const int top = 80 + 34 * index;
            return QRect(Z(zoom, 10) + 1, Z(zoom, top) + 1, Z(zoom, 60) - 2, Z(zoom, 30) - 2);
        };
        const QRect left = InkBox(image, box(0)), mid = InkBox(image, box(1)), right = InkBox(image, box(2));
        const QRect vcenter = InkBox(image, box(3)), bottom = InkBox(image, box(4)), wrapped = InkBox(image, box(5));
        ASSERT_FALSE(left.isEmpty());
        EXPECT_LE(left.left(), box(0).left() + Z(zoom, 3));
        EXPECT_NEAR(mid.center().x(), box(1).center().x(), 3 * zoom);
        EXPECT_GE(right.right(), box(2).right() - Z(zoom, 3));
        EXPECT_GT(right.left(), box(2).center().x() - Z(zoom, 20));
        EXPECT_NEAR(vcenter.center().y(), box(3).center().y(), 3 * zoom);
        EXPECT_GT(bottom.top(), box(4).center().y());
        EXPECT_LT(left.bottom(), box(0).center().y() + Z(zoom, 2));
        // A hatched brush in opaque mode: its lines, and the background colour between.
        int hatchBlue = 0, hatchWhite = 0;
        for (int y = Z(zoom, 10); y < Z(zoom, 30); ++y)
            for (int x = Z(zoom, 130); x < Z(zoom, 150); ++x) {
                const COLORREF c = PixelAt(image, x, y);
                hatchBlue += c == kBlue;
                hatchWhite += c == kWhite;
                ASSERT_TRUE(c == kBlue || c == kWhite) << x << "," << y;
            }
        EXPECT_GT(hatchBlue, 0);
        EXPECT_GT(hatchWhite, hatchBlue);
        // The words wrap onto more lines.
        EXPECT_GT(wrapped.height(), Z(zoom, 16));
        // With prefixes the "&" is not drawn, so "a&b" without them is wider.
        EXPECT_GT(InkBox(image, box(6)).width(), InkBox(image, box(7)).width());
    }
}

TEST_F(KvDcTest, DrawTextMeasuresWithoutDrawing) {
    QImage image = NewImage(200, 100);
    CkvDC dc(&image);
    CFont font;
    font.CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    dc.SelectObject(&font);
    const CSize extent = dc.GetTextExtent("Hello world");
    CRect single(10, 10, 20, 20);
    EXPECT_EQ(dc.DrawText("Hello world", &single, DT_CALCRECT | DT_SINGLELINE), extent.cy);
    EXPECT_EQ(single, CRect(10, 10, 10 + extent.cx, 10 + extent.cy));
    // Word breaking keeps the width it is given and grows downwards, a line per word.
    CRect wrapped(0, 0, extent.cx * 2 / 3, 0);
    dc.DrawText("Hello world", &wrapped, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    EXPECT_EQ(wrapped.Height(), 2 * extent.cy);
    EXPECT_LE(wrapped.Width(), extent.cx * 2 / 3);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ASSERT_EQ(PixelAt(image, x, y), kBackground);
}

TEST_F(KvDcTest, DrawTextBreaksAndShortens) {
    QImage image = NewImage(10, 10);
    CkvDC dc(&image);
    const int word = dc.GetTextExtent("abcdefghijkl").cx;
    const int height = dc.GetTextExtent("a").cy;
    const struct {
        const char* what;
        const char* text;
        unsigned format;
        int width;
        int lines;
        bool fits;
    } cases[] = {
        {"a long word stays whole", "abcdefghijkl", DT_WORDBREAK, word * 2 / 3, 1, false},
        {"the edit-control format breaks it", "abcdefghijkl", DT_WORDBREAK | DT_EDITCONTROL, word * 2 / 3, 2, true},
        {"line feeds start lines", "ab\ncd\r\nef", 0, word, 3, true},
        {"a single line ignores them", "ab\ncd", DT_SINGLELINE, word, 1, true},
        {"an end ellipsis shortens the line", "abcdefghijkl abcdefghijkl", DT_SINGLELINE | DT_END_ELLIPSIS, word, 1, true},
        {"a word ellipsis too", "abcdefghijkl abcdefghijkl", DT_SINGLELINE | DT_WORD_ELLIPSIS, word, 1, true},
    };
    for (const auto& c : cases) {
        CRect rect(0, 0, c.width, 0);
        dc.DrawText(c.text, &rect, c.format | DT_CALCRECT);
        EXPECT_EQ(rect.Height(), c.lines * height) << c.what;
        EXPECT_EQ(rect.Width() <= c.width, c.fits) << c.what;
    }
    // Tabs expand to multiples of eight average characters.
    CRect tabbed(0, 0, 0, 0);
    dc.DrawText("a\tb", &tabbed, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
    STextMetric metrics;
    ASSERT_TRUE(dc.GetTextMetrics(&metrics));
    EXPECT_GE(tabbed.Width(), 8 * metrics.tmAveCharWidth);
}

// The bytes a draw of the text measured and shaped, from a cache that knows no text yet.
size_t DrawTextWork(CDC& dc, const std::string& text, CRect* rect, unsigned format) {
    CTextShapes& shapes = CTextShapes::OfThread();
    shapes.Clear();
    const size_t before = shapes.WorkedBytes();
    dc.DrawText(text, rect, format);
    return shapes.WorkedBytes() - before;
}

TEST_F(KvDcTest, ALongTextCostsWhatShows) {
    std::string words, lines;
    for (int i = 0; words.size() < (1u << 20); ++i) words += "w" + std::to_string(i) + " ";
    for (int i = 0; lines.size() < (1u << 20); ++i) lines += "line " + std::to_string(i) + "\n";
    const std::string word(1u << 20, 'w');
    const CRect box(10, 10, 110, 50);
    const struct {
        const char* what;
        const std::string& text;
        unsigned format;
        CRect rect;
        bool spans; // a line wider than the box: its ink reaches across it
    } cases[] = {
        {"wrapped words", words, DT_WORDBREAK, box, false},
        {"wrapped words, centred", words, DT_WORDBREAK | DT_CENTER | DT_NOPREFIX, box, false},
        {"a word an edit box cuts", word, DT_WORDBREAK | DT_EDITCONTROL, box, true},
        {"a word kept whole", word, DT_WORDBREAK, box, true},
        {"one line to the right", word, DT_SINGLELINE | DT_RIGHT, box, true},
        {"one line centred", word, DT_SINGLELINE | DT_CENTER | DT_VCENTER, box, true},
        {"one line shortened", word, DT_SINGLELINE | DT_END_ELLIPSIS, box, false},
        {"lines down past the image", lines, DT_NOCLIP, CRect(10, 10, 110, 1 << 30), false},
    };
    for (const auto& c : cases) {
        QImage image = NewImage(120, 60);
        CkvDC dc(&image);
        CRect rect = c.rect;
        EXPECT_LT(DrawTextWork(dc, c.text, &rect, c.format), 64u * 1024) << c.what;
        const QRect ink = InkBox(image, QRect(0, 0, 120, 60));
        EXPECT_FALSE(ink.isEmpty()) << c.what;
        if (c.spans) EXPECT_TRUE(ink.left() <= 12 && ink.right() >= 107) << c.what << ": " << ink.left() << "-" << ink.right();
    }
}

TEST_F(KvDcTest, AnEditBoxCutsALongWordWithAFewMeasuresACut) {
    QImage image = NewImage(10, 10);
    CkvDC dc(&image);
    const std::string word(1000, 'm');
    int perLine = 0;
    while (dc.GetTextExtent(std::string(static_cast<size_t>(perLine + 1), 'm')).cx <= 60) ++perLine;
    ASSERT_GT(perLine, 0);
    // Measuring lays out every line: the cuts cost a few short measures each, where
    // measuring every shorter start again for each cut grows with the word's cube.
    CRect rect(0, 0, 60, 0);
    EXPECT_LT(DrawTextWork(dc, word, &rect, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL), 64u * word.size());
    const int lines = (1000 + perLine - 1) / perLine;
    EXPECT_EQ(rect.Height(), lines * dc.GetTextExtent("m").cy);
    EXPECT_LE(rect.Width(), 60);
}

TEST_F(KvDcTest, FocusRectangleAndFrameControls) {
    QImage image = NewImage(60, 30);
    CkvDC dc(&image);
    const QImage before = image.copy();
    dc.DrawFocusRect(CRect(2, 2, 20, 20));
    EXPECT_NE(image, before);
    dc.DrawFocusRect(CRect(2, 2, 20, 20)); // a second one takes it away
    EXPECT_EQ(image, before);
    // A check box: sunken box, white inside, a tick only when checked.
    CRect unchecked(0, 0, 13, 13), checked(20, 0, 33, 13), pushed(40, 0, 53, 13);
    dc.DrawFrameControl(&unchecked, DFC_BUTTON, DFCS_BUTTONCHECK);
    dc.DrawFrameControl(&checked, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
    dc.DrawFrameControl(&pushed, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_PUSHED);
    EXPECT_EQ(PixelAt(image, 0, 0), KvRgb(160, 160, 160));
    EXPECT_EQ(PixelAt(image, 6, 6), kWhite);
    EXPECT_TRUE(InkBox(image, QRect(2, 2, 9, 9)).isEmpty());
    EXPECT_FALSE(InkBox(image, QRect(22, 2, 9, 9)).isEmpty());
    EXPECT_EQ(PixelAt(image, 46, 6), KvRgb(240, 240, 240));
}

TEST_F(KvDcTest, SelectObjectReturnsThePreviousAndStockObjectsStart) {
    CkvDC dc;
    EXPECT_EQ(dc.GetCurrentPen(), CPen::Stock(BLACK_PEN));
    EXPECT_EQ(dc.GetCurrentBrush(), CBrush::Stock(WHITE_BRUSH));
    CPen pen(PS_DASH, 2, kRed);
    EXPECT_EQ(dc.SelectObject(&pen), CPen::Stock(BLACK_PEN));
    EXPECT_EQ(dc.SelectStockObject(NULL_PEN), &pen);
    EXPECT_EQ(dc.GetCurrentPen()->m_style, PS_NULL);
    EXPECT_EQ(dc.SelectObject(static_cast<CPen*>(nullptr)), nullptr);
    EXPECT_EQ(dc.GetCurrentPen(), CPen::Stock(NULL_PEN));
    // A context without output draws nothing but still measures.
    EXPECT_FALSE(dc.Rectangle(0, 0, 10, 10));
    EXPECT_GT(dc.GetTextExtent("x").cx, 0);
    EXPECT_DOUBLE_EQ(dc.m_dZoom, 1.0);
    EXPECT_TRUE(dc.m_rect.IsRectEmpty());
}

TEST_F(KvDcTest, SaveAndRestoreLevels) {
    QImage image = NewImage(40, 40);
    CkvDC dc(&image);
    dc.SetTextColor(kRed);
    const int first = dc.SaveDC();
    dc.SetTextColor(kGreen);
    dc.SetViewportOrg(5, 5);
    dc.SaveDC();
    dc.SetTextColor(kBlue);
    dc.IntersectClipRect(0, 0, 1, 1);
    EXPECT_TRUE(dc.RestoreDC(-1));
    EXPECT_EQ(dc.GetTextColor(), kGreen);
    EXPECT_EQ(dc.GetViewportOrg(), CPoint(5, 5));
    EXPECT_TRUE(dc.RestoreDC(first));
    EXPECT_EQ(dc.GetTextColor(), kRed);
    EXPECT_EQ(dc.GetViewportOrg(), CPoint(0, 0));
    EXPECT_FALSE(dc.RestoreDC(first)); // dropped with the restore
    EXPECT_FALSE(dc.RestoreDC(-1));
    // The clip went with the restore: a fill anywhere lands.
    dc.FillSolidRect(30, 30, 2, 2, kRed);
    EXPECT_EQ(PixelAt(image, 31, 31), kRed);
}

TEST_F(KvDcTest, VisibilityFollowsTheClipAndOrigin) {
    QImage image = NewImage(100, 100);
    CkvDC dc(&image);
    EXPECT_TRUE(dc.RectVisible(CRect(90, 90, 120, 120)));
    EXPECT_FALSE(dc.RectVisible(CRect(100, 0, 120, 10)));
    dc.IntersectClipRect(10, 10, 20, 20);
    EXPECT_TRUE(dc.PtVisible(10, 10));
    EXPECT_FALSE(dc.PtVisible(20, 20));
    EXPECT_FALSE(dc.RectVisible(CRect(20, 0, 30, 30)));
    CRect box;
    EXPECT_EQ(dc.GetClipBox(&box), 2);
    EXPECT_EQ(box, CRect(10, 10, 20, 20));
    // Logical coordinates: with the origin moved the same device box is elsewhere.
    dc.SetViewportOrg(5, 5);
    dc.GetClipBox(&box);
    EXPECT_EQ(box, CRect(5, 5, 15, 15));
    dc.SelectClipRgn(nullptr);
    EXPECT_TRUE(dc.PtVisible(80, 80));
}

TEST_F(KvDcTest, BlockTransfers) {
    QImage target = NewImage(60, 30);
    CkvDC dc(&target);
    // A memory context with its bitmap, drawn into and copied out.
    CkvDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(&dc));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 10, 10));
    memory.SelectObject(&bitmap);
    memory.PatBlt(0, 0, 10, 10, WHITENESS);
    memory.FillSolidRect(0, 0, 5, 5, kRed);
    EXPECT_TRUE(dc.BitBlt(2, 2, 10, 10, &memory, 0, 0, SRCCOPY));
    EXPECT_EQ(PixelAt(target, 2, 2), kRed);
    EXPECT_EQ(PixelAt(target, 7, 7), kWhite);
    EXPECT_EQ(PixelAt(target, 12, 12), kBackground);
    // Stretched twice as large.
    EXPECT_TRUE(dc.StretchBlt(20, 0, 20, 20, &memory, 0, 0, 10, 10, SRCCOPY));
    EXPECT_EQ(PixelAt(target, 29, 9), kRed);
    EXPECT_EQ(PixelAt(target, 30, 10), kWhite);
    // PATCOPY paints with the selected brush; BLACKNESS ignores it.
    CBrush blue(kBlue);
    dc.SelectObject(&blue);
    dc.PatBlt(45, 0, 5, 5, PATCOPY);
    dc.PatBlt(50, 0, 5, 5, BLACKNESS);
    EXPECT_EQ(PixelAt(target, 45, 0), kBlue);
    EXPECT_EQ(PixelAt(target, 54, 4), kBlack);
    EXPECT_EQ(dc.GetPixel(45, 0), kBlue);
}

TEST_F(KvDcTest, TabbedTextOutStopsAndPackedExtent) {
    QImage image = NewImage(300, 40);
    CkvDC dc(&image);
    const CSize a = dc.GetTextExtent("a");
    const int stop = 50;
    const int32_t packed = dc.TabbedTextOut(0, 0, "a\ta", 1, &stop, 0);
    EXPECT_EQ(static_cast<int16_t>(packed & 0xFFFF), 50 + a.cx);
    EXPECT_EQ(packed >> 16, a.cy);
    const int stops[2] = {20, 90};
    const int32_t listed = dc.TabbedTextOut(0, 0, "a\ta\ta", 2, stops, 0);
    EXPECT_EQ(static_cast<int16_t>(listed & 0xFFFF), 90 + a.cx);
    // A stop value of 0 counts as 1.
    const int zero = 0;
    EXPECT_EQ(static_cast<int16_t>(dc.TabbedTextOut(0, 0, "a\t", 1, &zero, 0) & 0xFFFF), a.cx + 1);
}

TEST_F(KvDcTest, TextAlignmentWithUpdateCpMovesThePosition) {
    QImage image = NewImage(200, 40);
    CkvDC dc(&image);
    const int width = dc.GetTextExtent("abc").cx;
    dc.SetTextAlign(TA_UPDATECP);
    dc.MoveTo(10, 5);
    dc.TextOut(0, 0, "abc");
    EXPECT_EQ(dc.GetCurrentPosition(), CPoint(10 + width, 5));
    dc.SetTextAlign(TA_UPDATECP | TA_RIGHT);
    dc.TextOut(0, 0, "abc");
    EXPECT_EQ(dc.GetCurrentPosition(), CPoint(10, 5));
    dc.SetTextAlign(TA_UPDATECP | TA_CENTER);
    dc.TextOut(0, 0, "abc");
    EXPECT_EQ(dc.GetCurrentPosition(), CPoint(10, 5));
}

TEST_F(KvDcTest, LentPainterHasOriginAndClipAndIsTakenBack) {
    QImage image = NewImage(50, 50);
    CkvDC dc(&image);
    dc.IntersectClipRect(0, 0, 30, 30);
    dc.SetViewportOrg(10, 10);
    QPainter* painter = dc.GetPainter();
    ASSERT_NE(painter, nullptr);
    painter->fillRect(QRect(0, 0, 40, 40), Qt::red);
    painter->translate(100, 100); // the context resets what the caller leaves
    EXPECT_EQ(PixelAt(image, 10, 10), kRed);
    EXPECT_EQ(PixelAt(image, 29, 29), kRed);
    EXPECT_EQ(PixelAt(image, 30, 30), kBackground);
    EXPECT_EQ(PixelAt(image, 9, 9), kBackground);
    dc.SetViewportOrg(0, 0);
    dc.FillSolidRect(0, 0, 2, 2, kBlue);
    EXPECT_EQ(PixelAt(image, 0, 0), kBlue);
}

// An instrument drawn last leaves the painter lent when the context ends; the painter ends
// with no saved state (Qt's warning about one fails the test).
TEST_F(KvDcTest, APainterLentLastIsGivenBackWhenTheContextEnds) {
    QImage image = NewImage(20, 20);
    {
        CkvDC dc(&image);
        dc.GetPainter()->fillRect(QRect(0, 0, 5, 5), Qt::red);
    }
    EXPECT_EQ(PixelAt(image, 2, 2), kRed);
}

// A painter kept from pass to pass starts each as a new one would (no clip, nothing lent,
// the origin of the context now painting), and a copy of the image taken between passes
// keeps what it held.
TEST_F(KvDcTest, AKeptPainterStartsEachPassAsANewOne) {
    QImage image = NewImage(50, 50);
    CKeptPainter kept;
    {
        CkvDC dc;
        ASSERT_TRUE(dc.AttachKept(kept, &image));
        dc.IntersectClipRect(0, 0, 10, 10);
        dc.SetViewportOrg(5, 5);
        dc.GetPainter()->fillRect(QRect(0, 0, 40, 40), Qt::red); // lent when the pass ends
    }
    EXPECT_EQ(PixelAt(image, 9, 9), kRed);
    EXPECT_EQ(PixelAt(image, 10, 10), kBackground);
    const QImage copy = image;
    for (const COLORREF color : {kBlue, kGreen}) {
        CkvDC dc;
        ASSERT_TRUE(dc.AttachKept(kept, &image));
        dc.FillSolidRect(20, 20, 10, 10, color);
        dc.Detach();
        EXPECT_EQ(PixelAt(image, 25, 25), color);
        EXPECT_EQ(PixelAt(image, 9, 9), kRed);
    }
    EXPECT_EQ(PixelAt(copy, 25, 25), kBackground);
}

TEST_F(KvDcTest, PicturePlaysBackWhatWasDrawn) {
    QPicture picture;
    {
        CkvDC dc(&picture);
        dc.FillSolidRect(0, 0, 10, 10, kRed);
        EXPECT_FALSE(dc.IsPrinting());
        EXPECT_FALSE(dc.IsRecording());
    }
    QImage image = NewImage(20, 20);
    QPainter painter(&image);
    picture.play(&painter);
    painter.end();
    EXPECT_EQ(PixelAt(image, 9, 9), kRed);
    EXPECT_EQ(PixelAt(image, 10, 10), kBackground);
}

TEST_F(KvDcTest, FontsCarryTheProgramCharacterSet) {
    SetFontCharSet(238);
    CFont font;
    font.CreatePointFont(100, "Arial");
    EXPECT_EQ(font.GetLogFont().charSet, 238);
    EXPECT_EQ(font.GetLogFont().height, -13); // 10 points at 96 pixels per inch
    SetFontCharSet(DEFAULT_CHARSET);
}

TEST_F(KvDcTest, TextIsMeasuredWhereTheAlignmentOrBackgroundNeedsIt) {
    QImage image = NewImage(200, 60);
    CkvDC dc(&image);
    const CSize extent = dc.GetTextExtent("ace");
    // Opaque: the cell is filled as wide as the text (its top row has no ink).
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(kGreen);
    dc.TextOut(10, 2, "ace");
    EXPECT_EQ(PixelAt(image, 10 + extent.cx - 1, 2), kGreen);
    EXPECT_EQ(PixelAt(image, 10 + extent.cx, 2), kBackground);
    // Transparent, right and centre aligned: the ink ends at or before the point, or
    // straddles it.
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_RIGHT | TA_TOP);
    dc.TextOut(100, 30, "ace");
    const QRect right = InkBox(image, QRect(0, 30, 200, extent.cy));
    EXPECT_LT(right.right(), 100);
    EXPECT_GE(right.left(), 100 - extent.cx);
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    dc.TextOut(150, 30, "ace");
    const QRect centre = InkBox(image, QRect(120, 30, 80, extent.cy));
    EXPECT_LT(centre.left(), 150);
    EXPECT_GT(centre.right(), 150);
}

// Texts in changing fonts, colours and clips, and after the lent painter set a font of
// its own, come out as each would on a context that draws nothing else.
TEST_F(KvDcTest, TextAfterOtherTextDrawsAsOnAFreshContext) {
    CFont small, bold;
    small.CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    bold.CreateFont(20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Times New Roman");
    struct SStep {
        CFont* font;
        COLORREF color;
        bool clipped;
        bool lentFont; // the lent painter sets a font first
        const char* text;
    };
    const SStep steps[] = {
        {&small, kBlack, false, false, "12.5 A"}, {&bold, kRed, false, false, "12.5 B"},
        {&small, kBlue, false, false, "12.5 C"},  {&bold, kBlue, true, false, "25 \xC2\xB0" "C"},
        {&bold, kBlue, false, false, "12.5 E"},  {&small, kGreen, false, true, "12.5 F"},
        {&bold, kGreen, false, false, "12.5 G"},  {&bold, kBlack, false, true, "12.5 H"},
    };
    auto draw = [](CkvDC& dc, const SStep& step, int row) {
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(step.color);
        if (step.lentFont) {
            QPainter* painter = dc.GetPainter();
            QFont other("Courier New");
            other.setPixelSize(30);
            painter->setFont(other);
        }
        CFont* old = dc.SelectObject(step.font);
        const CRect cell(0, row * 24, 200, row * 24 + 24);
        if (step.clipped) dc.ExtTextOut(4, cell.top, ETO_CLIPPED, &cell, step.text, nullptr);
        else dc.TextOut(4, cell.top, step.text);
        dc.SelectObject(old);
    };
    ExpectStepsDrawAsOnFreshContexts(steps, static_cast<int>(std::size(steps)), 200, 24, "kv_dc_text_steps.png", draw,
                                     [](const SStep& step) { return step.text; });
}

// Pens, brushes and the background mode a draw leaves on the painter do not reach the
// next draw: each step draws as on a fresh context. Each step makes its pen and brush anew
// where the last step made its own, in another colour or style.
TEST_F(KvDcTest, ShapesAfterOtherDrawsDrawAsOnAFreshContext) {
    struct SStep {
        const char* what;
        int penStyle, penWidth;
        COLORREF penColor;
        int hatch; // -1: a solid brush
        COLORREF brushColor;
        int bkMode;
        char shape; // r rectangle, e ellipse, p polygon, l line, f fill, t text, c clipped text, o opaque text, x lent painter
    };
    const SStep steps[] = {
        {"fill red", PS_SOLID, 1, kBlack, -1, kRed, TRANSPARENT, 'f'},
        {"fill green", PS_SOLID, 1, kBlack, -1, kGreen, TRANSPARENT, 'f'},
        {"rectangle blue on red", PS_SOLID, 1, kBlue, -1, kRed, TRANSPARENT, 'r'},
        {"rectangle blue on green", PS_SOLID, 1, kBlue, -1, kGreen, TRANSPARENT, 'r'},
        {"rectangle red dashed", PS_DASH, 1, kRed, -1, kGreen, TRANSPARENT, 'r'},
        {"ellipse wide red", PS_SOLID, 3, kRed, -1, kGreen, TRANSPARENT, 'e'},
        {"ellipse on red", PS_SOLID, 3, kRed, -1, kRed, TRANSPARENT, 'e'},
        {"hatch opaque", PS_SOLID, 1, kBlack, HS_CROSS, kBlue, OPAQUE, 'r'},
        {"dashes after the hatch", PS_DASH, 1, kRed, HS_CROSS, kBlue, OPAQUE, 'n'},
        {"hatch transparent", PS_SOLID, 1, kBlack, HS_CROSS, kBlue, TRANSPARENT, 'r'},
        {"solid after hatch", PS_SOLID, 1, kBlack, -1, kBlue, TRANSPARENT, 'r'},
        {"lent painter", PS_SOLID, 1, kBlue, -1, kRed, TRANSPARENT, 'x'},
        {"rectangle after lend", PS_SOLID, 1, kBlue, -1, kRed, TRANSPARENT, 'r'},
        {"text", PS_SOLID, 1, kBlue, -1, kRed, TRANSPARENT, 't'},
        {"polygon after text", PS_SOLID, 1, kBlue, -1, kRed, TRANSPARENT, 'p'},
        {"clipped text", PS_SOLID, 1, kBlue, -1, kRed, TRANSPARENT, 'c'},
        {"line after clipped text", PS_SOLID, 1, kBlue, -1, kRed, TRANSPARENT, 'l'},
        {"opaque text", PS_SOLID, 1, kBlue, -1, kRed, OPAQUE, 'o'},
        {"ellipse after opaque text", PS_SOLID, 1, kBlue, -1, kRed, TRANSPARENT, 'e'},
        {"rectangle without pen", PS_NULL, 1, kBlue, -1, kGreen, TRANSPARENT, 'r'},
        {"rectangle without brush", PS_SOLID, 1, kRed, HS_CROSS, kGreen, TRANSPARENT, 'n'},
    };
    CFont font;
    font.CreateFont(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    auto draw = [&](CkvDC& dc, const SStep& step, int row) {
        CPen pen(step.penStyle, step.penWidth, step.penColor);
        CBrush brush;
        if (step.hatch >= 0) brush.CreateHatchBrush(step.hatch, step.brushColor);
        else brush.CreateSolidBrush(step.brushColor);
        CPen* oldPen = dc.SelectObject(&pen);
        CBrush* oldBrush = dc.SelectObject(&brush);
        CFont* oldFont = dc.SelectObject(&font);
        if (step.shape == 'n') dc.SelectStockObject(NULL_BRUSH);
        dc.SetBkMode(step.bkMode);
        dc.SetBkColor(kWhite);
        dc.SetTextColor(step.penColor);
        const CRect cell(4, row * 30 + 4, 116, row * 30 + 26);
        const CPoint triangle[3] = {{cell.left, cell.bottom}, {cell.CenterPoint().x, cell.top}, {cell.right, cell.bottom}};
        switch (step.shape) {
        case 'f': dc.FillSolidRect(cell, step.brushColor); break;
        case 'r': case 'n': dc.Rectangle(cell.left, cell.top, cell.right, cell.bottom); break;
        case 'e': dc.Ellipse(cell.left, cell.top, cell.right, cell.bottom); break;
        case 'p': dc.Polygon(triangle, 3); break;
        case 'l': dc.MoveTo(cell.left, cell.top); dc.LineTo(cell.right, cell.bottom); break;
        case 't': dc.TextOut(cell.left, cell.top, "12.5 Wg"); break;
        case 'c': {
            const CRect cut(cell.left, cell.top + 3, cell.left + 30, cell.bottom);
            dc.ExtTextOut(cell.left, cell.top, ETO_CLIPPED, &cut, "12.5 Wg", nullptr);
            break;
        }
        case 'o': dc.TextOut(cell.left, cell.top, "12.5 Wg"); break;
        case 'x': {
            QPainter* painter = dc.GetPainter();
            painter->setPen(QPen(Qt::magenta, 5));
            painter->setBrush(Qt::cyan);
            painter->setBackgroundMode(Qt::OpaqueMode);
            painter->drawRect(QRect(cell.left + 4, cell.top + 4, 40, 12));
            break;
        }
        }
        dc.SelectObject(oldFont);
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
    };
    ExpectStepsDrawAsOnFreshContexts(steps, static_cast<int>(std::size(steps)), 120, 30, "kv_dc_shape_steps.png", draw,
                                     [](const SStep& step) { return step.what; });
}

// The conversion into a kept string gives what fromUtf8 gives and keeps its storage.
TEST_F(KvDcTest, TextConversionIntoAKeptStringMatchesFromUtf8) {
    const std::string texts[] = {
        "",       " 42.0 ",         "25 \xC2\xB0" "C", "\xEF\xBB\xBF" "bom", "a\xEF\xBB\xBF" "b", "a\xFF" "b", "cut \xE2\x82",
        "\xF0\x9F\x98\x80 x", std::string("nul\0in", 6), "\xC0\xAF",
    };
    QString kept;
    for (const std::string& text : texts) {
        KvToQString(text, kept);
        EXPECT_EQ(kept, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))) << text;
    }
    KvToQString(" 42.0 units long ", kept);
    const QChar* storage = kept.constData();
    KvToQString(" 43.5 ", kept);
    KvToQString("\xC2\xB0" "C", kept);
    EXPECT_EQ(kept.constData(), storage);
}

} // namespace

namespace {

// A white image and a context on it with a black Arial font of that escapement and
// orientation selected.
struct STextCanvas {
    explicit STextCanvas(int escapement = 0, int orientation = 0, int weight = FW_NORMAL, int size = -24)
        : image(240, 240, QImage::Format_RGB32) {
        image.fill(Qt::white);
        dc.Attach(&image);
        font.CreateFont(size, 0, escapement, orientation, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
        dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
    }
    QImage Done() {
        dc.Detach();
        return image;
    }
    QImage image;
    CkvDC dc;
    CFont font;
};

// The box of every pixel that is not white.
QRect NonWhite(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (PixelAt(image, x, y) != kWhite) box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

TEST_F(KvDcTest, TheEscapementTurnsTextAboutItsReferenceAndTheOrientationTurnsEachCharacter) {
    STextCanvas plain;
    const CSize extent = plain.dc.GetTextExtent("Kelvara");
    plain.dc.TextOut(40, 200, "Kelvara");
    const QRect flat = NonWhite(plain.Done());
    ASSERT_GT(flat.width(), flat.height());

    // A quarter turn anticlockwise: the text reads upwards from the reference point, its
    // top to the left of the line it runs along.
    STextCanvas up(900, 900);
    up.dc.TextOut(40, 200, "Kelvara");
    const QRect upright = NonWhite(up.Done());
    ASSERT_FALSE(upright.isEmpty());
    EXPECT_GT(upright.height(), upright.width());
    EXPECT_NEAR(upright.height(), flat.width(), 3);
    EXPECT_GE(upright.left(), 40 - 1);
    EXPECT_LE(upright.right(), 40 + extent.cy + 1);
    EXPECT_LE(upright.bottom(), 200 + 1);
    EXPECT_GE(upright.top(), 200 - extent.cx - 1);

    // With TA_UPDATECP the position moves along the turned baseline.
    STextCanvas moving(900, 900);
    moving.dc.SetTextAlign(TA_UPDATECP);
    moving.dc.MoveTo(40, 200);
    moving.dc.TextOut(0, 0, "Kelvara");
    EXPECT_EQ(moving.dc.GetCurrentPosition(), CPoint(40, 200 - extent.cx));

    // Characters that stand turned on a level baseline: as long a line, far less tall
    // than a turned text, and not as the level text.
    STextCanvas lying(0, 900);
    lying.dc.TextOut(40, 100, "IIIIII");
    const QRect bars = NonWhite(lying.Done());
    STextCanvas standing;
    standing.dc.TextOut(40, 100, "IIIIII");
    const QRect level = NonWhite(standing.Done());
    ASSERT_FALSE(bars.isEmpty());
    EXPECT_LT(bars.height(), level.height() / 2);
}

TEST_F(KvDcTest, APrefixUnderlinesTheNextCharacterAndADoubledOneIsAnAmpersand) {
    const auto drawn = [](const std::string& text, unsigned format) {
        STextCanvas canvas;
        CRect rect(20, 20, 220, 80);
        canvas.dc.DrawText(text, &rect, DT_SINGLELINE | format);
        return canvas.Done();
    };
    const QImage underlined = drawn("&Wave", 0), plain = drawn("Wave", 0);
    STextCanvas measure;
    const int letter = measure.dc.GetTextExtent("W").cx;
    STextMetric metrics;
    measure.dc.GetTextMetrics(&metrics);
    int added = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            if (underlined.pixel(x, y) == plain.pixel(x, y)) continue;
            ++added;
            EXPECT_GE(x, 20) << x << "," << y;
            EXPECT_LT(x, 20 + letter) << "only the prefixed letter: " << x << "," << y;
            EXPECT_GE(y, 20 + metrics.tmAscent) << "below the baseline: " << x << "," << y;
        }
    EXPECT_GE(added, letter / 2);
    EXPECT_EQ(drawn("a&&b", 0), drawn("a&b", DT_NOPREFIX));
    EXPECT_NE(drawn("&Wave", DT_NOPREFIX), underlined);
}

TEST_F(KvDcTest, GrayStringChecksTheTextWithTheBrushInsideItsCellAndLeavesTheBackground) {
    constexpr COLORREF kYellow = KvRgb(255, 255, 0);
    STextCanvas canvas(0, 0, FW_BOLD, -40);
    canvas.dc.SetBkMode(OPAQUE);
    canvas.dc.SetBkColor(kYellow);
    canvas.dc.SetViewportOrg(3, 0);
    const CSize extent = canvas.dc.GetTextExtent("MWM");
    CBrush red(kRed);
    // Only the first half of the text's cell shows.
    ASSERT_TRUE(canvas.dc.GrayString(&red, "MWM", 20, 30, extent.cx / 2, 0));
    const QImage image = canvas.Done();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const COLORREF pixel = PixelAt(image, x, y);
            ASSERT_NE(pixel, kYellow) << "the background mode does not fill";
            if (pixel == kWhite) continue;
            ++inked;
            ASSERT_GE(x, 23) << y;
            ASSERT_LT(x, 23 + extent.cx / 2) << y;
            ASSERT_LT(y, 30 + extent.cy);
            // Every other pixel: no two neighbours both carry ink.
            ASSERT_EQ(PixelAt(image, x + 1, y), kWhite) << x << "," << y;
            ASSERT_EQ(PixelAt(image, x, y + 1), kWhite) << x << "," << y;
            EXPECT_GT(pixel & 0xFF, (pixel >> 8) & 0xFF) << "the brush's red";
        }
    EXPECT_GT(inked, 40);
}

TEST_F(KvDcTest, ArcsEndOnTheRaysThroughTheirPointsOnAnyEllipse) {
    STextCanvas canvas;
    // The ellipse inside (0, 0)-(201, 101): centre (100, 50), half axes 100 and 50. From
    // the ray at three o'clock to the ray at 45 degrees, which meets the ellipse at
    // (144.7, 5.3); a circle's 45 degrees stretched would end at (170.7, 14.6).
    canvas.dc.Arc(0, 0, 201, 101, 300, 50, 200, -50);
    const QImage image = canvas.Done();
    const auto inkNear = [&](int cx, int cy, int reach) {
        for (int y = cy - reach; y <= cy + reach; ++y)
            for (int x = cx - reach; x <= cx + reach; ++x)
                if (image.valid(x, y) && PixelAt(image, x, y) != kWhite) return true;
        return false;
    };
    EXPECT_TRUE(inkNear(200, 50, 1)) << "the start at three o'clock";
    EXPECT_TRUE(inkNear(145, 5, 1)) << "the end on the 45 degree ray";
    EXPECT_TRUE(inkNear(170, 14, 1)) << "the arc passes the stretched angle on its way";
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < 140; ++x) ASSERT_EQ(PixelAt(image, x, y), kWhite) << "past the end: " << x << "," << y;
}

TEST_F(KvDcTest, TheDrawnExtentHoldsEveryPixelACallChangesAndLittleMore) {
    // What a page refresh composes again: the pixels each call changes lie inside the
    // extent noted (device coordinates), which is only a few pixels larger than they are.
    CFont italic, turned;
    italic.CreateFont(-28, 0, 0, 0, FW_BOLD, 1, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    turned.CreateFont(-20, 0, 450, 450, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    CPen wide(PS_SOLID, 9, kRed);
    const CPoint star[] = {{100, 20}, {130, 110}, {40, 50}, {160, 50}, {70, 110}};
    const CRect cut(30, 40, 80, 60);
    const struct {
        const char* what;
        std::function<void(CDC&)> draw;
        int slack; // how much larger than the ink the extent may be: a text's reach is its font's
    } cases[] = {
        {"text",
         [&](CDC& dc) {
             dc.SelectObject(&italic);
             dc.TextOut(30, 40, "Wavy fjord Quay");
         },
         24},
        {"right-aligned text on its baseline",
         [&](CDC& dc) {
             dc.SelectObject(&italic);
             dc.SetTextAlign(TA_RIGHT | TA_BASELINE);
             dc.TextOut(300, 80, "Jiffy");
         },
         24},
        {"turned text",
         [&](CDC& dc) {
             dc.SelectObject(&turned);
             dc.TextOut(60, 150, "Upwards");
         },
         32},
        {"clipped text",
         [&](CDC& dc) {
             dc.SelectObject(&italic);
             dc.ExtTextOut(30, 40, ETO_CLIPPED, &cut, "Wavy fjord", nullptr);
         },
         8},
        {"wide line",
         [&](CDC& dc) {
             dc.SelectObject(&wide);
             dc.MoveTo(20, 20);
             dc.LineTo(200, 120);
         },
         4},
        {"wide ellipse",
         [&](CDC& dc) {
             dc.SelectObject(&wide);
             dc.Ellipse(50, 50, 150, 120);
         },
         4},
        {"polygon", [&](CDC& dc) { dc.Polygon(star, 5); }, 4},
        {"fill within a clip",
         [&](CDC& dc) {
             dc.IntersectClipRect(cut);
             dc.FillSolidRect(0, 0, 300, 200, kBlue);
         },
         0},
        {"pixel", [&](CDC& dc) { dc.SetPixel(250, 200, kBlack); }, 0},
        {"painter with a reach",
         [&](CDC& dc) { dc.GetPainter(CRect(40, 40, 90, 90))->fillRect(QRect(0, 0, 300, 200), Qt::red); }, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(Qt::white);
        CRect extent;
        {
            CkvDC dc(&image);
            dc.SetBkMode(TRANSPARENT);
            dc.NoteDrawnExtent(&extent);
            dc.SetViewportOrg(7, 3);
            test.draw(dc);
        }
        const QRect ink = NonWhite(image);
        ASSERT_FALSE(ink.isEmpty());
        const QRect noted(extent.left, extent.top, extent.Width(), extent.Height());
        EXPECT_TRUE(noted.contains(ink))
            << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
        EXPECT_TRUE(ink.adjusted(-test.slack, -test.slack, test.slack, test.slack).contains(noted))
            << noted.x() << "," << noted.y() << " " << noted.width() << "x" << noted.height() << " around "
            << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
    }

    // A painter lent without a reach may paint anywhere the clip lets it; nothing is noted
    // once the noting stops.
    QImage image(320, 240, QImage::Format_RGB32);
    CkvDC dc(&image);
    CRect extent;
    dc.NoteDrawnExtent(&extent);
    dc.IntersectClipRect(10, 20, 110, 220);
    dc.GetPainter();
    EXPECT_EQ(extent, CRect(10, 20, 110, 220));
    dc.NoteDrawnExtent(nullptr);
    dc.SelectClipRgn(nullptr);
    dc.FillSolidRect(200, 0, 300, 10, kBlue);
    EXPECT_EQ(extent, CRect(10, 20, 110, 220));
}
