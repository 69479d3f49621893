#include "channels/ui/channel_grid.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <cerrno>
#include <fstream>

#include "channels/channel.h"
#include "channels/conversion_list.h"
#include "channels/ui/channel_params_dlg.h"
#include "core/number_format.h"
#include "core/registry_settings.h"
#include "core/sorted_string_array.h"
#include "core/string_ops.h"
#include "devices/data_acquire.h"
#include "devices/device.h"
#include "devices/timing_manager.h"
#include "devices/ui/opc_wizard.h"
#include "document/broadcaster.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/global_accessors.h"
#include "platform/critical_section.h"
#include "scripting/file_errors.h"
#include "core/resource_text.h"

using namespace ChannelTable;

namespace {

constexpr const char* kOpcDevice = "OPC";

// A push button at the right edge of the cell, as wide as a scroll-bar arrow; the rest
// of the cell shows its text.
class CQuickNoteButton : public CGridCellType {
public:
    static QRect ButtonRect(const QRect& cell) {
        const int width = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        return QRect(cell.right() - width + 1, cell.top(), width, cell.height());
    }
    bool Draw(QPainter& painter, const QRect& rect, const SGridCell& cell) override {
        const QRect button = ButtonRect(rect);
        painter.drawText(rect.adjusted(2, 0, -button.width() - 2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(cell.text));
        QStyleOptionButton option;
        option.rect = button;
        option.state = QStyle::State_Enabled | QStyle::State_Raised;
        option.palette = QApplication::palette();
        QApplication::style()->drawControl(QStyle::CE_PushButton, &option, &painter);
        return true;
    }
};

CConnection* FindConnection(CControlDoc& document, const std::string& name) {
    CConnection* connection = nullptr;
    return document.GetConnectionList().FindConnection(name, connection) ? connection : nullptr;
}

std::string AskForFile(QWidget* parent, bool save) {
    const QString chosen = save ? QFileDialog::getSaveFileName(parent) : QFileDialog::getOpenFileName(parent);
    return chosen.left(500).toStdString();
}

std::string InvalidNameMessage(const std::string& name) {
    return "The channel name: " + name +
           " is invalid.  The name must start with a letter, and only contain letters, numbers, or the underscore "
           "'_'.  Spaces are not allowed.";
}

// A check box's or a number's text as the table text writes it.
std::string ShownText(int column, const std::string& text) {
    const SColumn& spec = kColumns[static_cast<size_t>(column)];
    if (spec.kind == EKind::Check) return CellChecked(text) ? "1" : "0";
    if (spec.kind == EKind::Number && !TrimWhiteSpace(text).empty()) return FormatCellNumber(CellNumber(text), spec.decimals);
    return text;
}

} // namespace

CChannelGrid::CChannelGrid(QWidget* parent) : CDataGrid(parent), m_button(std::make_unique<CQuickNoteButton>()) {}

CChannelGrid::~CChannelGrid() = default;

CDeviceList& CChannelGrid::Devices() {
    CControlDoc* document = nullptr;
    if (GetDocument(document) && document) return document->GetDataAcquire().GetDeviceList();
    return m_ownDevices;
}

CDevice* CChannelGrid::RowDevice(int row) {
    CDevice* device = nullptr;
    return Devices().FindDevice(Table().Text(kDevice, row), device) ? device : nullptr;
}

bool CChannelGrid::WantsButton(const CDevice& device, const std::string& ioTypeName) {
    return device.GetName() == kOpcDevice || Devices().HasCommands(device.GetId(), ioTypeName);
}

void CChannelGrid::SetQuickNoteKind(int row, bool button) {
    SGridCell* cell = Table().Cell(kQuickNote, row);
    const SGridCell* plain = Table().ColumnDefault(kName);
    if (!cell || !plain) return;
    cell->cellType = button ? m_buttonCellType : plain->cellType;
}

// --- Set-up --------------------------------------------------------------------------------

void CChannelGrid::OnSetup() {
    CDataGrid::OnSetup();
    CControlDoc* document = nullptr;
    if (!GetDocument(document) || !document) return;
    CGridTable& table = Table();
    table.GridDefault().dataType = kGridNumber;
    table.GridDefault().alignment = 2;
    table.GridDefault().decimals = 0;
    m_buttonCellType = AddCellType(m_button.get());
    SetNumberCols(kColumnCount);
    SetFirstColumnFrozen(true);
    for (int c = 0; c < kColumnCount; ++c) {
        const SColumn& spec = kColumns[static_cast<size_t>(c)];
        SetColWidth(c, GetRegistryNumber(spec.widthName, spec.width, kWidthKey));
        SGridCell* cell = table.ColumnDefault(c);
        *cell = table.GridDefault();
        switch (spec.kind) {
        case EKind::Text:
            cell->dataType = kGridText;
            cell->alignment = 1;
            break;
        case EKind::Choice:
            cell->dataType = kGridText;
            cell->alignment = 1;
            cell->cellType = kDropListCellType;
            break;
        case EKind::Number: cell->decimals = spec.decimals; break;
        case EKind::Check: cell->cellType = kCheckBoxCellType; break;
        }
    }
    // The device names of the connection, sorted.
    CSortedStringArray deviceNames;
    std::vector<std::string> conversions{"None"};
    {
        CSingleLock documentLock(&document->GetConnectionList().GetLock(), true);
        CConnection* connection = FindConnection(*document, m_strConnectionName);
        if (!connection) {
            RedrawAll();
            return;
        }
        std::string name;
        for (int i = 0; connection->GetDeviceNameAt(name, i); ++i) deviceNames.Add(name);
        CSortedStringArray names;
        CConversionList& list = connection->GetConversionList();
        for (int i = 0; list.GetNameAt(name, i); ++i) names.Add(name);
        names.Sort();
        conversions.insert(conversions.end(), names.Items().begin(), names.Items().end());
    }
    deviceNames.Sort();
    table.ColumnDefault(kDevice)->choices = deviceNames.Items();
    table.ColumnDefault(kConversion)->choices = conversions;
    table.ColumnDefault(kIOType)->choices = {"None"};
    for (int c = 0; c < kColumnCount; ++c) table.SetText(c, -1, Heading(c));
    LoadRows();
    SortRows();
    UpdateRowHighlight();
    table.SetModified(false);
    RedrawAll();
}

void CChannelGrid::SortRows() {
    // Device Type, then I/O Type, D# and Chn#: stable sorts from the last key to the first.
    CGridTable& table = Table();
    table.SortBy(kChannel, kSortAscending);
    table.SortBy(kDeviceNumber, kSortAscending);
    table.SortBy(kIOType, kSortAscending);
    table.SetSort(kDevice, true);
}

bool CChannelGrid::SelectGroup(const std::string& group) {
    if (parentWidget()) parentWidget()->setFocus();
    if (!StoreRows()) return false;
    m_strCurrentGroup = group;
    OnSetup();
    return true;
}

void CChannelGrid::LoadRows() {
    setUpdatesEnabled(false);
    const bool all = IsSameName(m_strCurrentGroup, "All");
    std::vector<int> shown;
    {
        CSingleLock lock(&m_workingList.GetLock(), true);
        const int count = static_cast<int>(m_workingList.GetCount());
        for (int i = 0; i < count; ++i)
            if (all || IsSameName(m_workingList.GetChannelGroupAt(i), m_strCurrentGroup)) shown.push_back(i);
    }
    SetNumberRows(static_cast<int>(shown.size()));
    CControlDoc* document = nullptr;
    GetDocument(document);
    CChannel channel;
    for (size_t r = 0; r < shown.size(); ++r) {
        const int row = static_cast<int>(r);
        if (!m_workingList.CopyChannelAt(shown[r], channel)) continue;
        CDevice* device = nullptr;
        Devices().FindDeviceById(channel.DeviceId, device);
        WriteRow(row, RowFromChannel(channel, device));
        if (!device) continue;
        SetRowIOTypeChoices(row, *device);
        // Whether the connection knows a command for the channel's address.
        bool button = device->GetName() == kOpcDevice;
        if (document) {
            CSingleLock documentLock(&document->GetConnectionList().GetLock(), true);
            CConnection* connection = FindConnection(*document, m_strConnectionName);
            if (!connection) break;
            button = button || connection->GetDeviceCommand(channel.DeviceId, device->GetIOTypeName(channel.IOType));
        }
        SetQuickNoteKind(row, button);
    }
    setUpdatesEnabled(true);
    RedrawAll();
}

std::string CChannelGrid::SetRowIOTypeChoices(int row, const CDevice& device) {
    if (device.GetId() != m_ioTypeCacheDevice) {
        std::vector<std::string> types;
        device.GetIOTypeNames(types);
        CSortedStringArray names;
        for (const std::string& type : types) names.Add(type);
        names.Sort();
        m_ioTypeCache = names.Items();
        m_ioTypeCacheFirst = names.GetSize() == 0 ? std::string() : names[0];
        m_ioTypeCacheDevice = device.GetId();
    }
    if (SGridCell* cell = Table().Cell(kIOType, row)) cell->choices = m_ioTypeCache;
    return m_ioTypeCacheFirst;
}

SChannelRow CChannelGrid::RowAt(int row) const {
    SChannelRow cells;
    for (int c = 0; c < kColumnCount; ++c) cells[c] = Table().Text(c, row);
    const SGridCell* kept = Table().Cell(-2, row);
    uint32_t id = 0, ioType = 0;
    if (kept && !kept->text.empty() && Table().GetRowData(row, 0, id) && Table().GetRowData(row, 1, ioType)) {
        cells.kept = true;
        cells.keptDeviceId = static_cast<int32_t>(id);
        cells.keptIOType = static_cast<int32_t>(ioType);
    }
    return cells;
}

void CChannelGrid::WriteRow(int row, const SChannelRow& cells) {
    for (int c = 0; c < kColumnCount; ++c) Table().SetText(c, row, cells[c]);
    if (cells.kept) {
        Table().SetRowData(row, 0, cells.keptDeviceId);
        Table().SetRowData(row, 1, cells.keptIOType);
    }
}

// --- Storing and applying ------------------------------------------------------------------

void CChannelGrid::WriteWidths() {
    for (int c = 0; c < kColumnCount; ++c)
        SetRegistryNumber(columnWidth(c), kColumns[static_cast<size_t>(c)].widthName, kWidthKey);
}

bool CChannelGrid::StoreRows() {
    CControlDoc* document = nullptr;
    if (!GetDocument(document) || !document) return true;
    EndEdit();
    // Every named row must name a device before anything is stored.
    std::vector<SChannelRow> rows;
    for (int row = 0; row < GetNumberRows(); ++row) {
        SChannelRow cells = RowAt(row);
        if (TrimWhiteSpace(cells[kName]).empty()) continue;
        CChannel probe;
        if (!ChannelFromRow(cells, Devices(), probe)) {
            AlertMessageBox(ResourceText(0, "The channel ") + TrimWhiteSpace(cells[kName]) + ResourceText(0, " names no known Device Type ('") +
                                cells[kDevice] + "').  Nothing was stored.",
                            "", 0);
            return false;
        }
        rows.push_back(std::move(cells));
    }
    if (IsSameName(m_strCurrentGroup, "All")) {
        m_workingList.ClearAll();
    } else {
        std::vector<std::string> names;
        {
            CSingleLock lock(&m_workingList.GetLock(), true);
            for (int i = static_cast<int>(m_workingList.GetCount()) - 1; i >= 0; --i) {
                if (!IsSameName(m_workingList.GetChannelGroupAt(i), m_strCurrentGroup)) continue;
                std::string name, specifier;
                m_workingList.GetChannelNameAndSpecifier(i, name, specifier);
                names.push_back(name);
            }
        }
        for (const std::string& name : names) m_workingList.RemoveChannel(name);
    }
    for (const SChannelRow& cells : rows) {
        const std::string name = TrimWhiteSpace(cells[kName]);
        // Shown, and stored all the same.
        if (!IsValidName(name)) AlertMessageBox(InvalidNameMessage(name), "", 0);
        WriteWidths();
        CChannel record;
        ChannelFromRow(cells, Devices(), record);
        {
            CSingleLock documentLock(&document->GetConnectionList().GetLock(), true);
            CConnection* connection = FindConnection(*document, m_strConnectionName);
            if (!connection) return true;
            CChannel live;
            if (connection->CopyChannelByName(name, live)) {
                record.strNotes = live.strNotes;
                record.strQuickNote2 = live.strQuickNote2;
                record.strEvent = live.strEvent;
            }
        }
        m_workingList.AddOrUpdateChannel(record, m_strConnectionName);
    }
    return true;
}

namespace {

// Whether the row comes before the other in the order set-up shows: Device Type, I/O Type,
// D# and Chn #, compared as the grid's heading sort compares them.
bool ShownBefore(const SChannelRow& a, const SChannelRow& b) {
    static constexpr struct {
        int column;
        int dataType;
    } kKeys[] = {{kDevice, kGridText}, {kIOType, kGridText}, {kDeviceNumber, kGridNumber}, {kChannel, kGridNumber}};
    SGridCell first, second;
    for (const auto& key : kKeys) {
        first.dataType = second.dataType = key.dataType;
        first.text = a[key.column];
        second.text = b[key.column];
        if (const int order = GridSortEvaluate(&first, &second, kSortAscending)) return order < 0;
    }
    return false;
}

} // namespace

void CChannelGrid::OrderWorkingList() {
    struct SEntry {
        SChannelRow row;
        std::unique_ptr<CChannel> channel;
    };
    std::vector<SEntry> entries;
    {
        CSingleLock lock(&m_workingList.GetLock(), true);
        const int count = static_cast<int>(m_workingList.GetCount());
        for (int i = 0; i < count; ++i) {
            auto channel = std::make_unique<CChannel>();
            if (!m_workingList.CopyChannelAt(i, *channel)) return;
            CDevice* device = nullptr;
            Devices().FindDeviceById(channel->DeviceId, device);
            entries.push_back({RowFromChannel(*channel, device), std::move(channel)});
        }
    }
    const auto before = [](const SEntry& a, const SEntry& b) { return ShownBefore(a.row, b.row); };
    if (std::is_sorted(entries.begin(), entries.end(), before)) return;
    std::stable_sort(entries.begin(), entries.end(), before);
    m_workingList.ClearAll();
    for (SEntry& entry : entries) m_workingList.AddOrUpdateChannel(*entry.channel, m_strConnectionName);
}

bool CChannelGrid::ApplyTable() {
    CControlDoc* document = nullptr;
    if (!GetDocument(document) || !document) return false;
    CConnectionList& connections = document->GetConnectionList();
    {
        CSingleLock documentLock(&connections.GetLock(), true);
        CConnection* connection = FindConnection(*document, m_strConnectionName);
        if (!connection || !connection->IsConnected()) return false;
    }
    // The table takes the order set-up shows, and the document the same order for every
    // channel, so the table and the document agree now, after a save and a reopening.
    EndEdit();
    SortRows();
    UpdateRowHighlight();
    RedrawAll();
    if (!StoreRows()) return false;
    OrderWorkingList();
    const bool local = m_strConnectionName == "Local";
    {
        CSingleLock documentLock(&connections.GetLock(), true);
        CConnection* connection = FindConnection(*document, m_strConnectionName);
        if (!connection || !connection->SetChannelList(m_workingList)) return false;
        auto copy = std::make_unique<CChannelList>();
        if (!connection->CopyChannelList(*copy)) return false;
        if (local)
            document->GetBroadcaster().Send(std::move(copy), 0);
        else
            connection->SendCommand(std::move(copy), 0);
    }
    // The timing groups read the new timings once the document lock is free.
    if (local) document->GetTimingManager().RebuildTimingGroups();
    SetModified(false);
    return true;
}

// --- Rows ------------------------------------------------------------------------------------

void CChannelGrid::AddRow(bool append) {
    CDataGrid::AddRow(append);
    const int row = append ? GetNumberRows() - 1 : GetCurrentRow();
    CControlDoc* document = nullptr;
    if (!GetDocument(document) || !document) return;
    CDeviceList& devices = Devices();
    if (devices.GetCount() > 0 && devices.GetAt(0)) {
        const CDevice& device = *devices.GetAt(0);
        SChannelRow cells;
        cells[kDevice] = device.GetName();
        cells[kDeviceNumber] = "0";
        cells[kIOType] = device.GetIOTypeName(0);
        cells[kConversion] = "None";
        cells[kTiming] = "1";
        cells[kOffset] = "0";
        cells[kBroadcast] = "1";
        cells[kNubrava] = "0";
        cells[kNubravaHistory] = "-1";
        cells[kNubravaInterval] = "1";
        cells[kHistory] = "3600";
        cells[kBroadcastInterval] = "1";
        cells[kHistoryInterval] = "1";
        cells[kModbus] = "0";
        cells[kPersist] = "0";
        cells[kGroup] = IsSameName(m_strCurrentGroup, "All") ? m_strNewRowGroup : m_strCurrentGroup;
        WriteRow(row, cells);
        SetRowIOTypeChoices(row, device);
    }
    RedrawAll();
}

void CChannelGrid::DuplicateRow() {
    const int current = GetCurrentRow();
    if (current < 0) return;
    CGridTable& table = Table();
    if (!table.InsertRow(current)) return;
    // The copy above takes every cell (texts, choices and kinds) and the kept device.
    for (int c = CGridTable::kFirstColumn; c < kColumnCount; ++c)
        if (c != -1) *table.Cell(c, current) = *table.Cell(c, current + 1);
    SChannelRow lower = RowAt(current + 1);
    if (AdvanceDuplicate(lower)) table.SetModified(true);
    WriteRow(current + 1, lower);
    table.SetCurrent(table.CurrentColumn(), current + 1);
    UpdateRowHighlight();
    RedrawAll();
}

// --- Editing ---------------------------------------------------------------------------------

bool CChannelGrid::OnEditVerify(int column, int, int key) {
    if (column < 0 || column >= kColumnCount || key <= 26) return true;
    if (kColumns[static_cast<size_t>(column)].kind != EKind::Number) return true;
    if (key >= '0' && key <= '9') return true;
    return key == '.' && (column == kTiming || column == kOffset);
}

bool CChannelGrid::OnEditStart(int column, int row) {
    if (m_bReadOnly) return false;
    CDevice* device = RowDevice(row);
    if (!device) return false;
    if (column == kTiming || column == kOffset) {
        if (!IsTimedIOType(device->GetIOTypeFlagsByName(Table().Text(kIOType, row)))) return false;
    }
    if (column == kAverageOn && TextToInt(Table().Text(kHistory, row)) == 0) return false;
    return CDataGrid::OnEditStart(column, row);
}

bool CChannelGrid::OnEditFinish(int column, int row, const std::string& text, bool) {
    CGridTable& table = Table();
    if (column == kAverageOn && !CellChecked(text)) table.SetText(kAverageCount, row, "");
    if (column != kDevice && column != kIOType) return true;
    CDevice* device = nullptr;
    const std::string deviceName = column == kDevice ? text : table.Text(kDevice, row);
    if (!Devices().FindDevice(deviceName, device) || !device) return true;
    // The I/O type the row has at this point: the new one when it changed.
    const std::string ioType = column == kIOType ? text : table.Text(kIOType, row);
    SetQuickNoteKind(row, WantsButton(*device, ioType));
    std::string chosenType = ioType;
    if (column == kDevice) {
        chosenType = SetRowIOTypeChoices(row, *device);
        table.SetText(kIOType, row, chosenType);
    }
    const uint32_t flags = device->GetIOTypeFlagsByName(chosenType);
    table.SetText(kHistory, row, std::to_string(DefaultHistoryLength(flags)));
    if (IsTimedIOType(flags)) {
        table.SetText(kTiming, row, IsOutputIOType(flags) ? "0.00" : "1.00");
        table.SetText(kOffset, row, "0.00");
    } else {
        table.SetText(kTiming, row, "");
        table.SetText(kOffset, row, "");
    }
    RedrawAll();
    return true;
}

bool CChannelGrid::OnCellTypeNotify(int cellType, int column, int row, int message, long parameter) {
    if (cellType == m_buttonCellType && m_buttonCellType >= 0) {
        SetModified(true);
        const std::string deviceName = Table().Text(kDevice, row), ioType = Table().Text(kIOType, row);
        const std::string note = Table().Text(kQuickNote, row);
        if (deviceName != kOpcDevice) {
            CDevice* device = RowDevice(row);
            if (!device) return CDataGrid::OnCellTypeNotify(cellType, column, row, message, parameter);
            CChannelParamsDlg dialog(this);
            dialog.m_strParamText = note;
            dialog.m_strCommandFilter = ioType;
            dialog.m_nDeviceId = device->GetId();
            if (dialog.exec() == QDialog::Accepted) Table().SetText(kQuickNote, row, dialog.ResultText());
        } else {
            COPCItemBrowseDlg dialog(this);
            SplitOpcItemText(note, dialog.m_strHost, dialog.m_strServer, dialog.m_strItem);
            if (dialog.exec() == 1)
                Table().SetText(kQuickNote, row, BuildOpcItemText(dialog.m_strHost, dialog.m_strServer, dialog.m_strItem));
        }
        RedrawAll();
        return CDataGrid::OnCellTypeNotify(cellType, column, row, message, parameter);
    }
    // Check boxes and choice lists change only where an edit could start.
    if ((cellType == kCheckBoxCellType || cellType == kDropListCellType) && (m_bReadOnly || !RowDevice(row)) &&
        !(column == kDevice && !m_bReadOnly))
        return true;
    return CDataGrid::OnCellTypeNotify(cellType, column, row, message, parameter);
}

void CChannelGrid::OnRowChange(int oldRow, int newRow) { CDataGrid::OnRowChange(oldRow, newRow); }

void CChannelGrid::PressQuickNoteButton(int row) {
    const SGridCell* cell = Table().Cell(kQuickNote, row);
    if (cell && cell->cellType == m_buttonCellType && m_buttonCellType >= 0)
        OnCellTypeNotify(m_buttonCellType, kQuickNote, row, 0, 0);
}

void CChannelGrid::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const SGridCell* cell = index.isValid() ? Table().Cell(index.column(), index.row()) : nullptr;
    if (event->button() == Qt::LeftButton && cell && cell->cellType == m_buttonCellType && m_buttonCellType >= 0 &&
        CQuickNoteButton::ButtonRect(visualRect(index)).contains(event->position().toPoint())) {
        CDataGrid::mouseReleaseEvent(event);
        PressQuickNoteButton(index.row());
        return;
    }
    CDataGrid::mouseReleaseEvent(event);
}

// --- The channel table text ------------------------------------------------------------------

void CChannelGrid::ExportTable() {
    const std::string path = AskForFile(this, true);
    if (!path.empty()) ExportTo(path);
}

void CChannelGrid::ImportTable() {
    const std::string path = AskForFile(this, false);
    if (!path.empty()) ImportFrom(path);
}

void CChannelGrid::ExportTo(const std::string& path) {
    EndEdit();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return;
    file << ChannelTableHeader() << '\n';
    for (int row = 0; row < GetNumberRows(); ++row) {
        SChannelRow cells = RowAt(row);
        if (TrimWhiteSpace(cells[kName]).empty()) continue;
        for (int c = 0; c < kColumnCount; ++c) cells[c] = ShownText(c, cells[c]);
        file << ChannelTableLine(cells) << '\n';
    }
    file.close();
    if (!file) return;
    AlertMessageBox(ResourceText(0, "Export complete!"), "", 0);
}

void CChannelGrid::ImportFrom(const std::string& path) {
    errno = 0;
    std::ifstream file(path);
    if (!file) {
        std::string error;
        FormatFileError(FileErrorCauseFromErrno(errno), &error);
        AlertMessageBox(ResourceText(0, "Error: ") + error, "", 0);
        return;
    }
    setUpdatesEnabled(false);
    std::vector<std::string> lines;
    std::string line;
    std::getline(file, line); // the header
    while (std::getline(file, line)) lines.push_back(line);
    file.close();
    SetNumberRows(0);
    SetNumberRows(static_cast<int>(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
        const SChannelRow cells = ChannelTableRowFromLine(lines[i]);
        for (int c = 0; c < kColumnCount; ++c) Table().SetText(c, static_cast<int>(i), cells[c]);
    }
    setUpdatesEnabled(true);
    RedrawAll();
    AlertMessageBox(ResourceText(0, "Import complete!"), "", 0);
    SetModified(true);
}
