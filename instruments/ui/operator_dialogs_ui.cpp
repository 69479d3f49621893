/*
 * Runs the modal editors for knobs, sliders, switches and valves. Knob and slider share one
 * templated two-page sheet, while a switch record goes to a dialog chosen by its kind. Each editor
 * works on copies of the fields, which return to the caller's record only when exec reports
 * acceptance; the methods return false otherwise. InstallOperatorDialogs registers or withdraws
 * the object that offers all this.
 */
#include "instruments/ui/operator_dialogs_ui.h"

#include <memory>

#include "components/ui/three_way_switch_dialog.h"
#include "instruments/ui/knob_main_prop.h"
#include "instruments/ui/slider_main_prop.h"
#include "instruments/ui/slider_ticks_prop.h"
#include "instruments/ui/switch_dialogs.h"
#include "shell/controls/expression_formater.h"
#include "shell/help_dialog.h"

namespace {

// A sheet of a Main page and the ticks page: OK saves both and closes only when both read.
template <class MainPage> class COperatorSheet : public CHelpPropertySheet {
public:
    // Makes both pages empty; RunSheet fills them. MainPage has to be constructible from the
    // formater and offer m_data, Load and Save. The sheet owns the formater, and the page only
    // gets a pointer to it.
    COperatorSheet(const QString& caption, const QString& helpKey, QWidget* parent)
        : CHelpPropertySheet(parent, helpKey), m_formater(std::make_unique<CExpressionFormater>()) {
        setObjectName("COperatorSheet");
        setWindowTitle(caption);
        m_formater->LoadKeywords();
        m_main = new MainPage(m_formater.get());
        m_ticks = new CSliderTicksProp;
        AddPage(m_main, "Main");
        AddPage(m_ticks, "Ticks");
    }
    void accept() override {
        // The ticks page is not read when the main page fails. If only the ticks fail, the main
        // page's own record is already updated, but the caller's data still waits for an accepted
        // exec.
        if (m_main->Save() && m_ticks->Save()) CHelpPropertySheet::accept();
    }

    std::unique_ptr<CExpressionFormater> m_formater;
    MainPage* m_main;
    CSliderTicksProp* m_ticks;
};

template <class MainPage, class Data> bool RunSheet(Data& data, const QString& caption, const QString& helpKey,
                                                    QWidget* owner) {
    COperatorSheet<MainPage> sheet(caption, helpKey, owner);
    // Each page needs its record before its Load, which shows whatever m_data holds.
    sheet.m_main->m_data = data;
    sheet.m_ticks->m_data = data.ticks;
    sheet.m_main->Load();
    sheet.m_ticks->Load();
    if (sheet.exec() != QDialog::Accepted) return false;
    // The main page's record still carries the ticks as they were on opening, so the ticks page's
    // record must be assigned after it; the other order would lose the edits made there.
    data = sheet.m_main->m_data;
    data.ticks = sheet.m_ticks->m_data;
    return true;
}

// This dialog has separate fields instead of an SSwitchDialog, so they are copied one by one in
// both directions. The macro lists only go in. A new editable field needs a line before exec and
// one after it.
bool RunThreeWay(SSwitchDialog& data, QWidget* owner) {
    CThreeWaySwitchDialog dialog(owner);
    dialog.m_replacements = data.macroTexts;
    dialog.m_placeholders = data.macroNames;
    dialog.m_strSetChannel = data.setChannel;
    dialog.m_dInterval = data.interval;
    dialog.m_nRepeatDelay = data.repeatDelay;
    dialog.m_nRepeatRate = data.repeatRate;
    dialog.m_bEnabled = data.enabled;
    dialog.m_bTransparent = data.transparent;
    dialog.m_nBackColor = data.color;
    dialog.m_strSpeedKey = data.speedKey;
    if (dialog.exec() != QDialog::Accepted) return false;
    data.setChannel = dialog.m_strSetChannel;
    data.interval = dialog.m_dInterval;
    data.repeatDelay = dialog.m_nRepeatDelay;
    data.repeatRate = dialog.m_nRepeatRate;
    data.enabled = dialog.m_bEnabled;
    data.transparent = dialog.m_bTransparent;
    data.color = dialog.m_nBackColor;
    data.speedKey = dialog.m_strSpeedKey;
    return true;
}

// Fits the dialogs that are constructed from the record and keep their edited copy in m_data.
template <class Dialog> bool RunDialog(SSwitchDialog& data, QWidget* owner) {
    Dialog dialog(data, owner);
    if (dialog.exec() != QDialog::Accepted) return false;
    data = dialog.m_data;
    return true;
}

} // namespace

bool COperatorDialogsUi::RunKnob(SKnobSheet& data) {
    // Makes the ticks page hide its orientation group. It must be set before RunSheet copies
    // data.ticks into the page, and it stays set in the caller's record even after Cancel.
    data.ticks.hideOrientation = true;
    return RunSheet<CKnobMainProp>(data, "Knob Component", "KnobComponent", m_owner);
}

bool COperatorDialogsUi::RunSlider(SSliderSheet& data) {
    data.ticks.hideOrientation = false;
    return RunSheet<CSliderMainProp>(data, "Slider Component", "SliderComponent", m_owner);
}

bool COperatorDialogsUi::RunSwitch(SSwitchDialog& data) {
    switch (data.kind) {
    case SSwitchDialog::kToggle:
        return RunDialog<CToggleSwitchDlg>(data, m_owner);
    case SSwitchDialog::kLever:
    case SSwitchDialog::kRocker:
        return RunDialog<CSwitchComponentDlg>(data, m_owner);
    case SSwitchDialog::kThreeWay:
        return RunThreeWay(data, m_owner);
    case SSwitchDialog::kFourWay:
        return RunDialog<CFourWaySwitchDlg>(data, m_owner);
    case SSwitchDialog::kValve:
        return RunDialog<CValveDialog>(data, m_owner);
    }
    // A kind without a case opens nothing and gives the same result as Cancel.
    return false;
}

void InstallOperatorDialogs(QWidget* owner) {
    static COperatorDialogsUi dialogs;
    // Assigning to the same static object keeps its address, so a pointer registered earlier now
    // sees the new owner. A null owner registers null in place of the object.
    dialogs = COperatorDialogsUi(owner);
    SetOperatorDialogs(owner ? &dialogs : nullptr);
}
