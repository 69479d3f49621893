#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "document/document_settings.h"

// What the page properties dialog shows and hands back.
struct SPageProperties {
    std::string name;
    std::string speedKey;
    uint32_t interval = 1000; // milliseconds
    uint32_t backColor = 0xFFFFFF;
    int32_t initialPage = 0;
    int32_t nubravaPage = 0;
};

// How the document and its connections reach their windows without knowing them: the
// windows library installs one implementation when it is loaded; without it (a program
// without windows) the accessor answers null and the callers do nothing. Every call is
// for the GUI thread, and none is made with a model lock held.
class CDocumentWindows {
public:
    virtual ~CDocumentWindows() = default;

    // The document settings dialog on the values; true after OK, with the values as the
    // dialog hands them back (the four passwords included).
    virtual bool RunDocumentSettings(SDocumentSettings& settings) = 0;

    // The connection popup menu (Add, Reset, Delete) at screen point x, y for the window;
    // the greyed items as given. The chosen command id, 0 when none was chosen.
    static constexpr int kAddConnection = 32945, kDeleteConnection = 32946, kResetConnection = 32947;
    virtual int TrackConnectionMenu(void* window, int x, int y, bool canReset, bool canDelete) = 0;
    // The new-connection dialog; true after OK, with what was typed (the name untrimmed).
    virtual bool RunNewConnection(SNewConnection& connection) = 0;
    // A question with Yes and No (No the default) under the caption; true for Yes.
    virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
    // The main frame shows the connection view for the connection of that name.
    virtual void ShowConnectionView(const std::string& name) = 0;

    // The page editor's dialogs on the selected components; each is true after OK with the
    // values as edited, and false (values untouched) after Cancel or without a window.
    // "Macro Definitions:" on the parallel lists of macro names and texts.
    virtual bool RunMacros(std::vector<std::string>& names, std::vector<std::string>& texts) {
        (void)names, (void)texts;
        return false;
    }
    // "Find and Replace (inside Components)": true after "Replace All".
    virtual bool RunFindReplaceComponents(std::string& find, std::string& replacement, int32_t& matchCase) {
        (void)find, (void)replacement, (void)matchCase;
        return false;
    }
    // "New User Component" on the component's name and category.
    virtual bool RunNewUserComponent(std::string& name, std::string& category) {
        (void)name, (void)category;
        return false;
    }

    // A page's menu in the workspace tree ("&Add Page...", "&Page Properties...", "&Delete
    // Page") at screen point x, y for the window: the chosen command id, 0 for none.
    static constexpr int kAddPage = 32957, kDeletePage = 32958, kPageProperties = 32959;
    virtual int TrackPageMenu(void* window, int x, int y) {
        (void)window, (void)x, (void)y;
        return 0;
    }
    // The page properties dialog, which keeps itself open while the name is not a valid
    // page name.
    virtual bool RunPageProperties(SPageProperties& page) {
        (void)page;
        return false;
    }
    // The main frame shows the page view; the workspace tree places its page folder afresh.
    virtual void ShowPageView() {}
    virtual void RebuildPageTree() {}
};

// Installs the implementation (null removes it); it must outlive its use.
void SetDocumentWindows(CDocumentWindows* windows);
CDocumentWindows* GetDocumentWindows();
