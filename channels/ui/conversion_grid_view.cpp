/*
 * Shows a connection's conversions as rows of name and formula and writes edited rows back as a
 * whole list. The view owns the buttons and the expression boxes, while the grid borrows one box
 * and lays it over a formula cell. LoadView copies the conversions into the grid; edits stay there
 * until ApplyTable commits any open box, replaces the connection's list and sends a copy on.
 * SetUpView has to create the grid first, so the view's other methods check for it or call
 * SetUpView themselves.
 */
#include "channels/ui/conversion_grid_view.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>
#include <utility>
#include <vector>

#include "channels/channel_edit_rules.h"
#include "channels/ui/channel_grid_view.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/global_accessors.h"
#include "platform/critical_section.h"
#include "sequences/ui/sequence_menu.h"
#include "shell/control_id.h"
#include "shell/controls/expression_edit.h"
#include "shell/dialog_button.h"
#include "shell/frame_services.h"
#include "shell/print_commands.h"
#include "core/resource_text.h"

namespace {

constexpr const char* kNotConnected = "You cannot apply changes until the Connection is reestablished.";
constexpr int kButtonTop = 4, kGridTop = 32;

CControlDoc* Document() {
    CControlDoc* document = nullptr;
    return GetDocument(document) ? document : nullptr;
}

} // namespace

// --- CConversionGrid -------------------------------------------------------------------------

CConversionGrid::CConversionGrid(CConversionGridView& view, CExpressionEdit& box)
    : CDataGrid(&view), m_view(view), m_box(box), m_expressionType(std::make_unique<CGridCellType>()) {
    setObjectName("CConversionGrid");
    // As a child of the viewport the box shares the coordinates of visualRect, which OnEditStart
    // uses to place it.
    m_box.setParent(viewport());
    m_box.m_bSingleLine = true;
    m_box.m_bEnterIsText = true; // Enter ends the edit through the notification below
    m_box.m_pOwningGrid = this;
    m_box.hide();
    m_box.installEventFilter(this);
    m_box.m_notifyHandler = [this](int key, int, void*) {
        if (key == 13) {
            setFocus(); // leaving the box commits it
            return;
        }
        // Queued, so focus is tested after the current event has finished; a box that has focus
        // again by then stays open. With the grid as context, the call is dropped if the grid is
        // destroyed first.
        QMetaObject::invokeMethod(this, [this] {
            if (!m_box.hasFocus()) m_box.hide();
        }, Qt::QueuedConnection);
    };
}

// The handler captures this grid, and the box is still alive here because the viewport that holds
// it is destroyed later.
CConversionGrid::~CConversionGrid() { m_box.m_notifyHandler = nullptr; }

void CConversionGrid::OnSetup() {
    CDataGrid::OnSetup();
    m_expressionCellType = AddCellType(m_expressionType.get());
    SetNumberCols(2);
    SetColWidth(0, 150);
    SetColWidth(1, 500);
    // Row -1 is the column heading.
    Table().SetText(0, -1, "Conversion Name");
    Table().SetText(1, -1, "Formula");
    Table().ColumnDefault(1)->cellType = m_expressionCellType;
    LoadConversions();
    if (GetNumberRows() > 0) GotoCell(0, 0);
    UpdateRowHighlight();
    RedrawAll();
}

// Rows are copied out under the connection's lock, and the grid is filled only after the lock is
// released. An unknown connection leaves the heading and rows as they were.
void CConversionGrid::LoadConversions() {
    std::vector<std::pair<std::string, std::string>> rows;
    const bool found = WithNamedConnection(m_view.ConnectionName(), [&](CConnection& connection) {
        CSingleLock lock(&connection.GetLock(), true);
        CConversionList& list = connection.GetConversionList();
        CConversion scratch;
        for (int i = 0; list.CopyConversionAt(i, scratch); ++i) rows.emplace_back(scratch.GetName(), scratch.GetExpression());
    });
    if (!found) return;
    m_view.Heading()->setText(QString::fromStdString(m_view.ConnectionName()));
    SetNumberRows(static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        Table().SetText(0, static_cast<int>(i), rows[i].first);
        Table().SetText(1, static_cast<int>(i), rows[i].second);
    }
}

// Both kinds of open edit are closed before the rows are read, otherwise the text still being
// typed would be missing from the list.
bool CConversionGrid::ApplyTable() {
    CommitBox();
    EndEdit();
    if (!Modified()) return false;
    std::vector<std::pair<std::string, std::string>> rows;
    for (int row = 0; row < GetNumberRows(); ++row) rows.emplace_back(Table().Text(0, row), Table().Text(1, row));
    FillConversionList(rows, m_working);
    const std::string& name = m_view.ConnectionName();
    bool connected = false;
    // A linked connection without its link keeps its list: nothing is half applied.
    if (!WithNamedConnection(name, [&](CConnection& connection) {
            // The link is tested in the same callback that stores the list; the message waits
            // until the callback has returned.
            connected = connection.IsConnected() != 0;
            if (connected) connection.SetConversionList(m_working);
        }))
        return false;
    if (!connected) {
        AlertMessageBox(kNotConnected, "", 0);
        return false;
    }
    // What is sent is a copy read back from the connection, not m_working. Ownership passes to the
    // broadcaster for Local, or to the connection's own command path for another name.
    auto copy = std::make_unique<CConversionList>();
    WithNamedConnection(name, [&](CConnection& connection) {
        if (!connection.CopyConversionList(*copy)) return;
        CControlDoc* document = Document();
        if (name == "Local") document->GetBroadcaster().Send(std::move(copy), 0);
        else connection.SendCommand(std::move(copy), 0);
    });
    SetModified(false);
    return true;
}

// Names use the grid's own editor. For a formula, the base class is asked first whether editing
// may start, then the box opens over the cell. Typing x on a cell holding a+b opens it with x and
// the caret at 1; without a typed key it opens with a+b and the caret at 3.
bool CConversionGrid::OnEditStart(int column, int row) {
    if (!m_view.IsLocal()) return false;
    if (column != 1) return CDataGrid::OnEditStart(column, row);
    if (!CDataGrid::OnEditStart(column, row)) return false;
    const std::string text = m_firstKey ? std::string(1, static_cast<char>(m_firstKey)) : Table().Text(column, row);
    m_firstKey = 0;
    QRect cell = visualRect(model()->index(row, column));
    // The box is at least half its preferred height: with a hint of 60, a cell 20 high gives 30,
    // and one 40 high stays 40.
    cell.setHeight(std::max(cell.height(), m_box.sizeHint().height() / 2));
    m_box.setGeometry(cell);
    m_box.SetText(text.c_str());
    m_box.SetCaretPos(0, static_cast<int>(text.size()));
    m_box.show();
    m_box.setFocus();
    return false; // the grid's own editor stays closed
}

// The key is stored before the base call so that an edit started within it finds the character,
// and cleared afterwards so that a key that starts no edit cannot turn up in a later one. Only
// printable ASCII, space to tilde, counts.
void CConversionGrid::OnCharDown(int key, bool handled) {
    if (!handled && GetCurrentCol() == 1 && key >= 0x20 && key < 0x7f) m_firstKey = key;
    CDataGrid::OnCharDown(key, handled);
    m_firstKey = 0;
}

void CConversionGrid::CommitBox() {
    if (!m_box.isVisible()) return;
    const std::string text = m_box.GetText();
    // The marker goes in before the box is hidden, so a commit set off by the loss of focus finds
    // the marker instead of the text and does not store it twice.
    m_box.SetText(CExpressionEdit::kCommittedMarker);
    m_box.hide();
    if (text != CExpressionEdit::kCommittedMarker) FinishInPlaceEdit(text);
}

// Escape cancels the edit by replacing the text with the marker, which CommitBox refuses to store.
// While the completion list is open, the key is left to the box.
bool CConversionGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_box && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !m_box.IsListShown()) {
        m_box.SetText(CExpressionEdit::kCommittedMarker);
        setFocus();
        return true;
    }
    return CDataGrid::eventFilter(watched, event);
}

// --- CConversionGridView ---------------------------------------------------------------------

CConversionGridView::CConversionGridView(QWidget* parent)
    : CFrameView(parent),
      m_heading(Named(new QLabel(ResourceText(0, "Conversions:"), this), kHeading, "heading")),
      m_box(Named(new CExpressionEdit(this), kExpressionBox, "expressionBox")),
      m_secondBox(Named(new CExpressionEdit(this), kSecondBox, "secondBox")),
      m_place(Named(new QWidget(this), kGridPlace, "gridPlace")) {
    Named(this, kViewId, "conversions");
    m_heading->setGeometry(7, 7, 120, 20);
    const struct {
        int id;
        const char* name;
        const char* text;
        bool localOnly;
    } buttons[] = {{kAdd, "add", "&Add", true},
                   {kDelete, "delete", "&Delete", true},
                   {kApply, "apply", "A&pply", true},
                   {kDiscard, "discard", "Dis&card", false}};
    int x = 130;
    for (const auto& b : buttons) {
        auto* button = Named(new CDialogButton(this, b.text), b.id, b.name);
        button->setGeometry(x, kButtonTop, 75, 23);
        // Buttons are 75 wide with a gap of 5, so they start at 130, 210, 290 and 370.
        x += 80;
        if (b.localOnly) m_localButtons.push_back(button);
        // The id is captured by value because the table of buttons is gone once the constructor
        // returns.
        connect(button, &QPushButton::clicked, this, [this, id = b.id] { RunCommand(id); });
    }
    // Both boxes colour and complete as formula cells do; the second is kept for a second
    // formula editor and stays hidden.
    for (CExpressionEdit* box : {m_box, m_secondBox}) {
        box->Initialize(true);
        box->SetFormater(&m_formater);
        box->hide();
    }
    m_place->setGeometry(0, kGridTop, 600, 300);
}

CConversionGridView::~CConversionGridView() {
    // The boxes are child widgets and outlive the member m_formater, so they must let go of it
    // here.
    for (CExpressionEdit* box : {m_box, m_secondBox}) box->SetFormater(nullptr);
}

void CConversionGridView::SetUpView() {
    // LoadView calls this as well, so a second call must not create another grid.
    if (m_grid) return;
    m_formater.LoadKeywords();
    m_grid = new CConversionGrid(*this, *m_box);
    m_grid->AttachGrid(m_place);
    Layout();
}

void CConversionGridView::LoadView() {
    SetUpView();
    Layout();
    for (QPushButton* button : m_localButtons) button->setEnabled(IsLocal());
    m_box->m_strConnection = m_first;
    m_grid->OnSetup();
    // Cleared after the rows are filled, so a freshly loaded table counts as unchanged.
    m_grid->SetModified(false);
}

void CConversionGridView::resizeEvent(QResizeEvent* event) {
    CFrameView::resizeEvent(event);
    Layout();
}

void CConversionGridView::Layout() {
    // The grid takes what is left below the button row: a view 300 high gives it 268, and one
    // lower than 32 gives it 0.
    if (m_grid) m_grid->setGeometry(0, kGridTop, width(), std::max(0, height() - kGridTop));
}

// The open box is committed before the table is tested for changes. No leaves without applying,
// Yes applies if the link is up, and any other answer keeps the view.
bool CConversionGridView::CanLeaveView() {
    if (!m_grid) return true;
    m_grid->CommitBox();
    if (!IsLocal() || !m_grid->Modified()) return true;
    const int answer = AskToApplyChanges();
    if (answer == QMessageBox::No) return true;
    if (answer != QMessageBox::Yes) return false;
    // Starts as true, so a connection that can no longer be found does not hold the user in the
    // view.
    bool connected = true;
    WithNamedConnection(m_first, [&](CConnection& connection) { connected = connection.IsConnected() != 0; });
    if (!connected) {
        AlertMessageBox(kNotConnected, "", 0);
        return false;
    }
    m_grid->ApplyTable();
    return true;
}

void CConversionGridView::RunCommand(int id) {
    if (!m_grid) return;
    switch (id) {
    case kAdd:
        m_grid->AddRow(false);
        // Adding or deleting a row starts no cell edit, so the change is marked here; ApplyTable
        // would otherwise do nothing.
        m_grid->SetModified(true);
        m_grid->setFocus();
        break;
    case kDelete:
        m_grid->DeleteCurrentRow();
        m_grid->SetModified(true);
        break;
    case kApply: m_grid->ApplyTable(); break;
    case kDiscard:
        // Cleared before the page switch, so that CanLeaveView has nothing to ask about.
        m_grid->SetModified(false);
        if (IFrameServices* frame = IFrameServices::Get()) frame->ShowPageView(true);
        break;
    default: break;
    }
}

bool CConversionGridView::PrintViewCommand(int id) {
    return RunPrintCommand(id, this, [this](QPrinter& printer, bool) { Print(printer); }, false);
}

// Prints nothing until SetUpView has created the grid.
void CConversionGridView::Print(QPrinter& printer) {
    if (m_grid) PrintGridToWidth(*m_grid, printer);
}
