// The windows side of the document: its settings dialog, the connections' menu, new-
// connection dialog and questions, the main frame's connection view (view kind 3), the
// page editor's dialogs and the pages' tree menu, installed for the runtime when the
// windows library loads.
#include <QApplication>
#include <QMenu>
#include <QMessageBox>

#include "document/document_windows.h"
#include "document/ui/connection_view.h"
#include "document/ui/document_settings_dlg.h"
#include "document/ui/new_connection_dlg.h"
#include "pages/ui/find_replace_components_dlg.h"
#include "pages/ui/new_user_component_dlg.h"
#include "pages/ui/page_properties_dlg.h"
#include "shell/control_id.h"
#include "shell/controls/macro_grid.h"
#include "shell/macro_dlg.h"
#include "shell/frame_services.h"
#include "shell/ui_text.h"

namespace {

// The handle must have been made from a QWidget pointer, because the cast from void* cannot check
// or adjust it. A null handle falls back to the frame's dialog parent.
QWidget* Owner(void* window) {
    if (window) return static_cast<QWidget*>(window);
    return IFrameServices::DialogParent();
}

// Each Run method builds its dialog on the stack, runs it modally and writes to the caller's
// arguments only after OK. On false they still hold what was passed in.
class CDocumentWindowsUi : public CDocumentWindows {
public:
    bool RunDocumentSettings(SDocumentSettings& settings) override {
        CDocumentSettingsDlg dialog(IFrameServices::DialogParent());
        dialog.SetSettings(settings);
        if (dialog.exec() != QDialog::Accepted) return false;
        // The dialog started from a copy of these settings, so assigning the whole structure also
        // keeps the fields it has no control for.
        settings = dialog.Settings();
        return true;
    }

    // The position is in screen coordinates, as QMenu::exec takes it. Returns the chosen command's
    // id, or 0 when the menu is closed without a choice. Adding is always enabled, while the
    // caller decides about reset and delete.
    int TrackConnectionMenu(void* window, int x, int y, bool canReset, bool canDelete) override {
        QMenu menu(ResourceText(28169, "&Connection"), Owner(window));
        Named(&menu, 28169, "connectionMenu");
        const std::tuple<int, const char*, bool> items[] = {{kAddConnection, "&Add Connection...", true},
                                                            {kResetConnection, "&Reset Connection", canReset},
                                                            {kDeleteConnection, "&Delete Connection", canDelete}};
        for (const auto& [id, text, enabled] : items) {
            QAction* action = NamedAfter(menu.addAction(ResourceText(MenuResourceId(&menu), text)), id, text);
            // The id travels in the action's data and is read back after the menu closes, so the
            // result does not depend on the item's text or position.
            action->setData(id);
            action->setEnabled(enabled);
        }
        QAction* chosen = menu.exec(QPoint(x, y));
        // The menu owns the chosen action, so its id has to be read before the menu goes out of
        // scope.
        return chosen ? chosen->data().toInt() : 0;
    }

    bool RunNewConnection(SNewConnection& connection) override {
        CNewConnectionDlg dialog(IFrameServices::DialogParent());
        if (dialog.exec() != QDialog::Accepted) return false;
        connection = dialog.Values();
        return true;
    }

    bool AskYesNo(const std::string& text, const std::string& caption) override {
        QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                        QMessageBox::Yes | QMessageBox::No);
        box.setObjectName("ConfirmQuestion");
        // With No as the default, pressing Enter at once declines. Any result other than Yes
        // counts as no.
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }

    void ShowConnectionView(const std::string& name) override {
        // The kind must be the one registered at the bottom of this file, as it selects the
        // factory that makes the view. Without a frame the call does nothing.
        if (IFrameServices* frame = IFrameServices::Get()) frame->SwitchView(CConnectionView::kViewKind, name, {});
    }

    bool RunMacros(std::vector<std::string>& names, std::vector<std::string>& texts) override {
        CMacroDlg dialog(IFrameServices::DialogParent());
        // Both lists are copied into the grid before the dialog runs and taken back together after
        // OK, so the caller never gets one without the other.
        dialog.Grid().m_names = names;
        dialog.Grid().m_texts = texts;
        if (dialog.exec() != QDialog::Accepted) return false;
        names = dialog.Grid().m_names;
        texts = dialog.Grid().m_texts;
        return true;
    }

    bool RunFindReplaceComponents(std::string& find, std::string& replacement, int32_t& matchCase) override {
        CFindReplaceComponentsDlg dialog(IFrameServices::DialogParent());
        if (dialog.exec() != QDialog::Accepted) return false;
        // These arguments are results only: the values they come in with are not shown in the
        // dialog.
        find = dialog.m_strFind.toStdString();
        replacement = dialog.m_strReplace.toStdString();
        matchCase = dialog.m_bMatchCase;
        return true;
    }

    bool RunNewUserComponent(std::string& name, std::string& category) override {
        CNewUserComponentDlg dialog(IFrameServices::DialogParent());
        // The name and category passed in are the dialog's starting values, so they have to be set
        // before exec.
        dialog.m_strName = QString::fromStdString(name);
        dialog.m_strCategory = QString::fromStdString(category);
        if (dialog.exec() != QDialog::Accepted) return false;
        name = dialog.m_strName.toStdString();
        category = dialog.m_strCategory.toStdString();
        return true;
    }

    // Works like the connection menu, with 0 for no choice, but its items are always enabled.
    int TrackPageMenu(void* window, int x, int y) override {
        QMenu menu(ResourceText(28174, "&Page"), Owner(window));
        Named(&menu, 28174, "pageMenu");
        const std::pair<int, const char*> items[] = {
            {kAddPage, "&Add Page..."}, {kPageProperties, "&Page Properties..."}, {kDeletePage, "&Delete Page"}};
        for (const auto& [id, text] : items) {
            QAction* action = NamedAfter(menu.addAction(ResourceText(MenuResourceId(&menu), text)), id, text);
            action->setData(id);
        }
        QAction* chosen = menu.exec(QPoint(x, y));
        return chosen ? chosen->data().toInt() : 0;
    }

    bool RunPageProperties(SPageProperties& page) override {
        CPagePropertiesDlg dialog(IFrameServices::DialogParent());
        dialog.m_strName = page.name;
        dialog.m_strSpeedKey = page.speedKey;
        dialog.m_nInterval = page.interval;
        dialog.m_nBackColor = page.backColor;
        dialog.m_bInitialPage = page.initialPage;
        dialog.m_bNubravaPage = page.nubravaPage;
        if (dialog.exec() != QDialog::Accepted) return false;
        // The values are listed by position and must follow the field order of SPageProperties. A
        // field added there needs a place here and a line above that hands it to the dialog.
        page = {dialog.m_strName, dialog.m_strSpeedKey, dialog.m_nInterval,
                dialog.m_nBackColor, dialog.m_bInitialPage, dialog.m_bNubravaPage};
        return true;
    }

    void ShowPageView() override {
        if (IFrameServices* frame = IFrameServices::Get()) frame->ShowPageView(true);
    }

    void RebuildPageTree() override {
        if (IFrameServices* frame = IFrameServices::Get()) frame->RebuildPageTree();
    }
};

// Installed once and kept for the life of the process.
const bool g_installed = [] {
    // Initialising g_installed runs this as the library loads, and the value itself carries
    // nothing. The object is not deleted, so the registered pointer stays valid through shutdown.
    static auto* windows = new CDocumentWindowsUi;
    SetDocumentWindows(windows);
    // The factory ignores the document and makes the view without a parent, so its caller has to
    // take charge of it. The view learns its connection later, by name.
    IFrameServices::RegisterViewClass(CConnectionView::kViewKind, [](CControlDoc&) { return new CConnectionView; });
    return true;
}();

} // namespace
