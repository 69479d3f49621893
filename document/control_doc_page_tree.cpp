// The pages' nodes in the workspace tree: opening one shows the page, its menu adds a page,
// edits the page's properties or deletes it. GUI thread only; the dialogs and the menu are
// the windows' (CDocumentWindows), so without windows nothing happens.
#include "core/string_ops.h"
#include "document/control_doc.h"
#include "document/document_windows.h"
#include "document/global_accessors.h"
#include "pages/page.h"

std::string CControlDoc::InvalidPageNameMessage(const std::string& name) {
    return "The Page name: '" + name +
           "' is invalid.  The Page name must start with a letter and only contain letters, numbers, or the "
           "underscore '_'.  Spaces are not allowed.";
}

void CControlDoc::OpenPageView(const std::string& name) {
    if (CDocumentWindows* windows = GetDocumentWindows()) windows->ShowPageView();
    SetCurrentPages(name);
}

void CControlDoc::ShowPageMenu(const std::string& name, void* window, int x, int y) {
    CDocumentWindows* windows = GetDocumentWindows();
    if (!windows) return;
    switch (windows->TrackPageMenu(window, x, y)) {
    case CDocumentWindows::kAddPage:
        AddPageFromDialog();
        break;
    case CDocumentWindows::kPageProperties:
        EditPageProperties(name);
        break;
    case CDocumentWindows::kDeletePage:
        DeletePageConfirmed(name);
        break;
    default:
        break;
    }
}

void CControlDoc::AddPageFromDialog() {
    CDocumentWindows* windows = GetDocumentWindows();
    SPageProperties values;
    if (!windows || !windows->RunPageProperties(values)) return;
    const std::string name = TrimWhiteSpace(values.name);
    if (!IsValidName(name)) {
        AlertMessageBox(InvalidPageNameMessage(name), "", 0);
        return;
    }
    // A page needs a name to be found by; a name in use adds nothing.
    CPage* page = nullptr;
    int index = -1;
    if (name.empty() || FindPage(name, page, index)) return;
    page = AddPage(name, values.speedKey, values.interval, values.backColor, values.initialPage);
    page->m_bNubravaPage = values.nubravaPage;
    windows->RebuildPageTree();
    SetModifiedFlag(1);
}

void CControlDoc::EditPageProperties(const std::string& name) {
    CDocumentWindows* windows = GetDocumentWindows();
    CPage* page = nullptr;
    int index = -1;
    if (!windows || !FindPage(name, page, index)) return;
    SPageProperties values{page->GetName(), page->m_strSpeedKey, page->m_nInterval,
                           page->m_nBackColor, page->m_bInitialPage, page->m_bNubravaPage};
    if (!windows->RunPageProperties(values)) return;
    // The dialog ran with the event loop: the page may have gone meanwhile.
    if (!FindPage(name, page, index)) return;
    page->SetName(values.name);
    page->m_strSpeedKey = values.speedKey;
    page->m_nInterval = values.interval;
    page->m_bInitialPage = values.initialPage;
    page->m_nBackColor = values.backColor;
    windows->RebuildPageTree();
    SetCurrentPages(values.name);
    SetModifiedFlag(1);
}

void CControlDoc::DeletePageConfirmed(const std::string& name) {
    CDocumentWindows* windows = GetDocumentWindows();
    if (!windows || !windows->AskYesNo("Are you sure you want to DELETE the " + name + " page?", "Confirm")) return;
    if (!DeletePage(name)) return;
    windows->RebuildPageTree();
    windows->ShowPageView();
    SetModifiedFlag(1);
}
