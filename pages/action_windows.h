#pragma once
#include <string>

// How click actions reach their dialogs without knowing them: the windows library installs
// one implementation when it is loaded; without it (a program without windows) the
// accessor answers null and the actions that need a dialog do nothing. Every call is for
// the GUI thread, runs the dialog modally without a parent, and is made with no model lock
// held.
class CActionWindows {
public:
    virtual ~CActionWindows() = default;

    // The "New Value" prompt with the label, the value as the edit's text and the limits
    // (an empty limit is not checked); true after OK, with the entered text in `value`.
    virtual bool RunNewValue(const std::string& prompt, std::string& value, const std::string& minimum,
                             const std::string& maximum) = 0;
    // The "Expression" dialog with the label and the expression; true after OK, with the
    // entered expression.
    virtual bool RunExpression(const std::string& prompt, std::string& expression) = 0;
    // The "Configure Brennick IDs" dialog.
    virtual void RunBrennickIDs() = 0;
};

// Installs the implementation (null removes it); it must outlive its use.
void SetActionWindows(CActionWindows* windows);
CActionWindows* GetActionWindows();
