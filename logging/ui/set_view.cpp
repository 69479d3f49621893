/*
 * Lets the user edit one logging or export set on a copy and writes it back when the edits are
 * applied. LoadFromSet copies the set under the document lock, keeps its settings in m_settings
 * and puts its entries into the grids. ShowValues writes m_settings to the controls, TakeValues
 * reads them back, and UpdateStates greys controls by what m_settings holds, so TakeValues has to
 * run before UpdateStates after a user's change. The rows live in the grid cells alone until
 * EditedRows collects them. ApplyChanges compares both with a fresh copy of the stored set, stores
 * the changed copy and broadcasts the new list.
 */
#include "logging/ui/set_view.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QResizeEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <set>

#include "core/number_format.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "logging/export_list.h"
#include "logging/export_set.h"
#include "logging/logging_list.h"
#include "platform/critical_section.h"
#include "sequences/ui/sequence_menu.h"
#include "shell/control_id.h"
#include "shell/controls/expression_edit.h"
#include "shell/dialog_button.h"
#include "shell/frame_services.h"
#include "shell/new_value_dlg.h"
#include "shell/prop_sheet_auto_size.h"
#include "core/resource_text.h"

namespace {

// The combo texts are also the values stored in LoggingMethod. ShowValues finds the entry by exact
// text, so a reworded entry would no longer match sets saved with the old wording.
constexpr const char* kMethods[] = {"ASCII Delimited", "ODBC Database", "Binary - 64 bit floating point",
                                    "Binary - 32 bit floating point", "Binary - 32 bit unsigned integers"};
// These three must stay equal to their entries in kMethods, since UpdateStates and OnBrowse
// compare them with the method taken from the combo.
constexpr const char* kOdbc = "ODBC Database";
constexpr const char* kAscii = "ASCII Delimited";
constexpr const char* kBinary64 = "Binary - 64 bit floating point";
// String-table ids of the file label and the browse button, which UpdateStates swaps when the
// method changes to or from ODBC.
constexpr int kDataSourceText = 60680, kSqlText = 60681,
              kFileNameText = 60682, kBrowseText = 60683;

QString Text(int id) { return QString::fromStdString(LoadStringResource(id)); }
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// Whether the sheet of each view class has been placed on its frame: once per class for
// the whole program.
bool& SheetPlaced(CLoggingWindows::EKind kind) {
    // The kind itself is the index, so a kind with a value of 3 or more would need a larger array.
    static bool placed[3] = {};
    return placed[kind];
}

// The named connection's set copied into `copy` under the document lock; false when the
// connection or the set is missing. With `channels`, the Local connection's channel names.
bool ReadSetCopy(bool exportSet, const std::string& connection, const std::string& name, CLogging& copy,
                 std::vector<std::string>* channels) {
    CControlDoc* document = nullptr;
    if (!GetDocument(document) || !document) return false;
    CConnectionList& connections = document->GetConnectionList();
    // Held until the function returns: `found` is used under it, and the channel names are read in
    // the same hold as the set, so the two belong to the same moment.
    CSingleLock lock(&connections.GetLock(), true);
    CConnection* found = nullptr;
    if (!connections.FindConnection(connection, found) || !found) return false;
    const int copied = exportSet ? found->CopyExportSet(name, copy) : found->CopyLoggingSet(name, copy);
    if (!copied) return false;
    // Asked for by the logging view, which splits the channels into available and logged ones; an
    // export view passes null and skips this.
    if (channels) connections.GetConnectionChannelNames(*channels, "Local");
    return true;
}

// Callers hold either family as a CLogging, so the object has to be created as the right type here
// before an export or logging call fills or stores it.
std::unique_ptr<CLogging> NewSet(bool exportSet) {
    if (exportSet) return std::make_unique<CExport>();
    return std::make_unique<CLogging>();
}

} // namespace

// --- CSqlStringsDlg --------------------------------------------------------------------------

CSqlStringsDlg::CSqlStringsDlg(QWidget* parent) : QDialog(parent) {
    Named(this, kDialogId, "sqlStrings");
    setWindowTitle(ResourceText(kDialogId, "SQL Strings"));
    auto* form = new QFormLayout;
    // The order of these rows is the index into m_edits, and the arrays in SetTexts and TakeTexts
    // rely on it: index 2, for example, is the date edit and SQLDateString. Reordering one of the
    // three without the others would put texts into the wrong settings.
    const struct {
        int id;
        const char* name;
        const char* text;
    } rows[] = {{kCreateTable, "createTable", "Create Table:"},
                {kInsert, "insert", "Insert:"},
                {kDate, "date", "Date (Excel only):"},
                {kNumber, "number", "Number:"},
                {kString, "string", "String:"}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        m_edits[i] = Named(new QLineEdit(this), rows[i].id, rows[i].name);
        form->addRow(rows[i].text, m_edits[i]);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(AddOkCancelRow(*this));
}

void CSqlStringsDlg::SetTexts(const SLoggingSettings& s) {
    const std::string* texts[] = {&s.SQLCreateString, &s.SQLInsertString, &s.SQLDateString, &s.SQLDoubleString,
                                  &s.SQLTextString};
    for (size_t i = 0; i < 5; ++i) m_edits[i]->setText(Q(*texts[i]));
}

// Writes into the settings it is given; OnBrowse calls it after OK only, so a cancelled dialog
// changes nothing.
void CSqlStringsDlg::TakeTexts(SLoggingSettings& s) const {
    std::string* texts[] = {&s.SQLCreateString, &s.SQLInsertString, &s.SQLDateString, &s.SQLDoubleString,
                            &s.SQLTextString};
    for (size_t i = 0; i < 5; ++i) *texts[i] = S(m_edits[i]->text());
}

// --- The tables ------------------------------------------------------------------------------

CLoggingChannelGrid::CLoggingChannelGrid(QWidget* parent) : CDataGrid(parent) {
    setObjectName("CLoggingChannelGrid");
    // Whole rows, several at a time, so that OnMoveChannels can move a group of channels in one
    // step.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

void CLoggingChannelGrid::OnSetup() {
    CDataGrid::OnSetup();
    SetNumberCols(2);
    SetColWidth(0, 163);
    SetColWidth(1, 29);
    // Row -1 is the heading row. BuildMainPage replaces this heading and the column count for the
    // table of available channels.
    Table().SetText(0, -1, "Channels to Log");
    Table().SetText(1, -1, "Figs");
    Table().ColumnDefault(1)->alignment = 2;
    RedrawAll();
}

// Column 0 holds the channel's name, which is changed by moving channels and not by typing;
// returning false refuses the edit. The figures column goes on to the base class.
bool CLoggingChannelGrid::OnEditStart(int column, int row) {
    return column != 0 && CDataGrid::OnEditStart(column, row);
}

// Yields the row numbers in the order the selection model reports them; they are not sorted here.
std::vector<int> CLoggingChannelGrid::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
    return rows;
}

// The expression box is a child of the viewport, so the cell rectangle that OnEditStart gets from
// visualRect can serve as its geometry unchanged, and Qt deletes it with the grid.
CExportGrid::CExportGrid(QWidget* parent) : CDataGrid(parent), m_box(new CExpressionEdit(viewport())) {
    setObjectName("CExportGrid");
    Named(m_box, kExpressionBox, "expressionBox");
    m_box->m_bSingleLine = true;
    m_box->m_bEnterIsText = true; // Enter ends the edit through the notification below
    m_box->m_pOwningGrid = this;
    m_box->Initialize(true);
    m_box->SetFormater(&m_formater);
    m_box->hide();
    // Lets eventFilter see Escape before the box does.
    m_box->installEventFilter(this);
    m_box->m_notifyHandler = [this](int key, int, void*) {
        if (key == 13) {
            setFocus(); // leaving the box commits it and moves on
            return;
        }
        // The box has committed (or was cancelled): it goes once its focus handling ends.
        QMetaObject::invokeMethod(this, [this] {
            // By the time this queued call runs, the box may have been opened on another cell and
            // have the focus again; then it must stay visible. Qt drops the call if the grid is
            // destroyed first.
            if (!m_box->hasFocus()) m_box->hide();
        }, Qt::QueuedConnection);
    };
}

// The box is deleted with the viewport, after this class's members are gone, so it must let go of
// m_formater while that still exists.
CExportGrid::~CExportGrid() { m_box->SetFormater(nullptr); }

// Edits an expression in the box laid over the cell; the other columns use the grid's own editor.
// The base class is still asked first for column 1, so an edit it refuses does not open the box.
bool CExportGrid::OnEditStart(int column, int row) {
    if (column != 1) return CDataGrid::OnEditStart(column, row);
    if (!CDataGrid::OnEditStart(column, row)) return false;
    // A key that started the edit replaces the cell's text, while an edit started otherwise keeps
    // it. With "A+B" in the cell, typing x opens the box with "x", and opening it without a key
    // shows "A+B".
    const std::string text = m_firstKey ? std::string(1, static_cast<char>(m_firstKey)) : Table().Text(column, row);
    m_firstKey = 0;
    QRect cell = visualRect(model()->index(row, column));
    // The box never gets lower than half its preferred height: a 20 pixel cell with a preferred
    // height of 60 gives 30.
    cell.setHeight(std::max(cell.height(), m_box->sizeHint().height() / 2));
    m_box->setGeometry(cell);
    m_box->SetText(text.c_str());
    m_box->SetCaretPos(0, static_cast<int>(text.size()));
    m_box->show();
    m_box->setFocus();
    // The grid's own editor stays closed.
    return false;
}

// Remembers a printable key, from space (0x20) to tilde (0x7e), before the base class handles it,
// so that an OnEditStart called from there can begin with that character. It is cleared
// afterwards, or a key that started no edit would turn up in a later one.
void CExportGrid::OnCharDown(int key, bool handled) {
    if (!handled && GetCurrentCol() == 1 && key >= 0x20 && key < 0x7f) m_firstKey = key;
    CDataGrid::OnCharDown(key, handled);
    m_firstKey = 0;
}

// Ends an open expression edit at once, without waiting for the box to lose the focus;
// ApplyChanges needs this so that the text is in the cell before the rows are read. A hidden box
// means there is nothing to commit.
void CExportGrid::CommitBox() {
    if (!m_box->isVisible()) return;
    const std::string text = m_box->GetText();
    // The text is taken first and the marker set before hiding. Hiding takes the focus from the
    // box, and the marker tells its commit that the text has already been dealt with.
    m_box->SetText(CExpressionEdit::kCommittedMarker);
    m_box->hide();
    if (text != CExpressionEdit::kCommittedMarker) FinishInPlaceEdit(text);
}

bool CExportGrid::eventFilter(QObject* watched, QEvent* event) {
    // Escape in the box (its completion list closed) drops the edit.
    if (watched == m_box && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !m_box->IsListShown()) {
        // Moving the focus away would normally commit the box; the marker put in its place makes
        // the old cell text stay. Returning true keeps the key from travelling further. While the
        // completion list is open, Escape is passed on instead.
        m_box->SetText(CExpressionEdit::kCommittedMarker);
        setFocus();
        return true;
    }
    return CDataGrid::eventFilter(watched, event);
}

void CExportGrid::OnSetup() {
    CDataGrid::OnSetup();
    SetNumberCols(3);
    // The column order Name, Expression, Figs is the one SetRows and EditedRows use for an export
    // view; a logging table has its figures in column 1 instead.
    const int widths[] = {100, 315, 29};
    const char* headings[] = {ResourceText(285, "Name"), ResourceText(285, "Expression"), ResourceText(285, "Figs")};
    for (int c = 0; c < 3; ++c) {
        SetColWidth(c, widths[c]);
        Table().SetText(c, -1, headings[c]);
    }
    Table().ColumnDefault(2)->alignment = 2;
    RedrawAll();
}

// Gives a new row 6 figures, the same default OnManual uses. The base class must add the row
// first: an appended row is then the last one, and an inserted one is the current row.
void CExportGrid::AddRow(bool append) {
    CDataGrid::AddRow(append);
    const int row = append ? GetNumberRows() - 1 : GetCurrentRow();
    Table().SetText(2, row, "6");
    RedrawAll();
}

// Replaces all rows of the table, typed expressions included, with those RowsForChannels makes
// from the Local connection's channels. The stored set stays as it is until ApplyChanges runs.
void CExportGrid::FillWithChannels() {
    std::vector<std::string> channels;
    CControlDoc* document = nullptr;
    if (GetDocument(document) && document) {
        CConnectionList& connections = document->GetConnectionList();
        // Covers the reading of the names alone; the grid is filled from the copied names after
        // the lock is released.
        CSingleLock lock(&connections.GetLock(), true);
        connections.GetConnectionChannelNames(channels, "Local");
    }
    const std::vector<SSetViewRow> rows = RowsForChannels(channels);
    SetNumberRows(static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        Table().SetText(0, row, rows[i].Name);
        Table().SetText(1, row, rows[i].Expression);
        Table().SetText(2, row, rows[i].Figs);
    }
    RedrawAll();
}

// --- The view --------------------------------------------------------------------------------

CSetView::CSetView(CLoggingWindows::EKind kind, QWidget* parent) : CFrameView(parent), m_kind(kind) {
    const bool exportView = IsExportView();
    if (exportView)
        Named(this, CExportView::kViewId, "exportView");
    else
        Named(this, CLoggingView::kViewId, "loggingView");
    auto* caption = Named(
        new QLabel(exportView ? ResourceText(285, "Export Set:") : ResourceText(285, "Logging Set:"), this),
        kCaption, "caption");
    caption->setGeometry(7, 7, 80, 20);
    m_setName = Named(new QLabel(ResourceText(285, "Channel Table View:"), this), kSetName, "setName");
    m_setName->setGeometry(90, 7, 300, 20);
    m_apply = Named(new CDialogButton(this, ResourceText(285, "A&pply")),
                    exportView ? int{CExportView::kApply} : int{CLoggingView::kApply}, "apply");
    m_apply->setGeometry(400, 4, 75, 23);
    auto* discard = Named(new CDialogButton(this, ResourceText(285, "Dis&card")), kDiscard, "discard");
    discard->setGeometry(481, 4, 75, 23);
    // The button passes true, which applies without asking; a call with false asks the user first.
    connect(m_apply, &QPushButton::clicked, this, [this] { ApplyChanges(true); });
    connect(discard, &QPushButton::clicked, this, [this] { OnDiscardSetView(); });
    // The auto-start box exists in a logging view only, so ShowValues and TakeValues touch it only
    // after checking the kind.
    if (!exportView) {
        auto* label = new QLabel(ResourceText(285, "Auto-Start:"), this);
        label->setGeometry(570, 7, 70, 20);
        m_autoStart = Named(new QCheckBox(this), kAutoStart, "autoStart");
        m_autoStart->setGeometry(642, 7, 20, 20);
    }
    m_sheetPlace = Named(new QFrame(this), kSheetPlace, "sheetPlace");
    m_sheetPlace->setGeometry(0, 34, 660, 420);
    // Never shown: the frame serves as a marker whose position PlaceSheet reads.
    m_sheetPlace->hide();
    m_settings.Delimiter = ",";
}

CSetView::~CSetView() = default;

// Runs its body once per view; later loads reuse the pages and refill their controls.
void CSetView::CreatePages() {
    if (m_sheet) return;
    m_sheet = new CPropSheetAutoSize(this);
    m_sheet->setObjectName("CPropSheetAutoSize");
    m_mainPage = BuildMainPage();
    m_detailsPage = BuildDetailsPage();
    m_sheet->AddPage(m_mainPage, "Main");
    m_sheet->AddPage(m_detailsPage, "Details");
    m_sheet->move(0, 0);
    m_sheet->show();
    // Details is activated once before Main, so the view opens on Main with both pages already
    // activated.
    m_sheet->SetActivePage(1);
    m_sheet->SetActivePage(0);
}

// Builds the page with the method, the file and the tables. The upper rows and the Order buttons
// are common to both kinds; in between, an export view gets one table of expressions and a logging
// view two channel tables with move buttons between them.
QWidget* CSetView::BuildMainPage() {
    const bool exportView = IsExportView();
    auto* page = new QWidget;
    if (exportView)
        Named(page, kExportMainPage, "mainPage");
    else
        Named(page, kLoggingMainPage, "mainPage");
    auto* layout = new QGridLayout(page);
    layout->addWidget(new QLabel(exportView ? ResourceText(285, "Export Method:") : ResourceText(285, "Logging Method:")), 0, 0);
    m_method = Named(new QComboBox(page), kMethod, "method");
    for (const char* method : kMethods) m_method->addItem(method);
    layout->addWidget(m_method, 0, 1, 1, 3);
    m_fileLabel = Named(new QLabel(ResourceText(285, "&File Name:"), page), kFileLabel, "fileLabel");
    layout->addWidget(m_fileLabel, 1, 0);
    m_fileName = Named(new QLineEdit(page), kFileName, "fileName");
    layout->addWidget(m_fileName, 1, 1, 1, 2);
    m_browse = Named(new CDialogButton(page, ResourceText(285, "Bro&wse")), kBrowse, "browse");
    layout->addWidget(m_browse, 1, 3);
    m_tableName = Named(new QLineEdit(page), kTableName, "tableName");
    auto* tableLabel = new QLabel(ResourceText(285, "&Table Name:"), page);
    // As the label's buddy, the edit gets the focus when the label's shortcut, Alt+T, is pressed.
    tableLabel->setBuddy(m_tableName);
    layout->addWidget(tableLabel, 2, 0);
    layout->addWidget(m_tableName, 2, 1, 1, 3);
    connect(m_method, &QComboBox::currentIndexChanged, this, [this] {
        // UpdateStates looks at m_settings and not at the combo, so the new method has to be taken
        // over first. ShowValues blocks this signal while it fills the controls.
        TakeValues();
        UpdateStates();
    });
    connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });

    auto* buttons = new QVBoxLayout;
    // Adds each new button to the layout `buttons` points to at that moment, as the pointer is
    // captured by reference; the logging branch below depends on this.
    const auto button = [&](int id, const char* name, const char* text, auto run) {
        auto* b = Named(new CDialogButton(page, text), id, name);
        connect(b, &QPushButton::clicked, this, run);
        buttons->addWidget(b);
        return b;
    };
    if (exportView) {
        auto* place = Named(new QFrame(page), kExpressionTable, "expressionTable");
        layout->addWidget(place, 3, 0, 1, 3);
        m_expressions = new CExportGrid(page);
        m_expressions->AttachGrid(place);
        // The grid shares the cell of the frame it is attached to, and the frame carries the
        // control id.
        layout->addWidget(m_expressions, 3, 0, 1, 3);
        button(kAddOrMove, "addOrMove", ResourceText(285, "&Add"), [this] { m_expressions->AddRow(true); });
        button(kDelOrBack, "delOrBack", "&Del", [this] { m_expressions->DeleteCurrentRow(); });
        button(kFill, "fill", "Fill w/ Chans", [this] { m_expressions->FillWithChannels(); });
    } else {
        auto* available = Named(new QFrame(page), kAvailableTable, "availableTable");
        auto* logged = Named(new QFrame(page), kLoggedTable, "loggedTable");
        layout->addWidget(available, 3, 0);
        layout->addWidget(logged, 3, 2);
        m_available = new CLoggingChannelGrid(page);
        m_available->AttachGrid(available);
        m_available->Table().SetText(0, -1, "Channels Available");
        // Available channels have no figures, so this table keeps the name column alone, under its
        // own heading.
        m_available->SetNumberCols(1);
        m_logged = new CLoggingChannelGrid(page);
        m_logged->AttachGrid(logged);
        layout->addWidget(m_available, 3, 0);
        layout->addWidget(m_logged, 3, 2);
        auto* middle = new QVBoxLayout;
        // From here until the swap back, `buttons` is the column between the two tables, so the
        // move buttons land there. Without the second swap the Order buttons would join them
        // instead of going to the right-hand column.
        std::swap(buttons, middle);
        // The two flags are the direction (true: towards the logged table) and whether the whole
        // table moves or just the selection.
        button(kAddOrMove, "addOrMove", "&>>", [this] { OnMoveChannels(true, false); });
        button(kDelOrBack, "delOrBack", "&<<", [this] { OnMoveChannels(false, false); });
        button(kAll, "all", "&All", [this] { OnMoveChannels(true, true); });
        button(kNone, "none", "&None", [this] { OnMoveChannels(false, true); });
        button(kManual, "manual", "&Manual", [this] { OnManual(); });
        middle->addStretch();
        std::swap(buttons, middle);
        layout->addLayout(middle, 3, 1);
    }
    buttons->addWidget(new QLabel(ResourceText(285, "Order")));
    button(kUp, "up", "&Up", [this] { OnMoveRow(true); });
    button(kDown, "down", "&Down", [this] { OnMoveRow(false); });
    buttons->addStretch();
    layout->addLayout(buttons, 3, 3);
    layout->setRowStretch(3, 1);
    return page;
}

// Builds the page of modes, formats and file options. Controls that belong to one kind of set are
// created for that kind alone, so later code must check IsExportView before it uses them.
QWidget* CSetView::BuildDetailsPage() {
    const bool exportView = IsExportView();
    auto* page = new QWidget;
    if (exportView)
        Named(page, kExportDetailsPage, "detailsPage");
    else
        Named(page, kLoggingDetailsPage, "detailsPage");
    auto* layout = new QGridLayout(page);
    const auto radio = [&](int id, const char* name, const char* text) {
        return Named(new QRadioButton(text, page), id, name);
    };
    const auto check = [&](int id, const char* name) { return Named(new QCheckBox(page), id, name); };
    const auto edit = [&](int id, const char* name) { return Named(new QLineEdit(page), id, name); };

    layout->addWidget(new QLabel(ResourceText(285, "Mode:")), 0, 0);
    m_aligned = radio(kAligned, "aligned", "All Data Points (aligned)");
    m_fixed = radio(kFixed, "fixed", "Fixed Interval");
    // Qt makes radio buttons with the same parent exclude each other. The mode and the
    // existing-file radios both sit directly on the page, so without groups of their own choosing
    // Append would clear Fixed Interval.
    auto* modeGroup = new QButtonGroup(page);
    modeGroup->addButton(m_aligned);
    modeGroup->addButton(m_fixed);
    layout->addWidget(m_aligned, 0, 1);
    layout->addWidget(m_fixed, 0, 2);

    auto* alignedBox = new QGroupBox(ResourceText(285, "All Data Points"), page);
    auto* aligned = new QFormLayout(alignedBox);
    m_alignThreshold = edit(kAlignThreshold, "alignThreshold");
    aligned->addRow(ResourceText(285, "Align Threshold:"), m_alignThreshold);
    m_empty = radio(kEmptyField, "emptyField", "Empty Field");
    m_duplicate = radio(kDuplicateLast, "duplicateLast", "Duplicate Last Value:");
    auto* mismatchGroup = new QButtonGroup(page);
    mismatchGroup->addButton(m_empty);
    mismatchGroup->addButton(m_duplicate);
    aligned->addRow(ResourceText(285, "Align Mismatch:"), m_empty);
    aligned->addRow("", m_duplicate);
    m_includeAllTime = check(kIncludeAllTime, "includeAllTime");
    aligned->addRow(ResourceText(285, "Include Time w/ all:"), m_includeAllTime);
    layout->addWidget(alignedBox, 1, 0, 1, 2);

    auto* fixedBox = new QGroupBox(ResourceText(285, "Fixed Interval"), page);
    auto* fixed = new QFormLayout(fixedBox);
    m_interval = edit(kInterval, "interval");
    fixed->addRow(ResourceText(285, "Interval:"), m_interval);
    m_average = radio(kAverage, "average", "Average");
    m_snapshot = radio(kSnapshot, "snapshot", "Snapshot");
    auto* typeGroup = new QButtonGroup(page);
    typeGroup->addButton(m_average);
    typeGroup->addButton(m_snapshot);
    fixed->addRow(ResourceText(285, "Type:"), m_average);
    fixed->addRow("", m_snapshot);
    layout->addWidget(fixedBox, 1, 2, 1, 2);

    auto* common = new QFormLayout;
    m_timeSigFigs = edit(kTimeSigFigs, "timeSigFigs");
    common->addRow(ResourceText(285, "Time Sig Figs:"), m_timeSigFigs);
    m_excelTime = check(kExcelTime, "excelTime");
    common->addRow(ResourceText(285, "Use Excel Time:"), m_excelTime);
    m_delimiter = edit(kDelimiter, "delimiter");
    common->addRow(ResourceText(285, "De&limited by:"), m_delimiter);
    m_includeHeaders = check(kIncludeHeaders, "includeHeaders");
    common->addRow(ResourceText(285, "Include Headers:"), m_includeHeaders);
    m_headerFile = check(kHeaderFile, "headerFile");
    common->addRow(ResourceText(285, "Header File:"), m_headerFile);
    if (exportView) {
        m_overwrite = radio(kOverwrite, "overwrite", "Overwrite");
        m_append = radio(kAppend, "append", "Append");
        auto* fileGroup = new QButtonGroup(page);
        fileGroup->addButton(m_overwrite);
        fileGroup->addButton(m_append);
        common->addRow(ResourceText(285, "Existing File:"), m_overwrite);
        common->addRow("", m_append);
    } else {
        m_logUnconverted = check(kLogUnconverted, "logUnconverted");
        common->addRow(ResourceText(285, "Log Unconverted Data:"), m_logUnconverted);
        m_autoSplit = check(kAutoSplit, "autoSplit");
        common->addRow(ResourceText(285, "Auto Split Files:"), m_autoSplit);
        m_dataFileSize = edit(kDataFileSize, "dataFileSize");
        auto* size = new QHBoxLayout;
        size->addWidget(m_dataFileSize);
        size->addWidget(new QLabel(ResourceText(285, "rows")));
        common->addRow(ResourceText(285, "Data File Size:"), size);
        m_dateInName = check(kDateInName, "dateInName");
        common->addRow(ResourceText(285, "Use Date in File Name:"), m_dateInName);
        m_continueOnError = check(kContinueOnError, "continueOnError");
        common->addRow(ResourceText(285, "Continue on Error:"), m_continueOnError);
        // Connected to clicked and not to toggled, so that ShowValues can set the box without
        // starting TakeValues while other controls still hold old values.
        connect(m_autoSplit, &QCheckBox::clicked, this, [this] {
            TakeValues();
            UpdateStates();
        });
    }
    layout->addLayout(common, 2, 0, 1, 4);
    layout->setRowStretch(3, 1);
    // A click on a radio sets its value and redraws the states.
    for (QRadioButton* button : page->findChildren<QRadioButton*>())
        connect(button, &QRadioButton::clicked, this, [this] {
            TakeValues();
            // ShowValues also rewrites the number fields from m_settings. An interval typed as
            // "abc" was not taken over, so a click on a radio brings the last valid number back.
            ShowValues();
        });
    return page;
}

// Fits the sheet to the new size in a logging view; an export view's sheet is fitted when a set is
// loaded.
void CSetView::resizeEvent(QResizeEvent* event) {
    CFrameView::resizeEvent(event);
    if (!IsExportView()) PlaceSheet();
}

void CSetView::PlaceSheet() {
    // Qt can deliver a resize before the first load has created the sheet.
    if (!m_sheet) return;
    // A reference to the flag shared by the views of this kind, so setting it below also counts
    // for views created later.
    bool& placed = SheetPlaced(m_kind);
    if (!placed) {
        placed = true;
        m_sheet->m_originLeft = m_sheetPlace->x();
        m_sheet->m_originTop = m_sheetPlace->y();
        m_sheet->move(m_sheetPlace->pos());
    }
    m_sheet->ResizeToParent();
}

void CSetView::LoadView() {
    m_strConnectionName = m_first;
    m_strSetName = m_second;
    LoadFromSet();
}

// Fills the view from the stored set, on the first load and on later ones. Whatever was typed but
// not applied is overwritten.
void CSetView::LoadFromSet() {
    CreatePages();
    // A discard holds for one load only; left set, it would make ApplyChanges ignore the edits of
    // the next set shown.
    m_discard = false;
    std::unique_ptr<CLogging> copy = NewSet(IsExportView());
    std::vector<std::string> channels;
    // A missing connection or set leaves the controls as they are.
    if (!ReadSetCopy(IsExportView(), m_strConnectionName, m_strSetName, *copy, IsExportView() ? nullptr : &channels))
        return;
    std::vector<SSetViewRow> rows;
    for (const SSetEntry& entry : ReadSetEntries(*copy))
        rows.push_back({entry.Name, entry.Expression, std::to_string(entry.Figures)});
    if (IsExportView()) {
        SetRows(*m_expressions, rows, false);
    } else {
        std::vector<SSetViewRow> available;
        // A channel is available unless a logged row has its name: with channels A, B and C and B
        // logged, A and C are listed. A logged name that is no channel, such as one entered by
        // hand, still shows in the logged table, because that is filled from the set's entries.
        for (const std::string& name : channels) {
            const bool logged =
                std::any_of(rows.begin(), rows.end(), [&](const SSetViewRow& row) { return IsSameName(row.Name, name); });
            if (!logged) available.push_back({name, {}, {}});
        }
        SetRows(*m_available, available, true);
        SetRows(*m_logged, rows, false);
        // The rows have changed, so a selection left from before would point at other channels.
        m_available->clearSelection();
        m_logged->clearSelection();
    }
    // Takes the settings as a whole, so fields without a control keep their stored values while
    // TakeValues overwrites the others.
    m_settings = copy->GetSettings();
    m_setName->setText(Q(copy->GetName()));
    // Sets of other connections can be looked at but not applied; ApplyChanges makes the same
    // check itself.
    m_apply->setEnabled(IsSameName(m_strConnectionName, "Local"));
    ShowValues();
    PlaceSheet();
}

// Writes rows into a grid and sizes it to match, so no old row remains. The figures go to column 2
// in an export view and to column 1 in a logging view; EditedRows reads them back from the same
// places. `namesOnly` is for the available table, which has just one column.
void CSetView::SetRows(CDataGrid& grid, const std::vector<SSetViewRow>& rows, bool namesOnly) {
    grid.SetNumberRows(static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        grid.Table().SetText(0, row, rows[i].Name);
        if (namesOnly) continue;
        if (IsExportView()) {
            grid.Table().SetText(1, row, rows[i].Expression);
            grid.Table().SetText(2, row, rows[i].Figs);
        } else {
            grid.Table().SetText(1, row, rows[i].Figs);
        }
    }
    grid.RedrawAll();
}

// Collects the rows from the grid's cells. Text still in an open editor is not in its cell yet, so
// end the edit before calling when it should count. Before the pages exist the result is empty.
std::vector<SSetViewRow> CSetView::EditedRows() const {
    std::vector<SSetViewRow> rows;
    const CDataGrid* grid = IsExportView() ? static_cast<CDataGrid*>(m_expressions) : m_logged;
    if (!grid) return rows;
    for (int row = 0; row < grid->GetNumberRows(); ++row) {
        if (IsExportView())
            rows.push_back({grid->Table().Text(0, row), grid->Table().Text(1, row), grid->Table().Text(2, row)});
        else
            rows.push_back({grid->Table().Text(0, row), {}, grid->Table().Text(1, row)});
    }
    return rows;
}

// Not a plain getter: it first brings m_settings up to date with the controls, then returns a
// copy.
SLoggingSettings CSetView::EditedSettings() {
    TakeValues();
    return m_settings;
}

void CSetView::ShowValues() {
    SLoggingSettings& s = m_settings;
    // Setting the index would otherwise run the combo's handler, whose TakeValues would overwrite
    // m_settings with the contents of controls not filled yet.
    const QSignalBlocker blockMethod(m_method);
    // A method that is not in the list gives -1, which leaves the combo without a selection.
    const int method = m_method->findText(Q(s.LoggingMethod));
    m_method->setCurrentIndex(method);
    m_fileName->setText(Q(s.FileName));
    m_tableName->setText(Q(s.TableName));
    (s.LoggingAllValues ? m_aligned : m_fixed)->setChecked(true);
    (s.AlignMismatchEmpty ? m_empty : m_duplicate)->setChecked(true);
    (s.Snapshot ? m_snapshot : m_average)->setChecked(true);
    m_alignThreshold->setText(Q(FormatNumber(s.AlignThreshold)));
    m_interval->setText(Q(FormatNumber(s.RefreshRate)));
    m_timeSigFigs->setText(QString::number(s.TimeSigFigs));
    m_excelTime->setChecked(s.ExcelTime != 0);
    m_includeAllTime->setChecked(s.IncludeAllTime != 0);
    m_delimiter->setText(Q(s.Delimiter));
    m_includeHeaders->setChecked(s.IncludeHeaders != 0);
    m_headerFile->setChecked(s.CreateHeaderFile != 0);
    if (IsExportView()) {
        (s.OverwriteExisting ? m_overwrite : m_append)->setChecked(true);
    } else {
        m_autoStart->setChecked(s.AutoStart != 0);
        m_logUnconverted->setChecked(s.LogUnconverted != 0);
        m_autoSplit->setChecked(s.AutoSplit != 0);
        m_dataFileSize->setText(QString::number(s.DataFileSize));
        m_dateInName->setChecked(s.UseDateInFileName != 0);
        m_continueOnError->setChecked(s.RestartOnError != 0);
    }
    // Comes last because it may still correct m_settings and the check marks just set.
    UpdateStates();
}

// Copies the controls into m_settings. Numbers that do not parse are skipped, so the previous
// value stays, and no range is checked here.
void CSetView::TakeValues() {
    SLoggingSettings& s = m_settings;
    s.LoggingMethod = S(m_method->currentText());
    s.FileName = S(m_fileName->text());
    s.TableName = S(m_tableName->text());
    s.LoggingAllValues = m_aligned->isChecked() ? 1 : 0;
    s.AlignMismatchEmpty = m_empty->isChecked() ? 1 : 0;
    s.Snapshot = m_snapshot->isChecked() ? 1 : 0;
    bool ok = false;
    if (const double v = m_alignThreshold->text().trimmed().toDouble(&ok); ok) s.AlignThreshold = v;
    if (const double v = m_interval->text().trimmed().toDouble(&ok); ok) s.RefreshRate = v;
    if (const int v = m_timeSigFigs->text().trimmed().toInt(&ok); ok) s.TimeSigFigs = v;
    s.ExcelTime = m_excelTime->isChecked() ? 1 : 0;
    s.IncludeAllTime = m_includeAllTime->isChecked() ? 1 : 0;
    // Not trimmed like the numbers, since a space or a tab can be the delimiter.
    s.Delimiter = S(m_delimiter->text());
    s.IncludeHeaders = m_includeHeaders->isChecked() ? 1 : 0;
    s.CreateHeaderFile = m_headerFile->isChecked() ? 1 : 0;
    if (IsExportView()) {
        s.OverwriteExisting = m_overwrite->isChecked() ? 1 : 0;
    } else {
        s.AutoStart = m_autoStart->isChecked() ? 1 : 0;
        s.LogUnconverted = m_logUnconverted->isChecked() ? 1 : 0;
        s.AutoSplit = m_autoSplit->isChecked() ? 1 : 0;
        if (const uint v = m_dataFileSize->text().trimmed().toUInt(&ok); ok) s.DataFileSize = v;
        s.UseDateInFileName = m_dateInName->isChecked() ? 1 : 0;
        s.RestartOnError = m_continueOnError->isChecked() ? 1 : 0;
    }
}

// Greys controls according to m_settings, and in two cases also corrects a setting that the chosen
// method or mode rules out. Callers bring m_settings up to date first.
void CSetView::UpdateStates() {
    SLoggingSettings& s = m_settings;
    const bool odbc = s.LoggingMethod == kOdbc;
    const bool ascii = s.LoggingMethod == kAscii;
    const bool aligned = s.LoggingAllValues != 0;
    // FileName holds the data source when the method is ODBC, so one edit serves both and its
    // label changes. The button beside it then opens the SQL strings, as OnBrowse does.
    m_fileLabel->setText(odbc ? Text(kDataSourceText) : Text(kFileNameText));
    m_browse->setText(odbc ? Text(kSqlText) : Text(kBrowseText));
    m_tableName->setEnabled(odbc);
    m_alignThreshold->setEnabled(aligned);
    m_empty->setEnabled(aligned);
    m_duplicate->setEnabled(aligned);
    m_interval->setEnabled(!aligned);
    m_average->setEnabled(!aligned);
    m_snapshot->setEnabled(!aligned);
    m_timeSigFigs->setEnabled(s.LoggingMethod != kBinary64);
    m_includeAllTime->setEnabled(aligned);
    m_delimiter->setEnabled(ascii);
    m_includeHeaders->setEnabled(ascii);
    m_headerFile->setEnabled(!odbc);
    if (IsExportView()) {
        if (odbc) {
            // With ODBC the export always appends. The setting and the radio change together,
            // because the next TakeValues reads the radio and would bring the old choice back.
            // Switching to ASCII afterwards frees the choice again but leaves Append checked.
            s.OverwriteExisting = 0;
            m_append->setChecked(true);
        }
        m_overwrite->setEnabled(ascii);
        m_append->setEnabled(ascii);
    } else {
        // A logging set writes one time column in the fixed-interval mode.
        if (!aligned) {
            // Cleared in the setting and in the box for the same reason. Going back to the aligned
            // mode enables the box but does not restore an earlier tick.
            s.IncludeAllTime = 0;
            m_includeAllTime->setChecked(false);
        }
        m_autoSplit->setEnabled(!odbc);
        m_dataFileSize->setEnabled(!odbc && s.AutoSplit);
        m_dateInName->setEnabled(s.AutoSplit != 0);
    }
}

void CSetView::OnBrowse() {
    // Makes sure the decision below uses the method now in the combo and that the SQL dialog
    // starts from current settings.
    TakeValues();
    if (m_settings.LoggingMethod == kOdbc) {
        CSqlStringsDlg dialog(this);
        dialog.SetTexts(m_settings);
        if (dialog.exec() == QDialog::Accepted) dialog.TakeTexts(m_settings);
        return;
    }
    // Only a name is picked and nothing is written here, so choosing a file that exists raises no
    // question.
    const QString chosen = QFileDialog::getSaveFileName(this, {}, m_fileName->text(), {}, nullptr,
                                                        QFileDialog::DontConfirmOverwrite);
    // An empty result means the dialog was cancelled. The name is cut to 500 characters and put in
    // the edit alone; m_settings receives it with the next TakeValues.
    if (!chosen.isEmpty()) m_fileName->setText(chosen.left(500));
}

// Moves the current row one step by changing a copy of all rows and writing them back.
void CSetView::OnMoveRow(bool up) {
    CDataGrid* grid = IsExportView() ? static_cast<CDataGrid*>(m_expressions) : m_logged;
    // Puts text from an open editor into its cell first, or the copy below would lack it and
    // SetRows would write the old value.
    grid->EndEdit();
    std::vector<SSetViewRow> rows = EditedRows();
    const int current = grid->GetCurrentRow();
    const int moved = MoveRow(rows, current, up);
    // The same index back means that the row did not move, so the grid is left alone.
    if (moved == current) return;
    SetRows(*grid, rows, false);
    // Keeps the moved row current, so pressing the button again carries the same row further.
    grid->GotoRow(moved);
    grid->RedrawAll();
}

// Moves the selected channels, or all of them, between the two tables. Both are read into lists,
// MoveRows changes the lists, and the tables are rewritten from them. The available table holds
// names only, so a channel moved out of the logged one loses its figures.
void CSetView::OnMoveChannels(bool toLogged, bool all) {
    if (IsExportView()) return;
    m_logged->EndEdit();
    CLoggingChannelGrid* from = toLogged ? m_available : m_logged;
    std::vector<SSetViewRow> logged = EditedRows();
    std::vector<SSetViewRow> available;
    for (int row = 0; row < m_available->GetNumberRows(); ++row) available.push_back({m_available->Table().Text(0, row), {}, {}});
    std::vector<int> selected = from->SelectedRows();
    // Replaces the selection with every row of the source table: three rows give 0, 1 and 2.
    if (all) {
        selected.clear();
        for (int row = 0; row < from->GetNumberRows(); ++row) selected.push_back(row);
    }
    // The source list goes first and the target second, so the arguments swap with the direction.
    const bool moved = toLogged ? MoveRows(available, logged, selected, from->GetCurrentRow(), true)
                                : MoveRows(logged, available, selected, from->GetCurrentRow(), false);
    // Happens even when nothing moved; the row numbers were read above and are no longer needed.
    m_available->clearSelection();
    m_logged->clearSelection();
    if (!moved) return;
    SetRows(*m_available, available, true);
    SetRows(*m_logged, logged, false);
}

// Adds a typed name to the logged table with 6 figures, whether or not it is one of the listed
// channels. Cancelling the prompt adds nothing.
void CSetView::OnManual() {
    CNewValueDlg prompt(this);
    prompt.SetPromptText("Enter Manual Channel:");
    if (prompt.exec() != QDialog::Accepted) return;
    std::vector<SSetViewRow> rows = EditedRows();
    rows.push_back({S(prompt.Value()), {}, "6"});
    SetRows(*m_logged, rows, false);
}

void CSetView::OnDiscardSetView() {
    // Set before the frame is asked to change the page, so that an ApplyChanges called on the way
    // out returns at once, without a question or a change. LoadFromSet clears it.
    m_discard = true;
    if (IFrameServices* frame = IFrameServices::Get()) frame->ShowPageView(false);
}

// Stores the edits if there are any. True means the caller may go on, also when there was nothing
// to store or the user answered No; false comes only from an answer other than Yes or No, which
// keeps the view open to the user's edits. With `apply` true the question is skipped.
bool CSetView::ApplyChanges(bool apply) {
    if (!IsSameName(m_strConnectionName, "Local") || m_discard) return true;
    const bool exportView = IsExportView();
    std::unique_ptr<CLogging> copy = NewSet(exportView);
    // Reads the set as it is stored now and not as it was loaded, so the comparison sees changes
    // made elsewhere meanwhile. A set that has gone leaves nothing to apply.
    if (!ReadSetCopy(exportView, m_strConnectionName, m_strSetName, *copy, nullptr)) return true;
    // The expression box is separate from the grid's own editor, so both have to be ended before
    // the rows and settings are read.
    if (exportView) m_expressions->CommitBox();
    if (CDataGrid* grid = exportView ? static_cast<CDataGrid*>(m_expressions) : m_logged) grid->EndEdit();
    const SLoggingSettings edited = EditedSettings();
    const std::vector<SSetViewRow> rows = EditedRows();
    if (!SetEditsDiffer(edited, rows, copy->GetSettings(), ReadSetEntries(*copy), exportView)) return true;
    if (!apply) {
        const int answer = AskToApplyChanges();
        if (answer == QMessageBox::No) return true;
        if (answer != QMessageBox::Yes) return false;
    }
    // The edits go into the copy of the whole set, so whatever this view does not edit is stored
    // again as it was read.
    ReplaceSetEntries(*copy, rows, exportView);
    copy->EditSettings([&](SLoggingSettings& target) { CopyEditedSettings(edited, target, exportView); });

    CControlDoc* document = nullptr;
    if (!GetDocument(document) || !document) return true;
    CConnectionList& connections = document->GetConnectionList();
    std::unique_ptr<CBroadcastable> list;
    {
        CSingleLock lock(&connections.GetLock(), true);
        CConnection* connection = nullptr;
        // The connection is looked up again because no lock was held while the question was open,
        // and it may have been removed since.
        if (!connections.FindConnection(m_strConnectionName, connection) || !connection) return true;
        {
            // Taken inside the connection list's lock; other code that needs both must use the
            // same order or risk a deadlock.
            CSingleLock connectionLock(&connection->GetLock(), true);
            if (exportView) {
                connection->GetExportList().AddOrUpdateSet(*copy);
                connection->GetExportList().QueueTreeUpdate();
            } else {
                connection->GetLoggingList().AddOrUpdateSet(*copy);
                connection->GetLoggingList().QueueTreeUpdate();
            }
        }
        if (exportView) {
            // Broadcasts carry a copy of the complete list, made after the update so that it
            // includes the edited set. The connection's own lock has been released by now, the
            // list's lock has not.
            auto fresh = std::make_unique<CExportList>();
            if (!connection->CopyExportList(*fresh)) return true;
            list = std::move(fresh);
        } else {
            auto fresh = std::make_unique<CLoggingList>();
            if (!connection->CopyLoggingList(*fresh)) return true;
            list = std::move(fresh);
        }
    }
    // Sent after both locks are released, and the broadcaster takes over the copied list.
    document->GetBroadcaster().Send(std::move(list), 0);
    return true;
}
