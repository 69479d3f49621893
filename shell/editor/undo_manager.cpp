/*
 * Runs undoable actions and keeps them in a list for undo and redo. AddAction calls Do and appends
 * the action; Undo then walks m_current towards the front and Redo walks it back, neither taking
 * an action out of the list. The end iterator stands for the place before the first action, so
 * from there Redo starts at the front. The command, enable-state and tooltip methods only pass on
 * to these walks and the two text queries.
 */
#include "shell/editor/undo_manager.h"

#include <iterator>

KV_IMPLEMENT_DYNAMIC(CQRUndoAction, CObject)

CQRUndoManager::CQRUndoManager(int limit) : m_nLimit(limit), m_current(m_actions.end()) {}

CQRUndoManager::~CQRUndoManager() = default;

// Do runs before the history is touched, so an action that fails, or is not to be kept, leaves
// even the redo tail in place.
bool CQRUndoManager::AddAction(std::unique_ptr<CQRUndoAction> action, bool keep) {
    const bool done = action->Do();
    if (!done || !keep) return done; // the action is deleted here
    action->m_nGroup = m_bGrouping ? m_nGroupCounter : 0;
    if (!m_actions.empty() && static_cast<int>(m_actions.size()) >= m_nLimit) {
        // pop_front would leave m_current on a deleted node; end() sends the code below to Clear
        // instead. With limit 3 and A, B, C all done, adding D drops A and leaves B, C, D.
        if (m_current == m_actions.begin()) m_current = m_actions.end();
        m_actions.pop_front();
    }
    if (m_current != m_actions.end())
        m_actions.erase(std::next(m_current), m_actions.end()); // the redo tail
    else
        Clear(); // everything was undone: nothing stays to redo
    m_actions.push_back(std::move(action));
    m_current = std::prev(m_actions.end());
    return done;
}

// Numbers start at 1 because 0 marks an ungrouped action. A new number per group keeps two
// adjacent groups separate steps. Groups do not nest: one EndGroup closes whatever is open.
int CQRUndoManager::BeginGroup() {
    m_bGrouping = true;
    return ++m_nGroupCounter;
}

bool CQRUndoManager::Undo(bool wholeGroup) {
    if (m_current == m_actions.end()) return false;
    bool first = true;
    int lastGroup = 0;
    for (;;) {
        CQRUndoAction& action = **m_current;
        // With A in group 0 and B and C in group 1, one whole-group undo takes C, then B, and
        // stops at A.
        if (!first && (!wholeGroup || lastGroup == 0 || action.m_nGroup != lastGroup)) return true;
        // A failure midway answers false, but the actions already undone stay undone and m_current
        // stays on the one that failed.
        if (!action.CanUndo() || !action.Undo()) return false;
        first = false;
        lastGroup = action.m_nGroup;
        if (m_current == m_actions.begin()) {
            m_current = m_actions.end();
            return true;
        }
        --m_current;
    }
}

bool CQRUndoManager::Redo(bool wholeGroup) {
    bool done = false;
    int lastGroup = 0;
    for (;;) {
        const auto next = m_current == m_actions.end() ? m_actions.begin() : std::next(m_current);
        if (next == m_actions.end()) return done;
        CQRUndoAction& action = **next;
        if (done && (!wholeGroup || lastGroup == 0 || action.m_nGroup != lastGroup)) return true;
        if (!action.Redo()) return false;
        // Moved only after success, so an action whose Redo failed is still the next one to redo.
        m_current = next;
        done = true;
        lastGroup = action.m_nGroup;
    }
}

void CQRUndoManager::Clear() {
    m_actions.clear();
    m_current = m_actions.end();
}

bool CQRUndoManager::GetUndoText(std::string& description) {
    if (m_current == m_actions.end() || !(*m_current)->CanUndo()) return false;
    description = (*m_current)->GetDescription();
    return true;
}

bool CQRUndoManager::GetRedoText(std::string& description) {
    const auto next = m_current == m_actions.end() ? m_actions.begin() : std::next(m_current);
    if (next == m_actions.end()) return false;
    description = (*next)->GetDescription();
    return true;
}

bool CQRUndoManager::OnCommand(int id) {
    if (id == ID_EDIT_UNDO) {
        // The answer tells that the command was recognised, not that anything was undone.
        Undo(true);
        return true;
    }
    if (id == ID_EDIT_REDO) {
        Redo(true);
        return true;
    }
    return false;
}

bool CQRUndoManager::OnUpdateCommand(int id, bool& enabled) {
    std::string description;
    if (id == ID_EDIT_UNDO) {
        enabled = GetUndoText(description);
        return true;
    }
    if (id == ID_EDIT_REDO) {
        enabled = GetRedoText(description);
        return true;
    }
    return false;
}

bool CQRUndoManager::GetToolTipText(int id, std::string& text) {
    std::string description;
    if (id == ID_EDIT_UNDO) {
        if (!GetUndoText(description)) description.clear();
        text = MakeTipText(m_strUndoLabel, description);
        return true;
    }
    if (id == ID_EDIT_REDO) {
        if (!GetRedoText(description)) description.clear();
        text = MakeTipText(m_strRedoLabel, description);
        return true;
    }
    return false;
}

std::string CQRUndoManager::MakeTipText(const std::string& label, const std::string& description) {
    if (description.empty()) return label;
    // Without a tab, find answers npos and substr keeps the whole label.
    return label.substr(0, label.find('\t')) + " " + description;
}
