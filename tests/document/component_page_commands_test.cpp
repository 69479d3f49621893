// The document's commands on the selected components, its user components (".kvc" files
// of the installation folder, here one of the test's own) and the pages' tree commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/alert_queue.h"
#include "core/main_thread_calls.h"
#include "core/object_registry.h"
#include "document/control_doc.h"
#include "document/document_windows.h"
#include "pages/action_windows.h"
#include "pages/component.h"
#include "pages/page.h"
#include "platform/archive.h"
#include "platform/install_folder.h"
#include "tests/support/alert_texts.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Dialogs that answer as the test says and record what they were shown.
class CScriptedDialogs : public CDocumentWindows, public CActionWindows {
public:
    // Calls that matter little here answer like a cancelled dialog or a menu closed without a
    // choice, so the document goes on as if the user had backed out.
    bool RunDocumentSettings(SDocumentSettings&) override { return false; }
    int TrackConnectionMenu(void*, int, int, bool, bool) override { return 0; }
    bool RunNewConnection(SNewConnection&) override { return false; }
    // Yes is the same flag as OK. The caption comes first and ": " joins it to the text, so a test
    // can compare the whole question as one string.
    bool AskYesNo(const std::string& text, const std::string& caption) override {
        shown.push_back(caption + ": " + text);
        return ok;
    }
    void ShowConnectionView(const std::string&) override {}
    int TrackPageMenu(void*, int, int) override { return menuChoice; }
    // The offered values are copied before the answer is decided, so a test can check them after a
    // cancel too. On OK the whole struct is replaced by typedPage, so a field the test leaves out
    // goes back to the document with its default value.
    bool RunPageProperties(SPageProperties& page) override {
        shownPage = page;
        if (!ok) return false;
        page = typedPage;
        return true;
    }
    void ShowPageView() override { shown.push_back("page view"); }
    void RebuildPageTree() override { shown.push_back("tree"); }
    bool RunExpression(const std::string&, std::string&) override { return false; }
    void RunBrennickIDs() override {}

    // Records the prompt together with the value offered for editing, before that value is
    // overwritten. On cancel the value is left as it came.
    bool RunNewValue(const std::string& prompt, std::string& value, const std::string&, const std::string&) override {
        shown.push_back(prompt + "=" + value);
        if (!ok) return false;
        value = typed;
        return true;
    }
    // The two vectors run in parallel, so the added macro must go into both. The list is recorded
    // before the answer, which lets a cancelled run still show how the selected components' macros
    // were merged.
    bool RunMacros(std::vector<std::string>& names, std::vector<std::string>& texts) override {
        std::string list;
        for (size_t i = 0; i < names.size(); ++i) list += names[i] + "=" + texts[i] + ";";
        shown.push_back(list);
        if (!ok) return false;
        names.push_back("Added");
        texts.push_back("new");
        return true;
    }
    // Fills its outputs even when the answer is cancel, and records nothing in shown. Match case
    // is off, so the tests see the comparison that ignores letter case.
    bool RunFindReplaceComponents(std::string& find, std::string& replacement, int32_t& matchCase) override {
        find = findText;
        replacement = typed;
        matchCase = 0;
        return ok;
    }
    // The proposed name and category are noted first, since both are overwritten whatever the
    // answer is. For a component "Tank1" of category "Old" the entry is "Tank1_Old".
    bool RunNewUserComponent(std::string& name, std::string& category) override {
        shown.push_back(name + "_" + category);
        name = typed;
        category = typedCategory;
        return ok;
    }

    // One answer for every dialog that asks for OK or Yes; a test sets it to false before the
    // command it wants cancelled.
    bool ok = true;
    // Shared by several dialogs: the new name when renaming, the replacement text, and the name of
    // a new user component. It must be set before the command runs, because the dialog is answered
    // inside it.
    std::string typed;
    std::string typedCategory;
    std::string findText;
    std::vector<std::string> shown;
    int menuChoice = 0;
    // shownPage is what the document last offered, typedPage what the dialog hands back on OK.
    SPageProperties shownPage, typedPage;
};

// Sets process-wide state, the installation folder and the two window interfaces, around one new
// document. TearDown must undo all of it, or later tests would use a deleted folder and a
// destroyed fake.
class UserComponentsTest : public testing::Test {
protected:
    void SetUp() override {
        m_savedFolder = GetInstallationFolder();
        // Comes before OnNewDocument because a new document loads its user components from this
        // folder; afterwards would be too late for that first load.
        SetInstallationFolder(m_dir.Path());
        SetDocumentWindows(&m_dialogs);
        SetActionWindows(&m_dialogs);
        ASSERT_TRUE(m_doc.OnNewDocument());
        // A borrowed pointer that the fixture never deletes. The at() call throws if the new
        // document shows no page, which fails the test here instead of at a later use.
        m_page = m_doc.GetShownPages().at(0);
        // Alerts left over from earlier work would otherwise be joined into the first text a test
        // compares.
        DrainAlertQueue();
    }
    void TearDown() override {
        // The windows are taken away first, so closing the document cannot reach a fake that is
        // about to be destroyed.
        SetDocumentWindows(nullptr);
        SetActionWindows(nullptr);
        m_doc.OnCloseDocument();
        // Whatever is still queued for the main thread runs now, while the document and the
        // dialogs exist, and not in the middle of a later test. The alerts are drained after it,
        // since such a call may post one.
        RunMainThreadCalls();
        DrainAlertQueue();
        SetInstallationFolder(m_savedFolder);
    }

    // A component on the shown page, added to the selection.
    CComponent* Place(const std::string& name, const std::string& category = {}, CRect rect = {10, 20, 110, 70}) {
        auto component = std::make_shared<CComponent>();
        component->SetName(name);
        component->m_strCategory = category;
        component->m_rect = rect;
        // Taken before the move, which leaves the local pointer empty. From then on the page keeps
        // the component alive, and tests work with the raw pointer.
        CComponent* raw = component.get();
        m_page->AddComponent(std::move(component));
        // Adds without clearing, so repeated calls build a selection in call order. The macro test
        // relies on this: the component placed first is the first selected.
        m_doc.GetSelection().Add(raw);
        return raw;
    }
    // Saves the component alone as a user component under that name and category.
    void Save(CComponent* component, const std::string& name, const std::string& category) {
        // The command works on the selection, so it is reduced to this one component; the scripted
        // answers must be in place before the command opens its dialog.
        m_doc.GetSelection().Clear();
        m_doc.GetSelection().Add(component);
        m_dialogs.typed = name;
        m_dialogs.typedCategory = category;
        m_doc.OnCreateUserComponent();
    }
    // A ".kvc" file written directly, holding one component.
    void WriteFile(const std::string& file, const std::string& name, const std::string& category, int32_t width) {
        CComponent component;
        component.SetName(name);
        component.m_strCategory = category;
        // The width becomes the right edge, which lets a test tell which file an entry came from
        // when names differ only in letter case.
        component.m_rect = {0, 0, width, 10};
        // The file name is joined without a separator, so the folder path must already end with
        // one.
        auto ar = CArchive::OpenFile(m_dir.Path() + file, CArchive::store);
        ar->WriteObject(&component);
        // Closed before returning, so that the bytes are in the file when the document loads it.
        ar->Close();
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> files;
        // A directory iterator gives no fixed order, so the names are sorted before they are
        // compared. Subfolders are left out. In byte order "Tank.kvc" comes before
        // "Tank_Process.kvc", as '.' is less than '_'.
        for (const auto& entry : fs::directory_iterator(m_dir.Path()))
            if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        return files;
    }
    // The user components as "name/category" joined by ",".
    std::string List() const {
        // An entry without a category ends in a bare slash, as in "Meter/".
        std::string list;
        for (size_t i = 0; i < m_doc.GetUserComponentCount(); ++i)
            list += (i ? "," : "") + m_doc.GetUserComponentName(i) + "/" + m_doc.GetUserComponentCategory(i);
        return list;
    }

    // Members are destroyed in reverse order: the document goes first, then the registry its
    // components use for archiving, then the dialogs, and this folder last.
    CTempDir m_dir;
    std::string m_savedFolder;
    CScriptedDialogs m_dialogs;
    CObjectRegistry m_registry; // components archive their functions through it
    CControlDoc m_doc;
    CPage* m_page = nullptr;
};

// "UNIT" of the second component counts as the "Unit" already taken from the first, so its text
// "bar" is dropped, while "Range" is new and is appended.
TEST_F(UserComponentsTest, MacrosMergeWithTheFirstSelectedWinningAndCancelChangesNothing) {
    CComponent* first = Place("A");
    CComponent* second = Place("B");
    first->m_macroNames = {"Unit", "Tag"};
    first->m_macroTexts = {"kPa", "T1"};
    second->m_macroNames = {"UNIT", "Range"};
    second->m_macroTexts = {"bar", "0-10"};

    // Cancel comes first, while the two components still differ. The dialog is given a merged
    // copy, so neither component may have changed afterwards.
    m_dialogs.ok = false;
    m_doc.OnComponentMacros();
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_EQ(m_dialogs.shown[0], "Unit=kPa;Tag=T1;Range=0-10;");
    EXPECT_EQ(first->m_macroNames, (std::vector<std::string>{"Unit", "Tag"}));
    EXPECT_EQ(second->m_macroTexts, (std::vector<std::string>{"bar", "0-10"}));

    m_dialogs.ok = true;
    m_doc.OnComponentMacros();
    const std::vector<std::string> names{"Unit", "Tag", "Range", "Added"};
    const std::vector<std::string> texts{"kPa", "T1", "0-10", "new"};
    // On OK the dialog's complete list goes to both components. B thereby gains "Tag" and loses
    // its own "bar" for "kPa".
    for (CComponent* component : {first, second}) {
        EXPECT_EQ(component->m_macroNames, names) << component->GetName();
        EXPECT_EQ(component->m_macroTexts, texts) << component->GetName();
    }
}

TEST_F(UserComponentsTest, FindAndReplaceNeedsATextToFind) {
    CComponent* pump = Place("Pump1");
    CComponent* other = Place("PUMP2");
    m_dialogs.typed = "Valve";
    // The dialog still answers OK, so it is the empty search text alone that stops the command.
    m_dialogs.findText = "";
    m_doc.OnFindReplace();
    EXPECT_EQ(pump->GetName(), "Pump1");
    EXPECT_EQ(other->GetName(), "PUMP2");

    m_dialogs.findText = "pump";
    m_doc.OnFindReplace();
    // Only the matching part is replaced and the rest of the name stays: "pump" is found in
    // "Pump1" and "PUMP2", which become "Valve1" and "Valve2".
    EXPECT_EQ(pump->GetName(), "Valve1");
    EXPECT_EQ(other->GetName(), "Valve2");
}

TEST_F(UserComponentsTest, RenameAsksForTheOneSelectedComponent) {
    CComponent* a = Place("Tank");
    Place("Other");
    m_dialogs.typed = "Renamed";
    m_doc.OnRenameComponent();
    EXPECT_TRUE(m_dialogs.shown.empty()) << "two are selected";

    m_doc.GetSelection().Clear();
    m_doc.GetSelection().Add(a);
    m_doc.OnRenameComponent();
    // A single entry confirms that the call with two selected components opened no dialog. The
    // text after "=" is the current name, offered for editing.
    EXPECT_EQ(m_dialogs.shown, (std::vector<std::string>{"Please enter new Component name:=Tank"}));
    EXPECT_EQ(a->GetName(), "Renamed");
}

TEST_F(UserComponentsTest, SavingNamesTheFileKeepsThePageNameAndReplacesADuplicate) {
    CComponent* tank = Place("Tank1", "Old");
    // Without a category the file is named after the component alone, "Tank.kvc"; with one, an
    // underscore and the category follow, "Tank_Process.kvc".
    Save(tank, "Tank", "");
    EXPECT_EQ(m_dialogs.shown.back(), "Tank1_Old");
    EXPECT_EQ(DrainedAlertsJoined(), "Component Created");
    // The same name under another category is a separate user component, so a second file appears
    // and nothing is replaced.
    Save(tank, "Tank", "Process");
    EXPECT_EQ(Files(), (std::vector<std::string>{"Tank.kvc", "Tank_Process.kvc"}));
    EXPECT_EQ(tank->GetName(), "Tank1") << "the component on the page keeps its name";
    EXPECT_EQ(tank->m_strCategory, "Process");
    EXPECT_EQ(DrainedAlertsJoined(), "Component Created");

    // The same name and category again (other letter case): one entry, the newer one.
    tank->m_rect = {0, 0, 40, 30};
    // Name and category match "Tank" and "Process" when letter case is ignored, so that entry is
    // replaced and the list stays at two. The right edge of 40 tells the new entry from the
    // earlier one, saved from the rectangle that ended at 110.
    Save(tank, "TANK", "process");
    EXPECT_EQ(List(), "Tank/,TANK/process");
    const CComponent* newer = m_doc.GetUserComponent(1);
    EXPECT_EQ(newer->m_rect.right, 40);

    // What a new document loads from the files is what was saved.
    ASSERT_TRUE(m_doc.OnNewDocument());
    EXPECT_EQ(m_doc.GetUserComponentCount(), 2u);
}

TEST_F(UserComponentsTest, UnsafeNamesAndCategoriesAreRefused) {
    // Name and category both go into the file name, so each is tried with dots, separators and a
    // zero character. The explicit lengths keep that character in the string; without them "a\0b"
    // would be cut to "a". An empty category alone is no reason to refuse, as the previous test
    // shows.
    const struct {
        std::string name, category;
    } cases[] = {
        {"", ""},         {".", ""},  {"..", ""},   {"../outside", ""}, {"a\\b", ""},
        {{"a\0b", 3}, ""}, {"ok", "."}, {"ok", ".."}, {"ok", "/../../outside"}, {"ok", {"c\0", 2}},
    };
    CComponent* tank = Place("Tank1");
    for (const auto& c : cases) {
        SCOPED_TRACE("name '" + c.name + "' category '" + c.category + "'");
        Save(tank, c.name, c.category);
        EXPECT_EQ(DrainedAlertsJoined(), "Unable to create file for component.");
        // A refused save must leave the component on the page as it was.
        EXPECT_EQ(tank->GetName(), "Tank1");
    }
    EXPECT_EQ(m_doc.GetUserComponentCount(), 0u);
    EXPECT_TRUE(Files().empty());
    // Files() looks only inside the folder, so the file that "../outside" would create beside it
    // needs its own check.
    EXPECT_FALSE(fs::exists(m_dir.Path() + "../outside.kvc"));
}

TEST_F(UserComponentsTest, LoadingTakesFilesInNameOrderAndKeepsTheFirstOfDuplicates) {
    // Written in the order b, a so that the order of creation cannot decide. By name a.kvc is read
    // first, its "gauge" of width 10 wins, and "Gauge" of width 20 is dropped as a duplicate.
    WriteFile("b.kvc", "Gauge", "Dials", 20);
    WriteFile("a.kvc", "gauge", "dials", 10);
    // The extension matches in any letter case but must match whole: "c.KVC" is loaded,
    // "skip.kvcx" is not, and the folder named like a component file is passed over without an
    // alert.
    WriteFile("c.KVC", "Meter", "", 30);
    WriteFile("skip.kvcx", "Never", "", 5);
    fs::create_directory(m_dir.Path() + "folder.kvc");
    m_doc.LoadUserComponents();
    EXPECT_EQ(List(), "gauge/dials,Meter/");
    EXPECT_EQ(m_doc.GetUserComponent(0)->m_rect.right, 10);
    EXPECT_EQ(DrainedAlertsJoined(), "");

    // A file that is no component ends the loading; those loaded before stay.
    std::ofstream(m_dir.Path() + "b0.kvc", std::ios::binary) << "not a component";
    m_doc.LoadUserComponents();
    EXPECT_EQ(List(), "gauge/dials");
    EXPECT_EQ(DrainedAlertsJoined(),
              "Problem loading user components.  Not all components may have been loaded.");
}

TEST_F(UserComponentsTest, AddComponentCopyPlacesAndSelectsACopy) {
    WriteFile("Gauge.kvc", "Gauge", "", 50);
    m_doc.LoadUserComponents();
    const size_t before = m_page->GetComponents().size();

    // Cleared so that the check after the refused calls shows that none of them marked the
    // document.
    m_doc.SetModifiedFlag(0);
    // The index is the command less kUserComponentCommand. One component is loaded, so index 1 is
    // already past the end.
    EXPECT_EQ(m_doc.AddComponentCopy(CControlDoc::kUserComponentCommand + 1, 5, 5), 0) << "past the list";
    EXPECT_EQ(m_doc.AddComponentCopy(100, 5, 5), 0);
    m_doc.SetCurrentPages("");
    EXPECT_EQ(m_doc.AddComponentCopy(CControlDoc::kUserComponentCommand, 5, 5), 0) << "no page shown";
    EXPECT_EQ(m_doc.IsModified(), 0);
    EXPECT_EQ(m_page->GetComponents().size(), before);

    m_doc.SetCurrentPages("Page_0");
    // Gives the selection an entry that the new copy has to displace; adding to the selection
    // would leave two.
    Place("Selected");
    EXPECT_EQ(m_doc.AddComponentCopy(CControlDoc::kUserComponentCommand, 200, 300), 1);
    EXPECT_EQ(m_doc.IsModified(), 1);
    ASSERT_EQ(m_doc.GetSelection().GetSize(), 1u);
    const CComponent* copy = m_doc.GetSelection().GetAt(0);
    EXPECT_EQ(copy->GetName(), "Gauge");
    // The page gets an object of its own, so editing it does not alter the entry offered for the
    // next copy.
    EXPECT_NE(copy, m_doc.GetUserComponent(0));
    // The stored rectangle 0,0,50,10 is moved so that its corner lies at 200,300 and keeps its
    // size: 200 + 50 = 250 and 300 + 10 = 310.
    EXPECT_EQ(copy->m_rect, CRect(200, 300, 250, 310));
    EXPECT_EQ(m_page->GetComponents().back().get(), copy);
}

TEST_F(UserComponentsTest, ADocumentStoresItsUserComponentsAndReadsThemFromTheFolder) {
    WriteFile("Gauge_Dials.kvc", "Gauge", "Dials", 50);
    WriteFile("Meter.kvc", "Meter", "", 30);
    m_doc.LoadUserComponents();
    // The document lies in the same folder, but its extension keeps it from being taken for a user
    // component.
    const std::string path = m_dir.Path() + "doc.ctl";
    ASSERT_TRUE(m_doc.OnSaveDocument(path));
    // The raw bytes are searched because opening the document fills the list from the folder, so
    // List() could not show what was stored.
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("Gauge"), std::string::npos);
    EXPECT_NE(bytes.find("Dials"), std::string::npos);

    ASSERT_TRUE(m_doc.OnOpenDocument(path));
    EXPECT_EQ(List(), "Gauge/Dials,Meter/");

    // The document's copy is never what is offered: the folder's files are.
    fs::remove(m_dir.Path() + "Meter.kvc");
    ASSERT_TRUE(m_doc.OnOpenDocument(path));
    EXPECT_EQ(List(), "Gauge/Dials");
    EXPECT_EQ(DrainedAlertsJoined(), "");
}

using PageTreeCommandsTest = UserComponentsTest;

TEST_F(PageTreeCommandsTest, AddPageRefusesInvalidNamesAndAddsATrimmedOne) {
    const size_t pages = m_doc.GetPageCount();
    m_dialogs.menuChoice = CDocumentWindows::kAddPage;
    // "page_1" collides with "Page_1" although the letter case differs. Only a malformed name is
    // explained by an alert; an empty one and one in use are refused silently.
    const struct {
        const char* typed;
        const char* alert;
        bool added;
    } cases[] = {
        {"1a", "The Page name: '1a' is invalid.  The Page name must start with a letter and only contain letters, "
               "numbers, or the underscore '_'.  Spaces are not allowed.", false},
        {"", "", false},
        {"page_1", "", false}, // in use
        {"  Pump_2 ", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        m_dialogs.typedPage = {c.typed, "K", 250, 0x123456, 1, 1};
        // Reset in each round, so the flag shows what this one name did.
        m_doc.SetModifiedFlag(0);
        m_doc.ShowPageMenu("Page_3", nullptr, 0, 0);
        EXPECT_EQ(DrainedAlertsJoined(), c.alert);
        EXPECT_EQ(m_doc.IsModified(), c.added ? 1 : 0);
    }
    // These values come from the last round: the dialog for a new page starts from fixed defaults
    // and not from Page_3, on which the menu was opened.
    EXPECT_EQ(m_dialogs.shownPage.name, "");
    EXPECT_EQ(m_dialogs.shownPage.interval, 1000u);
    EXPECT_EQ(m_dialogs.shownPage.backColor, 0xFFFFFFu);
    ASSERT_EQ(m_doc.GetPageCount(), pages + 1);
    // The new page goes to the end, so its index is the former count.
    const CPage* page = m_doc.GetPage(pages);
    EXPECT_EQ(page->GetName(), "Pump_2");
    EXPECT_EQ(page->m_nInterval, 250u);
    EXPECT_EQ(page->m_nBackColor, 0x123456u);
    EXPECT_EQ(page->m_bInitialPage, 1);
    EXPECT_EQ(page->m_bNubravaPage, 1);
    // One entry over four rounds: the tree is rebuilt only for the page that was added.
    EXPECT_EQ(m_dialogs.shown, (std::vector<std::string>{"tree"}));
}

TEST_F(PageTreeCommandsTest, PropertiesAreWrittenBackAndThePageShownAlone) {
    CPage* page = m_doc.GetPage(2);
    // Set here while the typed properties below carry 0, so that a write-back would be noticed.
    page->m_bNubravaPage = 1;
    m_dialogs.menuChoice = CDocumentWindows::kPageProperties;
    m_dialogs.ok = false;
    m_doc.ShowPageMenu("Page_2", nullptr, 0, 0);
    EXPECT_EQ(m_dialogs.shownPage.name, "Page_2");
    EXPECT_EQ(m_dialogs.shownPage.speedKey, "2");
    EXPECT_EQ(m_dialogs.shownPage.interval, 500u);
    EXPECT_EQ(m_dialogs.shownPage.nubravaPage, 1);
    EXPECT_EQ(m_doc.GetPageNameList(), "Page_0") << "Cancel changes nothing";

    m_dialogs.ok = true;
    m_dialogs.typedPage = {"Boiler", "B", 2000, 0xFF, 1, 0};
    m_doc.ShowPageMenu("Page_2", nullptr, 0, 0);
    // The same page object is edited in place, so the pointer taken before the dialog still
    // serves.
    EXPECT_EQ(page->GetName(), "Boiler");
    EXPECT_EQ(page->m_strSpeedKey, "B");
    EXPECT_EQ(page->m_nInterval, 2000u);
    EXPECT_EQ(page->m_nBackColor, 0xFFu);
    EXPECT_EQ(page->m_bInitialPage, 1);
    EXPECT_EQ(page->m_bNubravaPage, 1) << "the cloud flag is not written back";
    // After OK the edited page, under its new name, replaces Page_0 as the only one shown.
    EXPECT_EQ(m_doc.GetPageNameList(), "Boiler");
    EXPECT_EQ(m_doc.IsModified(), 1);
}

TEST_F(PageTreeCommandsTest, DeletePageAsksFirstAndOpeningShowsThePage) {
    const size_t pages = m_doc.GetPageCount();
    m_dialogs.menuChoice = CDocumentWindows::kDeletePage;
    m_dialogs.ok = false;
    m_doc.SetModifiedFlag(0);
    m_doc.ShowPageMenu("Page_4", nullptr, 0, 0);
    // The question is the only entry, so answering No rebuilds neither the tree nor the view.
    EXPECT_EQ(m_dialogs.shown, (std::vector<std::string>{"Confirm: Are you sure you want to DELETE the Page_4 page?"}));
    EXPECT_EQ(m_doc.GetPageCount(), pages);
    EXPECT_EQ(m_doc.IsModified(), 0);

    m_dialogs.ok = true;
    m_dialogs.shown.clear();
    // Page_4 is made the only page shown, so that deleting it has to empty the shown list too.
    // This call accounts for the first "page view" below.
    m_doc.GetPage(4)->OpenView();
    EXPECT_EQ(m_doc.GetPageNameList(), "Page_4");
    // The page's own menu leads to the same command as ShowPageMenu. The page is gone when the
    // call returns, so the test keeps no pointer to it.
    m_doc.GetPage(4)->ShowContextMenu(nullptr, 0, 0);
    EXPECT_EQ(m_doc.GetPageCount(), pages - 1);
    EXPECT_EQ(m_doc.GetPageNameList(), "");
    // The order matters: after the question the tree is rebuilt first, then the view is refreshed.
    EXPECT_EQ(m_dialogs.shown, (std::vector<std::string>{"page view", "Confirm: Are you sure you want to DELETE the "
                                                         "Page_4 page?", "tree", "page view"}));
    EXPECT_EQ(m_doc.IsModified(), 1);
}

} // namespace
