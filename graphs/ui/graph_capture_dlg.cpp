/*
 * Lets the user choose which traces of a graph to capture and under which virtual channel names,
 * in a grid with one row per trace. The traces and title must be set before the dialog is first
 * shown, because that is when the grid is filled, with every row checked and a name proposed. A
 * name that already exists in connection "V" is coloured as a hint but not refused. OK collects
 * the checked rows into two parallel lists and closes with a result code that also says whether a
 * graph is wanted.
 */
#include "graphs/ui/graph_capture_dlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "channels/channel_list.h"
#include "core/number_format.h"
#include "core/resource_text.h"
#include "core/string_ops.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "graphs/trace.h"
#include "platform/critical_section.h"
#include "platform/profile.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"

namespace {

constexpr const char* kSettingsSection = "DialogSettings";
constexpr const char* kCreateGraphEntry = "GraphCaptureCreateGraph";
constexpr int kTraceLabel = 60705;
constexpr int kCaptureLabel = 60706;
constexpr int kNameLabel = 60707;

// Whether the connection "V" holds a channel of that name (under the connection list's
// lock).
bool VirtualChannelExists(const std::string& name) {
    CControlDoc* document = nullptr;
    // An empty name or a missing document counts as not existing, and the lock is not taken.
    if (name.empty() || !GetDocument(document) || !document) return false;
    CConnectionList& connections = document->GetConnectionList();
    // Held until the function returns, so the connection found cannot change under the channel
    // lookup. The lookup runs only when "V" was found, as the pointer is null before that.
    CSingleLock lock(&connections.GetLock(), true);
    CConnection* connection = nullptr;
    CChannel* channel = nullptr;
    return connections.FindConnection("V", connection) && connection->GetChannelList().FindChannel(name, channel);
}

} // namespace

CGraphCaptureGrid::CGraphCaptureGrid(QWidget* parent) : CDataGrid(parent) {}

void CGraphCaptureGrid::OnSetup() {
    CDataGrid::OnSetup();
    SetNumberCols(3);
    SetColWidth(kTraceColumn, 300);
    SetColWidth(kCaptureColumn, 50);
    SetColWidth(kNameColumn, 200);
    Table().ColumnDefault(kTraceColumn)->readOnly = true;
    Table().ColumnDefault(kCaptureColumn)->cellType = kCheckBoxCellType;
    Table().ColumnDefault(kCaptureColumn)->text = "1";
    SetCellLabelFromResource(kTraceColumn, -1, kTraceLabel);
    SetCellLabelFromResource(kCaptureColumn, -1, kCaptureLabel);
    SetCellLabelFromResource(kNameColumn, -1, kNameLabel);
}

// Proposes a name from the Y expression: if MakeValidName gives "a" and the title is "Run", the
// row gets "Run_a"; without a title it gets plain "a".
void CGraphCaptureGrid::Fill(const std::vector<CTrace*>& traces, const std::string& title) {
    SetNumberRows(static_cast<int>(traces.size()));
    for (size_t i = 0; i < traces.size(); ++i) {
        const int row = static_cast<int>(i);
        const std::string& expression = traces[i]->YExpression.m_strText;
        std::string name = MakeValidName(expression);
        if (!title.empty()) name = title + "_" + name;
        Table().SetText(kTraceColumn, row, expression);
        Table().SetText(kCaptureColumn, row, "1");
        Table().SetText(kNameColumn, row, name);
        ColorName(row, name);
    }
    RedrawAll();
}

// Writes the same "1" and "0" texts that accept later turns into numbers, and leaves the names
// alone.
void CGraphCaptureGrid::SetAllCaptured(bool captured) {
    for (int row = 0; row < GetNumberRows(); ++row) Table().SetText(kCaptureColumn, row, captured ? "1" : "0");
    RedrawAll();
}

// Colour 0 is set explicitly so that a cell loses its mark once it is renamed to a free name.
// Nothing happens if the table has no such cell.
void CGraphCaptureGrid::ColorName(int row, const std::string& name) {
    if (SGridCell* cell = Table().Cell(kNameColumn, row)) cell->textColor = VirtualChannelExists(name) ? kExistingColor : 0;
}

// Recolours only after the base class took the edit. A cancelled edit leaves the name, and
// therefore its colour, as it was.
bool CGraphCaptureGrid::OnEditFinish(int column, int row, const std::string& text, bool cancelled) {
    if (!CDataGrid::OnEditFinish(column, row, text, cancelled)) return false;
    if (column == kNameColumn && !cancelled) ColorName(row, text);
    return true;
}

CGraphCaptureDlg::CGraphCaptureDlg(QWidget* parent)
    : CHelpDialog(parent), m_grid(new CGraphCaptureGrid(this)),
      m_createGraph(new QCheckBox(ResourceText(0, "&Create Graph?  "), this)), m_display(new QRadioButton(ResourceText(0, "&Display"), this)),
      m_markers(new QRadioButton(ResourceText(0, "&Markers"), this)), m_xChannelName(new QLineEdit(this)) {
    Named<QWidget>(this, kDialog, "captureDialog");
    setWindowTitle(ResourceText(kDialog, "Capture"));
    auto* tracesLabel = new QLabel(ResourceText(kDialog, "Traces:"), this);
    auto* selectAll = new CDialogButton(this, ResourceText(kDialog, "&Select All"));
    Named(selectAll, kSelectAll, "selectAll");
    auto* clearAll = new CDialogButton(this, ResourceText(kDialog, "&Clear All"));
    Named(clearAll, kClearAll, "clearAll");
    Named(m_createGraph, kCreateGraph, "createGraph");
    // The default of 1 checks the box until a choice has been stored.
    m_createGraph->setChecked(GetProfileInt(kSettingsSection, kCreateGraphEntry, 1) != 0);
    // The marker mode and its X channel are not offered.
    Named(m_display, kDisplay, "display");
    Named(m_markers, kMarkers, "markers");
    auto* xLabel = new QLabel(ResourceText(kDialog, "X Axis Virtual Channel Name:"), this);
    Named(xLabel, kXLabel, "xLabel");
    Named(m_xChannelName, kXChannelName, "xChannelName");
    // The widgets are hidden rather than left out, so showEvent can still set their state.
    for (QWidget* hidden : {static_cast<QWidget*>(m_display), static_cast<QWidget*>(m_markers),
                            static_cast<QWidget*>(xLabel), static_cast<QWidget*>(m_xChannelName)})
        hidden->hide();
    connect(selectAll, &QPushButton::clicked, this, [this] { m_grid->SetAllCaptured(true); });
    connect(clearAll, &QPushButton::clicked, this, [this] { m_grid->SetAllCaptured(false); });

    auto* side = new QHBoxLayout;
    side->addWidget(selectAll);
    side->addWidget(clearAll);
    side->addStretch();
    side->addWidget(m_createGraph);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tracesLabel);
    // The grid takes the place of the frame that stands for it.
    auto* frame = new QWidget(this);
    Named(frame, kFrame, "frame");
    layout->addWidget(frame, 1);
    layout->addLayout(side);
    layout->addLayout(AddOkCancelRow(*this));
    // The layout already holds the frame when the grid is attached to it.
    m_grid->AttachGrid(frame);
    resize(600, 320);
}

void CGraphCaptureDlg::showEvent(QShowEvent* event) {
    CHelpDialog::showEvent(event);
    // Filling once protects the user's names and check marks: a second show event would otherwise
    // replace them with the proposals.
    if (m_filled) return;
    m_filled = true;
    m_display->setChecked(m_nMode == 0);
    m_markers->setChecked(m_nMode == 1);
    m_markers->setEnabled(m_bMarkersAvailable);
    m_grid->Fill(m_traces, m_strTitle);
}

// Ends the open edit first, so a name still being typed is included, and clears both lists so that
// an earlier run leaves nothing behind.
void CGraphCaptureDlg::accept() {
    m_grid->EndEdit();
    m_chosenRows.clear();
    m_chosenNames.clear();
    for (int row = 0; row < m_grid->GetNumberRows(); ++row) {
        const std::string name = m_grid->Table().Text(CGraphCaptureGrid::kNameColumn, row);
        const int captured = TextToInt(m_grid->Table().Text(CGraphCaptureGrid::kCaptureColumn, row));
        // Skips unchecked rows and rows without a name. With three named rows and the middle one
        // unchecked, m_chosenRows becomes 0, 2 and m_chosenNames holds those two names at the same
        // positions.
        if (name.empty() || captured == 0) continue;
        m_chosenRows.push_back(static_cast<uint32_t>(row));
        m_chosenNames.push_back(name);
    }
    const bool createGraph = m_createGraph->isChecked();
    // Reached only through OK, so cancelling does not change the remembered choice.
    WriteProfileInt(kSettingsSection, kCreateGraphEntry, createGraph ? 1 : 0);
    // Closes with kOk or kOkCreateGraph, so callers must test for both codes.
    done(createGraph ? kOkCreateGraph : kOk);
}
