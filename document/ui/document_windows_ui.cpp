// The windows side of the document: its settings dialog, the connections' menu, new-
// connection dialog and questions, and the main frame's connection view (view kind 3),
// installed for the runtime when the windows library loads.
#include <QApplication>
#include <QMenu>
#include <QMessageBox>

#include "document/document_windows.h"
#include "document/ui/connection_view.h"
#include "document/ui/document_settings_dlg.h"
#include "document/ui/new_connection_dlg.h"
#include "shell/main_frame.h"

namespace {

QWidget* Owner(void* window) {
    if (window) return static_cast<QWidget*>(window);
    return CMainFrame::Get();
}

class CDocumentWindowsUi : public CDocumentWindows {
public:
    bool RunDocumentSettings(SDocumentSettings& settings) override {
        CDocumentSettingsDlg dialog(CMainFrame::Get());
        dialog.SetSettings(settings);
        if (dialog.exec() != QDialog::Accepted) return false;
        settings = dialog.Settings();
        return true;
    }

    int TrackConnectionMenu(void* window, int x, int y, bool canReset, bool canDelete) override {
        QMenu menu("&Connection", Owner(window));
        menu.setObjectName("28169");
        const std::tuple<int, const char*, bool> items[] = {{kAddConnection, "&Add Connection...", true},
                                                            {kResetConnection, "&Reset Connection", canReset},
                                                            {kDeleteConnection, "&Delete Connection", canDelete}};
        for (const auto& [id, text, enabled] : items) {
            QAction* action = menu.addAction(text);
            action->setObjectName(QString::number(id));
            action->setData(id);
            action->setEnabled(enabled);
        }
        QAction* chosen = menu.exec(QPoint(x, y));
        return chosen ? chosen->data().toInt() : 0;
    }

    bool RunNewConnection(SNewConnection& connection) override {
        CNewConnectionDlg dialog(CMainFrame::Get());
        if (dialog.exec() != QDialog::Accepted) return false;
        connection = dialog.Values();
        return true;
    }

    bool AskYesNo(const std::string& text, const std::string& caption) override {
        QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                        QMessageBox::Yes | QMessageBox::No);
        box.setObjectName("ConfirmQuestion");
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }

    void ShowConnectionView(const std::string& name) override {
        if (CMainFrame* frame = CMainFrame::Get()) frame->SwitchView(CConnectionView::kViewKind, name, {});
    }
};

// Installed once and kept for the life of the process.
const bool g_installed = [] {
    static auto* windows = new CDocumentWindowsUi;
    SetDocumentWindows(windows);
    CMainFrame::RegisterViewClass(CConnectionView::kViewKind, [](CControlDoc&) { return new CConnectionView; });
    return true;
}();

} // namespace
