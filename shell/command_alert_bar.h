#pragma once
#include <QTextCharFormat>
#include <QTextEdit>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "sequences/ui/sequence_edit_ctrl.h"

class CControlDoc;
class QAction;
class QMenu;

// How the output moves by words and selects one on a double click: a word is a run of
// letters, digits, "-" and "."; blank and comma separate words. The codes are the
// word-break procedure's (0 left, 1 right, 2 is-delimiter, 6 left break); codes above 7
// are answered unchanged and the others with 1.
int AlertWordBreak(const QString& text, int position, int code);

// The output of the pane: read-only, plain text in colours; a double click selects a word
// as `AlertWordBreak` cuts it.
class CAlertOutput : public QTextEdit {
    Q_OBJECT

public:
    explicit CAlertOutput(QWidget* parent = nullptr);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The "Command / Alert" pane: alerts and command results scroll by in the output above a
// one-line command line. A typed line runs as a script statement; one that starts with "?"
// is an expression whose value is shown. The pane keeps the last 100 commands (Up and
// Down walk them) and hands every alert to the script event "OnAlert", the alert history
// ("Alert", "strAlert") and the logging of a channel named "Alert". Texts are shown as
// plain text, never as markup. GUI thread only; alerts reach it from the frame's timer.
class CCommandAlertBar : public QWidget, private CSequenceEditOwner {
    Q_OBJECT

public:
    // The output keeps this many characters; older text leaves at the top.
    static constexpr int kMaxOutput = 10000;
    static constexpr int kMaxHistory = 100;
    // Windows colour values (red in the low byte).
    static constexpr uint32_t kAlertColor = 0x006EDD, kAlertColorAlternate = 0x0C21E6;
    static constexpr uint32_t kEchoColor = 0xFF0000, kTextResultColor = 0x008000, kWhite = 0xFFFFFF,
                              kCyan = 0xFFFF00;
    // Context menu commands.
    static constexpr int kCopyCommand = 33405, kClearCommand = 33380;
    enum EControl : int { kOutput = 148, kCommandLine = 154 };

    explicit CCommandAlertBar(QWidget* parent = nullptr);
    // The document that typed commands run in and alerts are handed to (null: none).
    void SetDocument(CControlDoc* document) { m_document = document; }

    // Appends one line in a Windows colour value (0 = the default text colour).
    void AppendText(const std::string& text, uint32_t color);
    // One alert of the alert queue; see the class comment. A time of 0 is now. False when
    // "OnAlert" dropped it; otherwise the frame raises its alert indicator.
    bool AddAlert(const std::string& text, int flag, double time);
    // Runs what the command line holds, as Enter does.
    void RunCommand();
    void OlderCommand();
    void NewerCommand();
    // Shows the pane's dock and puts the focus on the command line.
    void FocusCommandLine();
    // Replaces the output with a single blank.
    void ClearWindow();

    const std::vector<std::string>& History() const { return m_history; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnEditEnter() override { RunCommand(); }
    void OnEditKey(int key) override;
    uint32_t Scheme(uint32_t normal, uint32_t whiteOnBlack) const { return m_whiteOnBlack ? whiteOnBlack : normal; }

    CControlDoc* m_document = nullptr;
    CAlertOutput* m_output;
    CSequenceEditCtrl* m_commandLine;
    QMenu* m_menu;
    bool m_alternate = false;
    bool m_whiteOnBlack = false;
    QTextCharFormat m_format; // the font of every output line; each line sets its colour
    std::vector<std::string> m_history; // newest first
    int m_historyPosition = -1;         // -1: before the newest
};
