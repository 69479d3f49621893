/*
 * Implements four LEDs on one base that learns what it needs about each control from an SLEDKind
 * table. A derived constructor passes its table; Draw evaluates the expression, reduces it to lit
 * or unlit and puts that under the table's id, while PutColors sends the colours and the bevel the
 * same way. Subclasses supply the control and choose when the properties go in. A null table, as
 * in the plain base, turns both paths off, and the control's type is checked before values are
 * put.
 */
#include "instruments/led_components.h"

#include "core/exposer.h"
#include "instruments/controls/led_ctrls.h"
#include "instruments/instrument_values.h"
#include "instruments/led_dialog.h"
#include "platform/archive.h"

// The round, diamond and rectangle LEDs name the instrument base as theirs; the arrow
// names the LED base.
KV_IMPLEMENT_SERIAL(CLEDComponentBase, CIoCompComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CLEDComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CLEDDiamond, CIoCompComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CLEDRectangle, CIoCompComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CLEDArrowComponent, CLEDComponentBase, VERSIONABLE_SCHEMA | 1)

namespace {

// Gives each table a plain function to point at, so the base can test for a control class without
// naming it; null gives false.
template <class T> bool IsLedOf(const CIoCompCtrl* control) { return dynamic_cast<const T*>(control) != nullptr; }

// The values follow SLEDKind's field order: test, lit, activeColor, fixedFalse, bevel,
// inactiveColor. The last five are plain integers, so two swapped ids would still compile and put
// a value under the wrong one.
const SLEDKind kRound{&IsLedOf<CiLedX>, CiLedX::kLit, CiLedX::kActiveColor, CiLedX::kFixedFalse, CiLedX::kBevel,
                      CiLedX::kInactiveColor};
const SLEDKind kDiamond{&IsLedOf<CiLedDiamondX>,      CiLedDiamondX::kLit,   CiLedDiamondX::kActiveColor,
                        CiLedDiamondX::kFixedFalse,   CiLedDiamondX::kBevel, CiLedDiamondX::kInactiveColor};
const SLEDKind kRectangle{&IsLedOf<CiLedRectangleX>,    CiLedRectangleX::kLit,   CiLedRectangleX::kActiveColor,
                          CiLedRectangleX::kFixedFalse, CiLedRectangleX::kBevel, CiLedRectangleX::kInactiveColor};
const SLEDKind kArrow{&IsLedOf<CiLedArrowX>,    CiLedArrowX::kLit,   CiLedArrowX::kActiveColor,
                      CiLedArrowX::kFixedFalse, CiLedArrowX::kBevel, CiLedArrowX::kInactiveColor};

} // namespace

// --- Base ------------------------------------------------------------------------------------------

CLEDComponentBase::CLEDComponentBase() : CLEDComponentBase(nullptr) {}

// The table is kept by pointer, not copied, so it has to outlive the component; the four above are
// file-scope constants.
CLEDComponentBase::CLEDComponentBase(const SLEDKind* kind) : m_kind(kind) {
    Transparent = 1;
}

CLEDComponentBase::~CLEDComponentBase() = default;

void CLEDComponentBase::InitProperties() {
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddVariable("ActiveColor", kMemberColor, &ActiveColor, 1, 1, 1, 1);
    AddVariable("Bevel", kMemberUnsignedRead, &Bevel, 1, 1, 1, 1);
    AddVariable("InactiveColor", kMemberColor, &InactiveColor, 1, 1, 1, 1);
    AddVariable("strExpression", kMemberText, &strExpression, 1, 1, 1, 1);
    AddVariable("Expression", kMemberText, &strExpression, 1, 1, 0, 0);
}

void CLEDComponentBase::Serialize(CArchive& ar) {
    CIoCompComponent::Serialize(ar);
    if (ar.IsStoring()) {
        // The arrow's BodyLength, HeadSize and Style are written whatever the LED's shape, so the
        // record has one form; with no version in it, the order must stay the same as in the read
        // below.
        ar << ActiveColor << Bevel << BodyLength << strExpression << HeadSize << InactiveColor << Style;
        return;
    }
    ar >> ActiveColor >> Bevel >> BodyLength >> strExpression >> HeadSize >> InactiveColor >> Style;
    DeleteFormulaItems(m_compiledExpression);
    ApplyProperties();
}

void CLEDComponentBase::Rebuild() {
    CIoCompComponent::Rebuild();
    DeleteFormulaItems(m_compiledExpression);
}

void CLEDComponentBase::Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) {
    // The m_kind test also guards the lambda below, which follows the pointer without testing it.
    if (!fullBackground && !background && m_kind) {
        if (NeedsRebuild()) Rebuild();
        MakeControlFor(dc);
        const auto own = [this](CIoCompCtrl* control) { return control && m_kind->isOwnControl(control); };
        if (WithControl(own)) {
            // Evaluated without the component lock: an expression may run script code.
            double value = 0;
            if (!EvaluateInstrumentNumber(*this, strExpression, m_compiledExpression, value)) value = 0;
            const bool lit = IsLit(value);
            // The lit state was worked out without the lock, so the control is fetched and tested
            // afresh before the put.
            WithControl([&](CIoCompCtrl* control) {
                if (own(control)) control->PutBool(m_kind->lit, lit);
            });
        }
    }
    CIoCompComponent::Draw(dc, fullBackground, background, cancel);
}

// Moves only the right and bottom edges: left 100 gives right 120.
void CLEDComponentBase::SetDefaultSize() {
    m_rect.right = m_rect.left + kDefaultSize;
    m_rect.bottom = m_rect.top + kDefaultSize;
}

void CLEDComponentBase::PutColors(CIoCompCtrl* control) const {
    if (!control || !m_kind || !m_kind->isOwnControl(control)) return;
    // The test above returns before updates go off, so a refused control is not left switched off;
    // the four puts then go in as one group.
    control->EnableUpdates(false);
    control->PutInt(m_kind->activeColor, static_cast<int32_t>(ActiveColor));
    control->PutBool(m_kind->fixedFalse, false);
    control->PutInt(m_kind->bevel, static_cast<int32_t>(Bevel));
    control->PutInt(m_kind->inactiveColor, static_cast<int32_t>(InactiveColor));
    control->EnableUpdates(true);
}

bool CLEDComponentBase::EditProperties() { return RunDialog(false); }

// Style, head size and body length travel even when arrow is false, so that the copy back does not
// bring in SLEDDialog's defaults.
bool CLEDComponentBase::RunDialog(bool arrow) {
    CLEDDialogs* dialogs = GetLEDDialogs();
    if (!dialogs) return true;
    SLEDDialog d;
    d.arrow = arrow;
    d.macroNames = m_macroNames;
    d.macroTexts = m_macroTexts;
    d.expression = strExpression;
    d.activeColor = ActiveColor;
    d.inactiveColor = InactiveColor;
    d.transparent = Transparent;
    d.backColor = BackColor;
    d.speedKey = m_strSpeedKey;
    d.style = Style;
    d.bevel = Bevel;
    d.headSize = HeadSize;
    d.bodyLength = BodyLength;
    if (!dialogs->Run(d)) return true;
    strExpression = d.expression;
    ActiveColor = d.activeColor;
    InactiveColor = d.inactiveColor;
    Transparent = d.transparent;
    BackColor = d.backColor;
    m_strSpeedKey = d.speedKey;
    Style = d.style;
    Bevel = d.bevel;
    HeadSize = d.headSize;
    BodyLength = d.bodyLength;
    // The next draw rebuilds: it drops the compiled expression on the drawing thread.
    OnMemberChanged();
    ApplyProperties();
    return true;
}

// --- Round -----------------------------------------------------------------------------------------

CLEDComponent::CLEDComponent() : CLEDComponentBase(&kRound) {}

void CLEDComponent::CreateControl() { MakeControl<CiLedX>(false); }

// Overrides ApplyProperties itself where the other shapes supply ApplyPropertiesScaled;
// WithControl gives the lock that PutColors expects.
bool CLEDComponent::ApplyProperties() {
    WithControl([this](CIoCompCtrl* control) { PutColors(control); });
    return true;
}

// --- Diamond and rectangle -------------------------------------------------------------------------

CLEDDiamond::CLEDDiamond() : CLEDComponentBase(&kDiamond) {}

void CLEDDiamond::CreateControl() { MakeControl<CiLedDiamondX>(false); }

// The scale goes unused because the colours and the bevel are not lengths.
void CLEDDiamond::ApplyPropertiesScaled(double) { PutColors(Control()); }

CLEDRectangle::CLEDRectangle() : CLEDComponentBase(&kRectangle) {}

void CLEDRectangle::CreateControl() { MakeControl<CiLedRectangleX>(false); }

void CLEDRectangle::ApplyPropertiesScaled(double) { PutColors(Control()); }

// --- Arrow -------------------------------------------------------------------------------------------

CLEDArrowComponent::CLEDArrowComponent() : CLEDComponentBase(&kArrow) {}

// Stands in for the base's list and does not add to it: the base's version would return at once
// after the flag is set, so the shared names are registered again here.
void CLEDArrowComponent::InitProperties() {
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddVariable("ActiveColor", kMemberColor, &ActiveColor, 1, 1, 1, 1);
    AddVariable("Bevel", kMemberUnsignedRead, &Bevel, 1, 1, 1, 1);
    AddVariable("InactiveColor", kMemberColor, &InactiveColor, 1, 1, 1, 1);
    AddVariable("Style", kMemberUnsignedRead, &Style, 1, 1, 1, 1);
    AddVariable("strExpression", kMemberText, &strExpression, 1, 1, 1, 1);
    AddVariable("Expression", kMemberText, &strExpression, 1, 1, 0, 0);
}

bool CLEDArrowComponent::EditProperties() { return RunDialog(true); }

void CLEDArrowComponent::SetDefaultSize() {
    m_rect.right = m_rect.left + 2 * kDefaultSize;
    m_rect.bottom = m_rect.top + kDefaultSize;
}

void CLEDArrowComponent::CreateControl() { MakeControl<CiLedArrowX>(false); }

void CLEDArrowComponent::ApplyPropertiesScaled(double scale) {
    CIoCompCtrl* control = Control();
    // Kind() needs no null test, since the constructor passes kArrow.
    if (!control || !Kind()->isOwnControl(control)) return;
    control->EnableUpdates(false);
    // The ids come straight from CiLedArrowX, as SLEDKind has none for the body, the head or the
    // style.
    control->PutInt(CiLedArrowX::kActiveColor, static_cast<int32_t>(ActiveColor));
    control->PutInt(CiLedArrowX::kBodyLength, ScaledPixels(BodyLength, scale));
    control->PutInt(CiLedArrowX::kHeadSize, ScaledPixels(HeadSize, scale));
    control->PutBool(CiLedArrowX::kFixedFalse, false);
    control->PutInt(CiLedArrowX::kBevel, static_cast<int32_t>(Bevel));
    control->PutInt(CiLedArrowX::kInactiveColor, static_cast<int32_t>(InactiveColor));
    control->PutInt(CiLedArrowX::kStyle, static_cast<int32_t>(Style));
    control->EnableUpdates(true);
}
