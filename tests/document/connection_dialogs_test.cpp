// What the document and its connections do around their dialogs and menus, with the
// windows played by a scripted fake: the settings dialog's OK step and what the settings
// command stores, the document password change, the connections' popup menus with their
// name checks, the connection view request and the driver-version lines.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "channels/v_connection.h"
#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "core/section_lock.h"
#include "devices/data_acquire.h"
#include "devices/device_windows.h"
#include "devices/user_device.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_settings.h"
#include "document/document_state.h"
#include "document/document_windows.h"
#include "tests/support/alert_texts.h"
#include "tests/support/temp_dir.h"

namespace {

// Plays the user: each call takes the next scripted answer and records what it was shown.
class CScriptedWindows : public CDocumentWindows {
public:
    // Keeps a copy of what the document offered before anything is edited, so the given values can
    // be checked after a cancel as well. The test's edit runs only on OK.
    bool RunDocumentSettings(SDocumentSettings& settings) override {
        shownSettings = settings;
        if (!settingsOk) return false;
        settingsEdit(settings);
        return true;
    }
    // Records which items would be enabled, as the pair {canReset, canDelete}, and returns the
    // same choice on each call until the test changes it.
    int TrackConnectionMenu(void*, int, int, bool canReset, bool canDelete) override {
        menus.push_back({canReset, canDelete});
        return menuChoice;
    }
    // Each call uses up one scripted answer; an empty queue counts as cancel and leaves the
    // connection as it came.
    bool RunNewConnection(SNewConnection& connection) override {
        if (newConnections.empty()) return false;
        connection = newConnections.front();
        newConnections.pop_front();
        return true;
    }
    bool AskYesNo(const std::string& text, const std::string& caption) override {
        questions.push_back(caption + " " + text);
        return answerYes;
    }
    void ShowConnectionView(const std::string& name) override { views.push_back(name); }

    bool settingsOk = true;
    // Starts as a function that does nothing, because calling an empty std::function would throw
    // when a test sets no edit.
    std::function<void(SDocumentSettings&)> settingsEdit = [](SDocumentSettings&) {};
    SDocumentSettings shownSettings;
    std::vector<std::pair<bool, bool>> menus;
    int menuChoice = 0;
    std::deque<SNewConnection> newConnections;
    std::vector<std::string> questions;
    bool answerYes = false;
    std::vector<std::string> views;
};

class ConnectionDialogsTest : public testing::Test {
protected:
    void SetUp() override {
        // Set before the document is created, so that channel persistence uses the temporary
        // folder from the start.
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        SetDocumentWindows(&m_windows);
        DrainAlertQueue();
    }
    void TearDown() override {
        // m_windows is declared last and so destroyed before m_doc; the document must lose its
        // pointer to it before that happens.
        SetDocumentWindows(nullptr);
        m_doc.OnCloseDocument();
    }
    // Turns the found flag and output parameter into one pointer, null when there is no such
    // connection. The pointer ends with the connection, so tests look the name up again after each
    // command that may delete it.
    CConnection* Find(const std::string& name) {
        CConnection* connection = nullptr;
        return m_doc.GetConnectionList().FindConnection(name, connection) ? connection : nullptr;
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        m_doc.GetConnectionList().GetConnectionNames(names);
        return names;
    }

    CTempDir m_dir;
    CObjectRegistry m_registry;
    CControlDoc m_doc;
    CScriptedWindows m_windows;
};

// The order is document, full, slim, switch, and the row at the same index belongs to each. The
// capital in "Full" is there for the case that tests letter case.
const std::array<std::string, 4> kPasswords = {"doc", "Full", "slim", "switch"};

TEST(PasswordRowsTest, EveryRowMustPassBeforeAnyPasswordChanges) {
    struct SCase {
        const char* what;
        std::array<SPasswordRow, 4> rows;
        const char* message; // empty: accepted
        std::array<std::string, 4> after;
    };
    // A row holds the old password, the new one and its repetition. With all three empty it is
    // skipped; with the right old one and nothing new, the password is removed. The rows are all
    // tested before any is stored: in the case of the wrong full row, the document row is right,
    // yet "doc" stays.
    const SCase cases[] = {
        {"untouched rows keep their passwords", {}, "", kPasswords},
        {"the right old password with nothing new removes it",
         {SPasswordRow{"doc", "", ""}},
         "",
         {"", "Full", "slim", "switch"}},
        {"a new password typed twice replaces it",
         {SPasswordRow{}, SPasswordRow{"Full", "next", "next"}},
         "",
         {"doc", "next", "slim", "switch"}},
        {"the old password compares with case",
         {SPasswordRow{}, SPasswordRow{"full", "next", "next"}},
         "Old full connection password does not match",
         kPasswords},
        {"a wrong full row stops a right document row",
         {SPasswordRow{"doc", "new", "new"}, SPasswordRow{"wrong", "", ""}},
         "Old full connection password does not match",
         kPasswords},
        {"a new text without its old one is tested",
         {SPasswordRow{"", "new", "new"}},
         "Old document password does not match",
         kPasswords},
        {"the repetition must match",
         {SPasswordRow{}, SPasswordRow{}, SPasswordRow{"slim", "a", "b"}},
         "New slim connection passwords don't match",
         kPasswords},
        {"the switch row has its own messages",
         {SPasswordRow{}, SPasswordRow{}, SPasswordRow{}, SPasswordRow{"switch", "x", "y"}},
         "New switch passwords don't match",
         kPasswords},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case works on a fresh copy, so a change made by one cannot reach the next.
        std::array<std::string, 4> passwords = kPasswords;
        std::string message;
        // The result and the message must agree: success goes with an empty message, refusal with
        // the text for the failing row.
        EXPECT_EQ(ApplyPasswordRows(c.rows, passwords, message), std::string(c.message).empty());
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(passwords, c.after);
    }
}

TEST(PasswordRowsTest, TheDocumentPasswordChangeSaysWhatWentWrong) {
    struct SCase {
        SPasswordRow row;
        bool changed;
        const char* message;
        const char* after;
    };
    // The current password is "doc", so "Doc" fails on letter case alone. It is compared before
    // the two new texts are. In the accepted case the trailing blanks are cut, and "new  " is
    // stored as "new".
    const SCase cases[] = {
        {{"Doc", "x", "x"}, false, "Password did not match current password.  Please retry...", "doc"},
        {{"doc", "x", "y"}, false, "Passwords did not match.  Please retry...", "doc"},
        {{"doc", "new  ", "new  "}, true, "Password changed!", "new"},
    };
    for (const SCase& c : cases) {
        std::string password = "doc", message;
        EXPECT_EQ(ChangeDocumentPassword(c.row, password, message), c.changed) << c.message;
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(password, c.after);
    }
}

TEST_F(ConnectionDialogsTest, SettingsAreStoredOnlyAfterOkAndLeaveTheDocumentUnmodified) {
    m_doc.m_strDocumentPassword = "doc";
    m_doc.m_strFullPassword = "Full";
    m_doc.m_nAutoPersist = 5;
    m_doc.SetModifiedFlag(0);
    m_windows.settingsOk = false;
    m_windows.settingsEdit = [](SDocumentSettings& s) { s.autoPersist = 60; };
    m_doc.OnDocumentSettings();
    // Cancelling still leaves this copy behind, which shows that the dialog was filled from the
    // document's fields.
    EXPECT_EQ(m_windows.shownSettings.passwords[0], "doc") << "the dialog is given the current passwords";
    EXPECT_EQ(m_windows.shownSettings.autoPersist, 5);
    EXPECT_EQ(m_doc.m_nAutoPersist, 5u) << "cancel stores nothing";

    m_windows.settingsOk = true;
    // Given without a trailing separator on purpose, as the document has to add it when it stores
    // the path.
    const std::string folder = m_dir.Path() + "persist";
    m_windows.settingsEdit = [&](SDocumentSettings& s) {
        s.autoPersist = 60;
        s.persistPath = folder;
        s.disableReboot = 0;
        s.enableDde = 1;
        s.runtimeWidth = 800;
        // Index 1 is the full connection password. Emptying it here removes it, while the
        // untouched entry 0 is stored back as "doc".
        s.passwords[1] = "";
    };
    m_doc.OnDocumentSettings();
    EXPECT_EQ(m_doc.m_nAutoPersist, 60u);
    EXPECT_EQ(GetChannelPersistPath(), folder + "/") << "the persist folder ends with the separator";
    EXPECT_EQ(m_doc.m_bDisableReboot, 0);
    EXPECT_EQ(m_doc.GetDdeEnabled(), 1);
    EXPECT_EQ(m_doc.m_nRuntimeWidth, 800u);
    EXPECT_EQ(m_doc.m_strDocumentPassword, "doc");
    EXPECT_EQ(m_doc.m_strFullPassword, "");
    // Stored settings do not count as a change to the document, although several of them now
    // differ.
    EXPECT_EQ(m_doc.IsModified(), 0);
}

TEST_F(ConnectionDialogsTest, TheListMenuAddsOnlyValidFreeNames) {
    struct SCase {
        const char* typed;
        const char* alert; // empty: none
        bool added;
    };
    // The order of the cases matters: "lab_2" is taken only because the case before it added
    // "Lab_2". Reserved names are recognised in any letter case and explained by an alert, whereas
    // an empty or taken name is refused silently.
    const SCase cases[] = {
        {"1abc", "The connection name:  '1abc'  is invalid.  The name must start with a letter, and only contain "
                 "letters, numbers, or the underscore '_'.  Spaces are not allowed.", false},
        {"a b", "The connection name:  'a b'  is invalid.  The name must start with a letter, and only contain "
                "letters, numbers, or the underscore '_'.  Spaces are not allowed.", false},
        {"v", "Sorry, you cannot name a new connection 'Local' or 'V'.  These names are used by Kelvara", false},
        {"LOCAL", "Sorry, you cannot name a new connection 'Local' or 'V'.  These names are used by Kelvara", false},
        {"", "", false},
        {"  Lab_2 ", "", true},
        {"lab_2", "", false}, // taken: refused without a word
    };
    m_windows.menuChoice = CDocumentWindows::kAddConnection;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.typed);
        const size_t before = Names().size();
        // One answer for each round, so the queue is empty again before the next. The values are
        // the name, address, password and full flag.
        m_windows.newConnections.push_back({c.typed, "10.0.0.9", "pw", 1});
        m_doc.GetConnectionList().ShowContextMenu(nullptr, 10, 10);
        EXPECT_EQ(DrainedAlertsJoined(), c.alert);
        EXPECT_EQ(Names().size(), before + (c.added ? 1 : 0));
    }
    EXPECT_EQ(Names().back(), "Lab_2") << "the name is trimmed";
    EXPECT_EQ(Find("Lab_2")->GetAddress(), "10.0.0.9");
    EXPECT_EQ(Find("Lab_2")->GetFull(), 1);
    EXPECT_TRUE(dynamic_cast<CVConnection*>(Find("Lab_2")) == nullptr);
    for (const auto& [canReset, canDelete] : m_windows.menus)
        EXPECT_FALSE(canReset || canDelete) << "the list's node has no connection to reset or delete";

    // A chosen Reset or Delete (not offered) does nothing here.
    m_windows.menuChoice = CDocumentWindows::kDeleteConnection;
    m_doc.GetConnectionList().ShowContextMenu(nullptr, 0, 0);
    EXPECT_TRUE(m_windows.questions.empty());
}

TEST_F(ConnectionDialogsTest, AConnectionsMenuGreysResetOnVirtualOnesAndAsksBeforeDeleting) {
    CConnectionList& list = m_doc.GetConnectionList();
    // The third and fourth arguments are the full and the virtual flag; "Lab" is an ordinary
    // connection, "Calc" below a virtual one.
    ASSERT_TRUE(list.AddConnection("Lab", "", 1, 0, "pw"));
    // A virtual connection by any other name than "V" (which has the virtual channels'
    // menu instead) gets the connection menu with Reset greyed.
    ASSERT_TRUE(list.AddConnection("Calc", "", 1, 1, ""));
    Find("Calc")->ShowContextMenu(nullptr, 0, 0);
    Find("Lab")->ShowContextMenu(nullptr, 0, 0);
    Find("Local")->ShowContextMenu(nullptr, 0, 0);
    Find("V")->ShowContextMenu(nullptr, 0, 0);
    // Two entries from four calls: {false, true} for Calc, which cannot be reset, then {true,
    // true} for Lab.
    EXPECT_EQ(m_windows.menus, (std::vector<std::pair<bool, bool>>{{false, true}, {true, true}}))
        << "neither the Local connection nor V shows the connection menu";

    m_windows.menuChoice = CDocumentWindows::kDeleteConnection;
    m_windows.answerYes = false;
    // Looked up anew for each call, because the confirmed deletion below destroys the connection.
    Find("Lab")->ShowContextMenu(nullptr, 0, 0);
    EXPECT_EQ(m_windows.questions,
              std::vector<std::string>{"Please Confirm: Are you sure you want to DELETE the Lab connection?"});
    EXPECT_NE(Find("Lab"), nullptr);
    m_windows.answerYes = true;
    Find("Lab")->ShowContextMenu(nullptr, 0, 0);
    EXPECT_EQ(Find("Lab"), nullptr);
    Find("V")->ShowContextMenu(nullptr, 0, 0);
    EXPECT_NE(Find("V"), nullptr) << "V cannot be deleted";

    // Add from a connection's menu: an invalid name is refused with the message, a
    // reserved one silently as taken.
    m_windows.menuChoice = CDocumentWindows::kAddConnection;
    // Three answers for three rounds: "9x" is malformed and gives the single alert, "V" is already
    // in the list and is refused silently, "Lab3" is added. The menu of the list itself would have
    // explained "V" with a message.
    m_windows.newConnections = {{"9x", "", "", 0}, {"V", "", "", 0}, {"Lab3", "h", "", 0}};
    for (int i = 0; i < 3; ++i)
        Find("Calc")->ShowContextMenu(nullptr, 0, 0);
    EXPECT_EQ(DrainAlertQueue().size(), 1u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"V", "Local", "Calc", "Lab3"}));
}

TEST_F(ConnectionDialogsTest, OpeningAConnectionAsksForItsView) {
    Find("V")->OpenView();
    Find("Local")->OpenView();
    // The window is given only the connection's name, and one request comes from each OpenView.
    EXPECT_EQ(m_windows.views, (std::vector<std::string>{"V", "Local"}));
}

TEST_F(ConnectionDialogsTest, DriverVersionLinesGiveTwoDecimalsOrQuestionMarks) {
    CDeviceList& devices = m_doc.GetDataAcquire().GetDeviceList();
    for (const auto& [name, version] : {std::pair{"Pump", 1.5f}, std::pair{"Meter", 0.0f}}) {
        auto device = std::make_unique<CUserDevice>(name, 77);
        device->SetVersion(version);
        devices.AddDevice(std::move(device));
    }
    // The list's lock is held while the lines are read and is released at the end of the test.
    CSingleLock lock(&m_doc.GetConnectionList().GetLock(), true);
    EXPECT_EQ(Find("Local")->GetDriverVersionLines(), (std::vector<std::string>{"Pump \t1.50", "Meter \t???"}));
}

} // namespace
