#pragma once
#include <list>
#include <memory>
#include <string>

#include "platform/object.h"

// One undoable action. Do performs it the first time; Redo does it again.
class CQRUndoAction : public CObject {
    KV_DECLARE_DYNAMIC(CQRUndoAction)

public:
    virtual bool Do() = 0;
    virtual bool Undo() = 0;
    virtual bool Redo() { return Do(); }
    virtual bool CanUndo() { return true; }
    virtual std::string GetDescription() { return {}; }

    int m_nGroup = 0; // 0: not grouped
};

// Command numbers the manager answers.
enum : int {
    ID_EDIT_UNDO = 57643,
    ID_EDIT_REDO = 57644,
};

// A bounded history of undoable actions. A current position separates the actions that
// can be undone (up to and including it) from those that can be redone (after it);
// actions added while a group is open undo and redo as one step.
class CQRUndoManager {
public:
    explicit CQRUndoManager(int limit);
    virtual ~CQRUndoManager();
    CQRUndoManager(const CQRUndoManager&) = delete;
    CQRUndoManager& operator=(const CQRUndoManager&) = delete;

    // Performs the action; when it succeeds and keep is set, the history keeps it as the
    // current action (the redo tail dropped, the oldest action dropped at the limit),
    // else it is deleted. Answers what Do answered.
    bool AddAction(std::unique_ptr<CQRUndoAction> action, bool keep);
    // Opens a group; answers its number.
    int BeginGroup();
    void EndGroup() { m_bGrouping = false; }
    // True when at least one action was undone (redone) and none failed. With whole group,
    // the neighbours of the same group go with it.
    bool Undo(bool wholeGroup);
    bool Redo(bool wholeGroup);
    // Deletes every action.
    virtual void Clear();
    // Whether there is something to undo (redo), and its description.
    bool GetUndoText(std::string& description);
    bool GetRedoText(std::string& description);

    // --- Commands ----------------------------------------------------------------------
    // Runs the undo or redo command; false for any other command.
    bool OnCommand(int id);
    // The enable state of the undo and redo commands; false for any other command.
    bool OnUpdateCommand(int id, bool& enabled);
    // The tooltip text of the undo and redo buttons; false for any other button.
    bool GetToolTipText(int id, std::string& text);
    // The label up to its first tab, a space and the description; the label alone when
    // there is no description.
    static std::string MakeTipText(const std::string& label, const std::string& description);

    size_t GetActionCount() const { return m_actions.size(); }

private:
    using ActionList = std::list<std::unique_ptr<CQRUndoAction>>;

    int m_nLimit;
    ActionList m_actions; // oldest first
    // The last action done; m_actions.end() when nothing can be undone.
    ActionList::iterator m_current;
    std::string m_strUndoLabel = "Undo";
    std::string m_strRedoLabel = "Redo";
    int m_nGroupCounter = 0;
    bool m_bGrouping = false;
};
