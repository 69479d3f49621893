// The editor's Find, Replace and Options dialogs as the control opens and answers them.
#include <QApplication>
#include <QScreen>

#include "shell/editor/edit_wnd.h"
#include "shell/editor/find_dialogs.h"
#include "shell/editor/options_dlg.h"

// Works on a copy of the shared find state: the dialog's fields are filled before exec and written
// back only after one of the two search results. Any other result leaves the state as it was.
void CQREditWnd::ShowFindDialog() {
    CQRFindState& state = GetFindState();
    CQRFindDlg dialog(this);
    dialog.m_strFind = state.m_strFind;
    dialog.m_bMatchCase = state.m_bMatchCase;
    dialog.m_bWholeWord = state.m_bWholeWord;
    dialog.m_bRegularExpression = state.m_bRegularExpression;
    dialog.m_nDirection = state.m_bDirectionDown ? 1 : 0;
    const int result = dialog.exec();
    if (result != kFindNextButton && result != kMarkAllButton) return;
    state.m_strFind = dialog.m_strFind;
    state.m_bMatchCase = dialog.m_bMatchCase != 0;
    state.m_bWholeWord = dialog.m_bWholeWord != 0;
    state.m_bRegularExpression = dialog.m_bRegularExpression != 0;
    state.m_bDirectionDown = dialog.m_nDirection != 0;
    if (result == kFindNextButton)
        FindNext(state);
    else
        MarkAll(state);
    ScrollCaret();
}

void CQREditWnd::ShowReplaceDialog() {
    CQRFindState& state = GetFindState();
    // The handler runs while exec is still on the stack, so the this pointer and the dialog it
    // captures or receives are both alive during the call.
    CQRReplaceDlg dialog(this, [this](int button, CQRReplaceDlg& d) { return OnFindReplaceCommand(button, d); });
    dialog.m_strFind = state.m_strFind;
    dialog.m_strReplace = state.m_strReplace;
    dialog.m_bMatchCase = state.m_bMatchCase;
    dialog.m_bWholeWord = state.m_bWholeWord;
    dialog.m_bRegularExpression = state.m_bRegularExpression;
    int selStart = 0;
    int selEnd = 0;
    GetRichText().GetSel(selStart, selEnd);
    dialog.m_bSelectionAllowed = selStart != selEnd;
    // A selection within one line starts with the whole text as scope (0). One that spans two or
    // more lines starts with the selection as scope (1), since the bool converts to int.
    dialog.m_nScope = selStart != selEnd && GetRichText().LineFromChar(selStart) != GetRichText().LineFromChar(selEnd);
    dialog.exec();
}

// Settings are stored before the button is looked at, so even a button that falls to default,
// where the answer is false, updates the shared state. Direction is not touched here.
bool CQREditWnd::OnFindReplaceCommand(int button, CQRReplaceDlg& dialog) {
    CQRFindState& state = GetFindState();
    state.m_strFind = dialog.m_strFind;
    state.m_strReplace = dialog.m_strReplace;
    state.m_bMatchCase = dialog.m_bMatchCase != 0;
    state.m_bWholeWord = dialog.m_bWholeWord != 0;
    state.m_bRegularExpression = dialog.m_bRegularExpression != 0;
    bool found = false;
    switch (button) {
    case kFindNextButton: found = FindNext(state); break;
    case kReplaceButton: found = Replace(state); break;
    case kReplaceAllButton: found = ReplaceAll(state, dialog.m_nScope == 1); break;
    default: return false;
    }
    // A bulk replacement leaves the dialog where it is. The single-step commands move it when it
    // would cover the match just selected.
    if (found && button != kReplaceAllButton) MoveDialogAway(dialog);
    ScrollCaret();
    return found;
}

// Answers false when the dialog does not cover the start of the selection. Above is tried first:
// with a match at y 500 and a frame 200 high, the top goes to 280, leaving 20 pixels free.
bool CQREditWnd::MoveDialogAway(QWidget& dialog) {
    int selStart = 0;
    int selEnd = 0;
    GetRichText().GetSel(selStart, selEnd);
    int x = 0;
    int y = 0;
    PosFromChar(selStart, x, y);
    const QPoint point = viewport()->mapToGlobal(QPoint(x, y));
    const QRect frame = dialog.frameGeometry();
    if (!frame.contains(point)) return false;
    const QScreen* screen = this->screen();
    // Without a screen the large height makes the test for room below succeed.
    const int screenHeight = screen ? screen->geometry().height() : 100000;
    if (frame.height() < point.y())
        dialog.move(frame.left(), point.y() - 20 - frame.height());
    else if (point.y() + 40 + frame.height() <= screenHeight)
        dialog.move(frame.left(), point.y() + 40);
    return true;
}

bool CQREditWnd::EditOptions() {
    CQROptionsDlg dialog(this);
    dialog.m_nTabWidth = GetTabSize();
    dialog.m_bAutoIndent = m_bAutoIndent;
    dialog.m_bKeywordCase = m_bKeywordCase;
    dialog.m_bSyntaxColoring = m_bSyntaxColoring;
    dialog.m_colors = GetColorSlots();
    dialog.m_font = GetFont();
    // Nothing has been applied to the control yet, so cancelling needs no undo.
    if (dialog.exec() != QDialog::Accepted) return false;
    SetTabSize(dialog.m_nTabWidth);
    m_bAutoIndent = dialog.m_bAutoIndent;
    m_bKeywordCase = dialog.m_bKeywordCase;
    m_bSyntaxColoring = dialog.m_bSyntaxColoring;
    for (int slot = 0; slot < kColorSlotCount; ++slot) {
        const SColorSlot& s = dialog.m_colors[static_cast<size_t>(slot)];
        SetColorSlot(slot, s.color, s.bold, s.italic);
    }
    // Font and recolouring share one update bracket. RecolorAll comes after the flags, colours and
    // font are set, so it works with the new values.
    BeginUpdate(false);
    SetEditorFont(dialog.m_font.face.c_str(), dialog.m_font.height);
    RecolorAll();
    EndUpdate();
    return true;
}
