// The drawing object "Draw": the DC check, the argument shapes and their messages, the
// caches of brushes and pens, the coordinate arithmetic and what the painting functions
// draw at a page zoom; and the canvas component that runs paint code through it.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <memory>
#include <string>

#include "components/canvas_component.h"
#include "components/draw_object.h"
#include "core/string_table.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "pages/draw_targets.h"
#include "sequences/sequence.h"
#include "tests/components/component_fixture.h"
#include "tests/support/stored_object.h"

namespace {

// Each test sends call text through the fixture's document, so a brush, pen or font set by one
// call is still in force at the next, even when that call draws on another image. Several tests
// below depend on this order.
class DrawObjectTest : public ComponentTest {
protected:
    // Calls a function of the document's drawing object; "DC" in the text becomes the id
    // of the context registered for the call.
    int Call(std::string text, CValue& value, std::string& error, CDC* dc = nullptr) {
        // Declared outside the if so that the registration lasts until GetMember has returned.
        // With a null dc nothing is registered and the text goes through unchanged.
        std::unique_ptr<CActiveDrawTarget> target;
        if (dc) {
            target = std::make_unique<CActiveDrawTarget>(*dc);
            const size_t at = text.find("DC");
            // Only the first "DC" is replaced, and the text is taken by value because it is edited
            // here.
            if (at != std::string::npos) text.replace(at, 2, std::to_string(target->Id()));
        }
        CChannelSpecifier spec;
        spec.SetText(text);
        error.clear();
        return m_doc.GetDrawObject().GetMember(spec, value, error);
    }
    // A call that must succeed, on a fresh image (at the zoom); the image after it.
    QImage Painted(const std::string& text, double zoom = 1.0) {
        QImage image = Ground();
        CkvDC dc(&image);
        // The zoom has to be set before the call, because the painting functions read it from the
        // context while they draw.
        dc.m_dZoom = zoom;
        CValue value;
        std::string error;
        EXPECT_EQ(Call(text, value, error, &dc), 1) << text << ": " << error;
        return image;
    }
    // A call that must fail with the message.
    void ExpectFailure(const std::string& text, int id) {
        QImage image = Ground();
        CkvDC dc(&image);
        CValue value;
        std::string error;
        EXPECT_EQ(Call(text, value, error, &dc), 0) << text;
        EXPECT_EQ(error, LoadStringResource(id)) << text;
        // A right edge of -1 is how InkBox reports an image without ink, so a refused call must
        // not have painted part of its shape before failing.
        EXPECT_EQ(InkBox(image).right, -1) << text << " drew";
    }
    std::string Numbers(CValue& value) {
        std::string text;
        for (uint32_t r = 0; r < value.GetNumRows(); ++r)
            for (uint32_t c = 0; c < value.GetNumCols(); ++c) {
                double n = 0;
                value.GetNumberAt(n, r, c, 0);
                char item[32];
                // Adding 0.0 turns a negative zero into a plain one, which would otherwise print
                // as "-0" and miss the expected text. Six significant digits also hide the
                // smallest rounding differences.
                std::snprintf(item, sizeof item, "%s%.6g", text.empty() ? "" : " ", n + 0.0);
                text += item;
            }
        return text;
    }
};

TEST_F(DrawObjectTest, TheContextIsCheckedFirst) {
    CValue value;
    std::string error;
    EXPECT_EQ(Call("FillRect()", value, error), 0);
    EXPECT_EQ(error, LoadStringResource(kIdsNoDrawContext));

    QImage image = Ground();
    CkvDC dc(&image);
    uint32_t ended = 0;
    {
        // The inner block ends the registration while the number is kept, which gives an id that
        // was valid once and no longer is.
        CActiveDrawTarget target(dc);
        ended = target.Id();
    }
    // A kept number of an ended draw, even with a wrong shape after it: the DC wins.
    EXPECT_EQ(Call("FillRect(" + std::to_string(ended) + ", 5)", value, error), 0);
    EXPECT_EQ(error, LoadStringResource(kIdsInvalidDrawContext));

    // Through the document's names, as a script calls it.
    std::string scriptError;
    EXPECT_EQ(ExecuteCodeString("Draw.FillRect()", &scriptError, nullptr), 0);
    // Searched for rather than compared, so the script error may carry other text around the
    // message.
    EXPECT_NE(scriptError.find(LoadStringResource(kIdsNoDrawContext)), std::string::npos) << scriptError;
}

TEST_F(DrawObjectTest, ShapesOfTheArgumentsAndTheirMessages) {
    // Similar shapes fail with different messages: a single row is an invalid polygon for
    // FramePolygon but invalid coordinates for Clip. The size rows pair three colours with four
    // thresholds, and one colour with two.
    const struct {
        const char* call;
        int id;
    } failures[] = {
        {"TextOut(DC)", kIdsMissingParameter},
        {"TextOut(DC, {{\"a\", \"b\"}}, \"x\")", kIdsInvalidCoordinates},
        {"TextOut(DC, {10, 20})", kIdsMissingParameter},
        {"FillPolygon(DC, {{10, 10}, {50, 50}})", kIdsInvalidPolygon},
        {"FillRect(DC, {{10, 10}, {50, 50}, {60, 60}})", kIdsInvalidPolygon},
        {"FillRect(DC, {{\"a\", \"b\"}, {\"c\", \"d\"}})", kIdsInvalidCoordinates},
        {"FramePolygon(DC, {{10, 10}})", kIdsInvalidPolygon},
        {"Clip(DC, {{10, 10}})", kIdsInvalidCoordinates},
        {"ClipRgn(DC, {{10, 10}, {50, 50}})", kIdsInvalidPolygon},
        {"LinearLegend(DC, {{10, 10}, {50, 90}}, {255, 65280, 16711680}, {1, 2, 3, 4})", kIdsColorThresholdSizes},
        {"Image(DC, {{1}}, {0, 0}, 2, {255}, {1, 2})", kIdsColorThresholdSizes},
        {"LineTo(DC)", kIdsMissingParameter},
    };
    for (const auto& f : failures) ExpectFailure(f.call, f.id);

    // Two points are enough for an outline or a line, while FillPolygon and ClipRgn refuse the
    // same two points in the table above.
    for (const char* drawn : {"FramePolygon(DC, {{10, 10}, {50, 50}})", "Polyline(DC, {{10, 10}, {50, 50}})"})
        EXPECT_NE(InkBox(Painted(drawn)).right, -1) << drawn;
}

TEST_F(DrawObjectTest, PointsAsAColumnOrARowAreTheSame) {
    const QImage column = Painted("TextOut(DC, {10, 20}, \"Hello\")");
    const QImage row = Painted("TextOut(DC, {{10, 20}}, \"Hello\")");
    EXPECT_TRUE(column == row);
    const CRect ink = InkBox(column);
    // The point is the upper left corner of the text: ink starts no further left than 10 and no
    // higher than 20. The upper bound of 40 leaves room for the blank space above the letters.
    EXPECT_GE(ink.left, 10);
    EXPECT_GE(ink.top, 20);
    EXPECT_LT(ink.top, 40);
}

TEST_F(DrawObjectTest, BrushesAndPensAreMadeOncePerKey) {
    CDrawObject& draw = m_doc.GetDrawObject();
    CValue value;
    std::string error;
    ASSERT_EQ(Call("SetBrush(255)", value, error), 1);
    // Counted after the first call, so brushes that existed before do not matter. The repeated
    // call must then leave both the count and the pointer as they are.
    const size_t brushes = draw.BrushCount();
    CBrush* brush = draw.CurrentBrush();
    ASSERT_EQ(Call("SetBrush(255)", value, error), 1);
    EXPECT_EQ(draw.BrushCount(), brushes);
    EXPECT_EQ(draw.CurrentBrush(), brush);

    ASSERT_EQ(Call("SetPen(255, 2)", value, error), 1);
    const size_t pens = draw.PenCount();
    ASSERT_EQ(Call("SetPen(255, 2, \"dot\")", value, error), 1);
    // Colour and width equal those of the pen before, so the one extra pen shows that the style is
    // part of the key.
    EXPECT_EQ(draw.PenCount(), pens + 1);
    EXPECT_EQ(Call("SetPen()", value, error), 0);
    EXPECT_EQ(error, LoadStringResource(kIdsMissingParameter));
}

TEST_F(DrawObjectTest, PenStylesByNameAnyOtherTextIsSolid) {
    CValue value;
    std::string error;
    // The pen is set by one call and used by the next. The line runs from x 10 to 300 with its end
    // left out, so a solid one covers 300 - 10 = 290 pixels of the single row counted, and a
    // dashed one clearly fewer.
    auto lineAfter = [&](const std::string& style) {
        EXPECT_EQ(Call("SetPen(0, 1, \"" + style + "\")", value, error), 1);
        const QImage image = Painted("Polyline(DC, {{10, 50}, {300, 50}})");
        return Count(image, kBlack, {10, 50, 300, 51});
    };
    EXPECT_LT(lineAfter("DASH"), 250) << "dashed";
    EXPECT_EQ(lineAfter("dashes"), 290) << "solid";
    EXPECT_EQ(Call("SetPen(0)", value, error), 1);
}

TEST_F(DrawObjectTest, ClipTakesTheFirstTwoRowsAndANumberRemovesIt) {
    CValue value;
    std::string error;
    ASSERT_EQ(Call("SetBrush(255)", value, error), 1);
    QImage image = Ground();
    CkvDC dc(&image);
    // Held for the whole test, because the clip must outlast the call that sets it. The id is
    // therefore put into the text by hand and Call gets no dc.
    CActiveDrawTarget target(dc);
    const std::string id = std::to_string(target.Id());
    ASSERT_EQ(Call("Clip(" + id + ", {{10, 10}, {50, 50}, {90, 90}})", value, error), 1) << error;
    ASSERT_EQ(Call("FillRect(" + id + ", {{0, 0}, {100, 100}})", value, error), 1);
    // The fill covers 0 to 100, so the ink box is the clip itself; had the third row counted, it
    // would reach 90.
    EXPECT_EQ(InkBox(image), CRect(10, 10, 50, 50));
    for (const char* remove : {"0", "5"}) {
        // Wipes the ink of the round before, which would otherwise still be measured. The clip is
        // then set again so that there is one to remove.
        image.fill(QColor(192, 192, 192));
        ASSERT_EQ(Call("Clip(" + id + ", {{10, 10}, {50, 50}})", value, error), 1);
        ASSERT_EQ(Call("Clip(" + id + ", " + remove + ")", value, error), 1);
        ASSERT_EQ(Call("FillRect(" + id + ", {{0, 0}, {100, 100}})", value, error), 1);
        EXPECT_EQ(InkBox(image), CRect(0, 0, 100, 100)) << remove;
    }
}

TEST_F(DrawObjectTest, OffsetAndTransformReturnNewCoordinates) {
    // A single offset row moves every point: 10 + 50 = 60 and 20 + 50 = 70. Transform scales
    // before it shifts: {1, 1} by {2, 3} is {2, 3}, and with {100, 200} added it is {102, 203}. A
    // turn of 90 degrees takes {10, 0} to {0, -10}, which is upwards on the screen, where y grows
    // downwards.
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"Offset({{10, 10}, {20, 20}}, {{50, 50}})", "60 60 70 70"},
        {"Offset({{10, 10}}, {5, -5})", "15 5"},
        {"Transform({{10, 0}}, {{0, 0}}, 1, 90)", "0 -10"},
        {"Transform({{10, 0}}, {{0, 0}}, {2, 3}, 0)", "20 0"},
        {"Transform({{1, 1}}, {{100, 200}}, {{2, 3}}, 0)", "102 203"},
    };
    for (const auto& c : cases) {
        CValue value;
        std::string error;
        ASSERT_EQ(Call(c.call, value, error), 1) << c.call << ": " << error;
        // The quarter turn leaves a tiny number in place of 0, printed with a negative exponent.
        // Everything before the first space is then replaced by "0", so the correction serves the
        // first number only.
        std::string numbers = Numbers(value);
        // Within rounding: the cosine of 90 degrees is not exactly 0.
        if (numbers.find("e-") != std::string::npos) numbers = "0" + numbers.substr(numbers.find(' '));
        EXPECT_EQ(numbers, c.result) << c.call;
    }
    CValue value;
    std::string error;
    // Three columns are no list of points, text is no coordinate, and a Transform without its
    // angle lacks a parameter.
    EXPECT_EQ(Call("Offset({{10, 10, 1}}, {{1, 1}})", value, error), 0);
    EXPECT_EQ(error, LoadStringResource(kIdsInvalidCoordinates));
    EXPECT_EQ(Call("Transform({{\"a\", \"b\"}}, {{0, 0}}, 1, 0)", value, error), 0);
    EXPECT_EQ(error, LoadStringResource(kIdsInvalidCoordinates));
    EXPECT_EQ(Call("Transform({{1, 1}}, {{0, 0}}, 1)", value, error), 0);
    EXPECT_EQ(error, LoadStringResource(kIdsMissingParameter));
}

TEST_F(DrawObjectTest, AtZoomTwoTextDoublesButImageKeepsItsPixels) {
    const CRect once = InkBox(Painted("TextOut(DC, {10, 20}, \"Hello\")"));
    const CRect twice = InkBox(Painted("TextOut(DC, {10, 20}, \"Hello\")", 2.0));
    EXPECT_GE(twice.left, 20);
    EXPECT_GE(twice.top, 40);
    // The margins of 3 and 6 pixels are there because glyphs drawn at twice the size are not exact
    // doubles of the small ones.
    EXPECT_NEAR(twice.Height(), 2 * once.Height(), 3);
    EXPECT_NEAR(twice.Width(), 2 * once.Width(), 6);
    // The draw at zoom 2 needs a larger font, which must not stay behind as the current one, or
    // later text would grow.
    EXPECT_EQ(m_doc.GetDrawObject().CurrentFont()->GetLogFont().height, 16) << "the unscaled font again";

    // Two by two cells of 5 pixels make a box of 10 by 10 from {10, 20}, and neither position nor
    // size follows the zoom. Cell value 1 lies within the first threshold, 2, and takes colour
    // 255, which is red; value 4 takes the second colour, green.
    const char* image = "Image(DC, {{1, 2}, {3, 4}}, {10, 20}, 5, {255, 65280}, {2, 4})";
    for (double zoom : {1.0, 2.0}) {
        const QImage painted = Painted(image, zoom);
        EXPECT_EQ(InkBox(painted), CRect(10, 20, 20, 30)) << zoom;
        EXPECT_EQ(PixelAt(painted, 10, 20), kRed);
        EXPECT_EQ(PixelAt(painted, 19, 29), KvRgb(0, 255, 0));
    }
}

TEST_F(DrawObjectTest, LinearLegendPutsBoxesBesideTheLabels) {
    const QImage image = Painted("LinearLegend(DC, {{10, 10}, {100, 70}}, {255, 65280, 16711680}, {1, 2, 3}, 1)");
    // The colour numbers hold red in the lowest byte, so 255 is red and 16711680 is blue. The
    // counts are loose lower bounds and leave the exact layout of the boxes open.
    EXPECT_GT(Count(image, kRed), 100);
    EXPECT_GT(Count(image, kBlue), 100);
    EXPECT_GT(Count(image, kBlack), 10) << "the labels";
}

// --- The canvas ---------------------------------------------------------------------------------

class CanvasTest : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        m_canvas.m_rect = {20, 20, 220, 120};
    }
    CCanvasComponent m_canvas;
};

TEST_F(CanvasTest, PaintCodeRunsInTheForegroundPassWithDcAndPosition) {
    m_canvas.m_strPaintCode = "Draw.SetBrush(255)\nDraw.FillRect(DC, Position)\n";
    // Checked before the normal draw with the same code, so the missing ink is due to the pass and
    // not to the script.
    EXPECT_EQ(InkBox(Drawn(m_canvas, 1.0, true)).right, -1) << "no code runs in a background pass";
    m_canvas.Visible = 0;
    const QImage image = Drawn(m_canvas);
    // The ink box equals m_rect, which shows that Position hands the script the component's own
    // rectangle.
    EXPECT_EQ(InkBox(image), CRect(20, 20, 220, 120)) << "Visible 0 still paints";
    EXPECT_EQ(PixelAt(image, 100, 100), kRed);
}

TEST_F(CanvasTest, AnErrorShowsInTheRectangleAndEmptyCodeShowsNothing) {
    EXPECT_EQ(InkBox(Drawn(m_canvas)).right, -1);
    // Code of nothing but white space counts as empty and must not end up as an error display.
    m_canvas.m_strPaintCode = "   \n";
    EXPECT_EQ(InkBox(Drawn(m_canvas)).right, -1);

    // An unfinished statement cannot run, so the component itself fills its rectangle with white
    // and writes the error there in black. Whoever looks at the page sees the fault in place, and
    // the alert queue stays empty.
    m_canvas.m_strPaintCode = "if (\n";
    const QImage image = Drawn(m_canvas);
    EXPECT_EQ(InkBox(image), CRect(20, 20, 220, 120));
    EXPECT_GT(Count(image, kWhite, m_canvas.m_rect), 1000);
    EXPECT_GT(Count(image, kBlack, m_canvas.m_rect), 20) << "the error text";
    EXPECT_TRUE(DrainAlertQueue().empty()) << "no alert";
}

TEST_F(CanvasTest, TheClipOfThePaintCodeEndsWithIt) {
    m_canvas.m_strPaintCode = "Draw.Clip(DC, {{0, 0}, {10, 10}})\n";
    QImage image = Ground();
    CkvDC dc(&image);
    // Draw is called directly on a local context, so that its clip can still be read afterwards.
    // The box must again be the whole image, 320 by 200, or whatever is drawn next on this context
    // would be cut to 10 by 10.
    m_canvas.Draw(dc, false, false, nullptr);
    CRect clip;
    dc.GetClipBox(&clip);
    EXPECT_EQ(clip, CRect(0, 0, 320, 200));
}

TEST_F(CanvasTest, ArchiveHoldsTheVersionTheCodeAndTheSequence) {
    m_canvas.m_strPaintCode = "x = 1";
    const std::vector<uint8_t> bytes = StoreRecord(m_canvas);
    CCanvasComponent loaded;
    LoadRecord(loaded, bytes);
    EXPECT_EQ(loaded.m_strPaintCode, "x = 1");
    // Storing the loaded component again compares the whole record, so reading and writing have to
    // agree on more than the code checked above.
    EXPECT_EQ(StoreRecord(loaded), bytes);
}

} // namespace
