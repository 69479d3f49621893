#pragma once
#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <string>

class CSequenceGridView;
class QLabel;
class QMenu;
class QTimer;

// The text of entry `index` (from 0) of a Window menu: "&1 name" to "&9 name", then "&0".
QString WindowMenuText(int index, const QString& name);

// A separate editor window of one sequence: the sequence view (its form and editor), a
// two-pane status bar with the cursor read-out, the title (the sequence's name, " *" while
// the text is modified) and the Window menu over the program's list of open windows.
// It names its sequence by the sequence's editor key, and the sequence names it the same
// way, so neither holds a pointer to the other. It closes without asking about edits, and
// when its sequence is deleted. GUI thread only.
class CEditorFrame : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kTitleTimer = 155, kTitlePeriod = 250;
    // The Window menu's commands, and the first of the ten window entries.
    static constexpr int kWindowMenu = 28606, kClose = 33377, kNext = 33378, kPrevious = 33379,
                         kFirstWindow = 33356, kWindowEntries = 10;

    explicit CEditorFrame(uint64_t editorKey, QWidget* parent = nullptr);
    ~CEditorFrame() override;

    // The open frame of the sequence of that key, or null.
    static CEditorFrame* Find(uint64_t editorKey);

    CSequenceGridView* View() const { return m_view; }
    uint64_t EditorKey() const { return m_editorKey; }

    // Pane 1 of the status bar, only while the main frame shows the development layout.
    void SetStatusText(const QString& text);
    // One tick of the title timer (tests call it to step the frame).
    void OnTitleTimer();

    // --- The Window menu over the program's list of open windows ---------------------------
    // Replaces the window entries of the menu with the list's first ten.
    static void UpdateWindowMenu(QMenu* menu);
    // Whether the list has more than one window.
    static bool EnableIfSeveral();
    // Moves the first window to the end and brings the new first to the top.
    static void NextWindow();
    // Brings the last window to the top (when there are two or more).
    static void ActivateLast();
    // Minimises the first window of the list ("&Close").
    static void MinimizeFirst();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    QString SequenceName() const;

    uint64_t m_editorKey;
    CSequenceGridView* m_view;
    QLabel* m_panes[2] = {};
    QTimer* m_titleTimer;
    QMenu* m_windowMenu = nullptr;
};
