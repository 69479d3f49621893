/*
 * Links a valve control on a page to a set target. Draw carries the value from the target to the
 * control, and OnControlChanged carries the operator's switch back from the control to the target.
 * The saved properties reach the control through ApplyProperties, which runs after a load and
 * after an accepted property dialog, so code that changes a property elsewhere has to call it as
 * well.
 */
#include "instruments/valve_component.h"

#include <optional>

#include "document/document_access.h"
#include "instruments/controls/valve_ctrl.h"
#include "instruments/operator_dialogs.h"
#include "instruments/set_target.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CValveComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)

void CValveComponent::InitProperties() {
    // Registration happens once per object; a second call would add every name again.
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddVariable("strSetChannel", kMemberSpecifier, &SetChannel, 1, 1, 1, 1);
    AddVariable("Enabled", kMemberFlag, &Enabled, 1, 1, 1, 1);
    AddVariable("Horizontal", kMemberUnsigned, &Horizontal, 1, 1, 1, 1);
    AddVariable("OpenColor", kMemberColor, &OpenColor, 1, 1, 1, 1);
    AddVariable("CloseColor", kMemberColor, &CloseColor, 1, 1, 1, 1);
    AddVariable("ChangeBodyColor", kMemberFlag, &ChangeBodyColor, 1, 1, 1, 1);
    // The same member is registered a second time under another name, with the last two arguments
    // 0, so both names reach one set target.
    AddVariable("SetChannel", kMemberSpecifier, &SetChannel, 1, 1, 0, 0);
}

void CValveComponent::Serialize(CArchive& ar) {
    CIoCompComponent::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion << Horizontal << Enabled << ChangeBodyColor << OpenColor << CloseColor;
        SetChannel.Serialize(ar);
        return;
    }
    uint32_t version = 0;
    // The order must match the store above field by field. The version is read but selects
    // nothing, so adding a field to the stream needs a higher kVersion and a test of it here.
    ar >> version >> Horizontal >> Enabled >> ChangeBodyColor >> OpenColor >> CloseColor;
    SetChannel.Serialize(ar);
    ApplyProperties();
}

void CValveComponent::CreateControl() { MakeControl<CValveCtrl>(true); }

bool CValveComponent::ApplyProperties() {
    WithControl([this](CIoCompCtrl* control) {
        auto* valve = dynamic_cast<CValveCtrl*>(control);
        if (!valve) return;
        valve->PutInt(CValveCtrl::kHorizontal, static_cast<int32_t>(Horizontal));
        valve->PutInt(CValveCtrl::kOpenColor, static_cast<int32_t>(OpenColor));
        valve->PutInt(CValveCtrl::kCloseColor, static_cast<int32_t>(CloseColor));
        valve->PutBool(CValveCtrl::kChangeBodyColor, ChangeBodyColor != 0);
        valve->PutBool(CValveCtrl::kEnabled, Enabled != 0);
    });
    // The result is true even when there is no valve control to receive the values.
    return true;
}

void CValveComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) {
    if (fullBackground || background) return;
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    if (WithControl([](CIoCompCtrl* control) { return dynamic_cast<CValveCtrl*>(control) != nullptr; })) {
        // The rebuild comes before the state is put, so the state goes to the control that stands
        // after it.
        if (NeedsRebuild()) Rebuild();
        double value = 0;
        // When the target cannot be read nothing is put, and the control keeps the state it last
        // had.
        if (ReadSetTarget(*this, SetChannel, value)) {
            WithControl([&](CIoCompCtrl* control) {
                if (auto* valve = dynamic_cast<CValveCtrl*>(control)) valve->PutBool(CValveCtrl::kState, ShownState(value));
            });
        }
    }
    CIoCompComponent::Draw(dc, false, false, cancel);
}

void CValveComponent::OnControlChanged() {
    CControlDoc* doc = nullptr;
    if (Enabled == 0 || !GetDocument(doc)) return;
    // The optional keeps "no valve control" apart from "closed": without it a missing control
    // would write 0 to the target.
    const std::optional<bool> open = WithControl([](CIoCompCtrl* control) -> std::optional<bool> {
        auto* valve = dynamic_cast<CValveCtrl*>(control);
        if (!valve) return std::nullopt;
        return valve->State();
    });
    // Written after the callback has returned, not inside it.
    if (open) WriteSetTarget(*this, SetChannel, *open ? 1.0 : 0.0);
}

bool CValveComponent::EditProperties() {
    SSwitchDialog dialog(SSwitchDialog::kValve);
    dialog.macroNames = m_macroNames;
    dialog.macroTexts = m_macroTexts;
    dialog.setChannel = SetChannel.GetText();
    dialog.speedKey = m_strSpeedKey;
    dialog.transparent = Transparent;
    dialog.horizontal = static_cast<int32_t>(Horizontal);
    dialog.enabled = Enabled;
    dialog.color = BackColor;
    dialog.changeBodyColor = ChangeBodyColor;
    dialog.openColor = OpenColor;
    dialog.closeColor = CloseColor;
    COperatorDialogs* dialogs = GetOperatorDialogs();
    // With no dialog service, or when the dialog reports no acceptance, the component stays as it
    // was; the result is still true.
    if (!dialogs || !dialogs->RunSwitch(dialog)) return true;
    SetChannel.Reset();
    SetChannel.SetText(dialog.setChannel);
    m_strSpeedKey = dialog.speedKey;
    Transparent = dialog.transparent;
    Horizontal = static_cast<uint32_t>(dialog.horizontal);
    Enabled = dialog.enabled;
    BackColor = dialog.color;
    ChangeBodyColor = dialog.changeBodyColor;
    OpenColor = dialog.openColor;
    CloseColor = dialog.closeColor;
    ApplyProperties();
    return true;
}
