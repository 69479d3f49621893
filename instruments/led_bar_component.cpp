/*
 * Binds the stored settings of a segment bar to its control. Loading and the gauge sheet both fill
 * the same members and then call ApplyProperties; ApplyPropertiesScaled moves the members into the
 * control, and Draw adds the value evaluated from strExpression. The compiled expression stands
 * for that text, so a path that replaces the text has to get it dropped: Serialize does so
 * directly, EditProperties through the rebuild that the next ordinary Draw runs.
 */
#include "instruments/led_bar_component.h"

#include "core/exposer.h"
#include "instruments/controls/led_ctrls.h"
#include "instruments/gauge_sheet.h"
#include "instruments/instrument_values.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CLEDBarComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)

CLEDBarComponent::CLEDBarComponent() {
    Transparent = 0; // a new LED bar paints its own background
}

CLEDBarComponent::~CLEDBarComponent() = default;

void CLEDBarComponent::InitProperties() {
    // A second call returns here; without the flag the names would be added again.
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddVariable("RangeMax", kMemberDouble, &RangeMax, 1, 1, 1, 1);
    AddVariable("RangeMin", kMemberDouble, &RangeMin, 1, 1, 1, 1);
    AddVariable("DisplayOffSegs", kMemberFlag, &DisplayOffSegs, 1, 1, 1, 1);
    AddVariable("Size", kMemberUnsigned, &Size, 1, 1, 1, 1);
    AddVariable("Spacing", kMemberUnsigned, &Spacing, 1, 1, 1, 1);
    AddVariable("Margin", kMemberUnsigned, &Margin, 1, 1, 1, 1);
    AddVariable("Orientation", kMemberUnsigned, &Orientation, 1, 1, 1, 1);
    AddVariable("Style", kMemberUnsigned, &Style, 1, 1, 1, 1);
    AddVariable("SectionCount", kMemberInt, &SectionCount, 1, 1, 1, 1);
    AddVariable("SectionEnd1", kMemberDouble, &SectionEnd1, 1, 1, 1, 1);
    AddVariable("SectionEnd2", kMemberDouble, &SectionEnd2, 1, 1, 1, 1);
    AddVariable("SectionColor1", kMemberColor, &SectionColor1, 1, 1, 1, 1);
    AddVariable("SectionColor2", kMemberColor, &SectionColor2, 1, 1, 1, 1);
    AddVariable("SectionColor3", kMemberColor, &SectionColor3, 1, 1, 1, 1);
    AddVariable("strExpression", kMemberText, &strExpression, 1, 1, 1, 1);
    // A second name for the same string: a write through Expression or strExpression lands in one
    // member.
    AddVariable("Expression", kMemberText, &strExpression, 1, 1, 0, 0);
}

void CLEDBarComponent::Serialize(CArchive& ar) {
    CIoCompComponent::Serialize(ar);
    if (ar.IsStoring()) {
        // Fields carry no names in the stream, so this order and the one in the read below must
        // change together; a field added to one alone shifts what follows it.
        ar << kVersion << strExpression << DisplayOffSegs << Size << Spacing << Margin << Orientation << Style
           << RangeMax << RangeMin << SectionColor1 << SectionColor2 << SectionColor3 << SectionCount << SectionEnd1
           << SectionEnd2;
        return;
    }
    uint32_t version = 0; // any version reads the same fields
    ar >> version >> strExpression >> DisplayOffSegs >> Size >> Spacing >> Margin >> Orientation >> Style >>
        RangeMax >> RangeMin >> SectionColor1 >> SectionColor2 >> SectionColor3 >> SectionCount >> SectionEnd1 >>
        SectionEnd2;
    // The text has just been replaced, so the compiled form of the old one must go before anything
    // evaluates it.
    DeleteFormulaItems(m_compiledExpression);
    ApplyProperties();
}

void CLEDBarComponent::Rebuild() {
    CIoCompComponent::Rebuild();
    DeleteFormulaItems(m_compiledExpression);
}

// The type made here has to be the one ApplyPropertiesScaled and Draw cast to; with another, both
// would leave the control without its values.
void CLEDBarComponent::CreateControl() { MakeControl<CiLedBarX>(false); }

void CLEDBarComponent::ApplyPropertiesScaled(double scale) {
    auto* bar = dynamic_cast<CiLedBarX*>(Control());
    if (!bar) return;
    bar->PutInt(CiLedBarX::kSectionColor1, static_cast<int32_t>(SectionColor1));
    bar->PutInt(CiLedBarX::kSectionColor2, static_cast<int32_t>(SectionColor2));
    bar->PutInt(CiLedBarX::kSectionColor3, static_cast<int32_t>(SectionColor3));
    bar->PutInt(CiLedBarX::kSectionCount, SectionCount);
    bar->PutDouble(CiLedBarX::kSectionEnd1, SectionEnd1);
    bar->PutDouble(CiLedBarX::kSectionEnd2, SectionEnd2);
    bar->PutBool(CiLedBarX::kShowOffSegments, DisplayOffSegs != 0);
    bar->PutInt(CiLedBarX::kSize, ScaledPixels(Size, scale));
    bar->PutInt(CiLedBarX::kSpacing, static_cast<int32_t>(Spacing));
    bar->PutInt(CiLedBarX::kMargin, ScaledPixels(Margin, scale));
    bar->PutInt(CiLedBarX::kOrientation, static_cast<int32_t>(Orientation));
    bar->PutInt(CiLedBarX::kStyle, static_cast<int32_t>(Style));
    PutOrderedRange(*bar, CiLedBarX::kUpper, CiLedBarX::kLower, RangeMax, RangeMin);
    bar->PutInt(CiLedBarX::kFixedOne, 1);
}

void CLEDBarComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) {
    // Either background pass skips the control and the expression and goes straight to the base's
    // draw.
    if (!fullBackground && !background) {
        // Comes before the evaluation, because Rebuild drops the compiled expression that is
        // handed to it.
        if (NeedsRebuild()) Rebuild();
        MakeControlFor(dc);
        const auto own = [](CIoCompCtrl* control) { return dynamic_cast<CiLedBarX*>(control) != nullptr; };
        if (WithControl(own)) {
            // Evaluated without the component lock: an expression may run script code.
            double value = 0;
            if (!EvaluateInstrumentNumber(*this, strExpression, m_compiledExpression, value)) value = 0;
            // The control is tested again because the lock was not held during the evaluation,
            // when the control could have been replaced or removed.
            WithControl([&](CIoCompCtrl* control) {
                if (own(control)) control->PutDouble(CiLedBarX::kPosition, value);
            });
        }
    }
    CIoCompComponent::Draw(dc, fullBackground, background, cancel);
}

// A field the sheet may edit needs its line here and its counterpart in TakeSheet; with the line
// here left out, OK would write the sheet's default over the member.
void CLEDBarComponent::FillSheet(SGaugeSheet& s) const {
    s.macroNames = m_macroNames;
    s.macroTexts = m_macroTexts;
    s.backColor = BackColor;
    s.expression = strExpression;
    s.rangeMax = RangeMax;
    s.rangeMin = RangeMin;
    s.speedKey = m_strSpeedKey;
    s.transparent = Transparent;
    s.segmentSize = Size;
    s.segmentSpacing = Spacing;
    s.segmentMargin = Margin;
    s.barOrientation = Orientation;
    s.segmentStyle = Style;
    s.displayOffSegs = DisplayOffSegs;
    s.sectionColors[0] = SectionColor1;
    s.sectionColors[1] = SectionColor2;
    s.sectionColors[2] = SectionColor3;
    s.sectionCount = SectionCount;
    s.sectionEnds[0] = SectionEnd1;
    s.sectionEnds[1] = SectionEnd2;
}

// The inverse of FillSheet, less the macro names and texts, which only go in.
void CLEDBarComponent::TakeSheet(const SGaugeSheet& s) {
    BackColor = s.backColor;
    strExpression = s.expression;
    RangeMax = s.rangeMax;
    RangeMin = s.rangeMin;
    m_strSpeedKey = s.speedKey;
    Transparent = s.transparent;
    Size = s.segmentSize;
    Spacing = s.segmentSpacing;
    Margin = s.segmentMargin;
    Orientation = s.barOrientation;
    Style = s.segmentStyle;
    DisplayOffSegs = s.displayOffSegs;
    SectionColor1 = s.sectionColors[0];
    SectionColor2 = s.sectionColors[1];
    SectionColor3 = s.sectionColors[2];
    SectionCount = s.sectionCount;
    SectionEnd1 = s.sectionEnds[0];
    SectionEnd2 = s.sectionEnds[1];
}

bool CLEDBarComponent::EditProperties() {
    CGaugeSheets* sheets = GetGaugeSheets();
    if (!sheets) return true;
    SGaugeSheet sheet(SGaugeSheet::kLEDBar);
    FillSheet(sheet);
    // The sheet works on a copy, so leaving it without OK changes no member.
    if (!sheets->Run(sheet)) return true;
    TakeSheet(sheet);
    // The next draw rebuilds: it drops the compiled expression on the drawing thread.
    OnMemberChanged();
    ApplyProperties();
    return true;
}
