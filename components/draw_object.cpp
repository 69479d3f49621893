/*
 * Gives scripts a set of functions that draw on an active device context, plus settings and
 * coordinate arithmetic to go with them. The constructor registers each handler with the object
 * itself as owner, and the handlers that need the object get it back from that pointer. A drawing
 * handler evaluates its arguments, takes the object's lock, finds the context, checks and converts
 * the coordinates, and only then touches the context. The settings handlers choose the brush, pen,
 * font and text colour that later drawing calls use; the GDI objects sit in caches keyed by their
 * attributes, so repeated settings reuse them. The coordinate functions return new arrays that can
 * be passed on to the drawing functions.
 */
#include "components/draw_object.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/string_ops.h"
#include "core/string_table.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "pages/draw_targets.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;

// The help texts of the functions, in registration order ("GetTextExtent" has none).
constexpr int kFirstHelpId = 61170;

// Builds cache keys, number formats and labels; the result is cut at 511 characters, since
// snprintf keeps the last byte of the buffer for the terminator.
std::string Format(const char* format, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// One number of an argument: numbers directly, texts when they read whole as one.
bool NumberAt(const CValue& value, uint32_t row, uint32_t column, double& out) {
    // A text must be used up completely by strtod: "12.5" reads as 12.5, while "12a" and an empty
    // text fail. A failed text read has still written to out, 12 for "12a", so the return value
    // and not out tells whether a number was there.
    if (value.GetNumberAt(out, row, column, 0)) return true;
    std::string text;
    if (!value.GetStringAt(text, row, column, 0)) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0';
}

// Scales a script coordinate and cuts it toward zero: 10.7 at scale 1.5 is 16.05 and gives 16, and
// -2.5 at scale 1 gives -2.
int32_t Scaled(double coordinate, double scale) {
    const double product = std::trunc(coordinate * scale);
    // Converting a double outside the int32_t range is undefined, so such products become 0. The
    // test is written as a negation so that NaN, which fails every comparison, ends up here too.
    if (!(product > -2147483648.0 && product < 2147483648.0)) return 0;
    return static_cast<int32_t>(product);
}

int32_t Truncated(double number) { return static_cast<int32_t>(TruncateTo32(number)); }

// A point: {{x, y}} (two or more columns) or {x, y} (one column).
bool ReadPoint(const CValue& value, double& x, double& y) {
    // The column count alone picks the layout, so {{3, 4}} is read along the first row and {3, 4}
    // down the first column; further columns or rows are ignored.
    if (value.GetNumCols() >= 2) return NumberAt(value, 0, 0, x) && NumberAt(value, 0, 1, y);
    return NumberAt(value, 0, 0, x) && NumberAt(value, 1, 0, y);
}

// The rows of an N x 2 array as numbers; false when one is no number.
bool ReadCoordinates(const CValue& value, std::vector<double>& xs, std::vector<double>& ys) {
    // Only columns 0 and 1 are read, so the callers check the column count themselves. No rows
    // gives empty vectors and true; after false the vectors are only partly filled.
    const uint32_t rows = value.GetNumRows();
    xs.resize(rows);
    ys.resize(rows);
    for (uint32_t r = 0; r < rows; ++r)
        if (!NumberAt(value, r, 0, xs[r]) || !NumberAt(value, r, 1, ys[r])) return false;
    return true;
}

} // namespace

// The script functions. Each answers 1, or 0 with the message in the error text.
struct SDrawFunctions {
    using Lock = std::lock_guard<std::mutex>;

    // The owner is the pointer the constructor hands to AddFunction, so the cast is right only as
    // long as a CDrawObject is registered there.
    static CDrawObject& Self(void* owner) { return *static_cast<CDrawObject*>(owner); }

    // Handlers return this result as their own answer, and the bool helpers turn it into false
    // with "!= 0"; both rely on SetErrorTextFromResource answering 0.
    static int Fail(int id, std::string& error) { return SetErrorTextFromResource(id, error); }

    // The call's first arguments, each evaluated once before the lock is taken, and unrolled
    // so that positional reads see rows in order: an argument may read a component's
    // members, which takes its page's draw lock, or call the drawing object itself.
    class CArguments {
    public:
        // Arguments past kMost are not evaluated, and a handler has to ask for as many as it will
        // read, because At answers null for the rest.
        CArguments(CChannelSpecifier& spec, int count) {
            for (int i = 0; i < count && i < kMost; ++i) {
                m_evaluated[i] = spec.EvaluateIndex(i, 0, m_values[i]);
                if (m_evaluated[i]) m_values[i].Unroll();
            }
        }
        // Argument i; null when it is missing or did not evaluate.
        CValue* At(int index) { return index < kMost && m_evaluated[index] ? &m_values[index] : nullptr; }

    private:
        // Six is what Image asks for, the largest request among the handlers; a function with more
        // arguments needs this raised first.
        static constexpr int kMost = 6;
        std::array<CValue, kMost> m_values;
        // Starts out all false, so an argument that was not asked for looks the same as one that
        // failed to evaluate.
        std::array<bool, kMost> m_evaluated{};
    };

    // The context the first argument names; null with the message when there is none.
    static CDC* Context(CArguments& args, std::string& error) {
        // The message is set on both null paths, so a handler just returns 0. The handlers call
        // this with the lock already held and keep it while they use the context.
        CValue* number = args.At(0);
        if (!number) {
            Fail(kIdsNoDrawContext, error);
            return nullptr;
        }
        CDC* dc = FindActiveDrawTarget(number->GetNumber());
        if (!dc) Fail(kIdsInvalidDrawContext, error);
        return dc;
    }

    // A point argument, scaled: 60793 when missing, 60794 when unreadable.
    static bool PointArgument(CArguments& args, int index, double scale, CPoint& point, std::string& error) {
        const CValue* value = args.At(index);
        if (!value) return Fail(kIdsMissingParameter, error) != 0;
        double x = 0, y = 0;
        if (!ReadPoint(*value, x, y)) return Fail(kIdsInvalidCoordinates, error) != 0;
        point = CPoint(Scaled(x, scale), Scaled(y, scale));
        return true;
    }

    // A 2 x 2 rectangle argument, scaled: 60793 missing, 60795 another shape, 60794 texts.
    static bool RectArgument(CArguments& args, int index, double scale, CRect& rect, std::string& error) {
        const CValue* value = args.At(index);
        if (!value) return Fail(kIdsMissingParameter, error) != 0;
        // The shape is checked before the numbers are read, so a text inside a wrongly shaped
        // array reports the shape and not the coordinates.
        if (value->GetNumRows() != 2 || value->GetNumCols() != 2 || value->GetDepth() != 1)
            return Fail(kIdsInvalidPolygon, error) != 0;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (!NumberAt(*value, 0, 0, x1) || !NumberAt(*value, 0, 1, y1) || !NumberAt(*value, 1, 0, x2) ||
            !NumberAt(*value, 1, 1, y2))
            return Fail(kIdsInvalidCoordinates, error) != 0;
        // The corners are used in the order given, first row as left and top, second row as right
        // and bottom; they are not sorted here.
        rect = CRect(Scaled(x1, scale), Scaled(y1, scale), Scaled(x2, scale), Scaled(y2, scale));
        return true;
    }

    // An N x 2 coordinate array of at least minRows rows, scaled.
    static bool PointsArgument(CArguments& args, int index, uint32_t minRows, double scale,
                               std::vector<CPoint>& points, std::string& error) {
        const CValue* value = args.At(index);
        if (!value) return Fail(kIdsMissingParameter, error) != 0;
        return ScaledPoints(*value, minRows, scale, points, error);
    }

    // The part of PointsArgument that works on a value already at hand; ClipShape calls it
    // directly because it has to look at its argument before it knows that a polygon is meant.
    static bool ScaledPoints(const CValue& value, uint32_t minRows, double scale, std::vector<CPoint>& points,
                             std::string& error) {
        if (value.GetNumCols() != 2 || value.GetNumRows() < minRows) return Fail(kIdsInvalidPolygon, error) != 0;
        std::vector<double> xs, ys;
        if (!ReadCoordinates(value, xs, ys)) return Fail(kIdsInvalidCoordinates, error) != 0;
        points.clear();
        for (size_t i = 0; i < xs.size(); ++i) points.emplace_back(Scaled(xs[i], scale), Scaled(ys[i], scale));
        return true;
    }

    // --- Drawing functions ----------------------------------------------------------------

    static int TextOut(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        CDrawObject& self = Self(owner);
        CArguments args(spec, 3);
        // The lock comes after the arguments because std::mutex is not recursive: a position
        // computed with a nested GetTextExtent call locks the same object and would block this
        // thread for good if the lock were already held.
        Lock lock(self.m_lock);
        CDC* dc = Context(args, error);
        if (!dc) return 0;
        const double scale = CkvDC::ScaleOf(dc);
        CPoint at;
        if (!PointArgument(args, 1, scale, at, error)) return 0;
        CValue* text = args.At(2);
        if (!text) return Fail(kIdsMissingParameter, error);
        // All checks that can fail are behind this point, so the changes to the context from here
        // on are always undone below.
        const int mode = dc->SetBkMode(TRANSPARENT);
        const COLORREF color = dc->SetTextColor(self.m_nTextColor);
        // The font height has to follow the scale like the position does: height 16 at scale 2
        // selects a font of height 32. The member m_nHeight keeps the script's value, so scales do
        // not build up over calls.
        if (scale != 1.0)
            self.SelectFont(self.m_strFace, static_cast<int32_t>(std::trunc(self.m_nHeight * scale)),
                            self.m_nOrientation, self.m_nBold, self.m_nItalic, self.m_nUnderline);
        CFont* previous = dc->SelectObject(self.m_pFont);
        dc->TextOut(at.x, at.y, text->GetString());
        // The context gets its former font back because the selected one belongs to this object's
        // cache and must not stay selected in a context after the call.
        dc->SelectObject(previous);
        dc->SetBkMode(mode);
        dc->SetTextColor(color);
        // Makes m_pFont the unscaled font again; a later call at scale 1 uses m_pFont as it stands
        // and would otherwise draw in the scaled size.
        if (scale != 1.0)
            self.SelectFont(self.m_strFace, self.m_nHeight, self.m_nOrientation, self.m_nBold, self.m_nItalic,
                            self.m_nUnderline);
        return 1;
    }

    static int MoveTo(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        CArguments args(spec, 2);
        Lock lock(Self(owner).m_lock);
        CDC* dc = Context(args, error);
        if (!dc) return 0;
        CPoint at;
        if (!PointArgument(args, 1, CkvDC::ScaleOf(dc), at, error)) return 0;
        // The position is kept by the device context and not by the drawing object, so it belongs
        // to the context named in the call and a following LineTo on that context starts there.
        dc->MoveTo(at);
        return 1;
    }

    static int LineTo(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        CDrawObject& self = Self(owner);
        CArguments args(spec, 2);
        Lock lock(self.m_lock);
        CDC* dc = Context(args, error);
        if (!dc) return 0;
        CPoint at;
        if (!PointArgument(args, 1, CkvDC::ScaleOf(dc), at, error)) return 0;
        // The former brush and pen are kept and put back after the line, so the cached objects are
        // selected only for the length of this call.
        CBrush* brush = dc->SelectObject(self.m_pBrush);
        CPen* pen = dc->SelectObject(self.m_pPen);
        dc->LineTo(at);
        dc->SelectObject(brush);
        dc->SelectObject(pen);
        return 1;
    }

    // The hollow brush and the current pen around an outline.
    template <class Outline> static void Framed(CDrawObject& self, CDC& dc, Outline&& outline) {
        // Rectangle, Ellipse and Polygon fill their inside with the selected brush; the hollow
        // stock brush leaves what is already drawn there visible.
        CBrush* brush = dc.SelectObject(CBrush::Stock(NULL_BRUSH));
        CPen* pen = dc.SelectObject(self.m_pPen);
        outline();
        dc.SelectObject(brush);
        dc.SelectObject(pen);
    }

    // The four rectangle functions: fill or frame, a rectangle or an ellipse.
    template <bool Fill, bool Ellipse>
    static int RectShape(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        CDrawObject& self = Self(owner);
        CArguments args(spec, 2);
        Lock lock(self.m_lock);
        CDC* dc = Context(args, error);
        if (!dc) return 0;
        CRect rect;
        if (!RectArgument(args, 1, CkvDC::ScaleOf(dc), rect, error)) return 0;
        // The template arguments are fixed per registered name, so one body serves four functions,
        // for example FillEllipse as <true, true> and FrameRect as <false, false>.
        if (Fill && !Ellipse) {
            dc->FillRect(rect, self.m_pBrush);
        } else if (Fill) {
            // Filling a region paints the inside alone, whereas the context's own Ellipse would
            // also draw an outline with whatever pen is selected.
            CRgn region;
            region.CreateEllipticRgn(rect.left, rect.top, rect.right, rect.bottom);
            dc->FillRgn(&region, self.m_pBrush);
        } else {
            Framed(self, *dc, [&] { Ellipse ? dc->Ellipse(rect) : dc->Rectangle(rect); });
        }
        return 1;
    }

    // The three coordinate-array shapes: a filled polygon region (at least 3 points), the
    // closed outline (at least 2) and the open line (at least 2).
    enum EPolyShape { kFillPolygon, kFramePolygon, kPolyline };
    template <EPolyShape Shape>
    static int PolyShape(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        CDrawObject& self = Self(owner);
        CArguments args(spec, 2);
        Lock lock(self.m_lock);
        CDC* dc = Context(args, error);
        if (!dc) return 0;
        std::vector<CPoint> points;
        if (!PointsArgument(args, 1, Shape == kFillPolygon ? 3 : 2, CkvDC::ScaleOf(dc), points, error)) return 0;
        const int count = static_cast<int>(points.size());
        if (Shape == kFillPolygon) {
            CRgn region;
            // ALTERNATE fills by the even-odd rule: where a polygon crosses itself, areas enclosed
            // twice stay unfilled, so a five-pointed star drawn in one stroke keeps an empty
            // centre.
            region.CreatePolygonRgn(points.data(), count, ALTERNATE);
            dc->FillRgn(&region, self.m_pBrush);
        } else if (Shape == kFramePolygon) {
            Framed(self, *dc, [&] { dc->Polygon(points.data(), count); });
        } else {
            // An open line has no inside, so only the pen is exchanged and Framed with its hollow
            // brush is not needed.
            CPen* pen = dc->SelectObject(self.m_pPen);
            dc->Polyline(points.data(), count);
            dc->SelectObject(pen);
        }
        return 1;
    }

    // "Clip" (a rectangle from the first two rows) and "ClipRgn" (a polygon of at least 3
    // points); a single number removes the clipping.
    template <bool Polygon>
    static int ClipShape(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        CArguments args(spec, 2);
        Lock lock(Self(owner).m_lock);
        CDC* dc = Context(args, error);
        if (!dc) return 0;
        CValue* argument = args.At(1);
        if (!argument) return Fail(kIdsMissingParameter, error);
        const CValue& value = *argument;
        // Tested before any shape check, because a single number would fail both the polygon and
        // the rectangle test and be reported as an error.
        if (value.IsSingleValue()) {
            dc->SelectClipRgn(nullptr);
            return 1;
        }
        const double scale = CkvDC::ScaleOf(dc);
        CRgn region;
        if (Polygon) {
            std::vector<CPoint> points;
            if (!ScaledPoints(value, 3, scale, points, error)) return 0;
            region.CreatePolygonRgn(points.data(), static_cast<int>(points.size()), ALTERNATE);
        } else {
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            // Looser than RectArgument: a larger array is accepted and only its first two rows and
            // columns count.
            if (value.GetNumRows() < 2 || value.GetNumCols() < 2 || !NumberAt(value, 0, 0, x1) ||
                !NumberAt(value, 0, 1, y1) || !NumberAt(value, 1, 0, x2) || !NumberAt(value, 1, 1, y2))
                return Fail(kIdsInvalidCoordinates, error);
            region.CreateRectRgn(Scaled(x1, scale), Scaled(y1, scale), Scaled(x2, scale), Scaled(y2, scale));
        }
        // The context takes a copy of the region, so the local one may go at the end of the call.
        // The clipping stays in force for later drawing on this context until it is replaced or
        // removed.
        dc->SelectClipRgn(&region);
        return 1;
    }

    // The colour and threshold arguments: both present, of one row count.
    static bool ColorsAndThresholds(CArguments& args, int first, const CValue*& colors, const CValue*& thresholds,
                                    std::string& error) {
        // The two arrays sit next to each other in the argument list, at 2 and 3 for LinearLegend
        // and at 4 and 5 for Image.
        colors = args.At(first);
        thresholds = args.At(first + 1);
        if (!colors || !thresholds) return Fail(kIdsMissingParameter, error) != 0;
        // Equal row counts let one index address a threshold and its colour without a further
        // range check.
        if (colors->GetNumRows() != thresholds->GetNumRows()) return Fail(kIdsColorThresholdSizes, error) != 0;
        return true;
    }

    static int LinearLegend(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        CArguments args(spec, 5);
        Lock lock(Self(owner).m_lock);
        CDC* dc = Context(args, error);
        if (!dc) return 0;
        const CValue* box = args.At(1);
        if (!box) return Fail(kIdsMissingParameter, error);
        if (box->GetNumRows() != 2 || box->GetNumCols() != 2) return Fail(kIdsInvalidPolygon, error);
        double x1 = 0, y1 = 0, y2 = 0, unused = 0;
        // The second x is only checked for being a number; the colour boxes take their width from
        // the band height and their place from the labels.
        if (!NumberAt(*box, 0, 0, x1) || !NumberAt(*box, 0, 1, y1) || !NumberAt(*box, 1, 0, unused) ||
            !NumberAt(*box, 1, 1, y2))
            return Fail(kIdsInvalidCoordinates, error);
        const CValue* colors = nullptr;
        const CValue* thresholds = nullptr;
        if (!ColorsAndThresholds(args, 2, colors, thresholds, error)) return 0;
        CValue* precisionValue = args.At(4);
        const int32_t precision = precisionValue ? Truncated(precisionValue->GetNumber()) : 0;

        const double scale = CkvDC::ScaleOf(dc);
        const uint32_t n = colors->GetNumRows();
        // Height of one entry: a box from y 10 to 110 with 4 colours gives bands of 25. Without
        // colours the floating-point division does not trap and neither loop below runs, so
        // nothing is drawn and the call succeeds.
        const double band = (y2 - y1) / n;
        // Builds the format for the labels in a first step, "%.2f" for precision 2; the doubled
        // percent sign is what leaves one in the result.
        const std::string format = Format("%%.%df", precision);
        // Centres the text in its band, with "B" standing for the height of a line: band 25 and
        // text height 13 put the first label 6 below y1.
        double labelTop = y1 + (band - dc->GetTextExtent("B").cy) * 0.5;
        int widest = 0;
        // The labels go first because the colour boxes all start 3 units right of the widest one,
        // which is known only after the last label has been measured.
        for (uint32_t i = 0; i < n; ++i) {
            double threshold = 0;
            NumberAt(*thresholds, i, 0, threshold);
            const std::string label = Format(format.c_str(), threshold);
            dc->TextOut(Scaled(x1, scale), Scaled(labelTop, scale), label);
            widest = std::max(widest, static_cast<int>(dc->GetTextExtent(label).cx));
            labelTop += band;
        }
        for (uint32_t i = 0; i < n; ++i) {
            double color = 0;
            NumberAt(*colors, i, 0, color);
            // The extra unit of height closes gaps from truncation. With y1 0, scale 1 and band
            // 10.5 the tops are 0, 10 and 21; the second box is 11 high and reaches row 20, while
            // a height of 10 would leave that row unpainted. Where boxes overlap, the later one
            // paints over the earlier.
            dc->FillSolidRect(Scaled(x1 + widest + 3, scale), Scaled(y1 + i * band, scale), Scaled(band, scale),
                              Scaled(band + 1, scale), TruncateTo32(color));
        }
        return 1;
    }

    static int Image(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        CArguments args(spec, 6);
        Lock lock(Self(owner).m_lock);
        CDC* dc = Context(args, error);
        if (!dc) return 0;
        const CValue* data = args.At(1);
        const CValue* position = args.At(2);
        if (!data || !position) return Fail(kIdsMissingParameter, error);
        double x = 0, y = 0;
        if (!ReadPoint(*position, x, y)) return Fail(kIdsInvalidCoordinates, error);
        CValue* size = args.At(3);
        if (!size) return Fail(kIdsMissingParameter, error);
        const CValue* colors = nullptr;
        const CValue* thresholds = nullptr;
        if (!ColorsAndThresholds(args, 4, colors, thresholds, error)) return 0;
        // Without colours there is nothing to paint a cell with.
        const uint32_t entries = colors->GetNumRows();
        if (entries == 0) return 1;

        // The size is rounded down to a whole number that serves both as the step between cells
        // and as their side, so a size of 4.7 gives cells 4 wide, 4 apart.
        const double cell = std::floor(size->GetNumber());
        const int side = static_cast<int>(std::trunc(cell));
        // FillSolidRect changes the context's background colour as a side effect, so the former
        // one is put back after the last cell.
        const COLORREF background = dc->GetBkColor();
        for (uint32_t c = 0; c < data->GetNumCols(); ++c)
            for (uint32_t r = 0; r < data->GetNumRows(); ++r) {
                double number = 0;
                // A cell that holds no number is left out, and whatever was drawn beneath it stays
                // visible.
                if (!NumberAt(*data, r, c, number)) continue;
                // The first threshold at or above the number decides, and the last colour takes
                // the rest. With thresholds 10, 20, 30, the numbers 15 and 20 both get index 1,
                // and 99 gets index 2. The search stops at the first match, so thresholds are
                // expected in ascending order; one that is not a number is passed over.
                uint32_t index = entries - 1;
                for (uint32_t i = 0; i < entries; ++i) {
                    double threshold = 0;
                    if (NumberAt(*thresholds, i, 0, threshold) && number <= threshold) {
                        index = i;
                        break;
                    }
                }
                double color = 0;
                NumberAt(*colors, index, 0, color);
                dc->FillSolidRect(static_cast<int>(std::trunc(x + c * cell)), static_cast<int>(std::trunc(y + r * cell)),
                                  side, side, TruncateTo32(color));
            }
        dc->SetBkColor(background);
        return 1;
    }

    static int GetTextExtent(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int) {
        CArguments args(spec, 2);
        Lock lock(Self(owner).m_lock);
        CDC* dc = Context(args, error);
        if (!dc) return 0;
        CValue* text = args.At(1);
        if (!text) return Fail(kIdsMissingParameter, error);
        const CSize extent = dc->GetTextExtent(text->GetString());
        // One row with width and height in two columns, a layout that ReadPoint accepts, so the
        // result can serve directly as a point or an offset.
        value.SetFromDoubleArrays({static_cast<double>(extent.cx), static_cast<double>(extent.cy)}, 1, 2, 1);
        return 1;
    }

    // --- Settings -------------------------------------------------------------------------

    static int SetBrush(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        CDrawObject& self = Self(owner);
        CArguments args(spec, 1);
        CValue* color = args.At(0);
        if (!color) return Fail(kIdsMissingParameter, error);
        const int32_t colorValue = Truncated(color->GetNumber());
        Lock lock(self.m_lock);
        // A colour not used before makes an empty entry here that the next line fills. Entries are
        // not removed while the object lives, so m_pBrush can point into the cache without owning
        // the brush.
        std::unique_ptr<CBrush>& brush = self.m_brushes[Format("%d", colorValue)];
        if (!brush) brush = std::make_unique<CBrush>(static_cast<COLORREF>(colorValue));
        self.m_pBrush = brush.get();
        return 1;
    }

    static int SetPen(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        CDrawObject& self = Self(owner);
        CArguments args(spec, 3);
        CValue* color = args.At(0);
        if (!color) return Fail(kIdsMissingParameter, error);
        const int32_t colorValue = Truncated(color->GetNumber());
        CValue* width = args.At(1);
        const int32_t widthValue = width ? Truncated(width->GetNumber()) : 1;
        int styleValue = PS_SOLID;
        if (CValue* style = args.At(2)) {
            // The order matters: position plus one is the Windows pen style, so "dashdot" at
            // position 2 gives 3, PS_DASHDOT. An unknown name leaves the pen solid.
            static constexpr const char* kStyles[] = {"dash", "dot", "dashdot", "dashdotdot", "null", "insideframe"};
            const std::string name = style->GetString();
            for (int i = 0; i < 6; ++i)
                if (IsSameName(name, kStyles[i])) styleValue = i + 1;
        }
        Lock lock(self.m_lock);
        // The key holds every attribute the pen is made from, "255,2,1" for a dashed pen of colour
        // 255 and width 2; a new attribute has to enter the key too, or different pens would share
        // one entry.
        std::unique_ptr<CPen>& pen = self.m_pens[Format("%d,%d,%d", colorValue, widthValue, styleValue)];
        if (!pen) pen = std::make_unique<CPen>(styleValue, widthValue, static_cast<COLORREF>(colorValue));
        self.m_pPen = pen.get();
        return 1;
    }

    static int SetFont(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        CDrawObject& self = Self(owner);
        CArguments args(spec, 5);
        CValue* face = args.At(0);
        if (!face) return Fail(kIdsMissingParameter, error);
        // Arguments after the face may be left out; the fallbacks are height 16 and neither bold,
        // italic nor underlined, and not the values of the previous call.
        auto optional = [&](int index, int32_t fallback) {
            CValue* number = args.At(index);
            return number ? Truncated(number->GetNumber()) : fallback;
        };
        Lock lock(self.m_lock);
        self.m_strFace = face->GetString();
        self.m_nHeight = optional(1, 16);
        self.m_nBold = optional(2, 0);
        self.m_nItalic = optional(3, 0);
        self.m_nUnderline = optional(4, 0);
        // No argument carries an orientation, so each call returns it to 0.
        self.m_nOrientation = 0;
        // Selected at once, because TextOut at scale 1 draws with m_pFont without looking the font
        // up again.
        self.SelectFont(self.m_strFace, self.m_nHeight, self.m_nOrientation, self.m_nBold, self.m_nItalic,
                        self.m_nUnderline);
        return 1;
    }

    static int SetTextColor(CChannelSpecifier& spec, CValue&, std::string& error, void* owner, int) {
        CDrawObject& self = Self(owner);
        CArguments args(spec, 1);
        CValue* color = args.At(0);
        if (!color) return Fail(kIdsMissingParameter, error);
        Lock lock(self.m_lock);
        // Only stored here; TextOut applies it to the context for each text and then restores the
        // context's own colour.
        self.m_nTextColor = TruncateTo32(color->GetNumber());
        return 1;
    }

    // --- Coordinate arithmetic ----------------------------------------------------------------
    // Arithmetic on the arguments alone: nothing of the drawing object, so no lock.

    // The coordinate array argument: 60793 missing, 60794 not two columns of numbers.
    static bool CoordinatesArgument(CArguments& args, int index, std::vector<double>& xs, std::vector<double>& ys,
                                    std::string& error) {
        const CValue* value = args.At(index);
        if (!value) return Fail(kIdsMissingParameter, error) != 0;
        if (value->GetNumCols() != 2 || !ReadCoordinates(*value, xs, ys)) return Fail(kIdsInvalidCoordinates, error) != 0;
        return true;
    }

    static void SetCoordinates(CValue& result, const std::vector<double>& xs, const std::vector<double>& ys) {
        std::vector<double> numbers;
        numbers.reserve(xs.size() * 2);
        // Interleaves the two vectors row by row: xs {1, 3} and ys {2, 4} become 1, 2, 3, 4, read
        // as the rows {1, 2} and {3, 4}.
        for (size_t i = 0; i < xs.size(); ++i) {
            numbers.push_back(xs[i]);
            numbers.push_back(ys[i]);
        }
        result.SetFromDoubleArrays(numbers, static_cast<uint32_t>(xs.size()), 2, 1);
    }

    static int Offset(CChannelSpecifier& spec, CValue& value, std::string& error, void*, int) {
        CArguments args(spec, 2);
        // The offset is checked before the coordinates, so its message is the one reported when
        // both are wrong.
        const CValue* offset = args.At(1);
        if (!offset) return Fail(kIdsMissingParameter, error);
        double ox = 0, oy = 0;
        if (!ReadPoint(*offset, ox, oy)) return Fail(kIdsInvalidCoordinates, error);
        std::vector<double> xs, ys;
        if (!CoordinatesArgument(args, 0, xs, ys, error)) return 0;
        // The rows {0, 0} and {10, 5} moved by {3, 4} become {3, 4} and {13, 9}. No context scale
        // enters, since the drawing functions apply it when the result is drawn.
        for (size_t i = 0; i < xs.size(); ++i) {
            xs[i] += ox;
            ys[i] += oy;
        }
        SetCoordinates(value, xs, ys);
        return 1;
    }

    static int Transform(CChannelSpecifier& spec, CValue& value, std::string& error, void*, int) {
        CArguments args(spec, 4);
        const CValue* offset = args.At(1);
        if (!offset) return Fail(kIdsMissingParameter, error);
        double ox = 0, oy = 0;
        if (!ReadPoint(*offset, ox, oy)) return Fail(kIdsInvalidCoordinates, error);
        const CValue* scale = args.At(2);
        CValue* rotation = args.At(3);
        if (!scale || !rotation) return Fail(kIdsMissingParameter, error);
        double sx = 0, sy = 0;
        // The scale is either a point with separate factors for x and y or a single number used
        // for both.
        if (scale->GetNumCols() >= 2 || scale->GetNumRows() >= 2) {
            if (!ReadPoint(*scale, sx, sy)) return Fail(kIdsInvalidCoordinates, error);
        } else if (scale->GetNumCols() == 1 && scale->GetNumRows() == 1 && NumberAt(*scale, 0, 0, sx)) {
            sy = sx;
        } else {
            return Fail(kIdsInvalidCoordinates, error);
        }
        std::vector<double> xs, ys;
        if (!CoordinatesArgument(args, 0, xs, ys, error)) return 0;
        const double a = rotation->GetNumber() * kDegreesToRadians;
        const double cosine = std::cos(a), sine = std::sin(a);
        for (size_t i = 0; i < xs.size(); ++i) {
            // Both old coordinates are copied first, since the new y still needs the old x after
            // xs[i] has been overwritten.
            const double x = xs[i], y = ys[i];
            // Scales, then rotates about the origin, then shifts. The point {1, 0} with scale 2,
            // rotation 90 and offset {10, 10} becomes {10, 8}: where y grows downward, positive
            // angles turn anticlockwise.
            xs[i] = ox + sx * x * cosine + sy * y * sine;
            ys[i] = oy - sx * x * sine + sy * y * cosine;
        }
        SetCoordinates(value, xs, ys);
        return 1;
    }
};

CDrawObject::CDrawObject() {
    CkvObject::SetName("Draw");
    // The starting brush and pen are stored under the same keys SetBrush and SetPen would build,
    // so choosing black later finds them. With the font selected below, all three pointers are set
    // before any handler can run.
    m_pBrush = (m_brushes["0"] = std::make_unique<CBrush>(0x000000)).get();
    m_pPen = (m_pens["0,1,0"] = std::make_unique<CPen>(PS_SOLID, 1, 0x000000)).get();
    SelectFont(m_strFace, m_nHeight, m_nOrientation, m_nBold, m_nItalic, m_nUnderline);

    using F = SDrawFunctions;
    const struct {
        const char* name;
        MemberHandler handler;
    } functions[] = {{"TextOut", &F::TextOut},
                     {"Image", &F::Image},
                     {"FillEllipse", &F::RectShape<true, true>},
                     {"FillPolygon", &F::PolyShape<F::kFillPolygon>},
                     {"FillRect", &F::RectShape<true, false>},
                     {"FrameEllipse", &F::RectShape<false, true>},
                     {"FramePolygon", &F::PolyShape<F::kFramePolygon>},
                     {"FrameRect", &F::RectShape<false, false>},
                     {"LinearLegend", &F::LinearLegend},
                     {"LineTo", &F::LineTo},
                     {"MoveTo", &F::MoveTo},
                     {"Polyline", &F::PolyShape<F::kPolyline>},
                     {"SetBrush", &F::SetBrush},
                     {"SetFont", &F::SetFont},
                     {"SetPen", &F::SetPen},
                     {"SetTextColor", &F::SetTextColor},
                     {"GetTextExtent", &F::GetTextExtent},
                     {"Offset", &F::Offset},
                     {"Transform", &F::Transform},
                     {"Clip", &F::ClipShape<false>},
                     {"ClipRgn", &F::ClipShape<true>}};
    // Help numbers follow the table order, from 61170 for TextOut to 61185 for SetTextColor;
    // GetTextExtent uses none up, so Offset gets 61186. Inserting or moving an entry shifts the
    // help text of those after it.
    int helpId = kFirstHelpId;
    for (const auto& function : functions) {
        const bool hasHelp = std::string(function.name) != "GetTextExtent";
        AddFunction(function.name, hasHelp ? helpId++ : kNoMemberHelp, function.handler, this, 1, 1, 1, 1);
    }
}

// The caches own the GDI objects and release them here, while m_pBrush, m_pPen and m_pFont merely
// point into them.
CDrawObject::~CDrawObject() = default;

// Makes m_pFont the cached font with these attributes, creating it on first use. The handlers call
// it with the lock held, as it changes both the cache and the pointer; the members describing the
// script's font stay untouched, which lets TextOut ask for a scaled height.
void CDrawObject::SelectFont(const std::string& face, int32_t height, int32_t orientation, int32_t bold,
                             int32_t italic, int32_t underline) {
    std::unique_ptr<CFont>& font =
        m_fonts[Format("%s,%d,%d,%d,%d,%d", face.c_str(), height, orientation, bold, italic, underline)];
    if (!font) {
        font = std::make_unique<CFont>();
        // Any non-zero bold value gives weight 700, otherwise 400.
        font->CreateFont(height, 0, 0, orientation, bold ? 700 : 400, static_cast<uint8_t>(italic & 0xFF),
                         static_cast<uint8_t>(underline & 0xFF), 0, static_cast<uint8_t>(FontCharSet() & 0xFF), 0, 0,
                         0, 0, face);
    }
    m_pFont = font.get();
}
