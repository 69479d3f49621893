#pragma once
#include <QString>
#include <string>
#include <vector>

#include "sequences/sequence.h"
#include "shell/frame_view.h"

class CControlDoc;
class CSequenceEditCtrl;
class QCheckBox;
class QComboBox;
class QLabel;
class QPainter;
class QPrinter;
class QPushButton;
class QTimer;

// The thread priority list of the sequence form: index and the priority stored.
int PriorityOfIndex(int index);
// The index of a stored priority; `current` when the priority is none of the list's.
int PriorityIndexOf(int priority, int current);
// The text of the Begin command: applying first when modified, restarting when running.
QString BeginCommandText(bool running, bool modified);

// The form on which one sequence is edited: its name, thread priority, auto-start flag,
// the buttons "&Apply", "Apply && &Compile" and "Dis&card", and the sequence editor filling
// the rest. It edits a working copy; Apply writes the copy back into its connection's list
// and sends the new list to the linked instances. Shown in the main frame's view area
// (one view, re-targeted for each sequence) and in separate editor windows. Controls have
// readable names and keep their ids. GUI thread only.
class CSequenceGridView : public CFrameView {
    Q_OBJECT

public:
    static constexpr int kViewKind = 6;
    static constexpr int kRefreshTimer = 138, kRefreshPeriod = 250;
    enum EControl : int {
        kViewId = 26046,
        kCaption = 1627,
        kApply = 1028,
        kApplyCompile = 1029,
        kDiscard = 1135,
        kAutoStart = 1064,
        kPriority = 1438,
        kNameLabel = 1609,
        kEditorPlace = 1075
    };
    // Commands.
    static constexpr int kCompile = 33279, kBegin = 33258, kStepInto = 33253, kStepOver = 33254,
                         kStepOut = 33255, kToggleBreakpoint = 33256, kCopy = 57634, kCut = 57635,
                         kPaste = 57637, kSelectAll = 33033, kDeselectAll = 33034, kUndo = 57643,
                         kUndoAlias = 33186, kRedo = 57644, kFind = 57636, kReplace = 57641,
                         kRepeatFind = 57640, kIndent = 60712, kOutdent = 60713;
    static constexpr const char* kNotConnected =
        "You cannot apply changes until the Connection is reestablished.";

    explicit CSequenceGridView(QWidget* parent = nullptr);
    ~CSequenceGridView() override;

    // Once: the editor, and the working copy kept out of the tree and the status records.
    void CreateEditor();
    // Loads the working copy of m_strSequenceName of m_strConnectionName into the form.
    void LoadSequence();
    // Whether the form holds edits not applied.
    bool HasChanges() const;
    bool CanLeaveView() override;
    void ApplyPendingChanges() override;
    void SetUpView() override { CreateEditor(); }
    void LoadView() override;

    void Apply();
    void Compile();
    void Begin();
    // Step Into (1), Step Out (2) or Step Over (3) of the sequence being debugged.
    void Step(int request);
    void OnDiscard();
    // One tick of the view's timer (tests call it to step the view).
    void OnTimer();

    // Whether the sequence runs (its position has a line).
    bool IsRunning() const;
    // Runs a command of the view; false when it is none of its own or is disabled.
    bool RunCommand(int id);
    bool IsCommandEnabled(int id) const;

    // Prints the text (or the selection) to the printer, a page at a time; the count of
    // pages printed.
    int Print(QPrinter& printer, bool selection);
    CSequenceEditCtrl* Editor() const { return m_Editor; }
    const CSequence& WorkingCopy() const { return m_Sequence; }

    // --- The form's fields ---------------------------------------------------------------
    int m_nPriorityIndex = -1;
    int m_bAutoStartCheck = 0;
    std::string m_strConnectionName;
    std::string m_strSequenceName;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The form's values into the fields, or the fields into the form.
    void ReadForm();
    void FillForm();
    void PlaceEditor();
    bool IsLocal() const { return m_strConnectionName == "Local"; }
    std::string QualifiedName() const;
    // Whether the view's connection is connected (true without a document or connection,
    // which Apply finds out itself).
    bool IsConnectionConnected() const;
    void ShowNotConnected();
    void AfterStep();
    // Printing.
    long PrintPage(QPainter& painter, QPrinter& printer, long start, long end, int page, bool draw);
    bool PaginateTo(QPainter& painter, QPrinter& printer, int page, long end);

    CSequence m_Sequence;
    int m_nSavedPriorityIndex = -1;
    CSequenceEditCtrl* m_Editor = nullptr;
    int m_bDiscarded = 0;
    std::vector<long> m_arPageStarts;
    int m_rcMargins[4] = {500, 500, 500, 500};

    QLabel* m_nameLabel = nullptr;
    QComboBox* m_priority = nullptr;
    QCheckBox* m_autoStart = nullptr;
    QPushButton* m_buttons[3] = {};
    QWidget* m_placeholder = nullptr;
    QTimer* m_timer = nullptr;
};
