// The PDF export: the file's fixed bytes, the operators each drawing call becomes, the
// text conversion, the sizes it refuses, and pictures of what it writes rendered back.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "pages/pdf_dc.h"
#include "tests/pages/draw_support.h"
#include "tests/support/temp_dir.h"

namespace {

// Binary mode keeps each byte as written, which the offsets in the cross-reference table depend
// on. A file that can't be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Checks the bytes a context writes for a page of 8.5 by 11 inches at resolution 72, unless a test
// asks otherwise. There a unit is half a point and y is turned over, because PDF counts up from
// the foot of the page: (10, 10) becomes x = 5 and y = 792 - 5 = 787.
class PdfDcTest : public testing::Test {
protected:
    // Qt needs its application object before fonts and text are used, so it is made ahead of the
    // first test.
    static void SetUpTestSuite() { EnsureGuiApplication(); }

    std::string Write(CPdfDC& dc, double width = 8.5, double height = 11, double resolution = 72) {
        const std::string path = m_dir.Path() + "out.pdf";
        std::filesystem::remove(path);
        dc.WriteFile(path, resolution, width, height);
        return std::filesystem::exists(path) ? ReadAll(path) : std::string("<none>");
    }
    // What lies between "stream" and "endstream".
    static std::string Content(const std::string& file) {
        // The first "stream\n" is the one that opens object 5; the 7 skips its six letters and the
        // newline. The "stream\n" inside "endstream\n" comes later and is not met.
        const size_t begin = file.find("stream\n") + 7;
        return file.substr(begin, file.find("endstream\n") - begin);
    }
    std::string ContentOf(CPdfDC& dc) { return Content(Write(dc)); }

    CTempDir m_dir;
};

// Object 5, the page's content, stands before object 4 in the file, while the cross-reference
// table goes by object number. The expected file is put together here with offsets partly fixed
// and partly searched for.
TEST_F(PdfDcTest, EmptyRecordingIsTheFixedFile) {
    CPdfDC dc;
    ASSERT_TRUE(dc.OpenRecording());
    const std::string file = Write(dc);
    const std::string head = "%PDF-1.4\n"
                             "1 0 obj\n<< /Type /Catalog\n/Outlines 2 0 R\n/Pages 3 0 R\n>>\nendobj\n"
                             "2 0 obj\n<< /Type /Outlines\n/Count 0\n>>\nendobj\n"
                             "3 0 obj\n<< /Type /Pages\n/Kids [4 0 R]\n/Count 1\n>>\nendobj\n"
                             "5 0 obj\n<< /Length 8 0 R >>\nstream\n";
    // The content starts at byte 212, so what precedes it has a fixed length and the table's
    // offsets 9, 74, 120 and 177 (objects 1, 2, 3 and 5) hold for any content.
    EXPECT_EQ(head.size(), 212u);
    // The content's length is an object of its own, number 8, placed after the stream that refers
    // to it. With nothing drawn it is 0.
    const std::string tail = "endstream\nendobj\n"
                             "4 0 obj\n<< /Type /Page\n/Parent 3 0 R\n/MediaBox [0 0 612 792]\n/Contents 5 0 R\n"
                             "/Resources << /ProcSet 6 0 R\n/Font << /F1 7 0 R >>\n>> >>\nendobj\n"
                             "6 0 obj\n[/PDF /Text]\nendobj\n"
                             "7 0 obj\n<< /Type /Font\n/Subtype /Type1\n/Name /F1\n/BaseFont /Helvetica\n"
                             "/Encoding /MacRomanEncoding\n>>\nendobj\n"
                             "8 0 obj\n0\nendobj\n";
    const std::string body = head + tail;
    // These objects follow the content, so their offsets move with its length. Searching for "4 0
    // obj" passes over the reference "4 0 R" in the page list.
    const size_t object4 = body.find("4 0 obj"), object6 = body.find("6 0 obj"), object7 = body.find("7 0 obj"),
                 object8 = body.find("8 0 obj");
    char entries[256];
    std::snprintf(entries, sizeof entries,
                  "0000000000 65535 f \n0000000009 00000 n \n0000000074 00000 n \n0000000120 00000 n \n"
                  "%010zu 00000 n \n0000000177 00000 n \n%010zu 00000 n \n%010zu 00000 n \n%010zu 00000 n \n",
                  object4, object6, object7, object8);
    // PDF readers find an entry by multiplying, so each must take exactly 20 bytes: 10 digits, a
    // space, 5 digits, a space, a letter, a space and a newline. Nine of them make 180, within the
    // buffer's 256.
    EXPECT_EQ(std::string(entries).size(), 9u * 20u);
    // The table follows the body directly, so the body's size is also the offset written after
    // startxref.
    const std::string expected = body + "xref\n0 9\n" + entries + "trailer\n<< /Size 9\n/Root 1 0 R\n>>\nstartxref\n" +
                                 std::to_string(body.size()) + "\n%%EOF\n";
    EXPECT_EQ(file, expected);
}

TEST_F(PdfDcTest, MediaBoxTruncatesPoints) {
    // 8.3 inches x 72 = 597.6, which must come out as 597 and not 598; 8.5 x 72 is exactly 612.
    for (const auto& [width, height, box] : {std::tuple{8.5, 11.0, "/MediaBox [0 0 612 792]"},
                                             std::tuple{8.3, 11.0, "/MediaBox [0 0 597 792]"}}) {
        CPdfDC dc;
        dc.OpenRecording();
        EXPECT_NE(Write(dc, width, height).find(box), std::string::npos) << width;
    }
}

TEST_F(PdfDcTest, ShapesBecomeOperators) {
    struct SCase {
        const char* what;
        // A plain function pointer, so the lambdas below can't capture. That is why the pen they
        // share is static.
        void (*draw)(CPdfDC&);
        const char* content;
    };
    static CPen dashed(PS_DASH, 2, KvRgb(255, 0, 0));
    // Heights come out negative because y is turned over: the first rectangle, 100 by 50 units, is
    // 50 by -25 points from the top edge at 792.
    const SCase cases[] = {
        {"rectangle filled never stroked", [](CPdfDC& dc) { dc.Rectangle(0, 0, 100, 50); },
         "0.000 792.000 50.000 -25.000 re\nf\n"},
        {"line-tos then another record stroke",
         [](CPdfDC& dc) {
             // The line-tos gather in one path, and its S is written when the rectangle's record
             // arrives, ahead of the rectangle's own operators.
             dc.MoveTo(0, 0);
             dc.LineTo(10, 0);
             dc.LineTo(10, 10);
             dc.Rectangle(0, 0, 2, 2);
         },
         "0.000 792.000 m\n5.000 792.000 l\n5.000 787.000 l\nS\n0.000 792.000 1.000 -1.000 re\nf\n"},
        {"a select between line-tos keeps the path",
         [](CPdfDC& dc) {
             dc.SelectObject(&dashed); // in the handle table from here on
             dc.SelectStockObject(BLACK_PEN);
             dc.MoveTo(0, 0);
             dc.LineTo(10, 0);
             // The pen's dash, width and colour land between the two l operators. No S precedes
             // them, so both lines stay one path, stroked at the end.
             dc.SelectObject(&dashed);
             dc.LineTo(10, 10);
         },
         "[3] 0 d\n1.000 w\n1.000 0.000 0.000 RG\n"
         "0.000 792.000 m\n5.000 792.000 l\n[3] 0 d\n1.000 w\n1.000 0.000 0.000 RG\n5.000 787.000 l\nS\n"},
        {"a line-to without a move-to starts where it ends", [](CPdfDC& dc) { dc.LineTo(4, 4); },
         "2.000 790.000 m\n2.000 790.000 l\nS\n"},
        {"one-point polygon and polyline write nothing",
         [](CPdfDC& dc) {
             const CPoint one[1] = {{5, 5}};
             dc.Polygon(one, 1);
             dc.Polyline(one, 1);
         },
         ""},
        {"polygon closed and filled, polyline stroked",
         [](CPdfDC& dc) {
             // The polygon takes all three points and ends in h and f, without a stroke. The
             // polyline takes the first two and ends in S.
             const CPoint points[3] = {{0, 0}, {10, 0}, {10, 10}};
             dc.Polygon(points, 3);
             dc.Polyline(points, 2);
         },
         "0.000 792.000 m\n5.000 792.000 l\n5.000 787.000 l\nh\nf\n0.000 792.000 m\n5.000 792.000 l\nS\n"},
        {"a brush fill is a pattern transfer in the brush colour",
         [](CPdfDC& dc) { dc.FillSolidRect(2, 4, 10, 6, KvRgb(0, 0, 255)); },
         "0.000 0.000 1.000 rg\n1.000 790.000 5.000 -3.000 re\nf\n"},
        {"only the pattern transfer leaves a trace",
         [](CPdfDC& dc) {
             CkvDC other;
             dc.PatBlt(0, 0, 10, 10, WHITENESS);
             dc.PatBlt(0, 0, 10, 10, BLACKNESS);
             dc.BitBlt(0, 0, 10, 10, &dc, 0, 0, SRCCOPY);
         },
         ""},
        {"stock objects change nothing",
         [](CPdfDC& dc) {
             CBrush red(KvRgb(255, 0, 0));
             // The red is written at this select. The stock brush and pen after it write no
             // operators, so the rectangle is still filled red.
             dc.SelectObject(&red);
             dc.SelectStockObject(WHITE_BRUSH);
             dc.SelectStockObject(NULL_PEN);
             dc.Rectangle(0, 0, 2, 2);
         },
         "1.000 0.000 0.000 rg\n0.000 792.000 1.000 -1.000 re\nf\n"},
        {"curves and regions are left out",
         [](CPdfDC& dc) {
             dc.Ellipse(0, 0, 10, 10);
             dc.Arc(0, 0, 10, 10, 0, 0, 10, 10);
             CRgn region;
             region.CreateRectRgn(0, 0, 5, 5);
             dc.FillRgn(&region, CBrush::Stock(BLACK_BRUSH));
             dc.SelectClipRgn(&region);
         },
         ""},
        {"save and restore", [](CPdfDC& dc) {
             const int saved = dc.SaveDC();
             dc.RestoreDC(saved);
         },
         "q\nQ\n"},
    };
    // A new context for each case: a write ends the recording, and a pen, brush or open path left
    // by one case would show in the next.
    for (const SCase& c : cases) {
        CPdfDC dc;
        ASSERT_TRUE(dc.OpenRecording());
        c.draw(dc);
        EXPECT_EQ(ContentOf(dc), c.content) << c.what;
    }
}

TEST_F(PdfDcTest, PenStylesWriteTheirDashPatterns) {
    // The dash-dot styles share the pattern of PS_DASH, and PS_DOT is written as a solid line.
    // PS_NULL and PS_INSIDEFRAME write no pattern at all, yet still their width, 3 x 0.5 = 1.5,
    // and colour.
    const struct {
        int style;
        const char* dash;
    } cases[] = {{PS_SOLID, "[] 0 d\n"},    {PS_DOT, "[] 0 d\n"},          {PS_DASH, "[3] 0 d\n"},
                 {PS_DASHDOT, "[3] 0 d\n"}, {PS_DASHDOTDOT, "[3] 0 d\n"}, {PS_NULL, ""},
                 {PS_INSIDEFRAME, ""}};
    for (const auto& c : cases) {
        CPdfDC dc;
        dc.OpenRecording();
        CPen pen(c.style, 3, KvRgb(0, 255, 0));
        dc.SelectObject(&pen);
        EXPECT_EQ(ContentOf(dc), std::string(c.dash) + "1.500 w\n0.000 1.000 0.000 RG\n") << c.style;
    }
}

TEST_F(PdfDcTest, TextPlacementColoursAndEscapes) {
    CPdfDC dc;
    dc.OpenRecording();
    CFont font;
    font.CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    dc.SelectObject(&font);
    // Text and shapes share PDF's one fill colour. The green shows that the text's red is set
    // before BT and the brush's colour is put back after ET.
    CBrush green(KvRgb(0, 255, 0));
    dc.SelectObject(&green);
    dc.SetTextColor(KvRgb(255, 0, 0));
    // The baseline is the top less the font size: 792 - 20 x 0.5 = 782, then 782 - 8.5 = 773.5.
    dc.TextOut(10, 20, "a(b");
    dc.TextOut(10, 40, ""); // empty bounds: nothing
    // 20 units at resolution 72: 20 x 0.5 x 0.85 = 8.5 points, baseline under the top.
    EXPECT_EQ(ContentOf(dc), "0.000 1.000 0.000 rg\n"
                             "1.000 0.000 0.000 rg\nBT\n/F1 8.500 Tf\n5.000 773.500 Td\n(a\\(b) Tj\nET\n"
                             "0.000 1.000 0.000 rg\n");
}

TEST_F(PdfDcTest, TextIsWindows1252) {
    // The accented letter and the euro sign have a byte in Windows-1252. The other two have none
    // and become one question mark each, even the last, which takes two UTF-16 units.
    EXPECT_EQ(CPdfDC::ToAnsi(u"\u00e9\u20ac\u4e2d\U0001F600x"), "\xE9\x80??x");
    EXPECT_EQ(CPdfDC::EscapeText("(a)\\\t\n\rb"), "\\(a\\)\\\\\\t\\n\\rb");
}

TEST_F(PdfDcTest, WorldTransformRecordsMapPoints) {
    CPdfDC dc;
    dc.OpenRecording();
    SMetaRecord transform;
    transform.type = kEmrSetWorldTransform;
    // Doubles both axes and moves x by 10, before the scaling to points: corner (10, 10) goes to
    // (30, 20), so the box starts at x = 5 and measures 10 by -10 points.
    transform.transform = {2, 0, 0, 2, 10, 0};
    dc.Recording()->Append(transform);
    dc.Rectangle(0, 0, 10, 10);
    SMetaRecord identity;
    identity.type = kEmrModifyWorldTransform;
    // Mode 1 resets the transform to the identity, so the second rectangle comes out at its plain
    // place and size.
    identity.mode = 1;
    dc.Recording()->Append(identity);
    dc.Rectangle(0, 0, 10, 10);
    EXPECT_EQ(ContentOf(dc), "5.000 792.000 10.000 -10.000 re\nf\n0.000 792.000 5.000 -5.000 re\nf\n");
}

TEST_F(PdfDcTest, WritesOnceAndRefusesWhatCannotBeWritten) {
    CPdfDC closed;
    EXPECT_EQ(Write(closed), "<none>"); // no recording
    CPdfDC dc;
    dc.OpenRecording();
    // 3.0e7 inches x 72 is 2.16e9 points, more than a signed 32-bit integer holds (2,147,483,647).
    // The recording must outlast these refusals, as the write further down uses it.
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 3.0e7, -3.0e7})
        EXPECT_EQ(Write(dc, bad, 11), "<none>") << bad;
    EXPECT_EQ(Write(dc, 8.5, std::nan("")), "<none>");
    // An unwritable path leaves the recording open for a later write.
    dc.WriteFile(m_dir.Path() + "missing/out.pdf", 72, 8.5, 11);
    EXPECT_NE(Write(dc), "<none>");
    EXPECT_EQ(Write(dc), "<none>"); // the recording has ended
}

TEST_F(PdfDcTest, AnswersAsAPageContextAndKeepsItsOriginApart) {
    CPdfDC dc;
    EXPECT_FALSE(dc.CreateRecording()); // no page view in a test
    EXPECT_DOUBLE_EQ(CkvDC::ScaleOf(&dc), 1.0);
    // Code that is handed a plain CDC pointer can still find the page context by a cast.
    EXPECT_NE(dynamic_cast<CkvDC*>(static_cast<CDC*>(&dc)), nullptr);
    ASSERT_TRUE(dc.OpenRecording());
    EXPECT_TRUE(dc.IsRecording());
    // A rectangle far off the page still counts as visible, so code that asks before drawing
    // leaves nothing out of the recording.
    EXPECT_TRUE(dc.RectVisible(CRect(-100000, -100000, -99999, -99999)));
    dc.SetViewportOrg(50, 50);
    EXPECT_EQ(dc.GetViewportOrg(), CPoint(50, 50));
    dc.Rectangle(0, 0, 2, 2); // recorded where it is, not moved
    EXPECT_EQ(ContentOf(dc), "0.000 792.000 1.000 -1.000 re\nf\n");
}

TEST_F(PdfDcTest, QPainterOnTheRecordingKeepsShapesAndText) {
    CPdfDC dc;
    dc.OpenRecording();
    CBrush white(KvRgb(255, 255, 255));
    // Selected before the painter is used, so that the last rectangle can show the colour coming
    // back after the painter's blue.
    dc.SelectObject(&white);
    QPainter* painter = dc.GetPainter();
    ASSERT_NE(painter, nullptr);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 255));
    painter->drawRect(QRect(0, 0, 20, 10));
    painter->setPen(QColor(255, 0, 0));
    painter->drawLine(0, 0, 10, 0);
    painter->drawEllipse(QRect(0, 0, 5, 5)); // dropped
    dc.Rectangle(0, 0, 2, 2); // the context's own brush again
    const std::string content = ContentOf(dc);
    EXPECT_NE(content.find("0.000 0.000 1.000 rg\n0.000 792.000 10.000 -5.000 re\nf\n"), std::string::npos) << content;
    EXPECT_NE(content.find("0.000 792.000 m\n5.000 792.000 l\n"), std::string::npos) << content;
    // The white is written before the S of the painter's line: a change of brush does not end the
    // open path, the rectangle does.
    EXPECT_NE(content.find("1.000 1.000 1.000 rg\nS\n0.000 792.000 1.000 -1.000 re\nf\n"), std::string::npos) << content;
}

// The picture of a PDF as a reader shows it.
QImage Render(const std::string& pdf, const std::string& png) {
    // With -singlefile pdftoppm adds ".png" to the name it is given, so the four characters of the
    // extension are cut off first.
    const std::string base = png.substr(0, png.size() - 4);
    const std::string command = "pdftoppm -r 72 -png -singlefile '" + pdf + "' '" + base + "' 2>/dev/null";
    // A tool that is missing or fails gives a null image, which the caller must check before
    // reading pixels.
    if (std::system(command.c_str()) != 0) return QImage();
    return QImage(QString::fromStdString(png));
}

TEST_F(PdfDcTest, SceneAndPictureRenderWithAReader) {
    // A scene drawn through the context.
    CPdfDC dc;
    dc.OpenRecording();
    dc.FillSolidRect(0, 0, 200, 100, KvRgb(255, 0, 0));
    CBrush blue(KvRgb(0, 0, 255));
    CPen black(PS_SOLID, 2, 0);
    dc.SelectObject(&blue);
    dc.SelectObject(&black);
    const CPoint triangle[3] = {{300, 0}, {400, 0}, {350, 100}};
    dc.Polygon(triangle, 3);
    dc.MoveTo(0, 300);
    dc.LineTo(400, 300);
    CFont font;
    font.CreateFont(-60, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    dc.SelectObject(&font);
    dc.TextOut(0, 200, "Kelvara");
    const std::string pdf = m_dir.Path() + "scene.pdf";
    dc.WriteFile(pdf, 72, 4, 3);
    const QImage scene = Render(pdf, ScreenshotFolder() + "/pdf_scene.png");
    ASSERT_FALSE(scene.isNull());
    // 4 by 3 inches at 72 dots each: a pixel is a point, and two drawing units.
    ASSERT_EQ(scene.size(), QSize(288, 216));
    EXPECT_EQ(PixelAt(scene, 50, 25), KvRgb(255, 0, 0));
    EXPECT_EQ(PixelAt(scene, 175, 10), KvRgb(0, 0, 255));
    // The gap between the red, which ends at x = 100, and the triangle, whose left corner is at
    // 150.
    EXPECT_EQ(PixelAt(scene, 120, 25), KvRgb(255, 255, 255));
    EXPECT_LT(qGray(scene.pixel(100, 150)), 128); // the line
    int ink = 0;
    // Rows 100 to 134 hold the text, whose top is at 200 units, and stop short of the line at row
    // 150. Dark pixels are counted, not compared, because the glyph shapes depend on the reader's
    // font.
    for (int y = 100; y < 135; ++y)
        for (int x = 0; x < 140; ++x) ink += qGray(scene.pixel(x, y)) < 128;
    EXPECT_GT(ink, 50); // the text

    // A picture recorded through Qt, played into the context.
    QPicture picture;
    {
        // The inner block ends this painter before the picture is played, as QPicture needs.
        QPainter painter(&picture);
        painter.fillRect(QRect(0, 0, 100, 100), QColor(0, 128, 0));
        painter.setPen(Qt::black);
        painter.drawLine(0, 150, 200, 150);
    }
    CPdfDC played;
    played.OpenRecording();
    picture.play(played.GetPainter());
    const std::string picturePdf = m_dir.Path() + "picture.pdf";
    played.WriteFile(picturePdf, 72, 4, 3);
    const QImage image = Render(picturePdf, ScreenshotFolder() + "/pdf_picture.png");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(PixelAt(image, 25, 25), KvRgb(0, 128, 0));
    // The green square ends at pixel 50, so (60, 60) must have stayed white; the line at 150 units
    // lies on row 75.
    EXPECT_EQ(PixelAt(image, 60, 60), KvRgb(255, 255, 255));
    EXPECT_LT(qGray(image.pixel(50, 75)), 128);
}

} // namespace
