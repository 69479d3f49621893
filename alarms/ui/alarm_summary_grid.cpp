/*
 * Shows one connection's alarms as sorted, coloured rows and moves them to and from tab-delimited
 * text. OnSetup prepares the columns and ends in Refresh, which copies the alarm list, builds the
 * rows outside the table, sorts them with AlarmSortEvaluate and then writes them into the cells.
 * ExportTo and ImportFrom work on such a copy too; import merges the file into it and hands the
 * whole list back to the connection. The blink phase is shared by all these tables in the process.
 */
#include "alarms/ui/alarm_summary_grid.h"

#include <QFileDialog>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <limits>
#include <vector>

#include "alarms/alarm.h"
#include "alarms/alarm_list.h"
#include "core/number_format.h"
#include "core/string_ops.h"
#include "core/time_text.h"
#include "document/connection.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/global_accessors.h"
#include "platform/critical_section.h"
#include "scripting/file_errors.h"
#include "sequences/ui/sequence_menu.h"
#include "core/resource_text.h"

namespace {

struct SColumn {
    const char* heading;
    int width;
};

// The last column has no heading and no width: it carries the fire time as a number, a sort key
// for Refresh that the user does not see.
constexpr SColumn kColumnSpecs[CAlarmSummaryGrid::kColumns] = {
    {"Status:", 80},         {"Name:", 80},       {"Description:", 150},       {"Priority:", 50},
    {"Time of Alarm:", 120}, {"Time Reset:", 120}, {"Time Acknowledged:", 120}, {"", 0},
};

constexpr int kTimeKey = 7, kPriorityColumn = 3, kStatusColumn = 0;

// The order here is the sort order, and Refresh must use these exact words, because
// AlarmSortEvaluate recognises a status cell by its text.
constexpr const char* kStatusWords[] = {"Active", "Reset", "Acked", "Inactive"};

// 1 to 4 for the status words, -1 for any other text.
int StatusRank(const std::string& text) {
    for (size_t i = 0; i < std::size(kStatusWords); ++i)
        if (text == kStatusWords[i]) return static_cast<int>(i) + 1;
    return -1;
}

bool IsStatusWord(const std::string& text) { return StatusRank(text) > 0; }

std::atomic<bool> g_blink{false};

// The table's connection's alarm list, copied under the document lock.
bool CopyConnectionAlarms(const std::string& connection, CAlarmList& copy) {
    return WithNamedConnection(connection, [&](CConnection& c) { c.CopyAlarmList(copy); });
}

std::string TimeText(double time, bool emptyWhenZero) {
    if (emptyWhenZero && time == 0) return {};
    return FormatTimeStamp(time, false);
}

// "Enabled" of an imported line: the number truncated; a text that is no number (which
// reads as the huge no-number marker) or is out of range gives 0.
int32_t EnabledFromText(const std::string& text) {
    const double value = TextToNumber(text);
    // The range check comes before the cast because converting a double that does not fit int32_t
    // is undefined. A value of 1.9 gives 1, while 2147483647 already counts as out of range and
    // gives 0.
    if (!std::isfinite(value) || std::fabs(value) >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return 0;
    return static_cast<int32_t>(value);
}

std::string AskForFile(QWidget* parent, bool save) {
    const QString chosen = save ? QFileDialog::getSaveFileName(parent) : QFileDialog::getOpenFileName(parent);
    return chosen.left(500).toStdString();
}

} // namespace

int AlarmSortEvaluate(const SGridCell* first, const SGridCell* second, int direction) {
    if (!first) return second ? 1 : 0;
    if (!second) return -1;
    // One cell that is not text is enough for a numeric comparison, and direction plays no part in
    // it: 45000.5 sorts before 45000.25 either way.
    if (first->dataType != kGridText || second->dataType != kGridText) {
        const double a = TextToNumber(first->text), b = TextToNumber(second->text);
        if (a == b) return 0;
        return a > b ? -1 : 1;
    }
    if (first->text == second->text) return 0;
    // Equal texts have already returned, so two status words have different ranks here. "Reset"
    // (2) against "Active" (1) gives 1, which puts Active first.
    if (IsStatusWord(first->text)) return StatusRank(second->text) < StatusRank(first->text) ? 1 : -1;
    const int32_t a = PriorityFromText(first->text), b = PriorityFromText(second->text);
    if (a == b) return 0;
    if (direction == kSortAscending) return a < b ? -1 : 1;
    return a > b ? -1 : 1;
}

CAlarmSummaryGrid::CAlarmSummaryGrid(QWidget* parent) : CDataGrid(parent) {
    setObjectName("CAlarmSummaryGrid");
}

bool CAlarmSummaryGrid::BlinkOn() { return g_blink.load(); }

void CAlarmSummaryGrid::OnSetup() {
    CDataGrid::OnSetup();
    SetColWidth(-1, 0);
    SetNumberCols(kColumns);
    for (int column = 0; column < kColumns; ++column) {
        // Refresh copies this default cell into its row cells, so the data type set here decides
        // how AlarmSortEvaluate compares the column.
        SGridCell* model = Table().ColumnDefault(column);
        model->readOnly = true;
        model->dataType = column == kTimeKey ? kGridNumber : kGridText;
        model->alignment = column == kTimeKey ? 0 : 1;
        SetColWidth(column, kColumnSpecs[column].width);
        Table().SetText(column, -1, kColumnSpecs[column].heading);
    }
    Refresh();
}

void CAlarmSummaryGrid::OnTopHeadingClick(int, int, bool) {}

void CAlarmSummaryGrid::Refresh() {
    // Each call turns the phase, so the blinking runs at the pace at which Refresh is called.
    const bool blink = !g_blink.load();
    g_blink.store(blink);
    setUpdatesEnabled(false);
    CAlarmList copy;
    // Painting must be switched on again on this path too; the rows already in the table stay.
    if (!CopyConnectionAlarms(m_strConnectionName, copy)) {
        setUpdatesEnabled(true);
        return;
    }
    const size_t count = copy.GetAlarmCount();
    std::vector<std::array<SGridCell, kColumns>> rows;
    rows.reserve(count);
    CAlarm alarm;
    for (size_t i = 0; i < count; ++i) {
        if (!copy.CopyAlarmAt(static_cast<int>(i), alarm)) break;
        if (alarm.Priority == kAlarmLog) continue;
        uint32_t color = alarm.GetPriorityColor();
        std::string status;
        // Acked and Fired together give the status. An unacknowledged alarm is Active or Reset and
        // turns white on alternate phases; an acknowledged one is Acked while still fired and
        // otherwise Inactive, which is white in both phases.
        if (!alarm.Acked) {
            status = alarm.Fired ? "Active" : "Reset";
            if (blink) color = kGridWhite;
        } else if (alarm.Fired) {
            status = "Acked";
        } else {
            status = "Inactive";
            color = kGridWhite;
        }
        // The order must match kColumnSpecs. A zero reset or acknowledge time shows as blank,
        // while the fire time is formatted even when it is zero.
        const std::string texts[kColumns] = {status,
                                             alarm.GetName(),
                                             alarm.Description,
                                             PriorityToText(alarm.Priority),
                                             TimeText(alarm.TimeFired, false),
                                             TimeText(alarm.TimeReset, true),
                                             TimeText(alarm.TimeAck, true),
                                             FormatNumber(alarm.TimeFired)};
        auto& row = rows.emplace_back();
        for (int column = 0; column < kColumns; ++column) {
            SGridCell& cell = row[static_cast<size_t>(column)];
            cell = *Table().ColumnDefault(column);
            cell.text = texts[column];
            if (column != kTimeKey) cell.background = color;
        }
    }
    // By status, then priority and time (mode 0) or time and priority (mode 1).
    const std::array<int, 3> keys = m_nSortMode == 0 ? std::array<int, 3>{kStatusColumn, kPriorityColumn, kTimeKey}
                                                     : std::array<int, 3>{kStatusColumn, kTimeKey, kPriorityColumn};
    // The first key that differs decides, and full ties keep the order of the alarm list because
    // the sort is stable. In mode 0, two Active alarms of equal priority fall through to the time
    // key, the later one first.
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        for (int key : keys) {
            const int order = AlarmSortEvaluate(&a[static_cast<size_t>(key)], &b[static_cast<size_t>(key)],
                                                kSortDescending);
            if (order != 0) return order < 0;
        }
        return false;
    });
    SetNumberRows(static_cast<int>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r)
        for (int column = 0; column < kColumns; ++column)
            if (SGridCell* cell = Table().Cell(column, static_cast<int>(r))) *cell = rows[r][static_cast<size_t>(column)];
    setUpdatesEnabled(true);
    RedrawAll();
}

void CAlarmSummaryGrid::ExportTable() {
    const std::string path = AskForFile(this, true);
    if (!path.empty()) ExportTo(path);
}

void CAlarmSummaryGrid::ImportTable() {
    const std::string path = AskForFile(this, false);
    if (!path.empty()) ImportFrom(path);
}

void CAlarmSummaryGrid::ExportTo(const std::string& path) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return;
    file << kExportHeader;
    CAlarmList copy;
    if (!CopyConnectionAlarms(m_strConnectionName, copy)) return;
    CAlarm alarm;
    const size_t count = copy.GetAlarmCount();
    // Log alarms are written too, unlike in the table, and Priority goes out as its number, which
    // ImportFrom reads back with TextToInt.
    for (size_t i = 0; i < count; ++i) {
        if (!copy.CopyAlarmAt(static_cast<int>(i), alarm)) continue;
        file << alarm.GetName() << '\t' << alarm.Condition << '\t' << alarm.ResetCondition << '\t'
             << alarm.Description << '\t' << alarm.Priority << '\t' << alarm.Sound << '\t' << alarm.Enabled << '\n';
    }
    if (!file) return;
    Refresh();
    file.close();
    AlertMessageBox(ResourceText(0, "Export complete!"), "", 0);
}

void CAlarmSummaryGrid::ImportFrom(const std::string& path) {
    // Cleared so that an errno left by an earlier call is not reported as the cause of a failed
    // open.
    errno = 0;
    std::ifstream file(path);
    if (!file) {
        std::string error;
        FormatFileError(FileErrorCauseFromErrno(errno), &error);
        AlertMessageBox(ResourceText(0, "Error: ") + error, "", 0);
        return;
    }
    std::vector<std::string> lines;
    std::string line;
    std::getline(file, line); // the header
    while (std::getline(file, line)) {
        // A file with CRLF line ends can leave a carriage return, which would otherwise stay in
        // the last field, Enabled.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    file.close();
    CAlarmList copy;
    if (!CopyConnectionAlarms(m_strConnectionName, copy)) return;
    for (const std::string& entry : lines) {
        const std::string name = ExtractField(entry, 0, "\t");
        CAlarm alarm;
        // Fields the file does not carry, such as the help and the event code, keep their values
        // for an existing alarm; a new name starts from the defaults. Alarms the file does not
        // name stay in the copy.
        if (!copy.CopyAlarmByName(name, alarm)) alarm.ResetToDefaults();
        alarm.SetName(name);
        alarm.Condition = ExtractField(entry, 1, "\t");
        alarm.ResetCondition = ExtractField(entry, 2, "\t");
        alarm.Description = ExtractField(entry, 3, "\t");
        alarm.Priority = TextToInt(ExtractField(entry, 4, "\t"));
        alarm.Sound = ExtractField(entry, 5, "\t");
        alarm.Enabled = EnabledFromText(ExtractField(entry, 6, "\t"));
        copy.AddOrUpdateAlarm(alarm);
    }
    WithNamedConnection(m_strConnectionName, [&](CConnection& c) {
        // This replaces the connection's whole list with the merged copy, so the copy must hold
        // the untouched alarms as well.
        c.SetAlarmList(copy);
        CControlDoc* document = nullptr;
        if (GetDocument(document) && document) document->SetModifiedFlag();
    });
    Refresh();
    AlertMessageBox(ResourceText(0, "Import complete!"), "", 0);
    SetModified(true);
}
