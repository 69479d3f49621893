/*
 * Works from the traits tables, reaching fields through pointers to members, so one body of code
 * serves gauges with different fields and dispids. ApplyPropertiesScaled puts the stored settings
 * into the control, while Draw puts what the expressions yield. The compiled lists are caches
 * filled by evaluation when empty, so a changed text takes effect only after they are dropped.
 * Draw therefore rebuilds first, then makes the control, evaluates, puts the results and leaves
 * the painting to the base.
 */
#include "instruments/gauge_component_base.h"

#include <cmath>

#include "core/exposer.h"
#include "core/string_table.h"
#include "instruments/instrument_values.h"
#include "pages/archive_forms.h"
#include "pages/kv_dc.h"
#include "platform/archive.h"


// The traits are kept by reference, not copied, so the tables must outlive the component.
CGaugeComponentBase::CGaugeComponentBase(const SGaugeTraits& traits) : m_traits(traits) {
    Transparent = 0; // a new gauge paints its own background
}

// Frees the two marker lists this class declares; m_compiledExpression is not one of its fields.
CGaugeComponentBase::~CGaugeComponentBase() {
    DeleteFormulaItems(m_compiledMax);
    DeleteFormulaItems(m_compiledMin);
}

void CGaugeComponentBase::DropCompiledExpressions() {
    DeleteFormulaItems(m_compiledExpression);
    DeleteFormulaItems(m_compiledMax);
    DeleteFormulaItems(m_compiledMin);
}

// Runs once per object; the flag is set first, so a second call adds no duplicate names.
void CGaugeComponentBase::InitProperties() {
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    for (const SGaugeMember& member : m_traits.members) {
        // Turns the pointer to member into the address of that field inside this object, whatever
        // its type; the kind code beside it in the table has to match that type, as the address
        // itself no longer carries it.
        void* target = std::visit([this](auto field) -> void* { return &(this->*field); }, member.field);
        const int32_t listed = member.listed ? 1 : 0;
        AddVariable(member.name, member.kind, target, 1, 1, listed, listed);
    }
}

// The same code saves and loads, so the order of the archive table is the stored format: moving,
// adding or removing an entry shifts every later field of pages already saved.
void CGaugeComponentBase::Serialize(CArchive& ar) {
    CIoCompComponent::Serialize(ar);
    uint32_t version = kVersion; // read back unchecked
    ExchangeField(ar, version);
    for (const GaugeField& field : m_traits.archive)
        std::visit([this, &ar](auto member) { ExchangeField(ar, this->*member); }, field);
    if (ar.IsLoading()) {
        // The loaded texts may differ from those the lists were compiled from, and a list that is
        // not empty would be run again as it is.
        DropCompiledExpressions();
        ApplyProperties();
    }
}

void CGaugeComponentBase::Rebuild() {
    CIoCompComponent::Rebuild();
    DropCompiledExpressions();
}

// Puts the settings in a fixed order: the main table, the optional true flag, the tail table, the
// reversed flag, the range and the final 1. A dispid of -1 in the traits skips its optional step.
void CGaugeComponentBase::ApplyPropertiesScaled(double scale) {
    CIoCompCtrl* control = Control();
    // Dispids have meaning only for the gauge's own kind of control, so with no control or another
    // kind nothing is put.
    if (!control || !m_traits.isOwnControl(control)) return;
    const auto put = [this, control, scale](const SGaugePut& entry) {
        std::visit(
            [&](auto member) {
                const auto& value = this->*member;
                using T = std::decay_t<decltype(value)>;
                // The field's C++ type selects the put at compile time; the mode matters only for
                // doubles (kInteger) and int32_t (kScaled) and is ignored for the other types.
                if constexpr (std::is_same_v<T, double>) {
                    if (entry.mode == SGaugePut::kInteger)
                        control->PutInt(entry.dispid, TruncateToInt32(value));
                    else
                        control->PutDouble(entry.dispid, value);
                } else if constexpr (std::is_same_v<T, int32_t>) {
                    // Pixel sizes follow the drawing scale, so a PointerSize of 5 at scale 2 is
                    // put as 10, while counts and flags must stay kPlain.
                    control->PutInt(entry.dispid, entry.mode == SGaugePut::kScaled ? ScaledSize(value, scale) : value);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    control->PutText(entry.dispid, value);
                } else {
                    // Colours, words and bytes arrive here; the cast keeps all 32 bits of a
                    // colour.
                    control->PutInt(entry.dispid, static_cast<int32_t>(value));
                }
            },
            entry.field);
    };
    for (const SGaugePut& entry : m_traits.puts) put(entry);
    if (m_traits.trueAfterPuts >= 0) control->PutBool(m_traits.trueAfterPuts, true);
    for (const SGaugePut& entry : m_traits.tailPuts) put(entry);
    // A range entered backwards is allowed: RangeMin 10 and RangeMax 0 give true here, and the
    // direction travels in this flag apart from the bounds.
    if (m_traits.reversed >= 0) control->PutBool(m_traits.reversed, RangeMax < RangeMin);
    // A logarithmic scale keeps its previous range while a bound is not above 0.
    const bool boundsValid = !m_traits.logarithmic || (RangeMax > 0 && RangeMin > 0);
    // A logarithmic range of 0 to 10 ends up here, since 0 is not above 0; the alert is posted and
    // the other settings still go through.
    if (!boundsValid) PostAlertFromResource(kInvalidLogRangeId);
    if (boundsValid) PutOrderedRange(*control, m_traits.upperBound, m_traits.lowerBound, RangeMax, RangeMin);
    if (m_traits.finalOne >= 0) control->PutInt(m_traits.finalOne, 1);
}

// A background pass skips the evaluation and goes straight to the base's draw.
void CGaugeComponentBase::Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) {
    // When an angular gauge lies outside the clip, the return also skips the rebuild and the
    // base's draw, so a pending rebuild waits for a visible pass.
    if (!fullBackground && !background) {
        // The angular gauges look at the clip first; the linear ones evaluate regardless.
        if (m_traits.horizontal < 0 && !dc.RectVisible(ScaledRect(CkvDC::ScaleOf(&dc)))) return;
        // Must come before the evaluation, which would otherwise run lists compiled from the old
        // texts.
        if (NeedsRebuild()) Rebuild();
        MakeControlFor(dc);
        // Evaluated without the component lock: an expression may run script code.
        double pointer = 0;
        // The marker values need no reset after a failure, because they are put only when their
        // evaluation succeeded.
        double maximum = 0;
        double minimum = 0;
        if (!EvaluateInstrumentNumber(*this, strExpression, m_compiledExpression, pointer, true, &m_expressionRow))
            pointer = 0;
        // An empty or failing marker expression hides its marker, whereas a failing pointer
        // expression shows the pointer at 0.
        const bool maxShown = EvaluateInstrumentNumber(*this, strMax, m_compiledMax, maximum);
        const bool minShown = EvaluateInstrumentNumber(*this, strMin, m_compiledMin, minimum);
        // Strictly wider than tall: 200 by 50 counts as horizontal, a square of 100 by 100 does
        // not.
        const bool horizontal = (m_rect.right - m_rect.left) > (m_rect.bottom - m_rect.top);
        // The results were computed beforehand, so only the puts run inside WithControl; the kind
        // is checked again before any dispid is used.
        WithControl([&](CIoCompCtrl* control) {
            if (!control || !m_traits.isOwnControl(control)) return;
            control->PutDouble(m_traits.pointer, pointer);
            control->PutBool(m_traits.pointerSet, true);
            control->PutBool(m_traits.maxShown, maxShown);
            if (maxShown) control->PutDouble(m_traits.maxPosition, maximum);
            control->PutBool(m_traits.minShown, minShown);
            if (minShown) control->PutDouble(m_traits.minPosition, minimum);
            if (m_traits.horizontal >= 0) control->PutInt(m_traits.horizontal, horizontal ? 1 : 0);
        });
    }
    // Comes last so that the base paints the control with the values just put.
    CIoCompComponent::Draw(dc, fullBackground, background, cancel);
}

// Has to mirror TakeSheet: a field missing here would be overwritten after OK with the sheet's own
// default. The macro lists go out only, and the LED bar's fields are not filled.
void CGaugeComponentBase::FillSheet(SGaugeSheet& s) const {
    s.macroNames = m_macroNames;
    s.macroTexts = m_macroTexts;
    s.expression = strExpression;
    s.rangeMin = RangeMin;
    s.rangeMax = RangeMax;
    s.pointerSize = PointerSize;
    s.pointerMargin = PointerMargin;
    s.pointerColor = PointerColor;
    s.pointerType = PointerType;
    s.orientation = Orientation;
    s.transparent = Transparent;
    s.backColor = BackColor;
    s.speedKey = m_strSpeedKey;
    s.rangeDegrees = RangeDegrees;
    s.startDegrees = StartDegrees;
    s.showInnerArc = ShowInnerArc;
    s.showOuterArc = ShowOuterArc;
    s.showHub = ShowHub;
    s.hubSize = HubSize;
    s.hubColor = HubColor;
    s.maxText = strMax;
    s.maxColor = MaxColor;
    s.minText = strMin;
    s.minColor = MinColor;
    s.mmSize = MMSize;
    s.mmMargin = MMMargin;
    s.mmType = MMType;
    s.tickMargin = TickMargin;
    s.showLabels = ShowLabels;
    s.labelPrecision = LabelPrecision;
    s.labelMargin = LabelMargin;
    s.labelColor = LabelColor;
    s.labelStyle = LabelStyle;
    s.showMajor = ShowMajor;
    s.majorTickCount = MajorTickCount;
    s.majorTickLength = MajorTickLength;
    s.majorTickColor = MajorTickColor;
    s.showMinor = ShowMinor;
    s.minorTickCount = MinorTickCount;
    s.minorTickLength = MinorTickLength;
    s.minorTickColor = MinorTickColor;
    s.minorAlignment = MinorAlignment;
    s.sectionCount = SectionCount;
    // The arrays count from 0 and the fields from 1, so sectionEnds[0] is SectionEnd1 and
    // sectionColors[4] is SectionColor5.
    s.sectionEnds = {SectionEnd1, SectionEnd2, SectionEnd3, SectionEnd4};
    s.sectionColors = {SectionColor1, SectionColor2, SectionColor3, SectionColor4, SectionColor5};
}

// Copies without checking ranges or notifying anyone; the caller marks the component and puts the
// properties afterwards.
void CGaugeComponentBase::TakeSheet(const SGaugeSheet& s) {
    strExpression = s.expression;
    RangeMin = s.rangeMin;
    RangeMax = s.rangeMax;
    PointerSize = s.pointerSize;
    PointerMargin = s.pointerMargin;
    PointerColor = s.pointerColor;
    PointerType = s.pointerType;
    Orientation = s.orientation;
    Transparent = s.transparent;
    BackColor = s.backColor;
    m_strSpeedKey = s.speedKey;
    RangeDegrees = s.rangeDegrees;
    StartDegrees = s.startDegrees;
    ShowInnerArc = s.showInnerArc;
    ShowOuterArc = s.showOuterArc;
    ShowHub = s.showHub;
    HubSize = s.hubSize;
    HubColor = s.hubColor;
    strMax = s.maxText;
    MaxColor = s.maxColor;
    strMin = s.minText;
    MinColor = s.minColor;
    MMSize = s.mmSize;
    MMMargin = s.mmMargin;
    MMType = s.mmType;
    TickMargin = s.tickMargin;
    ShowLabels = s.showLabels;
    LabelPrecision = s.labelPrecision;
    LabelMargin = s.labelMargin;
    LabelColor = s.labelColor;
    LabelStyle = s.labelStyle;
    ShowMajor = s.showMajor;
    MajorTickCount = s.majorTickCount;
    MajorTickLength = s.majorTickLength;
    MajorTickColor = s.majorTickColor;
    ShowMinor = s.showMinor;
    MinorTickCount = s.minorTickCount;
    MinorTickLength = s.minorTickLength;
    MinorTickColor = s.minorTickColor;
    MinorAlignment = s.minorAlignment;
    SectionCount = s.sectionCount;
    SectionEnd1 = s.sectionEnds[0];
    SectionEnd2 = s.sectionEnds[1];
    SectionEnd3 = s.sectionEnds[2];
    SectionEnd4 = s.sectionEnds[3];
    SectionColor1 = s.sectionColors[0];
    SectionColor2 = s.sectionColors[1];
    SectionColor3 = s.sectionColors[2];
    SectionColor4 = s.sectionColors[3];
    SectionColor5 = s.sectionColors[4];
}

// Edits a copy, so the gauge's fields stay untouched until OK; the result is true after Cancel too
// and does not tell whether anything changed.
bool CGaugeComponentBase::EditProperties() {
    CGaugeSheets* sheets = GetGaugeSheets();
    if (!sheets) return true;
    SGaugeSheet sheet(m_traits.sheetKind);
    FillSheet(sheet);
    if (!sheets->Run(sheet)) return true;
    TakeSheet(sheet);
    // The next draw rebuilds: it drops the compiled expressions on the drawing thread.
    OnMemberChanged();
    // Puts the new settings at once, while changed expression texts wait for the next draw.
    ApplyProperties();
    return true;
}
