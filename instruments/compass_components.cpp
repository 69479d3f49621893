/*
 * Evaluates heading expressions while drawing and puts the numbers into a compass control. Draw
 * does this only when both background flags are false: it rebuilds if marked, gets a control for
 * the device context, evaluates, stores the values in the control and then hands over to the
 * instrument base. Stored properties travel separately, through ApplyPropertiesScaled, which reads
 * the members and puts them at a given scale. The compiled expressions are kept between draws, so
 * each route that replaces an expression text must also drop them or mark the component for
 * rebuild.
 */
#include "instruments/compass_components.h"

#include <cmath>

#include "core/exposer.h"
#include "core/translation.h"
#include "instruments/controls/compass_ctrls.h"
#include "instruments/instrument_values.h"
#include "instruments/set_target.h"
#include "pages/archive_forms.h"
#include "platform/archive.h"

// The schema number here is separate from kVersion, which Serialize writes as a field inside the
// record.
KV_IMPLEMENT_SERIAL(CCompassComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CDualCompassComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)

namespace {

// Passes unsigned members to the control's signed integer properties. The 32 bits are kept, so
// 0xFFFFFFFF arrives as -1.
int32_t Int(uint32_t value) { return static_cast<int32_t>(value); }

// The number of an expression at this draw: 0 when it does not compile or evaluate.
double NumberOf(CComponent& component, const std::string& text, CFormulaList& compiled) {
    // The number counts only when the evaluation reports success; whatever a failed call may have
    // left in it is replaced by 0.
    double number = 0;
    return EvaluateInstrumentNumber(component, text, compiled, number) ? number : 0.0;
}

// Works for each dialog struct that has these member names. The macro names and texts go in for
// the dialog's use only; TakeCommon does not bring them back.
template <class Dialog> void FillCommon(const CIoCompComponent& c, Dialog& d) {
    d.macroNames = c.m_macroNames;
    d.macroTexts = c.m_macroTexts;
    d.transparent = c.Transparent;
    d.backColor = c.BackColor;
    d.speedKey = c.m_strSpeedKey;
}

// Plain assignments with no refresh, so the caller must follow with OnMemberChanged and
// ApplyProperties. Call it only once the dialog was accepted.
template <class Dialog> void TakeCommon(CIoCompComponent& c, const Dialog& d) {
    c.Transparent = d.transparent;
    c.BackColor = d.backColor;
    c.m_strSpeedKey = d.speedKey;
}

} // namespace

// --- Compass ------------------------------------------------------------------------------------

CCompassComponent::~CCompassComponent() = default; // the display base frees the compiled form

void CCompassComponent::InitProperties() {
    // The flag makes a second call do nothing, so no member is added twice.
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddVariable("strExpression", kMemberText, &strExpression, 1, 1, 1, 1);
    AddVariable("PointerSize", kMemberUnsignedRead, &PointerSize, 1, 1, 1, 1);
    AddVariable("PointerMargin", kMemberUnsignedRead, &PointerMargin, 1, 1, 1, 1);
    AddVariable("PointerColor", kMemberColor, &PointerColor, 1, 1, 1, 1);
    AddVariable("PointerType", kMemberUnsignedRead, &PointerType, 1, 1, 1, 1);
    AddVariable("ShowDirection", kMemberFlag, &ShowDirection, 1, 1, 1, 1);
    AddVariable("DirectionPrecision", kMemberUnsignedRead, &DirectionPrecision, 1, 1, 1, 1);
    AddVariable("DirectionColor", kMemberColor, &DirectionColor, 1, 1, 1, 1);
    AddVariable("TickMargin", kMemberUnsignedRead, &TickMargin, 1, 1, 1, 1);
    AddVariable("TickLength", kMemberUnsignedRead, &TickLength, 1, 1, 1, 1);
    AddVariable("TickWidth", kMemberUnsignedRead, &TickWidth, 1, 1, 1, 1);
    AddVariable("TickColor", kMemberColor, &TickColor, 1, 1, 1, 1);
    AddVariable("LabelInnerMargin", kMemberUnsignedRead, &LabelInnerMargin, 1, 1, 1, 1);
    AddVariable("LabelOuterMargin", kMemberUnsignedRead, &LabelOuterMargin, 1, 1, 1, 1);
    // Registered with the plain unsigned kind, not as a colour.
    AddVariable("LabelColor", kMemberUnsignedRead, &LabelColor, 1, 1, 1, 1);
    AddVariable("ScaleBkColor", kMemberColor, &ScaleBkColor, 1, 1, 1, 1);
    // A second name for the member already added as strExpression. Both point at the same string,
    // so a write through either one changes the same text; only the last two arguments differ.
    AddVariable("Expression", kMemberText, &strExpression, 1, 1, 0, 0);
}

// One body serves both directions, so the order of the calls is the layout of the record. Moving,
// adding or removing a field shifts all that follow it in documents already saved.
void CCompassComponent::Serialize(CArchive& ar) {
    CIoCompComponent::Serialize(ar);
    uint32_t version = kVersion; // read back unchecked
    ExchangeField(ar, version);
    ExchangeField(ar, strExpression);
    for (uint32_t* field : {&DirectionColor, &DirectionPrecision}) ExchangeField(ar, *field);
    ExchangeField(ar, ShowDirection);
    // This list is in stream order, which differs from the order in InitProperties. Sorting it to
    // match would load values into the wrong members.
    for (uint32_t* field : {&LabelInnerMargin, &LabelColor, &ScaleBkColor, &LabelOuterMargin, &PointerColor,
                            &PointerMargin, &PointerSize, &PointerType, &TickColor, &TickLength, &TickMargin,
                            &TickWidth})
        ExchangeField(ar, *field);
    // After loading, strExpression holds a new text while the compiled form still belongs to the
    // old one, so that form has to go. ApplyProperties then brings an existing control up to the
    // loaded fields.
    if (ar.IsLoading()) {
        DeleteFormulaItems(m_compiledExpression);
        ApplyProperties();
    }
}

void CCompassComponent::Rebuild() {
    // Only the compiled expression goes; the mark is cleared so that the next draws keep it.
    CComponent::Rebuild();
    // The list is left empty, so the next evaluation in Draw compiles the current strExpression.
    DeleteFormulaItems(m_compiledExpression);
}

void CCompassComponent::CreateControl() { MakeControl<CCompassCtrl>(false); }

// Sizes and margins are multiplied by the scale; colours, the precision, the pointer type and the
// flag go in as stored. The members themselves stay unscaled, so repeated calls at different
// scales do not build up: a TickLength of 10 gives 20 at scale 2 and 10 again at scale 1.
void CCompassComponent::ApplyPropertiesScaled(double s) {
    auto* c = ControlAs<CCompassCtrl>();
    if (!c) return;
    using K = CCompassCtrl;
    c->PutInt(K::kDirectionColor, Int(DirectionColor));
    c->PutInt(K::kDirectionPrecision, Int(DirectionPrecision));
    c->PutBool(K::kShowDirection, ShowDirection != 0);
    c->PutInt(K::kLabelInnerMargin, ScaledSize(Int(LabelInnerMargin), s));
    c->PutInt(K::kLabelColor, Int(LabelColor));
    c->PutInt(K::kLabelOuterMargin, ScaledSize(Int(LabelOuterMargin), s));
    c->PutInt(K::kPointerColor, Int(PointerColor));
    c->PutInt(K::kPointerMargin, ScaledSize(Int(PointerMargin), s));
    c->PutInt(K::kPointerSize, ScaledSize(Int(PointerSize), s));
    c->PutInt(K::kPointerType, Int(PointerType));
    c->PutInt(K::kScaleBkColor, Int(ScaleBkColor));
    c->PutInt(K::kTickColor, Int(TickColor));
    c->PutInt(K::kTickLength, ScaledSize(Int(TickLength), s));
    c->PutInt(K::kTickMargin, ScaledSize(Int(TickMargin), s));
    c->PutInt(K::kTickWidth, ScaledSize(Int(TickWidth), s));
}

void CCompassComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) {
    // Background passes skip the evaluation, so the expression does not run for them.
    if (!fullBackground && !background) {
        // Must come before the evaluation, or a changed text would still be answered from the old
        // compiled form.
        if (NeedsRebuild()) Rebuild();
        if (MakeControlFor(dc)) {
            // Evaluated without the component lock: an expression may run script code.
            const double heading = NumberOf(*this, strExpression, m_compiledExpression);
            // The heading is already a plain number here, so no expression runs inside the
            // callback. The cast leaves a missing control, or one of another class, alone.
            WithControl([&](CIoCompCtrl* control) {
                if (auto* compass = dynamic_cast<CCompassCtrl*>(control)) compass->PutDouble(CCompassCtrl::kValue, heading);
            });
        }
    }
    // Runs in every pass, even when no control could be made. It comes last so that the control
    // already holds this draw's heading.
    CIoCompComponent::Draw(dc, fullBackground, background, cancel);
}

// Returns true on all paths, including a missing dialog provider and a cancelled dialog, so the
// result does not tell whether anything changed.
bool CCompassComponent::EditProperties() {
    CDisplayInstrumentDialogs* dialogs = GetDisplayInstrumentDialogs();
    if (!dialogs) return true;
    SCompassDialog d;
    FillCommon(*this, d);
    d.expression = strExpression;
    // Copies just the SCompassFields part of the component. The dialog works on this copy, so
    // cancelling leaves the component as it was.
    d.fields = *this;
    if (!dialogs->RunCompass(d)) return true;
    TakeCommon(*this, d);
    strExpression = d.expression;
    // The cast limits the assignment to the fields base; the instrument base and the compiled
    // expression are not touched.
    static_cast<SCompassFields&>(*this) = d.fields;
    // The next draw drops the compiled expression on the drawing thread and compiles anew.
    OnMemberChanged();
    // Has to follow all the assignments, since it puts the members' current values into the
    // control.
    ApplyProperties();
    return true;
}

// --- Dual compass -------------------------------------------------------------------------------

CDualCompassComponent::CDualCompassComponent() { BackColor = 0; }

// The three lists belong to this class, so it frees them itself, unlike the compass, whose single
// list is left to the display base.
CDualCompassComponent::~CDualCompassComponent() { DropCompiledExpressions(); }

// Empties all three lists together. A new expression member needs its list added here, as loading,
// Rebuild and the destructor all rely on this one place.
void CDualCompassComponent::DropCompiledExpressions() {
    DeleteFormulaItems(m_compiledDisplay);
    DeleteFormulaItems(m_compiledPointer1);
    DeleteFormulaItems(m_compiledPointer2);
}

void CDualCompassComponent::InitProperties() {
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddVariable("TopLabelColor", kMemberColor, &TopLabelColor, 1, 1, 1, 1);
    AddVariable("ScaleFontColor", kMemberColor, &ScaleFontColor, 1, 1, 1, 1);
    AddVariable("ScaleBkColor", kMemberColor, &ScaleBkColor, 1, 1, 1, 1);
    AddVariable("Pointer1Color", kMemberColor, &Pointer1Color, 1, 1, 1, 1);
    AddVariable("InnerColor", kMemberColor, &InnerColor, 1, 1, 1, 1);
    AddVariable("DisplayColor", kMemberColor, &DisplayColor, 1, 1, 1, 1);
    AddVariable("DisplayBkColor", kMemberColor, &DisplayBkColor, 1, 1, 1, 1);
    AddVariable("BottomLabelColor", kMemberColor, &BottomLabelColor, 1, 1, 1, 1);
    AddVariable("strDisplayExpression", kMemberText, &DisplayExpression, 1, 1, 1, 1);
    AddVariable("strPointer1Expression", kMemberText, &Pointer1Expression, 1, 1, 1, 1);
    AddVariable("strPointer2Expression", kMemberText, &Pointer2Expression, 1, 1, 1, 1);
    AddVariable("BorderType", kMemberUnsignedRead, &BorderType, 1, 1, 1, 1);
    AddVariable("strBottomLabel", kMemberText, &BottomLabel, 1, 1, 1, 1);
    AddVariable("DisplayHeight", kMemberDouble, &DisplayHeight, 1, 1, 1, 1);
    AddVariable("DisplayPrecision", kMemberUnsignedRead, &DisplayPrecision, 1, 1, 1, 1);
    AddVariable("DisplayWidth", kMemberDouble, &DisplayWidth, 1, 1, 1, 1);
    AddVariable("Pointer2Width", kMemberDouble, &Pointer2Width, 1, 1, 1, 1);
    AddVariable("Pointer1Width", kMemberDouble, &Pointer1Width, 1, 1, 1, 1);
    AddVariable("Pointer2Height", kMemberDouble, &Pointer2Height, 1, 1, 1, 1);
    AddVariable("ScaleMargin", kMemberDouble, &ScaleMargin, 1, 1, 1, 1);
    AddVariable("strTopLabel", kMemberText, &TopLabel, 1, 1, 1, 1);
    // From here on, second names for text members added above with the str prefix. Each pair
    // shares one string, so there is no second value to keep in step.
    AddVariable("TopLabel", kMemberText, &TopLabel, 1, 1, 0, 0);
    AddVariable("BottomLabel", kMemberText, &BottomLabel, 1, 1, 0, 0);
    AddVariable("DisplayExpression", kMemberText, &DisplayExpression, 1, 1, 0, 0);
    AddVariable("Pointer1Expression", kMemberText, &Pointer1Expression, 1, 1, 0, 0);
    AddVariable("Pointer2Expression", kMemberText, &Pointer2Expression, 1, 1, 0, 0);
}

// As in the compass, the call order is the record's layout in both directions. A field added in
// its alphabetical place would break the reading of existing records.
void CDualCompassComponent::Serialize(CArchive& ar) {
    CIoCompComponent::Serialize(ar);
    uint32_t version = kVersion; // read back unchecked
    ExchangeField(ar, version);
    ExchangeField(ar, BorderType);
    ExchangeField(ar, BottomLabel);
    ExchangeField(ar, BottomLabelColor);
    ExchangeField(ar, DisplayBkColor);
    ExchangeField(ar, DisplayColor);
    ExchangeField(ar, DisplayExpression);
    ExchangeField(ar, DisplayHeight);
    ExchangeField(ar, DisplayPrecision);
    ExchangeField(ar, DisplayWidth);
    ExchangeField(ar, InnerColor);
    ExchangeField(ar, Pointer1Color);
    ExchangeField(ar, Pointer1Expression);
    ExchangeField(ar, Pointer1Width);
    ExchangeField(ar, Pointer2Expression);
    ExchangeField(ar, Pointer2Height);
    ExchangeField(ar, Pointer2Width);
    ExchangeField(ar, ScaleBkColor);
    ExchangeField(ar, ScaleFontColor);
    ExchangeField(ar, ScaleMargin);
    ExchangeField(ar, TopLabel);
    ExchangeField(ar, TopLabelColor);
    if (ar.IsLoading()) {
        // The loaded texts replace the ones these lists were compiled from.
        DropCompiledExpressions();
        ApplyProperties();
    }
}

// Besides dropping the compiled forms, this puts the properties again, which the compass's own
// Rebuild does not do directly. Draw calls it before evaluating, so the three numbers come from
// the current texts.
void CDualCompassComponent::Rebuild() {
    ApplyProperties();
    CDisplayComponentBase::Rebuild();
    DropCompiledExpressions();
}

void CDualCompassComponent::CreateControl() { MakeControl<CDualCompassCtrl>(false); }

// Most lengths go in as unrounded doubles, while the pointer 1 width is a whole number. At scale
// 1.5 a DisplayHeight of 5 is put as 7.5, but a Pointer1Width of 3 becomes 4.5 and is put as 4.
void CDualCompassComponent::ApplyPropertiesScaled(double s) {
    auto* c = ControlAs<CDualCompassCtrl>();
    if (!c) return;
    using K = CDualCompassCtrl;
    c->PutInt(K::kBorderType, Int(BorderType));
    // Only the control gets the translated text; the member keeps the text as entered, which is
    // also what Serialize writes.
    c->PutText(K::kBottomLabel, TranslateText(BottomLabel));
    c->PutInt(K::kBottomLabelColor, Int(BottomLabelColor));
    c->PutInt(K::kDisplayBkColor, Int(DisplayBkColor));
    c->PutInt(K::kDisplayColor, Int(DisplayColor));
    c->PutDouble(K::kDisplayHeight, DisplayHeight * s);
    c->PutInt(K::kDisplayPrecision, Int(DisplayPrecision));
    c->PutDouble(K::kDisplayWidth, DisplayWidth * s);
    c->PutInt(K::kInnerColor, Int(InnerColor));
    c->PutInt(K::kPointer1Color, Int(Pointer1Color));
    c->PutInt(K::kPointer1Width, ScaledSize(Pointer1Width, s));
    c->PutDouble(K::kPointer2Height, Pointer2Height * s);
    c->PutDouble(K::kPointer2Width, Pointer2Width * s);
    c->PutInt(K::kScaleBkColor, Int(ScaleBkColor));
    c->PutInt(K::kScaleFontColor, Int(ScaleFontColor));
    c->PutDouble(K::kScaleMargin, ScaleMargin * s);
    c->PutText(K::kTopLabel, TranslateText(TopLabel));
    c->PutInt(K::kTopLabelColor, Int(TopLabelColor));
    // These two values have no member behind them but must still follow the scale.
    c->PutDouble(K::kFixedTen, 0.5 * s);
    c->PutDouble(K::kFixedSeven, 0.5 * s);
}

void CDualCompassComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) {
    if (!fullBackground && !background) {
        if (NeedsRebuild()) Rebuild();
        // Without a control none of the three expressions is evaluated. Each has its own compiled
        // list and its own fallback, so one that fails shows 0 and leaves the other two readings
        // intact.
        if (MakeControlFor(dc)) {
            // Evaluated without the component lock: an expression may run script code.
            const double display = NumberOf(*this, DisplayExpression, m_compiledDisplay);
            const double pointer1 = NumberOf(*this, Pointer1Expression, m_compiledPointer1);
            const double pointer2 = NumberOf(*this, Pointer2Expression, m_compiledPointer2);
            // All three numbers are worked out before the control is touched, then put in one
            // callback.
            WithControl([&](CIoCompCtrl* control) {
                auto* compass = dynamic_cast<CDualCompassCtrl*>(control);
                if (!compass) return;
                compass->PutDouble(CDualCompassCtrl::kDisplayValue, display);
                compass->PutDouble(CDualCompassCtrl::kPointer1, pointer1);
                compass->PutDouble(CDualCompassCtrl::kPointer2, pointer2);
            });
        }
    }
    CIoCompComponent::Draw(dc, fullBackground, background, cancel);
}

bool CDualCompassComponent::EditProperties() {
    CDisplayInstrumentDialogs* dialogs = GetDisplayInstrumentDialogs();
    if (!dialogs) return true;
    SDualCompassDialog d;
    FillCommon(*this, d);
    d.displayExpression = DisplayExpression;
    d.pointer1Expression = Pointer1Expression;
    d.pointer2Expression = Pointer2Expression;
    d.topLabel = TopLabel;
    d.bottomLabel = BottomLabel;
    d.fields = *this;
    // A cancelled dialog ends here with the component unchanged, as d holds only copies.
    if (!dialogs->RunDualCompass(d)) return true;
    TakeCommon(*this, d);
    DisplayExpression = d.displayExpression;
    Pointer1Expression = d.pointer1Expression;
    Pointer2Expression = d.pointer2Expression;
    TopLabel = d.topLabel;
    BottomLabel = d.bottomLabel;
    // Replaces the numeric and colour fields in one go. The expressions and labels are not part of
    // SDualCompassFields and are copied one by one above.
    static_cast<SDualCompassFields&>(*this) = d.fields;
    // The next draw drops the compiled expressions on the drawing thread and compiles anew.
    OnMemberChanged();
    ApplyProperties();
    return true;
}
