#pragma once
// Commands' status-bar prompts and tooltips: a command's text "prompt\ntooltip", the
// language pack's where it replaces one. The main frame shows the prompt in its message
// pane while the command is highlighted in a menu or hovered on a toolbar.
class QAction;

// The command's text, or null when the command has none.
const char* CommandPromptText(int id);

// Gives the action the command's prompt as its status tip and the part after the line break
// as its tooltip; leaves the action as it is when the command has no text.
void ApplyCommandPrompt(QAction& action, int id);
