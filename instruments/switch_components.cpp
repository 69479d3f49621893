/*
 * Ties the page's operator switches to the set targets they read and write. For the two-state
 * switches Draw carries the target's value into the control, and OnControlChanged carries the
 * control's state back to the target. The stepping switches show no value: a push gives a
 * position, Step turns it into a new number for the target, and the control is centred again.
 * While such a switch is held, FilterMessage starts a chain of timed repeats, tied to one press by
 * a shared counter. Controls are reached inside WithControl or ControlAs, and targets are read and
 * written outside those calls. Property editing passes through SSwitchDialog, and members change
 * only after the dialog is accepted.
 */
#include "instruments/switch_components.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "document/document_access.h"
#include "instruments/controls/switch_ctrls.h"
#include "instruments/operator_dialogs.h"
#include "instruments/set_target.h"
#include "instruments/switch_repeat.h"
#include "pages/window_message.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CTwoWaySwitchComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CLeverSwitchComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CRockerSwitchComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CThreeWaySwitchComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CFourWaySwitchComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)

namespace {

// Only the answer is used; the pointer is dropped at once, so no switch keeps a document from one
// call to the next.
bool HaveDocument() {
    CControlDoc* doc = nullptr;
    return GetDocument(doc);
}

// A dialog run through the installed windows; false without them or after Cancel.
bool RunDialog(SSwitchDialog& dialog) {
    COperatorDialogs* dialogs = GetOperatorDialogs();
    return dialogs && dialogs->RunSwitch(dialog);
}

// The reset has to come first; the other way round it would act on the text just set.
void ResetTarget(CChannelSpecifier& target, const std::string& text) {
    target.Reset();
    target.SetText(text);
}

// One axis of a stepping switch: a position other than 0 steps the target from what it
// holds (0 when it does not read).
void Step(CComponent& component, CChannelSpecifier& target, double position, double interval, bool globalRead) {
    // A switch at its centre neither reads nor writes, so an axis that was not pushed leaves its
    // target alone.
    if (position == 0) return;
    double current = 0;
    const bool read = globalRead ? ReadGlobalSetTarget(target, current) : ReadSetTarget(component, target, current);
    // A failed read may have touched the variable, so the start value is set back to 0 before the
    // step is added.
    if (!read) current = 0;
    // With a target at 10, a position of -1 and an interval of 0.5 this writes 9.5. If the target
    // did not read, a position of 1 writes 0.5.
    WriteSetTarget(component, target, current + position * interval);
}

} // namespace

// --- Two-state switches --------------------------------------------------------------------

void CTwoStateSwitchComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) {
    // The two background passes end here, before the base draw, so the control is drawn in the
    // ordinary pass only.
    if (fullBackground || background) return;
    if (HaveDocument() && HasControl()) {
        // The rebuild comes before the state is shown, so that the state reaches the control as it
        // stands after the rebuild.
        if (NeedsRebuild()) Rebuild();
        double value = 0;
        // The value is fetched before WithControl is entered, which keeps target reads outside the
        // access to the control. When the read fails, the control keeps the state it last showed.
        if (GlobalRead() ? ReadGlobalSetTarget(SetChannel, value) : ReadSetTarget(*this, SetChannel, value)) {
            WithControl([&](CIoCompCtrl* control) {
                if (auto* two = dynamic_cast<CTwoStateSwitchCtrl*>(control)) two->ShowState(ShownState(value));
            });
        }
    }
    // Runs last so that the picture has the state set above, and runs even when there is no
    // document or the target did not read.
    CIoCompComponent::Draw(dc, fullBackground, background, cancel);
}

void CTwoStateSwitchComponent::OnControlChanged() {
    if (Enabled == 0 || !HaveDocument()) return;
    // The state is copied out and the write waits until WithControl has returned. The empty
    // optional marks a control of another type, which must not be mistaken for a switch that is
    // off and written as 0.
    const std::optional<bool> state = WithControl([](CIoCompCtrl* control) -> std::optional<bool> {
        auto* two = dynamic_cast<CTwoStateSwitchCtrl*>(control);
        if (!two) return std::nullopt;
        return two->State();
    });
    if (state) WriteSetTarget(*this, SetChannel, *state ? 1.0 : 0.0);
}

// The macro lists travel one way, for use inside the dialog; TakeDialog does not bring them back.
void CTwoStateSwitchComponent::FillDialog(SSwitchDialog& dialog) {
    dialog.macroNames = m_macroNames;
    dialog.macroTexts = m_macroTexts;
    dialog.setChannel = SetChannel.GetText();
    dialog.enabled = Enabled;
    dialog.transparent = Transparent;
    dialog.color = BackColor;
    dialog.speedKey = m_strSpeedKey;
}

// The colour is left to the callers because its meaning differs by class: the lever stores it in
// BackColor, the rocker in LEDColor.
void CTwoStateSwitchComponent::TakeDialog(const SSwitchDialog& dialog) {
    ResetTarget(SetChannel, dialog.setChannel);
    Enabled = dialog.enabled;
    Transparent = dialog.transparent;
    m_strSpeedKey = dialog.speedKey;
}

// Registers members by address under their property names. The flag makes a second call do
// nothing, so no name is registered twice.
void CTwoWaySwitchComponent::InitProperties() {
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddVariable("strSetChannel", kMemberSpecifier, &SetChannel, 1, 1, 1, 1);
    AddVariable("Enabled", kMemberFlag, &Enabled, 1, 1, 1, 1);
    AddVariable("Horizontal", kMemberUnsigned, &Horizontal, 1, 1, 1, 1);
    AddVariable("SwitchHeight", kMemberUnsigned, &SwitchHeight, 1, 1, 1, 1);
    // A second name for the member registered above, so both names reach the same specifier; the
    // entries differ in their last two flags.
    AddVariable("SetChannel", kMemberSpecifier, &SetChannel, 1, 1, 0, 0);
}

// Storing and loading must name the fields in the same order, as the archive holds values without
// names. The base part comes first on both sides, and the specifier writes itself after the plain
// fields.
void CTwoWaySwitchComponent::Serialize(CArchive& ar) {
    CIoCompComponent::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion << m_nSetting << Horizontal << SwitchHeight << Enabled;
        SetChannel.Serialize(ar);
        return;
    }
    // The version stands ahead of the fields in the archive, so it has to be read first to reach
    // them.
    uint32_t version = 0;
    ar >> version >> m_nSetting >> Horizontal >> SwitchHeight >> Enabled;
    SetChannel.Serialize(ar);
    // Brings a control that already exists up to the values just loaded.
    ApplyProperties();
}

void CTwoWaySwitchComponent::CreateControl() { MakeControl<CToggleSwitchCtrl>(true); }

// Only the switch height follows the page scale; the setting and the orientation are passed on as
// stored. Without a toggle control there is nothing to set, and the stored members stay as they
// are.
void CTwoWaySwitchComponent::ApplyPropertiesScaled(double scale) {
    auto* toggle = ControlAs<CToggleSwitchCtrl>();
    if (!toggle) return;
    toggle->PutInt(CToggleSwitchCtrl::kSetting, m_nSetting);
    toggle->PutInt(CToggleSwitchCtrl::kSwitchHeight, ScaledSize(static_cast<int32_t>(SwitchHeight), scale));
    toggle->PutInt(CToggleSwitchCtrl::kHorizontal, static_cast<int32_t>(Horizontal));
}

// The result is true after Cancel as well, so it does not tell a caller that anything changed.
// Members are copied back only once RunDialog has succeeded, so a cancelled dialog leaves the
// component as it was.
bool CTwoWaySwitchComponent::EditProperties() {
    SSwitchDialog dialog(SSwitchDialog::kToggle);
    FillDialog(dialog);
    dialog.horizontal = static_cast<int32_t>(Horizontal);
    dialog.switchHeight = static_cast<int32_t>(SwitchHeight);
    if (!RunDialog(dialog)) return true;
    TakeDialog(dialog);
    Horizontal = static_cast<uint32_t>(dialog.horizontal);
    SwitchHeight = static_cast<uint32_t>(dialog.switchHeight);
    ApplyProperties();
    return true;
}

void CLeverSwitchComponent::InitProperties() {
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddVariable("strSetChannel", kMemberSpecifier, &SetChannel, 1, 1, 1, 1);
    AddVariable("Enabled", kMemberFlag, &Enabled, 1, 1, 1, 1);
    AddVariable("SetChannel", kMemberSpecifier, &SetChannel, 1, 1, 0, 0);
}

void CLeverSwitchComponent::Serialize(CArchive& ar) {
    CIoCompComponent::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion << Enabled;
        SetChannel.Serialize(ar);
        return;
    }
    uint32_t version = 0;
    ar >> version >> Enabled;
    SetChannel.Serialize(ar);
    ApplyProperties();
}

void CLeverSwitchComponent::CreateControl() { MakeControl<CLeverSwitchCtrl>(true); }

// Overrides the plain form, not the scaled one the two-way switch uses, since nothing passed here
// depends on the page scale.
bool CLeverSwitchComponent::ApplyProperties() {
    WithControl([this](CIoCompCtrl* control) {
        if (auto* lever = dynamic_cast<CLeverSwitchCtrl*>(control)) lever->PutBool(CLeverSwitchCtrl::kEnabled, Enabled != 0);
    });
    return true;
}

bool CLeverSwitchComponent::EditProperties() {
    SSwitchDialog dialog(SSwitchDialog::kLever);
    FillDialog(dialog);
    if (!RunDialog(dialog)) return true;
    TakeDialog(dialog);
    // The lever's colour button edits the background, which TakeDialog leaves to this class.
    BackColor = dialog.color;
    ApplyProperties();
    return true;
}

void CRockerSwitchComponent::InitProperties() {
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddVariable("LEDColor", kMemberColor, &LEDColor, 1, 1, 1, 1);
    AddVariable("strSetChannel", kMemberSpecifier, &SetChannel, 1, 1, 1, 1);
    AddVariable("Enabled", kMemberFlag, &Enabled, 1, 1, 1, 1);
    AddVariable("SetChannel", kMemberSpecifier, &SetChannel, 1, 1, 0, 0);
}

void CRockerSwitchComponent::Serialize(CArchive& ar) {
    CIoCompComponent::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion << Enabled << LEDColor;
        SetChannel.Serialize(ar);
        return;
    }
    uint32_t version = 0;
    // Matches the storing order above: the LED colour sits between Enabled and the specifier.
    ar >> version >> Enabled >> LEDColor;
    SetChannel.Serialize(ar);
    ApplyProperties();
}

void CRockerSwitchComponent::CreateControl() { MakeControl<CRockerSwitchCtrl>(true); }

bool CRockerSwitchComponent::ApplyProperties() {
    WithControl([this](CIoCompCtrl* control) {
        auto* rocker = dynamic_cast<CRockerSwitchCtrl*>(control);
        if (!rocker) return;
        rocker->PutBool(CRockerSwitchCtrl::kEnabled, Enabled != 0);
        rocker->PutInt(CRockerSwitchCtrl::kLEDColor, static_cast<int32_t>(LEDColor));
    });
    return true;
}

// The rocker's colour button edits the LED colour; its background keeps what it holds.
bool CRockerSwitchComponent::EditProperties() {
    SSwitchDialog dialog(SSwitchDialog::kRocker);
    FillDialog(dialog);
    // Must follow FillDialog, which has just put BackColor into the same field.
    dialog.color = LEDColor;
    if (!RunDialog(dialog)) return true;
    TakeDialog(dialog);
    LEDColor = dialog.color;
    ApplyProperties();
    return true;
}

// --- Stepping switches ---------------------------------------------------------------------

CSteppingSwitchComponent::CSteppingSwitchComponent() : m_pressCount(std::make_shared<uint64_t>(0)) {}

// Leaves out targets and intervals, because the three-way switch has one of each and the four-way
// switch two; each class adds its own after this call.
void CSteppingSwitchComponent::FillDialog(SSwitchDialog& dialog) {
    dialog.macroNames = m_macroNames;
    dialog.macroTexts = m_macroTexts;
    dialog.repeatDelay = static_cast<int32_t>(RepeatDelay);
    dialog.repeatRate = static_cast<int32_t>(RepeatRate);
    dialog.enabled = Enabled;
    dialog.transparent = Transparent;
    dialog.color = BackColor;
    dialog.speedKey = m_strSpeedKey;
}

// Takes the colour as BackColor for both stepping switches, unlike the two-state version, which
// leaves it to its callers.
void CSteppingSwitchComponent::TakeDialog(const SSwitchDialog& dialog) {
    RepeatDelay = static_cast<uint32_t>(dialog.repeatDelay);
    RepeatRate = static_cast<uint32_t>(dialog.repeatRate);
    Enabled = dialog.enabled;
    Transparent = dialog.transparent;
    BackColor = dialog.color;
    m_strSpeedKey = dialog.speedKey;
}

void CSteppingSwitchComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) {
    if (fullBackground || background) return;
    if (NeedsRebuild()) Rebuild();
    CIoCompComponent::Draw(dc, fullBackground, background, cancel);
}

bool CSteppingSwitchComponent::FilterMessage(const SWindowMessage& message) {
    // The base class handles the message first, so by the time Held is asked below the control has
    // already dealt with the press.
    const bool taken = CIoCompComponent::FilterMessage(message);
    if (taken && message.message == kMsgLButtonDown) {
        // Counting each press that is taken ends any earlier chain. If press 1 has a repeat
        // pending when press 2 arrives, its callback finds 2 where it expects 1 and stops, so two
        // chains never step the target together.
        const uint64_t press = ++*m_pressCount;
        // Here -1 means that the control is not held. It has to differ from 0, which is a usable
        // delay that ScheduleRepeat raises to its minimum.
        const int32_t delay = WithControl([](CIoCompCtrl* control) {
            auto* held = dynamic_cast<CHeldSwitchCtrl*>(control);
            return held && held->Held() ? held->RepeatDelay() : -1;
        });
        if (delay >= 0) ScheduleRepeat(delay, press);
    }
    return taken;
}

void CSteppingSwitchComponent::ScheduleRepeat(int32_t milliseconds, uint64_t press) {
    // A delay or rate of 0 would step the target at every turn of the event loop while the
    // switch is held; no repeat comes sooner than the least timer interval.
    constexpr int32_t kLeastRepeatMs = 10;
    std::weak_ptr<uint64_t> count = m_pressCount;
    // A delay of 500 passes unchanged, while 0 or 3 becomes 10. The callback captures a bare this,
    // so the lock has to be tested before RepeatOnce is called.
    ScheduleSwitchRepeat(std::max(milliseconds, kLeastRepeatMs), [this, count, press] {
        const std::shared_ptr<uint64_t> alive = count.lock();
        if (alive && *alive == press) RepeatOnce(press);
    });
}

// One link of the chain: the control makes its own repeat, the component writes the step as for a
// push, and the next link is scheduled. With a delay of 500 and a rate of 50 the steps come about
// 500, 550 and 600 ms after the press. The rate is asked for each time, so a changed rate counts
// from the next link.
void CSteppingSwitchComponent::RepeatOnce(uint64_t press) {
    const int32_t rate = WithControl([](CIoCompCtrl* control) {
        auto* held = dynamic_cast<CHeldSwitchCtrl*>(control);
        return held && held->Repeat() ? held->RepeatRate() : -1;
    });
    if (rate < 0) return; // released
    Invalidate();
    RequestRedraw();
    OnControlChanged();
    // Scheduled only after the step is done, so a slow write stretches the pace and callbacks do
    // not pile up.
    ScheduleRepeat(rate, press);
}

void CThreeWaySwitchComponent::InitProperties() {
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddVariable("strSetChannel", kMemberSpecifier, &SetChannel, 1, 1, 1, 1);
    AddVariable("Enabled", kMemberFlag, &Enabled, 1, 1, 1, 1);
    AddVariable("Interval", kMemberDouble, &Interval, 1, 1, 1, 1);
    AddVariable("RepeatDelay", kMemberUnsigned, &RepeatDelay, 1, 1, 1, 1);
    AddVariable("RepeatRate", kMemberUnsigned, &RepeatRate, 1, 1, 1, 1);
    AddVariable("SetChannel", kMemberSpecifier, &SetChannel, 1, 1, 0, 0);
}

void CThreeWaySwitchComponent::Serialize(CArchive& ar) {
    CIoCompComponent::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion << Enabled << Interval << RepeatDelay << RepeatRate;
        SetChannel.Serialize(ar);
        return;
    }
    uint32_t version = 0;
    ar >> version >> Enabled >> Interval >> RepeatDelay >> RepeatRate;
    SetChannel.Serialize(ar);
    ApplyProperties();
}

void CThreeWaySwitchComponent::CreateControl() { MakeControl<CThreeWayRockerCtrl>(true); }

bool CThreeWaySwitchComponent::ApplyProperties() {
    WithControl([this](CIoCompCtrl* control) {
        auto* rocker = dynamic_cast<CThreeWayRockerCtrl*>(control);
        if (!rocker) return;
        using R = CThreeWayRockerCtrl;
        rocker->PutBool(R::kEnabled, Enabled != 0);
        // The control steps by 1, so its position counts steps, and Step alone applies the
        // interval. If an interval of 0.25 were given here as well, one push would add 0.0625.
        rocker->PutDouble(R::kStep, 1.0);
        rocker->PutInt(R::kRepeatDelay, static_cast<int32_t>(RepeatDelay));
        rocker->PutInt(R::kRepeatRate, static_cast<int32_t>(RepeatRate));
        // Applying properties also centres the switch, so a position left from before is not taken
        // for a push.
        rocker->Recentre(0.0);
    });
    return true;
}

void CThreeWaySwitchComponent::OnControlChanged() {
    if (Enabled == 0 || !HaveDocument()) return;
    const std::optional<double> position = WithControl([](CIoCompCtrl* control) -> std::optional<double> {
        auto* rocker = dynamic_cast<CThreeWayRockerCtrl*>(control);
        if (!rocker) return std::nullopt;
        return rocker->Position();
    });
    // The last argument selects the global read for this switch; the four-way switch passes false
    // and reads through the component.
    if (position) Step(*this, SetChannel, *position, Interval, true);
    // Centring waits until the position has been used. Step takes the position as a distance from
    // 0, so one left standing would be added again at the next change.
    WithControl([](CIoCompCtrl* control) {
        if (auto* rocker = dynamic_cast<CThreeWayRockerCtrl*>(control)) rocker->Recentre(0.0);
    });
}

bool CThreeWaySwitchComponent::EditProperties() {
    SSwitchDialog dialog(SSwitchDialog::kThreeWay);
    FillDialog(dialog);
    dialog.setChannel = SetChannel.GetText();
    dialog.interval = Interval;
    if (!RunDialog(dialog)) return true;
    TakeDialog(dialog);
    ResetTarget(SetChannel, dialog.setChannel);
    Interval = dialog.interval;
    ApplyProperties();
    return true;
}

void CFourWaySwitchComponent::InitProperties() {
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddVariable("strSetChannelX", kMemberSpecifier, &SetChannelX, 1, 1, 1, 1);
    AddVariable("strSetChannelY", kMemberSpecifier, &SetChannelY, 1, 1, 1, 1);
    AddVariable("IntervalX", kMemberDouble, &IntervalX, 1, 1, 1, 1);
    AddVariable("IntervalY", kMemberDouble, &IntervalY, 1, 1, 1, 1);
    AddVariable("Enabled", kMemberFlag, &Enabled, 1, 1, 1, 1);
    AddVariable("RepeatDelay", kMemberUnsigned, &RepeatDelay, 1, 1, 1, 1);
    AddVariable("RepeatRate", kMemberUnsigned, &RepeatRate, 1, 1, 1, 1);
    AddVariable("SetChannelX", kMemberSpecifier, &SetChannelX, 1, 1, 0, 0);
    AddVariable("SetChannelY", kMemberSpecifier, &SetChannelY, 1, 1, 0, 0);
}

void CFourWaySwitchComponent::Serialize(CArchive& ar) {
    CIoCompComponent::Serialize(ar);
    if (ar.IsStoring()) {
        // IntervalY goes before IntervalX, although the specifiers below go X first. The loading
        // side repeats this order; changing one side alone would exchange the two intervals.
        ar << kVersion << Enabled << IntervalY << IntervalX << RepeatDelay << RepeatRate;
        SetChannelX.Serialize(ar);
        SetChannelY.Serialize(ar);
        return;
    }
    uint32_t version = 0;
    ar >> version >> Enabled >> IntervalY >> IntervalX >> RepeatDelay >> RepeatRate;
    SetChannelX.Serialize(ar);
    SetChannelY.Serialize(ar);
    ApplyProperties();
}

void CFourWaySwitchComponent::CreateControl() { MakeControl<CQuadSwitchCtrl>(true); }

// The scale is ignored because none of the values passed to the control is a size.
void CFourWaySwitchComponent::ApplyPropertiesScaled(double) {
    auto* quad = ControlAs<CQuadSwitchCtrl>();
    if (!quad) return;
    using Q = CQuadSwitchCtrl;
    quad->PutBool(Q::kEnabled, Enabled != 0);
    quad->PutDouble(Q::kStepX, 1.0);
    quad->PutDouble(Q::kStepY, 1.0);
    quad->PutInt(Q::kRepeatDelay, static_cast<int32_t>(RepeatDelay));
    quad->PutInt(Q::kRepeatRate, static_cast<int32_t>(RepeatRate));
    quad->RecentreX(0.0);
    quad->RecentreY(0.0);
}

void CFourWaySwitchComponent::OnControlChanged() {
    if (Enabled == 0 || !HaveDocument()) return;
    // Both positions are taken in one call, so they belong to the same moment of the same control.
    const auto positions = WithControl([](CIoCompCtrl* control) -> std::optional<std::pair<double, double>> {
        auto* quad = dynamic_cast<CQuadSwitchCtrl*>(control);
        if (!quad) return std::nullopt;
        return std::pair{quad->PositionX(), quad->PositionY()};
    });
    if (positions) {
        // Each axis steps on its own. With positions 0 and -1, an IntervalY of 5 and a Y target at
        // 20, X is left alone and Y is written as 15.
        Step(*this, SetChannelX, positions->first, IntervalX, false);
        Step(*this, SetChannelY, positions->second, IntervalY, false);
    }
    WithControl([](CIoCompCtrl* control) {
        if (auto* quad = dynamic_cast<CQuadSwitchCtrl*>(control)) {
            quad->RecentreX(0.0);
            quad->RecentreY(0.0);
        }
    });
}

bool CFourWaySwitchComponent::EditProperties() {
    SSwitchDialog dialog(SSwitchDialog::kFourWay);
    FillDialog(dialog);
    // The dialog's unmarked target and interval fields stand for X here; the three-way switch uses
    // the same two for its only axis.
    dialog.setChannel = SetChannelX.GetText();
    dialog.setChannelY = SetChannelY.GetText();
    dialog.interval = IntervalX;
    dialog.intervalY = IntervalY;
    if (!RunDialog(dialog)) return true;
    TakeDialog(dialog);
    ResetTarget(SetChannelX, dialog.setChannel);
    ResetTarget(SetChannelY, dialog.setChannelY);
    IntervalX = dialog.interval;
    IntervalY = dialog.intervalY;
    ApplyProperties();
    return true;
}
