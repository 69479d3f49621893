/*
 * Edits one sequence of one connection through a private copy, m_Sequence. LoadSequence fills the
 * copy and the form from the document, the user changes the editor and the form, and Apply writes
 * the copy back and sends the connection's sequence list out; Compile and Begin go through Apply
 * because they work on the document's sequence, not on the editor text. CreateEditor has to run
 * before a load, since without an editor little more than the form is filled. A timer started by
 * the load polls the debugger's position and the editor's modified state. Printing lays the text
 * out page by page and remembers where the pages start.
 */
#include "sequences/ui/sequence_grid_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

#include "core/alert.h"
#include "core/registry_settings.h"
#include "core/resource_text.h"
#include "core/string_ops.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/global_accessors.h"
#include "scripting/print_requests.h"
#include "sequences/sequence_list.h"
#include "sequences/ui/sequence_edit_ctrl.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"
#include "shell/frame_services.h"
#include "shell/print_commands.h"

namespace {

struct SPriority {
    const char* text;
    int priority;
};

// The thread priorities offered, highest first.
constexpr SPriority kPriorities[] = {
    {"5 - Acquisition", 15}, {"4 - PID", 2}, {"3 - Logging", 1}, {"2 - User Interface", 0},
    {"1", -1},               {"0 - Graphs and images", -15},
};

constexpr const char* kWaitReminder =
    "It looks like you may have used the wait() function.  This function has a particular use and is not "
    "generally recommended as it can cause problems if not used correctly.  We recommend the use of the delay() "
    "function instead.";

using Sci = QsciScintillaBase;

} // namespace

int PriorityOfIndex(int index) {
    // Also takes the -1 of a combo box without a selection; anything out of range becomes priority
    // 0.
    if (index < 0 || index >= static_cast<int>(std::size(kPriorities))) return 0;
    return kPriorities[index].priority;
}

// Priority 1 gives index 2. A priority that is not in the table, such as 7, keeps the index passed
// in.
int PriorityIndexOf(int priority, int current) {
    for (size_t i = 0; i < std::size(kPriorities); ++i)
        if (kPriorities[i].priority == priority) return static_cast<int>(i);
    return current;
}

QString BeginCommandText(bool running, bool modified) {
    if (!running) return modified ? "Apply and &Start Sequence" : "&Start Sequence";
    return modified ? "Apply and Re&start Sequence" : "Re&start Sequence";
}

CSequenceGridView::CSequenceGridView(QWidget* parent) : CFrameView(parent) {
    Named(this, kViewId, "sequenceView");
    auto* caption = Named(new QLabel(ResourceText(kViewId, "Sequence:"), this), kCaption, "caption");
    m_nameLabel = Named(new QLabel(this), kNameLabel, "nameLabel");
    m_priority = Named(new QComboBox(this), kPriority, "priority");
    for (const SPriority& entry : kPriorities) m_priority->addItem(entry.text);
    m_autoStart = Named(new QCheckBox(this), kAutoStart, "autoStart");
    const struct {
        int id;
        const char* name;
        const char* text;
    } buttons[] = {{kApply, "apply", "&Apply"},
                   {kApplyCompile, "applyCompile", "Apply && &Compile"},
                   {kDiscard, "discard", "Dis&card"}};
    auto* row = new QHBoxLayout;
    row->addWidget(caption);
    row->addWidget(m_nameLabel, 1);
    row->addWidget(new QLabel(ResourceText(kViewId, "Thread Priority:"), this));
    row->addWidget(m_priority);
    row->addWidget(new QLabel(ResourceText(kViewId, "Auto-Start:"), this));
    row->addWidget(m_autoStart);
    for (int i = 0; i < 3; ++i) {
        m_buttons[i] = Named(new CDialogButton(this, buttons[i].text), buttons[i].id, buttons[i].name);
        m_buttons[i]->setEnabled(false);
        row->addWidget(m_buttons[i]);
        // The table is gone once the constructor returns, so the handler captures the id by value.
        const int id = buttons[i].id;
        connect(m_buttons[i], &QPushButton::clicked, this, [this, id] { RunCommand(id); });
    }
    m_placeholder = Named(new QWidget(this), kEditorPlace, "editorPlace");
    // The placeholder merely marks the spot in the layout; the editor is a separate child laid
    // over it by PlaceEditor.
    m_placeholder->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 0, 0);
    layout->addLayout(row);
    layout->addWidget(m_placeholder, 1);
    m_timer = new QTimer(this);
    m_timer->setInterval(kRefreshPeriod);
    connect(m_timer, &QTimer::timeout, this, &CSequenceGridView::OnTimer);
}

CSequenceGridView::~CSequenceGridView() = default;

// A second call changes nothing. The breakpoint flag is set ahead of SetupEditor, which applies
// the settings once.
void CSequenceGridView::CreateEditor() {
    if (m_Editor) return;
    m_Editor = new CSequenceEditCtrl(this);
    m_Editor->setObjectName("editor");
    m_Editor->m_bBreakpoints = 1;
    m_Editor->SetupEditor();
    m_Editor->show();
    m_Sequence.SetNoStatus(1);
    m_Sequence.SetTreeParent(nullptr);
    PlaceEditor();
}

void CSequenceGridView::PlaceEditor() {
    if (!m_Editor) return;
    // From the placeholder's top-left corner to the right and bottom edges.
    const QPoint corner = m_placeholder->geometry().topLeft();
    // In a view of 800 by 600 with the placeholder at (4, 34) the editor becomes 796 by 566. The
    // lower bound of 0 covers a view smaller than the corner's offset.
    m_Editor->setGeometry(corner.x(), corner.y(), std::max(0, width() - corner.x()), std::max(0, height() - corner.y()));
}

void CSequenceGridView::resizeEvent(QResizeEvent* event) {
    CFrameView::resizeEvent(event);
    PlaceEditor();
}

// Copies the widgets into the members that HasChanges compares, so it must run before that check
// or an edit of the form goes unseen. FillForm is the opposite direction.
void CSequenceGridView::ReadForm() {
    m_nPriorityIndex = m_priority->currentIndex();
    m_bAutoStartCheck = m_autoStart->isChecked() ? 1 : 0;
}

void CSequenceGridView::FillForm() {
    m_nameLabel->setText(QString::fromStdString(m_strSequenceName));
    m_priority->setCurrentIndex(m_nPriorityIndex);
    m_autoStart->setChecked(m_bAutoStartCheck != 0);
}

// The document's connection list finds a sequence by this form, for example "Local.Mix" for
// sequence "Mix" of connection "Local".
std::string CSequenceGridView::QualifiedName() const {
    return m_strConnectionName + "." + m_Sequence.GetName();
}

void CSequenceGridView::LoadView() {
    m_strConnectionName = m_first;
    m_strSequenceName = m_second;
    LoadSequence();
}

void CSequenceGridView::LoadSequence() {
    // Ends the effect of an earlier discard, which would otherwise suppress the question in
    // CanLeaveView for the new sequence.
    m_bDiscarded = 0;
    FillForm();
    PlaceEditor();
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc) || !m_Editor) return;
    {
        // The list lock is taken before the connection's, the same order as in Apply; keep it so
        // that two threads cannot wait for each other. Both are released before the editor is
        // touched.
        CSingleLock lock(&doc->GetConnectionList().GetLock(), true);
        CConnection* connection = nullptr;
        if (!doc->GetConnectionList().FindConnection(m_strConnectionName, connection)) return;
        CSingleLock connectionLock(&connection->GetLock(), true);
        connection->GetSequenceList().CopySequenceTo(m_strSequenceName, m_Sequence);
    }
    m_buttons[0]->setEnabled(IsLocal());
    m_buttons[1]->setEnabled(IsLocal());
    m_Editor->setText(QString::fromStdString(m_Sequence.GetSource()));
    // Setting the text counts as an edit. Emptying the undo buffer keeps Undo from bringing back
    // the text shown before, and the save point makes the editor report itself unmodified.
    m_Editor->Send(Sci::SCI_EMPTYUNDOBUFFER);
    m_Editor->Send(Sci::SCI_SETSAVEPOINT);
    m_Editor->Send(Sci::SCI_GOTOPOS, 0);
    m_Editor->m_bMainFrameStatus = 1;
    m_Editor->m_strSequenceName = m_Sequence.GetName();
    m_bAutoStartCheck = m_Sequence.GetAutoStart() ? 1 : 0;
    m_nPriorityIndex = PriorityIndexOf(m_Sequence.GetPriority(), m_nPriorityIndex);
    // The baseline for HasChanges. It is an index, not a priority, so a sequence whose priority is
    // not in the table does not look changed straight after loading.
    m_nSavedPriorityIndex = m_nPriorityIndex;
    // Markers of the sequence shown before must go before those of this one are added.
    m_Editor->Send(Sci::SCI_MARKERDELETEALL, CSequenceEditCtrl::kBreakpointMarker);
    m_Editor->ClearCurrentLineMarker();
    std::vector<int32_t> lines;
    doc->GetBreakpoints(m_Sequence.GetName(), lines);
    for (int32_t line : lines)
        m_Editor->Send(Sci::SCI_MARKERADD, static_cast<unsigned long>(line), CSequenceEditCtrl::kBreakpointMarker);
    // The earlier call showed the new name with the old settings; this one shows the settings just
    // read from the sequence.
    FillForm();
    m_timer->start();
    m_Editor->Send(Sci::SCI_MOVECARETINSIDEVIEW);
}

// Looks at three things: the editor's distance from its save point, the auto-start flag against
// the private copy, and the priority index against its baseline. Each place that accepts or drops
// changes has to bring them back in line.
bool CSequenceGridView::HasChanges() const {
    if (!m_Editor) return false;
    return m_Editor->Send(Sci::SCI_GETMODIFY) != 0 || m_bAutoStartCheck != m_Sequence.GetAutoStart() ||
           m_nPriorityIndex != m_nSavedPriorityIndex;
}

bool CSequenceGridView::IsConnectionConnected() const {
    CControlDoc* doc = nullptr;
    // A missing document or connection counts as connected, so the warning is kept for a
    // connection that exists but is down.
    if (!GetDocument(doc)) return true;
    CSingleLock lock(&doc->GetConnectionList().GetLock(), true);
    CConnection* connection = nullptr;
    return !doc->GetConnectionList().FindConnection(m_strConnectionName, connection) || connection->IsConnected();
}

void CSequenceGridView::ShowNotConnected() {
    QMessageBox box(QMessageBox::Warning, "Kelvara", kNotConnected, QMessageBox::Ok, this);
    box.setObjectName("NotConnected");
    box.exec();
}

// False keeps the user in the view. Remote sequences and discarded edits pass without a question.
// Otherwise the form is read and the editor's popups are closed before the changes are looked at.
bool CSequenceGridView::CanLeaveView() {
    if (!IsLocal()) return true;
    ReadForm();
    if (m_bDiscarded || !m_Editor) return true;
    m_Editor->Send(Sci::SCI_AUTOCCANCEL);
    m_Editor->Send(Sci::SCI_CALLTIPCANCEL);
    if (!HasChanges()) return true;
    QMessageBox box(QMessageBox::Question, "Please Confirm:", "Do you wish to apply your changes?",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setObjectName("ApplyQuestion");
    switch (box.exec()) {
    case QMessageBox::Yes:
        // Apply makes this check too but returns nothing, so it has to be made here for the
        // refusal to reach the caller.
        if (!IsConnectionConnected()) {
            ShowNotConnected();
            m_Editor->setFocus();
            return false;
        }
        Apply();
        return true;
    case QMessageBox::No:
        // Declares the present text and priority the baseline instead of undoing them; the private
        // copy and the document are left as they were.
        m_Editor->Send(Sci::SCI_SETSAVEPOINT);
        m_bAutoStartCheck = m_Sequence.GetAutoStart() ? 1 : 0;
        m_nSavedPriorityIndex = m_nPriorityIndex;
        return true;
    // Cancel, and closing the box, keep the view open with the edit intact.
    default:
        m_Editor->setFocus();
        return false;
    }
}

// The variant without a question: pending edits of a local sequence are stored directly unless the
// user discarded them.
void CSequenceGridView::ApplyPendingChanges() {
    ReadForm();
    if (IsLocal() && !m_bDiscarded && HasChanges()) Apply();
}

// Updates the private copy first, then checks the connection, and only then changes the document.
// If the connection is missing or down it returns early, with the document unchanged and the
// editor text still marked as modified.
void CSequenceGridView::Apply() {
    if (!m_Editor) return;
    ReadForm();
    const std::string text = m_Editor->GetText();
    m_Sequence.SetSource(text);
    if (!GetRegistryNumber("WaitReminder", 0, "")) {
        std::string upper = text;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Compared in upper case, so "Wait (5)" matches while "waitfor(x, 1)" does not. It is a
        // plain text search, so a mention inside a comment matches as well.
        if (upper.find("WAIT(") != std::string::npos || upper.find("WAIT (") != std::string::npos) {
            // The flag is stored before the box opens, and later calls read it and skip the
            // search.
            SetRegistryNumber(1, "WaitReminder", "");
            AlertMessageBox(kWaitReminder, "", 0);
        }
    }
    m_Sequence.SetAutoStart(m_bAutoStartCheck);
    m_nSavedPriorityIndex = m_nPriorityIndex;
    m_Sequence.SetPriority(PriorityOfIndex(m_nPriorityIndex));
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    {
        CSingleLock lock(&doc->GetConnectionList().GetLock(), true);
        CConnection* connection = nullptr;
        if (!doc->GetConnectionList().FindConnection(m_strConnectionName, connection)) return;
        if (!connection->IsConnected()) {
            // The warning is modal; holding the list lock while it is open would block every other
            // thread that needs the connections.
            lock.Unlock();
            ShowNotConnected();
            return;
        }
    }
    doc->SetModifiedFlag();
    // The lock was given up after the check, so the connection is looked up afresh instead of
    // keeping the earlier pointer.
    CSingleLock lock(&doc->GetConnectionList().GetLock(), true);
    CConnection* connection = nullptr;
    if (!doc->GetConnectionList().FindConnection(m_strConnectionName, connection)) return;
    {
        CSingleLock connectionLock(&connection->GetLock(), true);
        connection->GetSequenceList().SetSequence(m_Sequence.GetName(), m_Sequence);
    }
    doc->GetConnectionList().UpdateSequenceTreeItem(QualifiedName());
    // Reached once the sequence is stored, so the early returns above leave the text marked as
    // modified.
    m_Editor->Send(Sci::SCI_SETSAVEPOINT);
    // The message owns a copy of the whole list, so it no longer depends on the lock once sent. A
    // local change goes to the broadcaster, a remote one to its connection as a command.
    auto list = std::make_unique<CSequenceList>();
    if (connection->CopySequenceList(*list)) {
        if (IsLocal()) doc->GetBroadcaster().Send(std::move(list), 0);
        else connection->SendCommand(std::move(list), 0);
    }
}

void CSequenceGridView::Compile() {
    // The compiler is given a name and works from the document's sequence, so the editor text must
    // be stored first.
    Apply();
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    std::string error;
    int line = 0;
    const bool compiled = doc->GetConnectionList().CompileSequence(QualifiedName(), error, line) != 0;
    if (!compiled) PostAlert(error);
    // The result also where the user is looking: the editor's status line.
    if (m_Editor)
        m_Editor->ShowStatusText(compiled ? QString::fromStdString(m_Sequence.GetName()) + " compiled without errors."
                                          : QString::fromStdString(error));
}

void CSequenceGridView::Begin() {
    ReadForm();
    if (HasChanges()) Apply();
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    // Stopping first turns the command into a restart when the sequence is already running.
    doc->GetConnectionList().StopSequence(QualifiedName());
    doc->GetConnectionList().StartSequence(QualifiedName());
}

// The request is 1 for into, 2 for out and 3 for over, as RunCommand passes them. It goes to the
// sequence being debugged, which need not be the one in this view, and is addressed to the "Local"
// connection.
void CSequenceGridView::Step(int request) {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    const std::string debugged = doc->GetDebugSequence();
    if (!debugged.empty()) {
        CSingleLock lock(&doc->GetConnectionList().GetLock(), true);
        CConnection* local = nullptr;
        if (doc->GetConnectionList().FindConnection("Local", local)) {
            // The lock covers the lookup alone and is released before the debug state is set.
            lock.Unlock();
            local->SetSequenceDebugState(debugged, request);
        }
    }
    // The run takes a moment to reach its next line.
    QTimer::singleShot(50, this, &CSequenceGridView::AfterStep);
}

void CSequenceGridView::AfterStep() {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    std::string function;
    int32_t line = -1;
    // Nothing to do when there is no debug position or the run is still in this sequence; OnTimer
    // moves the marker in that case.
    if (!doc->GetDebugPosition(function, line) || IsSameName(function, m_Sequence.GetName())) return;
    // The run went into the code of another sequence: the main frame shows that.
    CSequenceList* list = nullptr;
    {
        CSingleLock lock(&doc->GetConnectionList().GetLock(), true);
        CConnection* local = nullptr;
        if (doc->GetConnectionList().FindConnection("Local", local)) list = &local->GetSequenceList();
    }
    if (list) list->OpenSequence(function);
}

void CSequenceGridView::OnDiscard() {
    // Set before the view is switched, so that CanLeaveView agrees without asking. The edit is not
    // undone here; the next load replaces it.
    m_bDiscarded = 1;
    if (IFrameServices* frame = IFrameServices::Get()) frame->ShowPageView(true);
}

void CSequenceGridView::OnTimer() {
    if (!m_Editor) return;
    // Typing gives no signal to this view, so the buttons are enabled at the first tick that finds
    // the text modified.
    if (m_Editor->Send(Sci::SCI_GETMODIFY) && IsLocal())
        for (QPushButton* button : m_buttons) button->setEnabled(true);
    // The old line is remembered because the marker is removed and set again at each tick. The
    // view scrolls to the marker just when the line differs, which leaves the user free to scroll
    // elsewhere while the run is paused.
    const int shown = m_Editor->FindCurrentLineMarker();
    m_Editor->ClearCurrentLineMarker();
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    std::string function;
    int32_t line = -1;
    if (doc->GetDebugPosition(function, line) && IsSameName(function, m_Sequence.GetName()) && line >= 0) {
        m_Editor->SetCurrentLineMarker(line);
        if (line != shown) m_Editor->ShowCurrentLine();
    }
}

bool CSequenceGridView::IsRunning() const {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return false;
    std::string function;
    int line = -1;
    // A position with line -1 counts as not running.
    return doc->GetConnectionList().GetSequencePosition(m_Sequence.GetName(), function, line) && line != -1;
}

bool CSequenceGridView::IsCommandEnabled(int id) const {
    if (!m_Editor) return false;
    const bool selection = m_Editor->Send(Sci::SCI_GETSELECTIONSTART) != m_Editor->Send(Sci::SCI_GETSELECTIONEND);
    CControlDoc* doc = nullptr;
    switch (id) {
    case kApply: return m_buttons[0]->isEnabled();
    case kApplyCompile:
    case kCompile:
        // Compiling is offered while the stored sequence is uncompiled or the editor holds newer
        // text.
        return GetDocument(doc) && (!doc->GetConnectionList().IsSequenceCompiled(QualifiedName()) ||
                                    m_Editor->Send(Sci::SCI_GETMODIFY) != 0);
    case kCopy:
    case kCut: return selection;
    case kPaste: return m_Editor->Send(Sci::SCI_CANPASTE) != 0;
    case kDeselectAll: return selection;
    case kUndo:
    case kUndoAlias: return m_Editor->Send(Sci::SCI_CANUNDO) != 0;
    case kRedo: return m_Editor->Send(Sci::SCI_CANREDO) != 0;
    // Ids not listed count as enabled; RunCommand turns down the ones it does not know.
    default: return true;
    }
}

// The buttons and the other command sources share this path. The enabled state is checked again
// here, so a command that does not apply returns false without any effect.
bool CSequenceGridView::RunCommand(int id) {
    if (!m_Editor || !IsCommandEnabled(id)) return false;
    switch (id) {
    case kApply: Apply(); break;
    case kApplyCompile:
    case kCompile: Compile(); break;
    case kDiscard: OnDiscard(); break;
    case kCopy: m_Editor->Send(Sci::SCI_COPY); break;
    case kCut: m_Editor->Send(Sci::SCI_CUT); break;
    case kPaste: m_Editor->Send(Sci::SCI_PASTE); break;
    case kSelectAll: m_Editor->Send(Sci::SCI_SELECTALL); break;
    // An empty selection at 0 also moves the caret to the start of the text.
    case kDeselectAll: m_Editor->Send(Sci::SCI_SETSEL, 0, 0); break;
    case kUndo:
    case kUndoAlias: m_Editor->Send(Sci::SCI_UNDO); break;
    case kRedo: m_Editor->Send(Sci::SCI_REDO); break;
    case kFind: m_Editor->ShowFindReplace(true); break;
    case kReplace: m_Editor->ShowFindReplace(false); break;
    case kRepeatFind: m_Editor->RepeatFind(); break;
    case kIndent: m_Editor->IndentBlock(); break;
    case kOutdent: m_Editor->OutdentBlock(); break;
    case kToggleBreakpoint: m_Editor->ToggleBreakpoint(); break;
    case kBegin: Begin(); break;
    case kStepInto: Step(1); break;
    case kStepOut: Step(2); break;
    case kStepOver: Step(3); break;
    case kPrintCommand:
    case kPrintDirectCommand:
    case kPrintPreviewCommand: {
        const bool selection =
            m_Editor->Send(Sci::SCI_GETSELECTIONSTART) != m_Editor->Send(Sci::SCI_GETSELECTIONEND);
        RunPrintCommand(id, this, [this](QPrinter& printer, bool part) { Print(printer, part); }, selection);
        break;
    }
    default: return false;
    }
    return true;
}

// --- Printing --------------------------------------------------------------------------------

long CSequenceGridView::PrintPage(QPainter& painter, QPrinter& printer, long start, long end, int page, bool draw) {
    // Margins in hundredths of a millimetre where the locale measures metric, else in
    // thousandths of an inch.
    const bool metric = QLocale().measurementSystem() == QLocale::MetricSystem;
    // At 600 dpi a metric margin of 1000 (10 mm) gives 1000 * 600 / 2540 = 236 pixels; in inch
    // units 500 (half an inch) gives 300.
    const double dpi = printer.resolution();
    auto toPixels = [&](int value) {
        return static_cast<int>(metric ? value * dpi / 2540.0 : value * dpi / 1000.0);
    };
    QRect page_rect = printer.pageLayout().paintRectPixels(printer.resolution());
    // The rectangle comes with its offset on the paper, while the painter counts from the corner
    // of the printable area, so the offset is dropped.
    page_rect.moveTo(0, 0);
    page_rect.adjust(0, 0, -1, -1);
    // The margins are stored in the order left, top, right, bottom.
    QRect rect = page_rect.adjusted(toPixels(m_rcMargins[0]), toPixels(m_rcMargins[1]), -toPixels(m_rcMargins[2]),
                                    -toPixels(m_rcMargins[3]));
    const QFontMetrics metrics(painter.font());
    const int h = metrics.height();
    if (draw) {
        painter.setPen(Qt::black);
        // The header: the document, the sequence and when it was printed.
        const IFrameServices* frame = IFrameServices::Get();
        QString document = frame ? QString::fromStdString(frame->PathName()) : QString();
        const QString header = QString("%1 Printed on %2")
                                   .arg(document + " - " + QString::fromStdString(m_Sequence.GetName()),
                                        QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
        painter.drawText(rect.left() + 5, rect.top() + h / 2 + h - metrics.descent(), header);
        painter.drawLine(rect.left(), rect.top() + 2 * h - 3, rect.right(), rect.top() + 2 * h - 3);
        painter.drawText(rect.left() + 5, rect.bottom() - h / 2 - metrics.descent(), QString("Page %1").arg(page));
        painter.drawLine(rect.left(), rect.bottom() - 2 * h + 3, rect.right(), rect.bottom() - 2 * h + 3);
    }
    // Leaves two line heights free for the header and as many for the footer: 40 pixels at each
    // end for a height of 20. It is done when measuring too, because both passes must break the
    // pages at the same place.
    rect.adjust(0, 2 * h, 0, -2 * h);
    // With 0 the library measures without drawing. Either way it returns the position where the
    // next page starts.
    return m_Editor->SendScintilla(Sci::SCI_FORMATRANGE, draw ? 1ul : 0ul, &painter, rect, start, end);
}

// Measures pages until the start of `page` is known; entry p - 1 holds the start of page p. Asked
// for page 3 with one known start, it measures pages 1 and 2 and adds two entries. False means the
// text ends before that page. The list must already hold the first start.
bool CSequenceGridView::PaginateTo(QPainter& painter, QPrinter& printer, int page, long end) {
    while (static_cast<int>(m_arPageStarts.size()) < page) {
        const int known = static_cast<int>(m_arPageStarts.size());
        // Saved and restored so that what the library sets on the painter while measuring does not
        // carry over into the drawing.
        painter.save();
        const long next = PrintPage(painter, printer, m_arPageStarts.back(), end, known, false);
        painter.restore();
        // A page that does not advance, as when the margins leave no room for a line, also ends
        // the measuring; otherwise the loop would not finish.
        if (next >= end || next <= m_arPageStarts.back()) return false;
        m_arPageStarts.push_back(next);
    }
    return true;
}

// Returns the number of pages drawn, 0 without an editor or when the printer cannot be started. An
// empty selection falls back to the whole text, and an empty text still gives one page with header
// and footer.
int CSequenceGridView::Print(QPrinter& printer, bool selection) {
    if (!m_Editor) return 0;
    const long selectionStart = m_Editor->Send(Sci::SCI_GETSELECTIONSTART);
    const long selectionEnd = m_Editor->Send(Sci::SCI_GETSELECTIONEND);
    selection = selection && selectionEnd > selectionStart;
    const long end = selection ? selectionEnd : m_Editor->Send(Sci::SCI_GETTEXTLENGTH);
    m_arPageStarts.assign(1, selection ? selectionStart : 0);
    QPainter painter;
    if (!painter.begin(&printer)) return 0;
    painter.setFont(m_Editor->font());
    // The printer reports 0 for a page range that was not set; that becomes page 1 up to a limit
    // no text reaches.
    int fromPage = printer.fromPage() > 0 ? printer.fromPage() : 1;
    const int toPage = printer.toPage() > 0 ? printer.toPage() : 1 << 30;
    int printed = 0;
    for (int page = fromPage; page <= toPage; ++page) {
        // Matters when the range starts later than page 1: the skipped pages are measured to find
        // where the first wanted one begins. A range beyond the end prints nothing.
        if (static_cast<int>(m_arPageStarts.size()) < page && !PaginateTo(painter, printer, page, end)) break;
        // Starting the painter already opened the first sheet, so a new one is requested just
        // between pages.
        if (printed > 0) printer.newPage();
        const long next = PrintPage(painter, printer, m_arPageStarts[static_cast<size_t>(page - 1)], end, page, true);
        ++printed;
        if (next >= end || next <= m_arPageStarts[static_cast<size_t>(page - 1)]) break;
        // The drawing pass delivers the next start itself, so consecutive pages need no separate
        // measuring.
        if (static_cast<int>(m_arPageStarts.size()) == page) m_arPageStarts.push_back(next);
    }
    painter.end();
    // Releases the library's print data.
    m_Editor->Send(Sci::SCI_FORMATRANGE, 0, 0);
    return printed;
}
