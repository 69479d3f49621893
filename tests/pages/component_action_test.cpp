// Click actions: their archive record (written and older versions read), and Execute on
// a component's local variable and on a channel, with the dialogs answered by a fake.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/alert_queue.h"
#include "core/fatal_message.h"
#include "core/object_registry.h"
#include "core/scrambler.h"
#include "core/string_table.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "channels/v_channel.h"
#include "expr/value.h"
#include "pages/action_windows.h"
#include "pages/component.h"
#include "pages/component_action.h"
#include "pages/page.h"
#include "pages/page_popup.h"
#include "platform/archive.h"
#include "tests/support/alert_texts.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/channel_with_value.h"
#include "tests/support/script_text.h"
#include "tests/support/stored_object.h"
#include "tests/support/temp_dir.h"

namespace {

// --- Archive ---------------------------------------------------------------------------

// The record's fixed head: version, old target text, increment, name, two old words.
CBytes Head(uint32_t version, const std::string& oldTarget, float increment, const std::string& name, float first,
            float second) {
    // Builds the part that begins a record of every version. The old target and the two floats
    // matter only to early versions; later ones carry these values as texts after the head.
    CBytes bytes;
    bytes.U32(version).Text(oldTarget).F32(increment).Text(name).F32(first).F32(second);
    return bytes;
}

TEST(ComponentActionArchive, WritesVersionSevenWithTheCodeScrambled) {
    // Declared before the actions, so it is destroyed after them.
    CObjectRegistry registry;
    CComponentAction action;
    action.m_strAction = "Quick Sequence";
    action.m_nMouseDown = 1;
    action.m_target.SetText("Local.Temp");
    action.m_strFirstValue = "0";
    action.m_strSecondValue = "10";
    action.m_fIncrement = 0.5f;
    action.m_pages = {"Main", "Second"};
    // 0xAF raised by the key's first byte ('Q') is a zero byte: it must survive the text form.
    const std::string code = "\xAF" "Temp = 1\n";
    action.m_strCode = code;

    // The order is the format: head, scrambled code, both values, mouse-down flag, target, then
    // the page count with the page names. The head's old target and floats are written empty and
    // zero, because the current fields follow later.
    const Bytes expected = Head(7, "", 0.5f, "Quick Sequence", 0, 0)
                               .Text(ScrambleText(code, ScrambleKeys::kComponentAction))
                               .Text("0")
                               .Text("10")
                               .U32(1)
                               .Text("Local.Temp")
                               .Count(2)
                               .Text("Main")
                               .Text("Second");
    const Bytes stored = StoreRecord(action);
    EXPECT_EQ(stored, expected);
    // 'Q' is 0x51, and 0xAF + 0x51 = 0x100, whose low byte is 0. Without this check the test could
    // pass with code that contains no zero byte at all.
    EXPECT_EQ(ScrambleText(code, ScrambleKeys::kComponentAction)[0], '\0');

    // Loading into a fresh action shows that each stored field comes back, the code unscrambled.
    CComponentAction loaded;
    LoadRecord(loaded, stored);
    EXPECT_EQ(loaded.m_strCode, code);
    EXPECT_EQ(loaded.m_strAction, "Quick Sequence");
    EXPECT_EQ(loaded.m_nMouseDown, 1);
    EXPECT_EQ(loaded.m_target.GetText(), "Local.Temp");
    EXPECT_EQ(loaded.m_strFirstValue, "0");
    EXPECT_EQ(loaded.m_strSecondValue, "10");
    EXPECT_EQ(loaded.m_fIncrement, 0.5f);
    EXPECT_EQ(loaded.m_pages, (std::vector<std::string>{"Main", "Second"}));
}

TEST(ComponentActionArchive, ReadsOlderVersions) {
    CObjectRegistry registry;
    // One stored record and the fields expected after loading it. The bytes are built by hand,
    // since storing an action writes only the newest version.
    struct SCase {
        const char* name;
        Bytes bytes;
        const char* action;
        const char* target;
        const char* first;
        const char* second;
        const char* code;
        int32_t mouseDown;
    };
    const std::string scrambled = ScrambleText("x = 1", ScrambleKeys::kComponentAction);
    // For versions 1 and 2 the floats become the shortest text, so 1.5 gives "1.5" and 0 gives
    // "0". A "Set To" older than version 5 loads with both values empty, whether they were floats
    // or texts. Versions without a mouse-down flag load it as 0.
    const SCase cases[] = {
        // Version 1: no code; the values come from the old floats, the target from the old text.
        {"v1", Head(1, "Temp", 1, "Toggle Between", 1.5f, 0).Count(0), "Toggle Between", "Temp", "1.5", "0", "", 0},
        // Version 2: the code is plain text.
        {"v2", Head(2, "Level", 2, "Toggle Between", 2.5f, 10).Text("x = 1").Count(1).Text("Main"),
         "Toggle Between", "Level", "2.5", "10", "x = 1", 0},
        {"v2 set to", Head(2, "Level", 2, "Set To", 2.5f, 10).Text("").Count(0), "Set To", "Level", "", "", "", 0},
        // Version 4: the target has its own record, and a "Set To" loses its limits.
        {"v4 set to",
         Head(4, "ignored", 1, "Set To", 0, 0).Text("").Text("0").Text("10").Text("Temp").Count(0), "Set To",
         "Temp", "", "", "", 0},
        {"v4 toggle",
         Head(4, "", 1, "Toggle Between", 0, 0).Text("c").Text("0").Text("10").Text("Temp").Count(0),
         "Toggle Between", "Temp", "0", "10", "c", 0},
        // Version 5 keeps "Set To" limits and runs on the release.
        {"v5", Head(5, "", 1, "Set To", 0, 0).Text("").Text("0").Text("10").Text("Temp").Count(0), "Set To",
         "Temp", "0", "10", "", 0},
        // Version 6 holds the mouse-down flag; the code is still not scrambled.
        {"v6", Head(6, "", 1, "Submit", 0, 0).Text("y").Text("").Text("").U32(1).Text("").Count(0), "Submit", "",
         "", "", "y", 1},
        {"v7", Head(7, "", 1, "Quick Sequence", 0, 0).Text(scrambled).Text("").Text("").U32(0).Text("").Count(0),
         "Quick Sequence", "", "", "", "x = 1", 0},
    };
    for (const SCase& c : cases) {
        CComponentAction action;
        LoadRecord(action, c.bytes);
        EXPECT_EQ(action.m_strAction, c.action) << c.name;
        EXPECT_EQ(action.m_target.GetText(), c.target) << c.name;
        EXPECT_EQ(action.m_strFirstValue, c.first) << c.name;
        EXPECT_EQ(action.m_strSecondValue, c.second) << c.name;
        EXPECT_EQ(action.m_strCode, c.code) << c.name;
        EXPECT_EQ(action.m_nMouseDown, c.mouseDown) << c.name;
    }
}

TEST(ComponentActionArchive, TruncatedRecordFails) {
    CObjectRegistry registry;
    CComponentAction action;
    action.m_strCode = "abc";
    Bytes bytes = StoreRecord(action);
    // Cutting three bytes off the end makes the load run out of data, which must throw rather than
    // leave a half-read action that looks complete.
    bytes.resize(bytes.size() - 3);
    CArchive ar(std::move(bytes));
    CComponentAction loaded;
    EXPECT_ANY_THROW(loaded.Serialize(ar));
}

// --- Execute --------------------------------------------------------------------------------

// Answers the action's dialogs as a test tells it and logs each call.
class CFakeActionWindows : public CActionWindows {
public:
    // Logs the text as the dialog receives it, before the answer edits it through the reference.
    // Without an answer set, the dialog counts as cancelled.
    bool RunNewValue(const std::string& prompt, std::string& value, const std::string& minimum,
                     const std::string& maximum) override {
        log += "NewValue(" + prompt + "," + value + "," + minimum + "," + maximum + ")";
        return answer ? answer(value) : false;
    }
    // Works like RunNewValue with the same answer function, but has no limits to log.
    bool RunExpression(const std::string& prompt, std::string& expression) override {
        log += "Expression(" + prompt + "," + expression + ")";
        return answer ? answer(expression) : false;
    }
    void RunBrennickIDs() override {
        log += "Brennick";
        if (onBrennick) onBrennick();
    }

    std::string log;
    // Edits the dialog's text; true for OK.
    std::function<bool(std::string&)> answer;
    // Runs while the dialog would be open, so a test can look at the state at that moment.
    std::function<void()> onBrennick;
};

// A popup window that only logs what the page asks of it.
std::string g_popupLog;
// The page creates and disposes of its popups itself, out of the test's reach, so they write to a
// log outside the class.
class CLoggedPopup : public CPagePopup {
public:
    // Keeps its own copy of the name, so Close can log it without going back to the page.
    explicit CLoggedPopup(CPage& page) : m_name(page.GetName()) {}
    bool IsOpen() const override { return m_open; }
    // The log tells modal from modeless and marks a popup that may not be closed, each entry
    // ending in a semicolon so that several calls can be compared as one text.
    void Open(bool modal, const CRect&, bool noClose) override {
        g_popupLog += std::string(modal ? "modal " : "modeless ") + m_name + (noClose ? " noclose;" : ";");
        m_open = true;
    }
    void MoveTo(const CRect&) override {}
    void Close() override {
        g_popupLog += "close " + m_name + ";";
        m_open = false;
    }
    void Invalidate(const CRect&) override {}
    void PageGoing() override {}
    // The popup ends its own life here, so nothing may use or delete it afterwards.
    void Dispose() override { delete this; }

private:
    std::string m_name;
    bool m_open = false;
};
// A plain function, because its address is what SetPagePopupFactory takes in SetUp.
std::unique_ptr<CPagePopup> MakeLoggedPopup(CPage& page) {
    return std::make_unique<CLoggedPopup>(page);
}

// Counts its submits.
class CSubmitCounter : public CComponent {
public:
    void Submit() override { ++submits; }
    int submits = 0;
};

// Prepares a document with two targets, the channel "Local.Temp" holding 21 and the virtual
// channel "V.Tank", and an owner "Pump" with the local variable "Level". The action belongs to
// that owner, and its dialogs and popups go to the fakes above.
class ComponentActionRun : public testing::Test {
protected:
    void SetUp() override {
        // The persist path points to the temporary directory before the document is made, so its
        // channels do not use another folder.
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        CConnection* local = nullptr;
        {
            // Looking up the connection is done under the list's lock; the block ends the lock
            // before a channel is added.
            CSingleLock lock(&m_doc.GetConnectionList().GetLock(), true);
            ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("Local", local));
        }
        // The 21 is relied on later: "3 * Temp" gives 63 and "Temp + 1" gives 22.
        AddChannelWithValue(*local, "Local", "Temp", 21);
        // A virtual channel takes an assignment itself (a Local channel sends it to a device).
        CConnectionList& list = m_doc.GetConnectionList();
        CConnection* v = nullptr;
        // Adds "V" only if the new document does not have it already, then looks it up again
        // because the pointer was not set.
        if (!list.FindConnection("V", v)) list.AddConnection("V", "Not Used", 1, 1, "");
        ASSERT_TRUE(list.FindConnection("V", v));
        CVChannel tank;
        tank.Name = "Tank";
        ASSERT_TRUE(v->GetChannelList().AddOrUpdateChannel(tank, "V"));
        m_owner.SetName("Pump");
        m_owner.m_localVariables.DeclareVariable("Level", 0, 1, 0); // a text variable: keeps "1.0" as typed
        // Without an owner Execute returns false and does nothing.
        m_action.SetOwner(&m_owner);
        SetActionWindows(&m_windows);
        SetPagePopupFactory(&MakeLoggedPopup);
        // The popup log is global and the alert queue outlives a test too, so both are emptied of
        // what earlier tests left.
        g_popupLog.clear();
        DrainAlertQueue();
    }
    void TearDown() override {
        // The installed pointer refers to a member of this fixture and must be gone before the
        // member is.
        SetActionWindows(nullptr);
        SetPagePopupFactory(nullptr);
        DrainAlertQueue();
    }

    // Sets the target, as a script assignment on the owner would.
    void Store(const std::string& target, const std::string& valueText, bool asText) {
        CChannelSpecifier spec;
        spec.SetText(target);
        CValue value;
        if (asText)
            value.SetString(valueText);
        else
            value.SetNumber(std::stod(valueText));
        // Assigns through the owner, so a bare name such as "Level" finds the owner's variable and
        // "V.Tank" finds the channel. The type matters: "1.0" stored as text stays "1.0", while as
        // a number it would be 1.
        std::string error;
        ASSERT_TRUE(m_owner.SetOuterMember(spec, value, error)) << target << ": " << error;
    }
    // What the target holds, read as the owner's code reads it.
    template <class Fn> auto Read(const std::string& target, Fn fn) {
        CChannelSpecifier spec;
        spec.SetText(target);
        CValue value;
        std::string error;
        EXPECT_TRUE(m_owner.GetOuterMember(spec, value, error)) << target << ": " << error;
        // The caller's function picks the form, text or number, in which the value is returned.
        return fn(value);
    }
    std::string Text(const std::string& target) { return Read(target, [](CValue& v) { return v.GetString(); }); }
    double Number(const std::string& target) { return Read(target, [](CValue& v) { return v.GetNumber(); }); }

    void Use(const std::string& name, const std::string& target) {
        m_action.m_strAction = name;
        m_action.m_target.SetText(target);
        // Reset drops the code compiled for an earlier use; otherwise the next expression action
        // would still run the old expression.
        m_action.Reset();
    }

    // Members are destroyed in reverse order, so the temporary directory outlasts the document,
    // and the registry outlasts everything that follows it.
    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
    CComponent m_owner;
    CComponentAction m_action;
    CFakeActionWindows m_windows;
};

TEST_F(ComponentActionRun, RunsOnlyOnItsEdgeAndWithAnOwner) {
    Use("Increment", "Level");
    Store("Level", "4", false);
    m_action.m_nMouseDown = 1;
    // The second argument tells the edge: 1 for the button going down, 0 for its release. It has
    // to equal m_nMouseDown, or Execute returns false and leaves the target alone.
    EXPECT_FALSE(m_action.Execute("Main", 0));
    EXPECT_EQ(Number("Level"), 4);
    EXPECT_TRUE(m_action.Execute("", 1));
    // The increment was not set here, so the step from 4 to 5 also shows its default of 1.
    EXPECT_EQ(Number("Level"), 5);

    m_action.m_nMouseDown = 0;
    EXPECT_FALSE(m_action.Execute("", 1));
    EXPECT_TRUE(m_action.Execute("Main", 0));
    EXPECT_EQ(Number("Level"), 6);

    // The edge still matches at this point, so the missing owner alone stops the action.
    m_action.SetOwner(nullptr);
    EXPECT_FALSE(m_action.Execute("Main", 0));
    EXPECT_EQ(Number("Level"), 6);
}

// The value actions on a local variable and on a channel: what the target holds before
// and what it holds after one click.
TEST_F(ComponentActionRun, ValueActionsOnAVariableAndAChannel) {
    // One click: the target's value before, the action's own settings, and the target's text
    // afterwards.
    struct SCase {
        const char* action;
        const char* before;
        bool beforeIsText;
        const char* first;
        const char* second;
        float increment;
        const char* code;
        const char* after;
        const char* onlyOn = nullptr; // a target that keeps a text as typed
    };
    // A toggle writes the second value if the target equals the first, and otherwise the first. So
    // 1 becomes 0 and 0 becomes 1. The comparison is by text: "1.0" is not "1", so the toggle
    // writes "1" instead of going on to "0".
    const SCase cases[] = {
        {"Toggle Between", "1", false, "1", "0", 1, "", "0"},
        {"Toggle Between", "0", false, "1", "0", 1, "", "1"},
        {"Toggle Between", "1.0", true, "1", "0", 1, "", "1", "Level"},
        {"Toggle Between Advanced", "1", true, "1", "0", 1, "", "0"},
        {"Increment", "4", false, "", "", 1, "", "5"},
        {"Increment Advanced", "4", false, "", "", 2.5f, "", "6.5"},
        {"Set To Expression", "4", false, "", "", 1, "3 * 7", "21"},
        {"Set To Expression Advanced", "4", false, "", "", 1, "Pump.Level + 0", "4"},
        // An expression that does not compile, or fails, writes nothing.
        {"Set To Expression", "4", false, "", "", 1, "3 *", "4"},
        {"Set To Expression", "4", false, "", "", 1, "NoSuchName + 1", "4"},
        // A name that matches no action does nothing.
        {"set to", "4", false, "", "", 1, "", "4"},
        {"Nothing", "4", false, "", "", 1, "", "4"},
    };
    // The order of the targets matters to the case "Pump.Level + 0": in the second round it reads
    // the 4 that the last case of the first round left in Level.
    for (const char* target : {"Level", "V.Tank"}) {
        for (const SCase& c : cases) {
            // Converting to std::string compares the characters; two char pointers would compare
            // addresses.
            if (c.onlyOn && std::string(c.onlyOn) != target) continue;
            const std::string label = std::string(target) + " " + c.action + " " + c.before;
            Store(target, c.before, c.beforeIsText);
            // Resets the action before the new code is set below, so each case compiles its own
            // expression.
            Use(c.action, target);
            m_action.m_strFirstValue = c.first;
            m_action.m_strSecondValue = c.second;
            m_action.m_fIncrement = c.increment;
            m_action.m_strCode = c.code;
            // True means only that the edge and the owner were right. It is also returned when the
            // expression fails or the name matches no action.
            EXPECT_TRUE(m_action.Execute("Main", 0)) << label;
            EXPECT_EQ(Text(target), c.after) << label;
            EXPECT_FALSE(m_action.IsBusy()) << label;
        }
    }
    // None of these actions opens a dialog, and the failing expressions post no alert either.
    EXPECT_EQ(m_windows.log, "");
    EXPECT_EQ(DrainedAlertsJoined(), "");
}

TEST_F(ComponentActionRun, IncrementAddsTheFloatWidened) {
    Use("Increment", "V.Tank");
    Store("V.Tank", "4", false);
    m_action.m_fIncrement = 0.1f;
    EXPECT_TRUE(m_action.Execute("Main", 0));
    // 0.1f widened to double is about 0.1000000015, so the channel holds about 4.1000000015. The
    // expected value repeats that widening, and the next line shows that it differs from 4.1.
    EXPECT_EQ(Number("V.Tank"), 4.0 + static_cast<double>(0.1f));
    EXPECT_NE(Number("V.Tank"), 4.1);
}

TEST_F(ComponentActionRun, ExpressionCompilesOnceUntilReset) {
    Use("Set To Expression", "Level");
    m_action.m_strCode = "2 + 2";
    // The first run compiles the text and keeps the result. Changing m_strCode afterwards has no
    // effect until Reset or a load, so code that edits the text has to call Reset.
    ASSERT_TRUE(m_action.Execute("Main", 0));
    EXPECT_EQ(Number("Level"), 4);
    m_action.m_strCode = "3 + 3";
    ASSERT_TRUE(m_action.Execute("Main", 0));
    EXPECT_EQ(Number("Level"), 4) << "the compiled code is kept";
    m_action.Reset();
    ASSERT_TRUE(m_action.Execute("Main", 0));
    EXPECT_EQ(Number("Level"), 6);

    // Loading empties it too.
    m_action.m_strCode = "5 + 5";
    // The action is stored and loaded back into itself. The owner is not part of the record and
    // stays set, so Execute still works and now compiles "5 + 5".
    const Bytes stored = StoreRecord(m_action);
    LoadRecord(m_action, stored);
    ASSERT_TRUE(m_action.Execute("Main", 0));
    EXPECT_EQ(Number("Level"), 10);
}

TEST_F(ComponentActionRun, SetToAsksWithTheLimitsAndWritesOnOk) {
    Use("Set To", "V.Tank");
    Store("V.Tank", "21", false);
    m_action.m_strFirstValue = "0";
    m_action.m_strSecondValue = "10";
    m_windows.answer = [](std::string& text) {
        text = "7";
        return true;
    };
    EXPECT_TRUE(m_action.Execute("Main", 0));
    // The dialog gets the current value as text with the two limits beside it. The 21 is offered
    // although it lies above the limit of 10: the action passes the limits on and does not change
    // the value to fit them.
    EXPECT_EQ(m_windows.log, "NewValue(New Value:,21,0,10)");
    EXPECT_EQ(Text("V.Tank"), "7");

    // The fake adds to its log, so it is emptied before the second dialog is checked.
    m_windows.log.clear();
    m_windows.answer = [](std::string& text) {
        text = "9";
        // The text was edited to "9" before the refusal, so this also shows that an edited text is
        // dropped on Cancel.
        return false;
    };
    EXPECT_TRUE(m_action.Execute("Main", 0));
    EXPECT_EQ(m_windows.log, "NewValue(New Value:,7,0,10)");
    EXPECT_EQ(Text("V.Tank"), "7") << "Cancel writes nothing";
}

TEST_F(ComponentActionRun, SetToAdvancedEvaluatesTheEnteredExpression) {
    Use("Set To Advanced", "Level");
    Store("Level", "3", false);
    // The dialog opens with the current value "3". The answer makes it "3 * Temp", and with Temp
    // at 21 the result written is 63.
    m_windows.answer = [](std::string& text) {
        text += " * Temp";
        return true;
    };
    EXPECT_TRUE(m_action.Execute("Main", 0));
    EXPECT_EQ(m_windows.log, "Expression(New Value:,3)");
    EXPECT_EQ(Number("Level"), 63);

    // A text that does not compile writes nothing and reports nothing.
    m_windows.answer = [](std::string& text) {
        text = "(";
        return true;
    };
    EXPECT_TRUE(m_action.Execute("Main", 0));
    EXPECT_EQ(Number("Level"), 63);
    EXPECT_EQ(DrainedAlertsJoined(), "");
}

TEST_F(ComponentActionRun, ReentryWhileBusyDoesNothingAndAnExceptionClearsTheFlag) {
    Use("Set To", "Level");
    Store("Level", "1", false);
    // Starts at -1 so that a dialog that was not opened can be told from an inner click that
    // returned false.
    int inner = -1;
    m_windows.answer = [&](std::string& text) {
        EXPECT_TRUE(m_action.IsBusy());
        // A click that arrives while the dialog is open, as a modal dialog's message loop could
        // deliver one. It returns true, because edge and owner are right, but must not open
        // another dialog.
        inner = m_action.Execute("Main", 0) ? 1 : 0;
        text = "2";
        return true;
    };
    EXPECT_TRUE(m_action.Execute("Main", 0));
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(m_windows.log, "NewValue(New Value:,1,,)") << "the inner click opened no second dialog";
    EXPECT_EQ(Number("Level"), 2);
    EXPECT_FALSE(m_action.IsBusy());

    // The return type is spelled out because the body only throws, so it would otherwise be
    // deduced as void.
    m_windows.answer = [](std::string&) -> bool { throw std::runtime_error("dialog failed"); };
    // The exception reaches the caller, and the busy flag must still be cleared. If it stayed set,
    // later clicks would be ignored.
    EXPECT_THROW(m_action.Execute("Main", 0), std::runtime_error);
    EXPECT_FALSE(m_action.IsBusy());
}

TEST_F(ComponentActionRun, QuickSequenceRunsOnTheOwnerAndPostsItsFailure) {
    Use("Quick Sequence", "");
    // Temp is 21, so Level becomes 22. Both names are found without a prefix because the sequence
    // runs on behalf of the owner.
    m_action.m_strCode = "Level = Temp + 1";
    EXPECT_TRUE(m_action.Execute("Main", 0));
    EXPECT_EQ(Number("Level"), 22);
    EXPECT_EQ(DrainedAlertsJoined(), "");

    m_action.m_strCode = "Level = NoSuchName";
    std::string error;
    {
        // Runs the failing code directly to learn the error text that the action should report, so
        // the test does not repeat the wording. The queue is drained afterwards, so that only the
        // action's own alert is compared below.
        CSequence sequence;
        sequence.SetNoStatus(1);
        EXPECT_FALSE(sequence.CallSynchronous(m_action.m_strCode, &error, nullptr, nullptr, &m_owner, ""));
        DrainAlertQueue();
    }
    ASSERT_FALSE(error.empty());
    // The click still counts as handled; the failure shows only in the alert, which is the error
    // text followed by the action's own words.
    EXPECT_TRUE(m_action.Execute("Main", 0));
    EXPECT_EQ(DrainedAlertsJoined(), error + " - Unable to perform quick sequence action");
}

TEST_F(ComponentActionRun, PageActions) {
    // The popup and page actions find pages by name in the document, so both pages are added
    // first.
    for (const char* name : {"Second", "Third"}) ASSERT_NE(m_doc.AddPage(name, "", 1000, 0xFFFFFF, 0), nullptr);
    struct SCase {
        const char* action;
        std::vector<std::string> pages;
        const char* log;
    };
    // The cases build on each other: "Close Popup" closes what an earlier case opened. Only the
    // first page of the list is used, and "second" finds "Second" whatever the letter case. An
    // empty list or an unknown page does nothing, so "Third" is still open for the last case.
    const SCase cases[] = {
        {"Popup Page Modal", {}, ""},
        {"Popup Page Modal", {"Nowhere"}, ""},
        {"Popup Page Modal", {"second", "Third"}, "modal Second;"},
        {"Close Popup", {"Second", "Third"}, "close Second;"},
        {"Popup Page Modeless", {"Third", "Second"}, "modeless Third;"},
        {"Close Popup", {}, ""},
        {"Close Popup", {"Third"}, "close Third;"},
    };
    for (const SCase& c : cases) {
        // Empties only the log; popups that are open stay open for the next case.
        g_popupLog.clear();
        Use(c.action, "");
        m_action.m_pages = c.pages;
        EXPECT_TRUE(m_action.Execute("Main", 0)) << c.action;
        EXPECT_EQ(g_popupLog, c.log) << c.action << " " << c.pages.size();
    }

    Use("Change Page", "");
    m_action.m_pages = {"Third", "Second"};
    EXPECT_TRUE(m_action.Execute("Main", 0));
    std::vector<std::string> shown;
    for (CPage* page : m_doc.GetShownPages()) shown.push_back(page->GetName());
    // Unlike the popup actions, "Change Page" uses the whole list and shows the pages in its
    // order.
    EXPECT_EQ(shown, (std::vector<std::string>{"Third", "Second"}));
}

TEST_F(ComponentActionRun, SubmitReachesTheClickedPageOrEveryPage) {
    CPage* second = m_doc.AddPage("Second", "", 1000, 0xFFFFFF, 0);
    CPage* third = m_doc.AddPage("Third", "", 1000, 0xFFFFFF, 0);
    ASSERT_TRUE(second && third);
    // The counters are held by shared pointer, so the test can still read them after the pages
    // have received them.
    auto onSecond = std::make_shared<CSubmitCounter>();
    auto onThird = std::make_shared<CSubmitCounter>();
    second->AddComponent(onSecond);
    third->AddComponent(onThird);

    Use("Submit", "");
    // The page name passed to Execute selects the page; the action's own page list is not set
    // here.
    EXPECT_TRUE(m_action.Execute("Third", 0));
    EXPECT_EQ(onSecond->submits, 0);
    EXPECT_EQ(onThird->submits, 1);

    // On the button going down the page name is empty: every page submits.
    m_action.m_nMouseDown = 1;
    EXPECT_TRUE(m_action.Execute("", 1));
    EXPECT_EQ(onSecond->submits, 1);
    // One submit from the release on "Third" and one from this click on all pages make 2.
    EXPECT_EQ(onThird->submits, 2);
}

TEST_F(ComponentActionRun, BrennickConfigRunsItsDialogWithTheTimingStopped) {
    CTimingManager& timing = m_doc.GetTimingManager();
    // The rebuild count is compared with this starting value, since the new document may already
    // have rebuilt its timing.
    const uint32_t rebuilds = timing.GetRebuildCount();
    uint32_t duringDialog = 0;
    m_windows.onBrennick = [&] { duringDialog = timing.GetRebuildCount(); };
    Use("Brennick Config", "");
    EXPECT_TRUE(m_action.Execute("Main", 0));
    EXPECT_EQ(m_windows.log, "Brennick");
    // No rebuild happens while the dialog is open. The single one comes after it has closed, so
    // changes made in the dialog are in place when the timing starts again.
    EXPECT_EQ(duringDialog, rebuilds);
    EXPECT_EQ(timing.GetRebuildCount(), rebuilds + 1);
}

TEST_F(ComponentActionRun, ClearHistoryEmptiesTheNamedChannel) {
    Use("Clear History", "Local.Temp");
    EXPECT_EQ(EvalScriptText("Temp"), "21");
    EXPECT_TRUE(m_action.Execute("Main", 0));
    // Only the loss of the old value is checked, not what an empty history evaluates to.
    EXPECT_NE(EvalScriptText("Temp"), "21");
}

TEST_F(ComponentActionRun, ReplaceNameCoversEveryText) {
    m_action.m_target.SetText("Tank.Level");
    m_action.m_strFirstValue = "tank";
    m_action.m_strSecondValue = "TANK TANK";
    m_action.m_strCode = "Tank.Level = 1";
    m_action.m_pages = {"Tank", "Other"};
    // The last argument 0 ignores letter case, so "tank", "Tank" and both words of "TANK TANK"
    // become "Vat". In the target and the code only the name before the dot changes, and the page
    // "Other" stays.
    m_action.ReplaceName("tank", "Vat", 0);
    EXPECT_EQ(m_action.m_target.GetText(), "Vat.Level");
    EXPECT_EQ(m_action.m_strFirstValue, "Vat");
    EXPECT_EQ(m_action.m_strSecondValue, "Vat Vat");
    EXPECT_EQ(m_action.m_strCode, "Vat.Level = 1");
    EXPECT_EQ(m_action.m_pages, (std::vector<std::string>{"Vat", "Other"}));

    // With 1 the letter case has to match: "vat" finds nothing in "Vat.Level", while "Vat" does in
    // the call that follows.
    m_action.ReplaceName("vat", "Tub", 1);
    EXPECT_EQ(m_action.m_target.GetText(), "Vat.Level") << "match case";
    m_action.ReplaceName("Vat", "Tub", 1);
    EXPECT_EQ(m_action.m_strSecondValue, "Tub Tub");
    EXPECT_EQ(m_action.m_target.GetText(), "Tub.Level");
}

TEST_F(ComponentActionRun, ExitClosesTheMainWindowWithoutAMessage) {
    std::string log;
    // Both handlers write to one log, so a message box shown before or after the close would
    // appear in it.
    SetFatalMessageHandler([&](const std::string& text) { log += "message " + text + ";"; });
    SetMainFrameCloseHandler([&] { log += "close;"; });
    Use("Exit", "");
    EXPECT_TRUE(m_action.Execute("Main", 0));
    // The handlers hold a reference to the local log, so they are removed before it goes out of
    // scope.
    SetMainFrameCloseHandler(nullptr);
    SetFatalMessageHandler(nullptr);
    EXPECT_EQ(log, "close;");
    EXPECT_EQ(DrainedAlertsJoined(), "");
}

} // namespace
