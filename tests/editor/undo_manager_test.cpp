// The undo history: its limit, the redo tail, whole groups, the command enable rules and
// the tooltip texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "shell/editor/undo_manager.h"

namespace {

// Types one character into a text; undoing takes it away again.
class CTypeAction : public CQRUndoAction {
public:
    // Holds a reference to the text, which must outlive the action. canUndo false makes an action
    // that is done but reports that it can't be undone.
    CTypeAction(std::string& text, char c, std::string description = {}, bool canUndo = true)
        : m_text(text), m_char(c), m_description(std::move(description)), m_canUndo(canUndo) {}
    bool Do() override {
        m_text.push_back(m_char);
        return true;
    }
    bool Undo() override {
        // Fails without touching the text unless its own character is the last one, so undoing in
        // a wrong order shows up as a failed step.
        if (m_text.empty() || m_text.back() != m_char) return false;
        m_text.pop_back();
        return true;
    }
    bool CanUndo() override { return m_canUndo; }
    std::string GetDescription() override { return m_description; }

private:
    std::string& m_text;
    char m_char;
    std::string m_description;
    bool m_canUndo;
};

class UndoManager : public testing::Test {
protected:
    // AddAction runs the action's Do itself; the second argument true puts it into the history.
    void Type(const std::string& chars) {
        for (char c : chars) EXPECT_TRUE(m_manager.AddAction(std::make_unique<CTypeAction>(m_text, c), true));
    }
    // Counts successful steps until Undo reports that nothing is left. A whole group counts as one
    // step.
    int UndoAll() {
        int steps = 0;
        while (m_manager.Undo(true)) ++steps;
        return steps;
    }

    // Declared before the manager and so destroyed after it, since the actions held there refer to
    // this text.
    std::string m_text;
    CQRUndoManager m_manager{40};
};

TEST_F(UndoManager, KeepsAtMostTheLimit) {
    Type("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNO"); // 41 actions
    EXPECT_EQ(m_manager.GetActionCount(), 40u);
    EXPECT_EQ(UndoAll(), 40);
    // The 41st action pushed out the oldest one, so "a" can't be undone any more and stays in the
    // text.
    EXPECT_EQ(m_text, "a");
}

TEST_F(UndoManager, ANewActionDropsWhatCouldBeRedone) {
    EXPECT_FALSE(m_manager.Undo(true));
    EXPECT_FALSE(m_manager.Redo(true));
    Type("ab");
    EXPECT_FALSE(m_manager.Redo(true)); // nothing undone
    ASSERT_TRUE(m_manager.Undo(true));
    // "b" was undone and waits for redo; typing "c" drops it, so the history is "a" and "c".
    Type("c");
    std::string description;
    EXPECT_FALSE(m_manager.GetRedoText(description));
    EXPECT_FALSE(m_manager.Redo(true));
    EXPECT_EQ(m_text, "ac");

    // Everything undone: the next action is all the history holds.
    EXPECT_EQ(UndoAll(), 2);
    Type("d");
    EXPECT_EQ(m_manager.GetActionCount(), 1u);
}

TEST_F(UndoManager, AFullListWithCurrentOnTheOldestKeepsOnlyTheNewAction) {
    Type("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN"); // 40 actions
    // 39 of 40 actions are undone, so "a" is the one still done and the list is at its limit.
    for (int i = 0; i < 39; ++i) ASSERT_TRUE(m_manager.Undo(true));
    EXPECT_EQ(m_text, "a");
    Type("z");
    // In a list with room the action before the new one stays, as the test above shows with "a"
    // and "c". Here the full list gives up "a" as well, so its character outlasts the undo.
    EXPECT_EQ(m_manager.GetActionCount(), 1u);
    EXPECT_EQ(UndoAll(), 1);
    EXPECT_EQ(m_text, "a");
}

TEST_F(UndoManager, AGroupUndoesAndRedoesAsOneStep) {
    Type("x");
    EXPECT_EQ(m_manager.BeginGroup(), 1);
    // Ten actions between BeginGroup and EndGroup, taken back and done again below as one step.
    Type("0123456789");
    m_manager.EndGroup();
    Type("y");
    const std::string steps[] = {"x0123456789", "x", ""};
    for (const std::string& text : steps) {
        ASSERT_TRUE(m_manager.Undo(true));
        EXPECT_EQ(m_text, text);
    }
    const std::string redone[] = {"x", "x0123456789", "x0123456789y"};
    for (const std::string& text : redone) {
        ASSERT_TRUE(m_manager.Redo(true));
        EXPECT_EQ(m_text, text);
    }
    EXPECT_FALSE(m_manager.Redo(true));
    // Undo(false) takes one action of a group at a time.
    ASSERT_TRUE(m_manager.Undo(true));
    // The undo before this took "y" away; this one takes just the "9" from the group.
    ASSERT_TRUE(m_manager.Undo(false));
    EXPECT_EQ(m_text, "x012345678");
    // A second group gets a number of its own and stays apart from the first.
    EXPECT_EQ(m_manager.BeginGroup(), 2);
    // Typing here also drops the undone "9" and "y" from the redo tail.
    Type("ab");
    m_manager.EndGroup();
    ASSERT_TRUE(m_manager.Undo(true));
    // The rest of group 1 lies directly before group 2, and the group undo stops between them
    // because their numbers differ.
    EXPECT_EQ(m_text, "x012345678");
}

TEST_F(UndoManager, ActionsNotKeptAndActionsThatCannotUndo) {
    // With false the action is done, so the text changes, but it isn't kept.
    EXPECT_TRUE(m_manager.AddAction(std::make_unique<CTypeAction>(m_text, 'a'), false));
    EXPECT_EQ(m_manager.GetActionCount(), 0u);
    EXPECT_EQ(m_text, "a");

    m_manager.AddAction(std::make_unique<CTypeAction>(m_text, 'b', "", false), true);
    bool enabled = true;
    // The return value tells whether the command belongs to the manager; whether it can be used
    // comes back in enabled. An action that can't be undone turns Undo off although the history
    // isn't empty.
    EXPECT_TRUE(m_manager.OnUpdateCommand(ID_EDIT_UNDO, enabled));
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(m_manager.Undo(true));
    EXPECT_EQ(m_text, "ab");
    EXPECT_FALSE(m_manager.OnUpdateCommand(57600, enabled));
}

TEST_F(UndoManager, CommandsAndTheirEnableState) {
    bool undo = true;
    bool redo = true;
    m_manager.OnUpdateCommand(ID_EDIT_UNDO, undo);
    m_manager.OnUpdateCommand(ID_EDIT_REDO, redo);
    EXPECT_FALSE(undo);
    EXPECT_FALSE(redo);
    Type("ab");
    EXPECT_TRUE(m_manager.OnCommand(ID_EDIT_UNDO));
    EXPECT_EQ(m_text, "a");
    // One of two actions is undone, so there is something to undo and something to redo.
    m_manager.OnUpdateCommand(ID_EDIT_UNDO, undo);
    m_manager.OnUpdateCommand(ID_EDIT_REDO, redo);
    EXPECT_TRUE(undo);
    EXPECT_TRUE(redo);
    EXPECT_TRUE(m_manager.OnCommand(ID_EDIT_REDO));
    EXPECT_EQ(m_text, "ab");
    EXPECT_FALSE(m_manager.OnCommand(57600));
    // Empties the history, so Undo is turned off again although "ab" had just been redone.
    m_manager.Clear();
    m_manager.OnUpdateCommand(ID_EDIT_UNDO, undo);
    EXPECT_FALSE(undo);
}

TEST_F(UndoManager, TooltipTexts) {
    struct Case {
        const char* label;
        const char* description;
        const char* text;
    };
    // The description replaces what follows the tab, the shortcut, and is joined with a space.
    // Without a description the label comes back whole, tab included; a label that starts with the
    // tab leaves just the space and the description.
    for (const Case& c : {Case{"Undo\tCtrl+Z", "Typing", "Undo Typing"}, Case{"Undo", "Typing", "Undo Typing"},
                          Case{"Undo\tCtrl+Z", "", "Undo\tCtrl+Z"}, Case{"\tx", "Paste", " Paste"}}) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CQRUndoManager::MakeTipText(c.label, c.description), c.text);
    }

    std::string text;
    EXPECT_TRUE(m_manager.GetToolTipText(ID_EDIT_UNDO, text));
    EXPECT_EQ(text, "Undo");
    m_manager.AddAction(std::make_unique<CTypeAction>(m_text, 'a', "Paste"), true);
    m_manager.AddAction(std::make_unique<CTypeAction>(m_text, 'b', "Cut"), true);
    // With "Cut" undone, the undo tip names the action next in line to be undone and the redo tip
    // names the one just taken back.
    m_manager.Undo(true);
    EXPECT_TRUE(m_manager.GetToolTipText(ID_EDIT_UNDO, text));
    EXPECT_EQ(text, "Undo Paste");
    EXPECT_TRUE(m_manager.GetToolTipText(ID_EDIT_REDO, text));
    EXPECT_EQ(text, "Redo Cut");
    text = "unchanged";
    EXPECT_FALSE(m_manager.GetToolTipText(57600, text));
    // For a command that isn't the manager's own the text passed in is left alone.
    EXPECT_EQ(text, "unchanged");
}

} // namespace
