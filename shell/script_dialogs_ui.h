#pragma once
#include "scripting/script_dialogs.h"

class QWidget;

// The dialogs scripts ask for, as the main window shows them (GUI thread): the message
// box, the colour dialog and the "New Value" prompt, each modal over the window.
class CShellScriptDialogs : public CScriptDialogs {
public:
    explicit CShellScriptDialogs(QWidget* parent) : m_parent(parent) {}

    int MessageBox(const std::string& text, int buttons) override;
    bool SelectColor(uint32_t initial, uint32_t& chosen) override;
    bool Entry(const SEntryDialog& request, std::string& text) override;

private:
    QWidget* m_parent;
};
