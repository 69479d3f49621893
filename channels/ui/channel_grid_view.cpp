/*
 * Shows one connection's channel groups as tabs above a single grid and routes the buttons to that
 * grid. A refresh copies the live channel list, under the model's locks, into the grid's working
 * list, builds the tabs and sets up the grid last. After that, tab changes and new groups only
 * store rows into the working list; ApplyTable is what hands them to the connection. m_refreshing
 * keeps tab changes made by code out of the tab handler. SetUpView has to come before LoadView,
 * because a refresh without a grid returns at once.
 */
#include "channels/ui/channel_grid_view.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QResizeEvent>
#include <QTabBar>
#include <algorithm>

#include "channels/channel_list.h"
#include "channels/ui/channel_grid.h"
#include "core/resource_text.h"
#include "core/string_ops.h"
#include "devices/data_acquire.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "platform/critical_section.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"
#include "shell/frame_services.h"
#include "shell/new_value_dlg.h"
#include "shell/print_commands.h"

namespace {

struct SButton {
    int id;
    const char* name;
    const char* text;
    bool dialogButton; // a CDialogButton, else a plain push button
    bool localOnly;    // enabled only for the Local connection
};

// The order here is the order on screen, left to right. With a margin of 7 and a step of 80 + 5
// pixels, Add starts at x = 7, Duplicate at 92 and Delete at 177.
constexpr SButton kButtons[] = {
    {CChannelGridView::kAdd, "add", "&Add", true, true},
    {CChannelGridView::kDuplicate, "duplicate", "Du&plicate", true, true},
    {CChannelGridView::kDelete, "delete", "&Delete", true, true},
    {CChannelGridView::kApply, "apply", "A&pply", true, true},
    {CChannelGridView::kDiscard, "discard", "Dis&card", true, false},
    {CChannelGridView::kExport, "export", "&Export", false, false},
    {CChannelGridView::kImport, "import", "&Import", false, false},
    {CChannelGridView::kDeviceConfig, "deviceConfig", "Device Config", true, true},
};

// The form's places, in pixels.
constexpr int kMargin = 7, kTitleHeight = 20, kRowTop = 30, kButtonWidth = 80, kButtonHeight = 23, kGap = 5,
              kTabsTop = 60, kTabsHeight = 24, kGridTop = kTabsTop + kTabsHeight + 2;

} // namespace

// Builds the fixed controls only; a frame holds the grid's place until SetUpView. Signals that
// arrive before then do no harm, since OnTabChange, NewGroup and RunCommand each return while
// m_grid is null.
CChannelGridView::CChannelGridView(QWidget* parent) : CFrameView(parent) {
    Named(this, kViewId, "channelTable");
    m_title = new QLabel(ResourceText(kViewId, "Channel Table View:"), this);
    Named(m_title, kTitle, "title");
    m_title->setGeometry(kMargin, kMargin, 300, kTitleHeight);
    int x = kMargin;
    for (const SButton& spec : kButtons) {
        QPushButton* button =
            spec.dialogButton ? new CDialogButton(this, spec.text) : new QPushButton(spec.text, this);
        Named(button, spec.id, spec.name);
        button->setGeometry(x, kRowTop, kButtonWidth, kButtonHeight);
        x += kButtonWidth + kGap;
        if (spec.localOnly) m_localButtons.push_back(button);
        connect(button, &QPushButton::clicked, this, [this, id = spec.id] { RunCommand(id); });
    }
    // Device Config stays hidden, as the form has it.
    FindControl<QPushButton>(this, kDeviceConfig)->hide();
    m_tabs = new QTabBar(this);
    Named(m_tabs, kTabs, "tabs");
    m_tabs->setGeometry(0, kTabsTop, 400, kTabsHeight);
    m_tabs->setExpanding(false);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { OnTabChange(index); });
    m_newGroup = new QPushButton(ResourceText(kViewId, "New Group"), this);
    Named(m_newGroup, kNewGroup, "newGroup");
    m_newGroup->setGeometry(320, kTabsTop, 70, kButtonHeight);
    connect(m_newGroup, &QPushButton::clicked, this, [this] { NewGroup(); });
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    Named(frame, kGridPlace, "gridPlace");
    frame->setGeometry(0, kGridTop, 400, 200);
    m_placeholder = frame;
}

CChannelGridView::~CChannelGridView() = default;

// A second call returns early, so the view keeps one grid. The closing Layout is needed because
// earlier resizes found no grid to place.
void CChannelGridView::SetUpView() {
    if (m_grid) return;
    m_grid = new CChannelGrid(this);
    m_grid->AttachGrid(m_placeholder);
    Layout();
}

void CChannelGridView::LoadView() {
    m_strConnectionName = m_first;
    m_strRequestedGroup = m_second;
    RefreshGroupTabs();
}

void CChannelGridView::resizeEvent(QResizeEvent* event) {
    CFrameView::resizeEvent(event);
    Layout();
}

// Runs before and after the grid exists, hence the null test. At a width of 400 the grid gets 390
// pixels, the tabs end at 315 and New Group covers 320 to 390. The clamps to 0 keep a very small
// view from giving negative sizes.
void CChannelGridView::Layout() {
    const int cx = width(), cy = height();
    if (m_grid) m_grid->setGeometry(0, kGridTop, std::max(cx - 10, 0), std::max(cy - kGridTop, 0));
    m_tabs->setGeometry(0, kTabsTop, std::max(cx - 85, 0), kTabsHeight);
    m_newGroup->setGeometry(cx - 80, kTabsTop, 70, m_newGroup->height());
}

// Replaces the working list, so edits not yet applied are lost; a caller that cares settles them
// first, as the Device Config command does through CanLeaveView. Without a document or a matching
// connection it stops with the list and the group names empty.
void CChannelGridView::RefreshGroupTabs() {
    if (!m_grid) return;
    m_refreshing = true;
    // Clears the flag on every way out, the early returns included. A flag left set would make
    // OnTabChange ignore the user's clicks from then on.
    struct SClear {
        bool& flag;
        ~SClear() { flag = false; }
    } clear{m_refreshing};
    Layout();
    m_grid->m_workingList.ClearAll();
    m_groupNames.clear();
    CControlDoc* document = nullptr;
    if (!GetDocument(document) || !document) return;
    {
        // Locks nest as document, connection, list. The document lock spans the lookup and the
        // copy, so the connection pointer is used only while it is held; the two inner locks cover
        // just the reading of the names.
        CSingleLock documentLock(&document->GetConnectionList().GetLock(), true);
        CConnection* connection = nullptr;
        if (!document->GetConnectionList().FindConnection(m_strConnectionName, connection)) return;
        {
            CSingleLock connectionLock(&connection->GetLock(), true);
            CChannelList& channels = connection->GetChannelList();
            CSingleLock listLock(&channels.GetLock(), true);
            channels.GetGroupNames(m_groupNames);
        }
        connection->CopyChannelList(m_grid->m_workingList);
    }
    const bool local = m_strConnectionName == "Local";
    for (QPushButton* button : m_localButtons) button->setEnabled(local);
    std::sort(m_groupNames.begin(), m_groupNames.end());
    // "All" goes in after the sort so that it stays first whatever the names are. Groups Pumps and
    // Main give the tabs All, Main, Pumps; a lone group gets no "All" tab, and no group at all
    // gives Main.
    if (m_groupNames.empty()) m_groupNames.push_back("Main");
    else if (m_groupNames.size() > 1) m_groupNames.insert(m_groupNames.begin(), "All");
    FillTabs(m_strRequestedGroup, false);
    // The names are never empty here, so index 0 is valid even if the tab bar reports no current
    // tab.
    const std::string selected = m_groupNames[static_cast<size_t>(std::max(m_tabs->currentIndex(), 0))];
    // "All" is not a group a channel can be put in, so new rows made there go to the last name in
    // the sorted list: Pumps for the tabs All, Main, Pumps.
    m_grid->m_strNewRowGroup = IsSameName(selected, "All") ? m_groupNames.back() : selected;
    m_grid->m_strConnectionName = m_strConnectionName;
    m_grid->m_bReadOnly = local ? 0 : 1;
    // The cache is keyed by device id alone, so a device set up differently under the same id
    // would otherwise keep its old I/O type choices.
    m_grid->ResetIOTypeCache();
    m_grid->m_strCurrentGroup = selected;
    m_grid->OnSetup();
}

// With sameName the match goes through IsSameName, otherwise it must be exact; the first match
// wins when names repeat. The old flag value is saved and put back because RefreshGroupTabs calls
// this with the flag already set and still needs it afterwards.
void CChannelGridView::FillTabs(const std::string& select, bool sameName) {
    const bool refreshing = m_refreshing;
    m_refreshing = true;
    while (m_tabs->count() > 0) m_tabs->removeTab(0);
    int chosen = -1;
    for (size_t i = 0; i < m_groupNames.size(); ++i) {
        m_tabs->addTab(QString::fromStdString(m_groupNames[i]));
        const bool match = sameName ? IsSameName(m_groupNames[i], select) : m_groupNames[i] == select;
        if (match && chosen < 0) chosen = static_cast<int>(i);
    }
    // A name that matches no tab selects the first.
    m_tabs->setCurrentIndex(std::max(chosen, 0));
    m_refreshing = refreshing;
}

// True means the view may go. Yes leaves only if the rows were applied, No drops the changed mark
// so that the question is not asked again, and Cancel or closing the box stays.
bool CChannelGridView::CanLeaveView() {
    if (!m_grid || m_strConnectionName != "Local" || !m_grid->Modified()) return true;
    QMessageBox box(QMessageBox::Question, "Please Confirm:", "Do you wish to apply your changes?",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setObjectName("ApplyQuestion");
    switch (box.exec()) {
    // Rows that cannot be stored keep the view, with the edits, in place.
    case QMessageBox::Yes: return m_grid->ApplyTable();
    case QMessageBox::No: m_grid->SetModified(false); return true;
    default: return false;
    }
}

// The bar reports index -1 when it has no tab, which the range test drops. The changed mark is
// read before the switch and put back after it, so CanLeaveView still asks about edits made on an
// earlier tab.
void CChannelGridView::OnTabChange(int index) {
    if (m_refreshing || !m_grid || index < 0 || index >= static_cast<int>(m_groupNames.size())) return;
    const bool changed = m_grid->Modified();
    const std::string previous = m_grid->m_strCurrentGroup;
    if (!m_grid->SelectGroup(m_groupNames[static_cast<size_t>(index)])) {
        // The rows could not be stored: the tab shown stays.
        FillTabs(previous, true);
        return;
    }
    // Stored rows are not applied yet: the table stays changed.
    m_grid->SetModified(changed);
}

// The new name goes only into m_groupNames and the grid's fields, not into the connection; the
// next RefreshGroupTabs takes the names from the connection again.
void CChannelGridView::NewGroup() {
    if (!m_grid) return;
    CNewValueDlg prompt(this);
    prompt.SetPromptText("Please enter new group name:");
    if (prompt.exec() != QDialog::Accepted) return;
    const std::string name = TrimWhiteSpace(prompt.Value().toStdString());
    if (name.empty()) return;
    const bool changed = m_grid->Modified();
    // Rows are stored while the grid still has the old group, and before the name is added, so a
    // refusal leaves tabs and grid as they were.
    if (!m_grid->StoreRows()) return;
    m_groupNames.push_back(name);
    std::sort(m_groupNames.begin(), m_groupNames.end());
    FillTabs(name, true);
    m_grid->m_strNewRowGroup = name;
    m_grid->m_strCurrentGroup = name;
    m_grid->OnSetup();
    m_grid->SetModified(changed);
}

void CChannelGridView::RunCommand(int id) {
    if (!m_grid) return;
    switch (id) {
    case kAdd:
        m_grid->AddRow(false);
        m_grid->setFocus();
        break;
    case kDuplicate: m_grid->DuplicateRow(); break;
    case kDelete: m_grid->DeleteCurrentRow(); break;
    case kApply: m_grid->ApplyTable(); break;
    case kDiscard:
        // Cleared before the page view is asked for, so that CanLeaveView finds nothing to ask
        // about.
        m_grid->SetModified(false);
        if (IFrameServices* frame = IFrameServices::Get()) frame->ShowPageView(true);
        break;
    case kExport: m_grid->ExportTable(); break;
    case kImport: m_grid->ImportTable(); break;
    case kDeviceConfig: {
        // Pending edits are settled first because the refresh below replaces the working list.
        if (!CanLeaveView()) break;
        CControlDoc* document = nullptr;
        if (GetDocument(document) && document) document->GetDataAcquire().ConfigureDevice();
        RefreshGroupTabs();
        break;
    }
    case kNewGroup: NewGroup(); break;
    default: break;
    }
}

bool CChannelGridView::PrintViewCommand(int id) {
    return RunPrintCommand(id, this, [this](QPrinter& printer, bool) { Print(printer); }, false);
}

void CChannelGridView::Print(QPrinter& printer) {
    if (m_grid) PrintGridToWidth(*m_grid, printer);
}

// Works in the grid's own pixels and lets the painter scale them. For columns 800 pixels wide on a
// page of 4800 by 6600, the scale is 6 and the page is 1100 grid pixels high: 55 lines of 20, so
// 54 rows under the heading.
void PrintGridToWidth(CDataGrid& grid, QPrinter& printer) {
    grid.EndEdit();
    const CGridTable& table = grid.Table();
    const int columns = table.Columns();
    // At least 1, so that a grid without column width does not divide by zero.
    const int total = std::max(grid.GetTotalColWidth(), 1);
    QPainter painter;
    if (!painter.begin(&printer)) return;
    // The table's pixels scaled so that all columns fill the page's width.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const double scale = page.width() / total;
    painter.scale(scale, scale);
    // The heading font prints the body too, as the table's print always has.
    const QFont* headingFont = grid.Font(grid.HeadingFontIndex());
    QFont font = headingFont ? *headingFont : grid.font();
    // Sizes in the table's pixels, which the scale maps onto the page.
    constexpr int rowHeight = 20;
    font.setPixelSize(13);
    painter.setFont(font);
    // One line is taken off for the heading. The minimum of 1 keeps the page loop below moving
    // forward even on a tiny page.
    const int pageRows = std::max(static_cast<int>(page.height() / scale) / rowHeight - 1, 1);
    // Row -1 is the heading and is left-aligned in every column. In the body, a ticked check box
    // prints as X and an unticked one as blank, and alignment 2 prints to the right.
    const auto drawRow = [&](int row, int y) {
        int x = 0;
        for (int c = 0; c < columns; ++c) {
            const int w = grid.GetColWidth(c);
            const QRect cell(x, y, w, rowHeight);
            painter.drawRect(cell);
            const SGridCell* data = table.Cell(c, row);
            std::string text = data ? data->text : std::string();
            if (data && row >= 0 && data->cellType == kCheckBoxCellType) text = CellChecked(text) ? "X" : "";
            const Qt::Alignment align =
                (row < 0 || !data || data->alignment != 2) ? Qt::AlignLeft : Qt::AlignRight;
            painter.drawText(cell.adjusted(2, 0, -2, 0), align | Qt::AlignVCenter, QString::fromStdString(text));
            x += w;
        }
    };
    // Counting at least one row makes an empty table still print a page with its heading. The
    // first page is already open after begin, so newPage is called only from the second on.
    for (int first = 0; first < std::max(table.Rows(), 1); first += pageRows) {
        if (first > 0) printer.newPage();
        drawRow(-1, 0);
        for (int row = first; row < std::min(first + pageRows, table.Rows()); ++row)
            drawRow(row, (row - first + 1) * rowHeight);
    }
    painter.end();
}
