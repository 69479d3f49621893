// The windows side of the comm ports: their monitor dialogs and settings dialogs,
// installed for the runtime when the windows library loads.
#include <QApplication>
#include <QPointer>
#include <map>

#include "comm/comm_windows.h"
#include "comm/ui/comm_device_dlg.h"
#include "comm/ui/comm_monitor_dialog.h"
#include "comm/ui/poll_protocol_dlg.h"
#include "comm/ui/serial_port_dlg.h"
#include "document/ui/new_connection_dlg.h"
#include "platform/thread.h"
#include "shell/frame_io.h"
#include "shell/frame_services.h"

namespace {

// The port monitors are modeless and stay in m_monitors between calls. The Edit methods instead
// run a dialog on the stack and write to the caller's data only after OK, so a cancelled dialog
// leaves it as it was.
class CCommWindowsUi : public CCommWindows {
public:
    void ShowPortMonitor(uint64_t portId) override {
        // The first request for a port creates an empty entry here. A QPointer turns null when its
        // dialog is deleted elsewhere, for instance with its parent, so the next line also
        // replaces a lost dialog.
        QPointer<CCommMonitorDialog>& dialog = m_monitors[portId];
        if (!dialog) dialog = new CCommMonitorDialog(portId, IFrameServices::DialogParent());
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    }

    void ForgetPortMonitor(uint64_t portId) override {
        // Widgets may be deleted only on the GUI thread, and m_monitors has no lock, so a call
        // from another thread is queued to that thread. The dialog may therefore still exist for a
        // while after this returns.
        if (IsGuiThread()) return Destroy(portId);
        // Without an application object there is no event loop to take the queued call.
        if (!qApp) return;
        QMetaObject::invokeMethod(qApp, [this, portId] { Destroy(portId); }, Qt::QueuedConnection);
    }

    bool EditSerialPort(CCommSerial& port, bool nameEditable, std::string& name) override {
        CSerialPortDlg dialog(port, nameEditable, IFrameServices::DialogParent());
        if (dialog.exec() != QDialog::Accepted) return false;
        name = dialog.m_strName;
        return true;
    }

    bool EditEthernetPort(SEthernetForm& form) override {
        CEthernetConfigDlg dialog(IFrameServices::DialogParent());
        dialog.m_strName = form.name;
        dialog.m_strAddress = form.address;
        dialog.m_nPort = static_cast<int32_t>(form.port);
        dialog.m_nTimeout = static_cast<int32_t>(form.timeout);
        dialog.m_bNameEditable = form.nameEditable;
        dialog.m_bAddressEditable = form.addressEditable;
        if (dialog.exec() != QDialog::Accepted) return false;
        form.name = dialog.m_strName;
        // The address is copied back only when it could be edited; otherwise the form keeps the
        // caller's text.
        if (form.addressEditable) form.address = dialog.m_strAddress;
        form.port = static_cast<uint32_t>(dialog.m_nPort);
        form.timeout = static_cast<uint32_t>(dialog.m_nTimeout);
        return true;
    }

    bool EditCommDevice(SCommDeviceForm& form) override {
        IFrameServices* frame = IFrameServices::Get();
        // Without a frame there is no document to choose from, and the caller gets the same answer
        // as for a cancelled dialog.
        if (!frame) return false;
        CCommDeviceDlg dialog(frame->Document(), frame->Window());
        dialog.m_strDevice = form.device;
        dialog.m_strPort = form.port;
        dialog.m_strProtocol = form.protocol;
        dialog.m_strSettings = form.settings;
        if (dialog.exec() != QDialog::Accepted) return false;
        // The values are given by position, so their order has to follow the form's fields.
        form = {dialog.m_strDevice, dialog.m_strPort, dialog.m_strProtocol, dialog.m_strSettings};
        return true;
    }

    bool EditUserScripts(SUserScriptForm& form) override {
        CPollProtocolDlg dialog(IFrameServices::DialogParent());
        dialog.m_form = form;
        if (dialog.exec() != QDialog::Accepted) return false;
        form = dialog.m_form;
        return true;
    }

    void RunAwayFromWindow(const std::function<void()>& job) override { RunOnOwnThreadWhilePainting(job); }

private:
    void Destroy(uint64_t portId) {
        const auto found = m_monitors.find(portId);
        if (found == m_monitors.end()) return;
        // The pointer is null when the dialog has already gone; deleting null does nothing, and
        // the entry is erased either way.
        delete found->second.data();
        m_monitors.erase(found);
    }

    // The monitor dialogs by port id (GUI thread).
    std::map<uint64_t, QPointer<CCommMonitorDialog>> m_monitors;
};

// Installed once and kept for the life of the process.
const bool g_installed = [] {
    static auto* windows = new CCommWindowsUi;
    SetCommWindows(windows);
    return true;
}();

} // namespace
