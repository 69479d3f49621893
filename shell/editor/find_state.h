#pragma once
#include <string>

// The search settings every editor of the process shares, so a text sought in one box is
// the default in the next. Direction and regular expression are kept for the dialogs;
// the search always runs forward over plain text.
struct CQRFindState {
    std::string m_strFind;
    std::string m_strReplace;
    bool m_bMatchCase = false;
    bool m_bWholeWord = false;
    bool m_bDirectionDown = true;
    bool m_bRegularExpression = false;
};

// The process's one find state, made on first use (GUI thread only).
CQRFindState& GetFindState();
