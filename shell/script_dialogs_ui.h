#pragma once
#include "scripting/script_dialogs.h"

class QWidget;

// The dialogs scripts ask for, as the main window shows them (GUI thread): the message
// box, the colour dialog, the "New Value" prompt, the quick note, the help window and the
// file dialogs, each modal over the window.
class CShellScriptDialogs : public CScriptDialogs {
public:
    explicit CShellScriptDialogs(QWidget* parent) : m_parent(parent) {}

    int MessageBox(const std::string& text, int buttons) override;
    bool SelectColor(uint32_t initial, uint32_t& chosen) override;
    bool Entry(const SEntryDialog& request, std::string& text) override;
    bool QuickNote(std::string& text) override;
    void HelpWindow(const SHelpWindowRequest& request) override;
    bool FileDialog(const SFileDialogRequest& request, std::string& path) override;

private:
    QWidget* m_parent;
};
