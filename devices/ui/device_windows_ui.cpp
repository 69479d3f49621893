// The windows side of the devices: the selection, driver-version and delete dialogs and
// the raw settings note, installed for the runtime when the windows library loads.
#include <QDialog>
#include <QPlainTextEdit>

#include "devices/device_windows.h"
#include "comm/ui/serial_wizard_dlg.h"
#include "devices/ui/acces_wizard_dlg.h"
#include "devices/ui/brennick_wizard_dlg.h"
#include "devices/ui/device_dialogs.h"
#include "devices/ui/opc_wizard.h"
#include "shell/frame_services.h"
#include "shell/notes_bar.h"

namespace {

// Answers the runtime's requests for device windows. Each dialog built here lives on the stack and
// runs modally, so a call returns once the user has closed it. Methods with a result write to the
// caller's variables only after OK; on false these still hold what they held before.
class CDeviceWindowsUi : public CDeviceWindows {
public:
    bool RunDeviceSelect(std::string& selected, int32_t& raw) override {
        CDeviceSelectDlg dialog(IFrameServices::DialogParent());
        if (dialog.exec() != QDialog::Accepted) return false;
        selected = dialog.m_strSelected;
        raw = dialog.m_bRaw;
        return true;
    }

    // There is no result to pass on: OK and closing the window mean the same.
    void ShowDriverVersions(const std::vector<std::string>& lines) override {
        CDriverVersionsDlg dialog(lines, IFrameServices::DialogParent());
        dialog.exec();
    }

    // True means that "&DELETE" was pressed. The name is empty if nothing was selected, so the
    // caller has to allow for that before it deletes by name.
    bool RunDeleteDevice(const std::vector<std::string>& names, std::string& selected) override {
        CDeleteDeviceDlg dialog(names, IFrameServices::DialogParent());
        if (dialog.exec() != QDialog::Accepted) return false;
        selected = dialog.m_strSelected;
        return true;
    }

    // The text goes both ways: it fills the editor, and the edited text replaces it on OK.
    bool EditRawParameters(std::string& text) override {
        CQuickNoteDlg dialog(IFrameServices::DialogParent());
        dialog.SetCaption("Raw Parameter Data");
        dialog.Edit()->setPlainText(QString::fromStdString(text));
        if (dialog.exec() != QDialog::Accepted) return false;
        text = dialog.Text().toStdString();
        return true;
    }

    void RunOPCWizard(const std::string& connection) override {
        COPCWizard wizard(connection, IFrameServices::DialogParent());
        wizard.exec();
    }

    void RunBrennickWizard(const std::string& connection) override {
        CBrennickWizardDlg wizard(connection, IFrameServices::DialogParent());
        wizard.exec();
    }

    void RunAccesWizard(const std::string& connection) override {
        CAccesWizardDlg wizard(connection, IFrameServices::DialogParent());
        wizard.exec();
    }

    void RunSerialWizard(const std::string& connection) override { RunSerialDeviceWizard(connection); }
};

// Installed once and kept for the life of the process.
const bool g_installed = [] {
    // The object is never deleted, so the pointer handed over stays valid even while other statics
    // are destroyed at exit. The bool exists to make this initializer run on load.
    static auto* windows = new CDeviceWindowsUi;
    SetDeviceWindows(windows);
    return true;
}();

} // namespace
