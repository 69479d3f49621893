/*
 * Shows the number a name holds on a slider and writes the operator's drags back to it. A mouse
 * message goes through the drag arithmetic to the control's pointer, and the write then takes its
 * value from the control. A draw first retries a write the update interval held back, then reads
 * the name and lets the pointer follow. Both directions share m_follow: a position unequal to its
 * `last` counts as not yet written. It is touched only inside WithControl, while the name itself
 * is read and written outside.
 */
#include "instruments/slider_component.h"

#include <optional>

#include "core/clock.h"
#include "document/document_access.h"
#include "instruments/controls/slider_ctrl.h"
#include "instruments/operator_dialogs.h"
#include "pages/window_message.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CSliderComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)

CSliderComponent::CSliderComponent() = default;

double CSliderComponent::ClockTime() { return GetClockTime(); }

double CSliderComponent::LastKnownPosition() {
    return WithControl([this](CIoCompCtrl*) { return m_follow.last; });
}

// The flag makes repeated calls return at once, so the names are registered a single time.
// "strSetChannel" and "SetChannel" are given the same address, so both names reach one specifier.
void CSliderComponent::InitProperties() {
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddVariable("ActiveColor", kMemberColor, &ActiveColor, 1, 1, 1, 1);
    AddVariable("strSetChannel", kMemberSpecifier, &SetChannel, 1, 1, 1, 1);
    AddVariable("InactiveColor", kMemberColor, &InactiveColor, 1, 1, 1, 1);
    AddVariable("ArrowStep", kMemberFloat, &ArrowStep, 1, 1, 1, 1);
    AddVariable("PageStep", kMemberFloat, &PageStep, 1, 1, 1, 1);
    AddVariable("MouseWheel", kMemberFloat, &MouseWheel, 1, 1, 1, 1);
    AddVariable("PointerMargin", kMemberInt, &PointerMargin, 1, 1, 1, 1);
    AddVariable("PointerSize", kMemberInt, &PointerSize, 1, 1, 1, 1);
    AddVariable("RangeMax", kMemberFloat, &RangeMax, 1, 1, 1, 1);
    AddVariable("RangeMin", kMemberFloat, &RangeMin, 1, 1, 1, 1);
    AddVariable("TrackStyle", kMemberInt, &TrackStyle, 1, 1, 1, 1);
    AddVariable("PointerStyle", kMemberInt, &PointerStyle, 1, 1, 1, 1);
    AddVariable("TrackColor", kMemberColor, &TrackColor, 1, 1, 1, 1);
    AddVariable("Horizontal", kMemberInt, &Horizontal, 1, 1, 1, 1);
    AddVariable("ReverseScale", kMemberFlag, &ReverseScale, 1, 1, 1, 1);
    AddVariable("EndsMargin", kMemberInt, &EndsMargin, 1, 1, 1, 1);
    RegisterTicks(*this);
    AddVariable("TickOrientation", kMemberInt, &TickOrientation, 1, 1, 1, 1);
    AddVariable("UpdateRate", kMemberDouble, &UpdateRate, 1, 1, 1, 1);
    AddVariable("SetChannel", kMemberSpecifier, &SetChannel, 1, 1, 0, 0);
}

// The record holds values without names, so the storing and loading chains must list the same
// fields in the same order. A new field goes after the existing ones, with a raised kVersion and
// its own version test, as UpdateRate does: a version 2 record ends before it, and reading it
// there would consume what follows.
void CSliderComponent::Serialize(CArchive& ar) {
    CIoCompComponent::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion << std::string() << RangeMin << RangeMax << ArrowStep << PageStep << MouseWheel << ActiveColor
           << InactiveColor << PointerStyle << PointerMargin << PointerSize << TicksMargin << ShowTickLabels
           << TickLabelPrecision << TickLabelMargin << ShowMajorTicks << MajorTickCount << MajorTickLength
           << MajorTickColor << ShowMinorTicks << MinorTickCount << MinorTickLength << MinorTickColor
           << MinorTickAlign << TickLabelColor << ReverseScale << Horizontal << TickOrientation << TrackStyle
           << TrackColor << EndsMargin << m_nReserved;
        SetChannel.Serialize(ar);
        ar << UpdateRate;
        return;
    }
    uint32_t version = 0;
    std::string legacy;
    ar >> version >> legacy >> RangeMin >> RangeMax >> ArrowStep >> PageStep >> MouseWheel >> ActiveColor >>
        InactiveColor >> PointerStyle >> PointerMargin >> PointerSize >> TicksMargin >> ShowTickLabels >>
        TickLabelPrecision >> TickLabelMargin >> ShowMajorTicks >> MajorTickCount >> MajorTickLength >>
        MajorTickColor >> ShowMinorTicks >> MinorTickCount >> MinorTickLength >> MinorTickColor >> MinorTickAlign >>
        TickLabelColor >> ReverseScale >> Horizontal >> TickOrientation >> TrackStyle >> TrackColor >> EndsMargin >>
        m_nReserved;
    if (version <= 1) SetChannel.SetText(legacy);
    if (version >= 2) SetChannel.Serialize(ar);
    if (version >= 3) ar >> UpdateRate;
    WithControl([this](CIoCompCtrl*) { m_follow.last = SSetPointFollow::kNone; });
    ApplyProperties();
}

void CSliderComponent::CreateControl() { MakeControl<CSliderCtrl>(true); }

// Pixel sizes go through ScaledSize, while ranges, steps, styles and colours are put as stored. At
// scale 1.25 a PointerSize of 10 becomes 12.
void CSliderComponent::ApplyPropertiesScaled(double scale) {
    CSliderCtrl* slider = ControlAs<CSliderCtrl>();
    if (!slider) return;
    using S = CSliderCtrl;
    slider->PutDouble(S::kRangeMax, RangeMax);
    slider->PutDouble(S::kRangeMin, RangeMin);
    slider->PutDouble(S::kArrowStep, ArrowStep);
    slider->PutDouble(S::kPageStep, PageStep);
    slider->PutDouble(S::kMouseWheel, MouseWheel);
    slider->PutInt(S::kTrackStyle, TrackStyle);
    slider->PutInt(S::kActiveColor, static_cast<int32_t>(ActiveColor));
    slider->PutInt(S::kInactiveColor, static_cast<int32_t>(InactiveColor));
    slider->PutInt(S::kPointerStyle, PointerStyle);
    slider->PutInt(S::kPointerSize, ScaledSize(PointerSize, scale));
    slider->PutInt(S::kPointerMargin, ScaledSize(PointerMargin, scale));
    PutTicks<S>(*slider, scale);
    slider->PutInt(S::kTrackColor, static_cast<int32_t>(TrackColor));
    slider->PutInt(S::kHorizontal, Horizontal);
    slider->PutInt(S::kTickOrientation, TickOrientation);
    slider->PutBool(S::kReverseScale, ReverseScale != 0);
    slider->PutInt(S::kEndsMargin, ScaledSize(EndsMargin, scale));
    slider->PutBool(S::kTrackEnabled, true);
    slider->PutBool(S::kEnabled, true);
}

void CSliderComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) {
    if (fullBackground || background) return;
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    if (WithControl([](CIoCompCtrl* control) { return dynamic_cast<CSliderCtrl*>(control) != nullptr; })) {
        if (NeedsRebuild()) Rebuild();
        // Gives a position held back by the update interval another try before the name is read.
        // Until one read has succeeded this is skipped, since the control's position does not come
        // from the name yet and must not be written to it.
        if (!WithControl([this](CIoCompCtrl*) { return m_follow.firstDraw; })) OnControlChanged();
        double value = 0;
        if (ReadSetTarget(*this, SetChannel, value)) {
            WithControl([&](CIoCompCtrl* control) {
                auto* slider = dynamic_cast<CSliderCtrl*>(control);
                if (!slider) return;
                if (m_follow.firstDraw) {
                    m_follow.firstDraw = false;
                    slider->PutDouble(CSliderCtrl::kPosition, value);
                }
                if (m_follow.last == SSetPointFollow::kNone) m_follow.last = value;
                // The pointer follows the name only while it stands at the last known position.
                // With `last` at 40 and the pointer dragged to 55 but not yet written, a read of
                // 40 leaves it at 55.
                if (slider->Position() == m_follow.last) slider->MovePointer(value);
            });
        }
        WithControl([this](CIoCompCtrl* control) {
            if (auto* slider = dynamic_cast<CSliderCtrl*>(control)) slider->SetActive(HasFocus());
        });
    }
    CIoCompComponent::Draw(dc, false, false, cancel);
}

void CSliderComponent::OnControlChanged() {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    const std::optional<double> write = WithControl([this](CIoCompCtrl* control) -> std::optional<double> {
        auto* slider = dynamic_cast<CSliderCtrl*>(control);
        if (!slider) return std::nullopt;
        const double p = slider->Position();
        // Tested before the rate gate, because TakeWrite stamps the time when it passes: an
        // unchanged position must not use up the interval.
        if (p == m_follow.last) return std::nullopt;
        // A refusal leaves `last` as it was, so the position still differs and a later draw can
        // send it.
        if (!m_follow.TakeWrite(ClockTime(), UpdateRate)) return std::nullopt;
        m_follow.last = p;
        return p;
    });
    // The assignment runs after WithControl has returned, so name resolution does not happen under
    // the component lock. `last` already equals the position by now, so a failed assignment is not
    // repeated for the same position.
    if (write) WriteSetTarget(*this, SetChannel, *write);
}

// The right and bottom edges are outside: with left 10 and right 20, x 19 is in and 20 is not.
bool CSliderComponent::Inside(int32_t x, int32_t y) const {
    return x >= m_rect.left && x < m_rect.right && y >= m_rect.top && y < m_rect.bottom;
}

// A press anchors the drag at the control's current position, so the pointer does not jump to the
// point pressed. With Shift or Control held it takes the focus but starts no drag. A press outside
// gives up the focus, which also stops a drag.
bool CSliderComponent::OnLButtonDown(uint32_t flags, int32_t x, int32_t y) {
    if (!Inside(x, y)) {
        KillFocus();
        return false;
    }
    SetFocus();
    if (flags & (kMouseFlagShift | kMouseFlagControl)) return true;
    const double value = WithControl([](CIoCompCtrl* control) {
        auto* slider = dynamic_cast<CSliderCtrl*>(control);
        return slider ? slider->Position() : 0.0;
    });
    m_drag.Start(x, y, value);
    return true;
}

// A release outside the rectangle does not stop the drag in OnLButtonUp, so the first move without
// the button ends it here. With the button held, moves outside are skipped and the anchor stays,
// so on re-entry one step covers the whole distance from the last point used.
bool CSliderComponent::OnMouseMove(uint32_t flags, int32_t x, int32_t y) {
    if (!(flags & kMouseFlagLeftButton))
        m_drag.Stop();
    else if (m_drag.Dragging() && Inside(x, y))
        DragStep(x, y);
    return false;
}

bool CSliderComponent::OnLButtonUp(uint32_t, int32_t x, int32_t y, const std::string&) {
    if (!Inside(x, y)) return false;
    if (m_drag.Dragging()) {
        // Stopping first does not disturb the last step: Step works from the anchor and does not
        // look at the dragging flag.
        m_drag.Stop();
        DragStep(x, y);
    }
    return true;
}

void CSliderComponent::KillFocus() {
    CIoCompComponent::KillFocus();
    m_drag.Stop();
}

// The pointer has to move first, because OnControlChanged takes the value to write from the
// control. If the interval refuses that write, the draw asked for by Invalidate can try again.
void CSliderComponent::DragStep(int32_t x, int32_t y) {
    const auto value = m_drag.Step(x, y, m_rect,
                                   {Horizontal != 0, ReverseScale != 0, PointerSize, EndsMargin, RangeMin, RangeMax});
    if (!value) return;
    WithControl([&](CIoCompCtrl* control) {
        if (auto* slider = dynamic_cast<CSliderCtrl*>(control)) slider->MovePointer(*value);
    });
    OnControlChanged();
    Invalidate();
}

// The sheet works on copies, so without a dialog service, or when the sheet is not accepted, the
// fields stay as they were; the result is true either way. ApplyProperties comes last so that the
// control gets the accepted values.
bool CSliderComponent::EditProperties() {
    SSliderSheet sheet;
    sheet.macroNames = m_macroNames;
    sheet.macroTexts = m_macroTexts;
    sheet.backColor = BackColor;
    sheet.activeColor = ActiveColor;
    sheet.setChannel = SetChannel.GetText();
    sheet.inactiveColor = InactiveColor;
    sheet.pointerMargin = PointerMargin;
    sheet.pointerSize = PointerSize;
    sheet.arrowStep = ArrowStep;
    sheet.pageStep = PageStep;
    sheet.mouseWheel = MouseWheel;
    sheet.rangeMax = RangeMax;
    sheet.rangeMin = RangeMin;
    sheet.speedKey = m_strSpeedKey;
    sheet.trackStyle = TrackStyle;
    sheet.pointerStyle = PointerStyle;
    sheet.transparent = Transparent;
    sheet.trackColor = TrackColor;
    sheet.horizontal = Horizontal;
    sheet.endsMargin = EndsMargin;
    sheet.reverseScale = ReverseScale;
    sheet.updateRate = static_cast<float>(UpdateRate);
    sheet.ticks = TicksPageOf(*this, TickOrientation, false);
    COperatorDialogs* dialogs = GetOperatorDialogs();
    if (!dialogs || !dialogs->RunSlider(sheet)) return true;
    BackColor = sheet.backColor;
    ActiveColor = sheet.activeColor;
    InactiveColor = sheet.inactiveColor;
    PointerMargin = sheet.pointerMargin;
    PointerSize = sheet.pointerSize;
    ArrowStep = static_cast<float>(sheet.arrowStep);
    PageStep = static_cast<float>(sheet.pageStep);
    MouseWheel = static_cast<float>(sheet.mouseWheel);
    RangeMax = static_cast<float>(sheet.rangeMax);
    RangeMin = static_cast<float>(sheet.rangeMin);
    m_strSpeedKey = sheet.speedKey;
    TrackStyle = sheet.trackStyle;
    PointerStyle = sheet.pointerStyle;
    Transparent = sheet.transparent;
    TrackColor = sheet.trackColor;
    Horizontal = sheet.horizontal;
    EndsMargin = sheet.endsMargin;
    ReverseScale = sheet.reverseScale;
    UpdateRate = sheet.updateRate;
    TakeTicksPage(*this, sheet.ticks);
    TickOrientation = sheet.ticks.tickOrientation;
    SetChannel.Reset();
    SetChannel.SetText(sheet.setChannel);
    ApplyProperties();
    return true;
}
