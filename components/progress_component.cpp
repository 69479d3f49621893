/*
 * Evaluates an expression and shows the number as a bar filling part of a rectangle. The number is
 * first limited to the range, then scaled to a length in pixels, then painted as one stretch or as
 * a row of blocks. The compiled form of the expression is kept between draws and must be dropped
 * whenever the text may have changed, which loading and rebuilding do. The dialog edits a sheet of
 * copies and marks the component as changed after OK.
 */
#include "components/progress_component.h"

#include <algorithm>
#include <cmath>

#include "components/component_expression.h"
#include "components/input_component_sheets.h"
#include "components/value_text.h"
#include "core/exposer.h"
#include "expr/value.h"
#include "pages/kv_dc.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CProgressComponent, CComponent, VERSIONABLE_SCHEMA | 1)

namespace {
// The gap between two blocks, and a block's length as a share of the bar's thickness.
constexpr int32_t kBlockGap = 2;
} // namespace

CProgressComponent::CProgressComponent() = default;

CProgressComponent::~CProgressComponent() {
    DeleteFormulaItems(m_compiledExpression);
}

void CProgressComponent::Serialize(CArchive& ar) {
    CComponent::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion << BackColor << Smooth << Vertical << RangeMin << RangeMax << strExpression << BarColor;
        return;
    }
    uint32_t version = 0;
    ar >> version >> BackColor >> Smooth >> Vertical >> RangeMin >> RangeMax >> strExpression >> BarColor;
    // The text has just been replaced, so a form compiled from the earlier one must not be used
    // again.
    DeleteFormulaItems(m_compiledExpression);
}

void CProgressComponent::Rebuild() {
    CComponent::Rebuild();
    DeleteFormulaItems(m_compiledExpression);
}

void CProgressComponent::InitProperties() {
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddMember("BackColor", kMemberUnsigned, &BackColor, "Style", "", "color");
    AddMember("BarColor", kMemberUnsigned, &BarColor, "Style", "", "color");
    AddMember("strExpression", kMemberText, &strExpression, "Contents", "", "expression");
    AddMember("RangeMin", kMemberInt, &RangeMin, "Contents", "", "integer");
    AddMember("RangeMax", kMemberInt, &RangeMax, "Contents", "", "integer");
    AddMember("Smooth", kMemberInt, &Smooth, "Style", "", "bool");
    AddMember("Vertical", kMemberInt, &Vertical, "Style", "", "bool");
    // Exposes the same string under a second name, so both names read one field.
    AddVariable("Expression", kMemberText, &strExpression, 1, 1, 1, 0);
}

int32_t CProgressComponent::PositionFor(double value) const {
    // An empty or reversed range has no inside, so its lower end stands for every value.
    if (RangeMax <= RangeMin) return RangeMin;
    // The fraction is cut toward zero: 9.9 gives 9 and -9.9 gives -9.
    const double truncated = std::trunc(value);
    if (!(truncated > RangeMin)) return RangeMin; // NaN too
    // Both limits are tested before the cast, because converting a double outside the int32_t
    // range is undefined.
    if (truncated >= RangeMax) return RangeMax;
    return static_cast<int32_t>(truncated);
}

int32_t CProgressComponent::FilledLength(int32_t length, int32_t position, int32_t rangeMin, int32_t rangeMax) {
    if (rangeMax <= rangeMin || length <= 0) return 0;
    // Widened first, since the distance between two 32-bit limits can exceed 32 bits.
    const int64_t span = static_cast<int64_t>(rangeMax) - rangeMin;
    const int64_t part = std::clamp<int64_t>(static_cast<int64_t>(position) - rangeMin, 0, span);
    // Multiplies before dividing to keep precision. With length 200, range -50 to 50 and position
    // 0, part is 50 and span 100, giving 100 pixels.
    return static_cast<int32_t>(length * part / span);
}

void CProgressComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t*) {
    if (!Visible) return;
    const double scale = CkvDC::ScaleOf(&dc);
    const CRect rect = ScaleRect(m_rect, scale);
    // The bar belongs to the foreground pass; the background passes leave before the expression is
    // evaluated.
    if (!dc.RectVisible(rect) || fullBackground || background) return;
    if (NeedsRebuild()) Rebuild();
    CValue value;
    // A failed evaluation counts as 0, which is then limited to the range: with 10 to 20 the
    // position is 10.
    const double number = EvaluateComponentExpression(*this, strExpression, m_compiledExpression, value) ? value.GetNumber() : 0.0;
    DrawBar(dc, rect, PositionFor(number));
}

void CProgressComponent::DrawBar(CDC& dc, const CRect& rect, int32_t position) {
    dc.FillSolidRect(rect, BackColor);
    // The bar lies one pixel inside the background.
    const CRect inside(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1);
    if (inside.Width() <= 0 || inside.Height() <= 0) return;
    const int32_t length = Vertical ? inside.Height() : inside.Width();
    const int32_t filled = FilledLength(length, position, RangeMin, RangeMax);
    // Also keeps the smooth step above zero; a step of 0 would never end the loop below.
    if (filled <= 0) return;
    const int32_t thickness = Vertical ? inside.Width() : inside.Height();
    // Smooth: one stretch; blocks: two thirds of the thickness long, with gaps between.
    const int32_t block = Smooth ? filled : std::max(1, thickness * 2 / 3);
    const int32_t step = Smooth ? filled : block + kBlockGap;
    for (int32_t at = 0; at < filled; at += step) {
        // A block that starts within the filled length is drawn whole, cut only at the bar's end.
        // With thickness 18, blocks are 12 long and start every 14 pixels; 30 filled pixels give
        // blocks at 0, 14 and 28, the last ending at 40 if the bar is that long.
        const int32_t end = std::min(at + block, length);
        // A vertical bar grows upward, so offsets are taken from the bottom edge.
        if (Vertical)
            dc.FillSolidRect(CRect(inside.left, inside.bottom - end, inside.right, inside.bottom - at), BarColor);
        else
            dc.FillSolidRect(CRect(inside.left + at, inside.top, inside.left + end, inside.bottom), BarColor);
    }
}

bool CProgressComponent::EditProperties() {
    SProgressSheet sheet;
    sheet.macroNames = m_macroNames;
    sheet.macroTexts = m_macroTexts;
    sheet.expression = strExpression;
    sheet.backColor = BackColor;
    sheet.barColor = BarColor;
    sheet.rangeMin = RangeMin;
    sheet.rangeMax = RangeMax;
    sheet.smooth = Smooth;
    sheet.vertical = Vertical;
    CComponentSheets* sheets = GetComponentSheets();
    // Cancel, or having no dialogs installed, leaves the component as it was.
    if (!sheets || !sheets->Run(sheet)) return false;
    strExpression = sheet.expression;
    BackColor = sheet.backColor;
    BarColor = sheet.barColor;
    RangeMin = sheet.rangeMin;
    RangeMax = sheet.rangeMax;
    Smooth = sheet.smooth;
    Vertical = sheet.vertical;
    // Comes after the new text is stored, so that the rebuild it asks for leads to compiling that
    // text.
    OnMemberChanged();
    return true;
}
