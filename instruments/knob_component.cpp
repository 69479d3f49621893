/*
 * Keeps a rotary control and a named value in step in both directions. Draw reads the set target
 * and moves the pointer to it as long as the pointer still stands where m_follow.last says. A turn
 * by the mouse goes from OnLButtonDown through OnMouseMove to DragStep, which moves the pointer
 * and lets OnControlChanged write the result. m_follow holds the last known position and limits
 * how often a new one is written, while m_dAccumulated carries the unbounded value in jog-wheel
 * mode.
 */
#include "instruments/knob_component.h"

#include <cmath>
#include <optional>
#include <utility>

#include "core/clock.h"
#include "document/document_access.h"
#include "instruments/controls/knob_ctrl.h"
#include "instruments/operator_dialogs.h"
#include "pages/window_message.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CKnobComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)

CKnobComponent::CKnobComponent() = default;

double CKnobComponent::ClockTime() { return GetClockTime(); }

double CKnobComponent::LastKnownPosition() {
    // WithControl serves here for its lock alone; the answer does not depend on there being a
    // control.
    return WithControl([this](CIoCompCtrl*) { return m_follow.last; });
}

void CKnobComponent::InitProperties() {
    // A second call would register every name twice.
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddVariable("strSetChannel", kMemberSpecifier, &SetChannel, 1, 1, 1, 1);
    AddVariable("RangeMax", kMemberFloat, &RangeMax, 1, 1, 1, 1);
    AddVariable("RangeMin", kMemberFloat, &RangeMin, 1, 1, 1, 1);
    AddVariable("ArrowStep", kMemberFloat, &ArrowStep, 1, 1, 0, 1);
    AddVariable("PageStep", kMemberFloat, &PageStep, 1, 1, 0, 1);
    AddVariable("MouseWheel", kMemberFloat, &MouseWheel, 1, 1, 0, 1);
    AddVariable("StartDegrees", kMemberInt, &StartDegrees, 1, 1, 1, 1);
    // MaxDegrees and ArcLength are two names for one member, as are InactiveColor and
    // IndicatorColor below, so setting either name changes both.
    AddVariable("MaxDegrees", kMemberInt, &ArcLength, 1, 1, 0, 1);
    AddVariable("ArcLength", kMemberInt, &ArcLength, 1, 1, 1, 1);
    AddVariable("KnobStyle", kMemberInt, &KnobStyle, 1, 1, 1, 1);
    AddVariable("ActiveColor", kMemberColor, &ActiveColor, 1, 1, 0, 1);
    AddVariable("InactiveColor", kMemberColor, &IndicatorColor, 1, 1, 0, 1);
    AddVariable("IndicatorColor", kMemberColor, &IndicatorColor, 1, 1, 1, 1);
    AddVariable("IndicatorStyle", kMemberInt, &IndicatorStyle, 1, 1, 1, 1);
    AddVariable("IndicatorSize", kMemberInt, &IndicatorSize, 1, 1, 1, 1);
    AddVariable("IndicatorMargin", kMemberInt, &IndicatorMargin, 1, 1, 1, 1);
    AddVariable("ShowPosition", kMemberFlag, &ShowPosition, 1, 1, 1, 1);
    AddVariable("PositionPrecision", kMemberInt, &PositionPrecision, 1, 1, 1, 1);
    AddVariable("strPositionUnits", kMemberText, &PositionUnits, 1, 1, 1, 1);
    RegisterTicks(*this);
    AddVariable("UpdateRate", kMemberDouble, &UpdateRate, 1, 1, 1, 1);
    // The set target and the units are reachable without the "str" prefix too, on the same storage
    // but with different flags.
    AddVariable("SetChannel", kMemberSpecifier, &SetChannel, 1, 1, 0, 0);
    AddVariable("PositionUnits", kMemberText, &PositionUnits, 1, 1, 0, 0);
}

void CKnobComponent::Serialize(CArchive& ar) {
    CIoCompComponent::Serialize(ar);
    if (ar.IsStoring()) {
        // The empty string fills the place where version 1 kept its set target. Reading follows
        // this exact order, so a new field belongs at the very end, with a higher kVersion and its
        // own version test below.
        ar << kVersion << std::string() << RangeMin << RangeMax << ArrowStep << PageStep << MouseWheel
           << StartDegrees << ArcLength << KnobStyle << ActiveColor << IndicatorColor << IndicatorStyle
           << IndicatorSize << IndicatorMargin << ShowPosition << PositionPrecision << PositionUnits << TicksMargin
           << ShowTickLabels << TickLabelPrecision << TickLabelMargin << ShowMajorTicks << MajorTickCount
           << MajorTickLength << MajorTickColor << ShowMinorTicks << MinorTickCount << MinorTickLength
           << MinorTickColor << MinorTickAlign << TickLabelColor;
        SetChannel.Serialize(ar);
        ar << UpdateRate << m_nJogMode;
        return;
    }
    uint32_t version = 0;
    std::string legacy;
    ar >> version >> legacy >> RangeMin >> RangeMax >> ArrowStep >> PageStep >> MouseWheel >> StartDegrees >>
        ArcLength >> KnobStyle >> ActiveColor >> IndicatorColor >> IndicatorStyle >> IndicatorSize >>
        IndicatorMargin >> ShowPosition >> PositionPrecision >> PositionUnits >> TicksMargin >> ShowTickLabels >>
        TickLabelPrecision >> TickLabelMargin >> ShowMajorTicks >> MajorTickCount >> MajorTickLength >>
        MajorTickColor >> ShowMinorTicks >> MinorTickCount >> MinorTickLength >> MinorTickColor >> MinorTickAlign >>
        TickLabelColor;
    // A version 1 record ends with the fields above, so its target comes from the text; a version
    // 3 record has a stored target and an update interval but leaves m_nJogMode as it was.
    if (version == 1) SetChannel.SetText(legacy);
    if (version >= 2) SetChannel.Serialize(ar);
    if (version >= 3) ar >> UpdateRate;
    if (version >= 4) ar >> m_nJogMode;
    // The position known before belongs to the old target, so it is forgotten and the next
    // successful read in Draw supplies a new one.
    WithControl([this](CIoCompCtrl*) { m_follow.last = SSetPointFollow::kNone; });
    ApplyProperties();
}

void CKnobComponent::CreateControl() { MakeControl<CKnobCtrl>(true); }

void CKnobComponent::ApplyPropertiesScaled(double scale) {
    CKnobCtrl* knob = ControlAs<CKnobCtrl>();
    // Without a control the component's own fields are not adjusted either; that waits until one
    // exists.
    if (!knob) return;
    if (m_nJogMode == 1 || m_nJogMode == 2) {
        StartDegrees = 0;
        // The sign of the arc carries the direction: 360 for mode 1, -360 for mode 2.
        ArcLength = m_nJogMode == 1 ? 360 : -360;
        RangeMin = 0;
        ShowTickLabels = 0;
        ShowPosition = 0;
        // RangeMin is 0 here, so a negative maximum is mirrored to keep the range in order: -50
        // becomes 50.
        if (RangeMax < 0) RangeMax = -RangeMax;
    } else {
        StartDegrees = WrapStartDegrees(StartDegrees);
        // Swapped in the component itself, so a range of 80 to 20 is also stored and shown in the
        // dialog as 20 to 80.
        if (RangeMax < RangeMin) std::swap(RangeMax, RangeMin);
    }
    using K = CKnobCtrl;
    knob->PutDouble(K::kRangeMax, RangeMax);
    knob->PutDouble(K::kRangeMin, RangeMin);
    knob->PutDouble(K::kArrowStep, ArrowStep);
    knob->PutDouble(K::kPageStep, PageStep);
    knob->PutDouble(K::kMouseWheel, MouseWheel);
    knob->PutInt(K::kStartDegrees, StartDegrees);
    knob->PutInt(K::kArcLength, ArcLength);
    knob->PutInt(K::kKnobStyle, KnobStyle);
    knob->PutInt(K::kActiveColor, static_cast<int32_t>(ActiveColor));
    knob->PutInt(K::kIndicatorColor, static_cast<int32_t>(IndicatorColor));
    knob->PutInt(K::kIndicatorStyle, IndicatorStyle);
    // Only pixel sizes follow the drawing scale; angles, steps and range values are the same at
    // every scale.
    knob->PutInt(K::kIndicatorSize, ScaledSize(IndicatorSize, scale));
    knob->PutInt(K::kIndicatorMargin, ScaledSize(IndicatorMargin, scale));
    knob->PutBool(K::kShowPosition, ShowPosition != 0);
    knob->PutInt(K::kPositionPrecision, PositionPrecision);
    knob->PutText(K::kPositionUnits, PositionUnits);
    PutTicks<K>(*knob, scale);
    knob->PutInt(K::kIndicatorSize, ScaledSize(IndicatorSize, scale));
}

void CKnobComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) {
    if (fullBackground || background) return;
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    // The draw that creates the control skips this block and goes straight to the base, so the
    // target is first read at the draw after it.
    if (HasControl()) {
        if (NeedsRebuild()) Rebuild();
        // A position held back by the update interval gets another chance here, before the target
        // is read. While firstDraw is set this is skipped, so the control's initial position is
        // not written from here.
        if (!WithControl([this](CIoCompCtrl*) { return m_follow.firstDraw; })) OnControlChanged();
        double value = 0;
        if (ReadSetTarget(*this, SetChannel, value)) {
            WithControl([&](CIoCompCtrl* control) {
                auto* knob = dynamic_cast<CKnobCtrl*>(control);
                if (!knob) return;
                // The first value read is put straight in as the position, with no comparison,
                // since the control has shown nothing of the target yet.
                if (m_follow.firstDraw) {
                    m_follow.firstDraw = false;
                    knob->PutDouble(CKnobCtrl::kPosition, value);
                }
                // On the first draw this makes the last known position equal to the one just put
                // in, so the comparisons below start from a match.
                if (m_follow.last == SSetPointFollow::kNone) m_follow.last = value;
                if (m_nJogMode != 0) {
                    // The pointer covers one turn while the last value is unbounded, so the
                    // remainder is compared: 250 on a range of 100 matches a pointer at 50.
                    if (knob->Position() == std::fmod(m_follow.last, static_cast<double>(RangeMax)))
                        knob->MovePointer(JogPointer(value, RangeMax));
                    m_dAccumulated = value;
                } else if (knob->Position() == m_follow.last) {
                    knob->MovePointer(value);
                }
            });
        }
        WithControl([this](CIoCompCtrl* control) {
            // Runs even when the target could not be read, so the focus display does not depend on
            // the channel.
            if (auto* knob = dynamic_cast<CKnobCtrl*>(control)) knob->SetActive(HasFocus());
        });
    }
    // Comes last because it paints: the pointer and the active state set above are then in this
    // picture.
    CIoCompComponent::Draw(dc, fullBackground, background, cancel);
}

void CKnobComponent::OnControlChanged() {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    // An empty result means there is nothing to write: no control, an unchanged position, or an
    // interval that has not passed.
    const std::optional<double> write = WithControl([this](CIoCompCtrl* control) -> std::optional<double> {
        auto* knob = dynamic_cast<CKnobCtrl*>(control);
        if (!knob) return std::nullopt;
        const double p = knob->Position();
        if (p == std::fmod(m_follow.last, static_cast<double>(RangeMax)) || p == m_follow.last) return std::nullopt;
        // The interval is asked only once a difference is found. A refusal leaves m_follow.last
        // alone, so the position still differs and a later draw or drag step tries again.
        if (!m_follow.TakeWrite(ClockTime(), UpdateRate)) return std::nullopt;
        m_follow.last = m_nJogMode != 0 ? m_dAccumulated : p;
        return m_follow.last;
    });
    // Written after WithControl has returned, so the component lock taken there is not held during
    // the write.
    if (write) WriteSetTarget(*this, SetChannel, *write);
}

bool CKnobComponent::Inside(int32_t x, int32_t y) const {
    // The right and bottom edges are excluded: a rectangle from 10 to 20 takes 19 but not 20, and
    // an empty one takes no point.
    return x >= m_rect.left && x < m_rect.right && y >= m_rect.top && y < m_rect.bottom;
}

bool CKnobComponent::OnLButtonDown(uint32_t flags, int32_t x, int32_t y) {
    if (!Inside(x, y)) {
        // A press elsewhere also ends a drag in progress, through this class's KillFocus.
        KillFocus();
        return false;
    }
    SetFocus();
    // With Shift or Ctrl held the press gives focus and is used up, but starts no drag.
    if (flags & (kMouseFlagShift | kMouseFlagControl)) return true;
    // In jog-wheel mode the pointer has lost the count of full turns, so the drag starts from the
    // accumulated value instead.
    const double value = m_nJogMode != 0 ? m_dAccumulated : WithControl([](CIoCompCtrl* control) {
        auto* knob = dynamic_cast<CKnobCtrl*>(control);
        return knob ? knob->Position() : 0.0;
    });
    m_drag.Start(KnobAngle(m_rect, x, y), value);
    return true;
}

bool CKnobComponent::OnMouseMove(uint32_t flags, int32_t x, int32_t y) {
    // A move without the button means it was released where this component did not see it, so the
    // drag ends here. With the button down but the point outside, the drag is only paused and goes
    // on when the mouse returns.
    if (!(flags & kMouseFlagLeftButton))
        m_drag.Stop();
    else if (m_drag.Dragging() && Inside(x, y))
        DragStep(KnobAngle(m_rect, x, y));
    return false;
}

bool CKnobComponent::OnLButtonUp(uint32_t, int32_t x, int32_t y, const std::string&) {
    // A release outside does not stop the drag here; the next move without the button does.
    if (!Inside(x, y)) return false;
    if (m_drag.Dragging()) {
        m_drag.Stop();
        DragStep(KnobAngle(m_rect, x, y));
    }
    return true;
}

void CKnobComponent::KillFocus() {
    CIoCompComponent::KillFocus();
    m_drag.Stop();
}

void CKnobComponent::DragStep(double angle) {
    const auto move = m_drag.Step(angle, {RangeMin, RangeMax, ArcLength, m_nJogMode});
    if (!move) return;
    // OnControlChanged compares the pointer and, in jog-wheel mode, writes m_dAccumulated, so both
    // must be up to date before it is called.
    if (m_nJogMode != 0) m_dAccumulated = move->value;
    WithControl([&](CIoCompCtrl* control) {
        if (auto* knob = dynamic_cast<CKnobCtrl*>(control)) knob->MovePointer(move->pointer);
    });
    OnControlChanged();
    Invalidate();
}

bool CKnobComponent::EditProperties() {
    SKnobSheet sheet;
    sheet.macroNames = m_macroNames;
    sheet.macroTexts = m_macroTexts;
    sheet.setChannel = SetChannel.GetText();
    sheet.rangeMin = RangeMin;
    sheet.rangeMax = RangeMax;
    sheet.arrowStep = ArrowStep;
    sheet.pageStep = PageStep;
    sheet.mouseWheel = MouseWheel;
    sheet.startDegrees = StartDegrees;
    sheet.arcLength = ArcLength;
    sheet.jogWheel = m_nJogMode != 0 ? 1 : 0;
    // The mode is split into a switch and a direction: 2 gives 1 and 2, and 0 gives 0 with
    // direction 1 preselected.
    sheet.jogDirection = m_nJogMode != 0 ? m_nJogMode : 1;
    sheet.updateRate = static_cast<float>(UpdateRate);
    sheet.knobStyle = KnobStyle;
    sheet.showPosition = ShowPosition;
    sheet.positionPrecision = PositionPrecision;
    sheet.positionUnits = PositionUnits;
    sheet.indicatorSize = IndicatorSize;
    sheet.indicatorMargin = IndicatorMargin;
    sheet.indicatorColor = IndicatorColor;
    sheet.indicatorStyle = IndicatorStyle;
    sheet.activeColor = ActiveColor;
    sheet.transparent = Transparent;
    sheet.backColor = BackColor;
    sheet.speedKey = m_strSpeedKey;
    sheet.ticks = TicksPageOf(*this, 0, true);
    COperatorDialogs* dialogs = GetOperatorDialogs();
    // With no dialogs installed or the dialog not accepted, no member has been touched yet, and
    // the answer is still true.
    if (!dialogs || !dialogs->RunKnob(sheet)) return true;
    RangeMin = static_cast<float>(sheet.rangeMin);
    RangeMax = static_cast<float>(sheet.rangeMax);
    ArrowStep = static_cast<float>(sheet.arrowStep);
    PageStep = static_cast<float>(sheet.pageStep);
    MouseWheel = static_cast<float>(sheet.mouseWheel);
    StartDegrees = sheet.startDegrees;
    ArcLength = sheet.arcLength;
    // The two parts are joined again: switched off gives 0, direction 2 gives 2, and any other
    // direction counts as 1.
    m_nJogMode = sheet.jogWheel == 0 ? 0 : (sheet.jogDirection == 2 ? 2 : 1);
    UpdateRate = sheet.updateRate;
    KnobStyle = sheet.knobStyle;
    ShowPosition = sheet.showPosition;
    PositionPrecision = sheet.positionPrecision;
    PositionUnits = sheet.positionUnits;
    IndicatorSize = sheet.indicatorSize;
    IndicatorMargin = sheet.indicatorMargin;
    IndicatorColor = sheet.indicatorColor;
    IndicatorStyle = sheet.indicatorStyle;
    ActiveColor = sheet.activeColor;
    Transparent = sheet.transparent;
    BackColor = sheet.backColor;
    m_strSpeedKey = sheet.speedKey;
    TakeTicksPage(*this, sheet.ticks);
    SetChannel.Reset();
    SetChannel.SetText(sheet.setChannel);
    // Brings the new values into an existing control at once and adjusts them, for example putting
    // a range entered in reverse in order.
    ApplyProperties();
    return true;
}
