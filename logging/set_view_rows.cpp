/*
 * Turns the edits of a set's two views into changes of the set, and decides whether there are any.
 * Tables of member pointers say which settings belong to which view, and the compare and the copy
 * both walk them, so the two agree on what counts as edited. Entries are read from the set as
 * plain copies, compared with the table rows, and written back by rebuilding the list. The row
 * functions work only on the vectors they are given and take no lock.
 */
#include "logging/set_view_rows.h"

#include <algorithm>

#include "core/number_format.h"
#include "core/string_ops.h"
#include "platform/critical_section.h"

namespace {

constexpr const char* kNewFigures = "6";

// The settings each view edits: those of both views, then the logging view's own, then
// the export view's. One table serves the compare and the copy.
template <typename T>
struct SField {
    T SLoggingSettings::*member;
    int views; // 1 logging, 2 export, 3 both
};

// These are bits, so kBoth is 1 | 2. A field marked 3 passes the test for either view, while 2 & 1
// is 0 and keeps an export-only field out of the logging view.
constexpr int kBoth = 3, kLoggingOnly = 1, kExportOnly = 2;

// A setting goes in the table of its exact type. One listed in no table is neither compared nor
// copied, so its edits would go unnoticed.
constexpr SField<int32_t> kIntFields[] = {
    {&SLoggingSettings::LoggingAllValues, kBoth},   {&SLoggingSettings::AlignMismatchEmpty, kBoth},
    {&SLoggingSettings::Snapshot, kBoth},           {&SLoggingSettings::TimeSigFigs, kBoth},
    {&SLoggingSettings::ExcelTime, kBoth},          {&SLoggingSettings::IncludeAllTime, kBoth},
    {&SLoggingSettings::IncludeHeaders, kBoth},     {&SLoggingSettings::CreateHeaderFile, kBoth},
    {&SLoggingSettings::AutoStart, kLoggingOnly},   {&SLoggingSettings::LogUnconverted, kLoggingOnly},
    {&SLoggingSettings::AutoSplit, kLoggingOnly},   {&SLoggingSettings::UseDateInFileName, kLoggingOnly},
    {&SLoggingSettings::RestartOnError, kLoggingOnly}, {&SLoggingSettings::OverwriteExisting, kExportOnly},
};
constexpr SField<double> kDoubleFields[] = {
    {&SLoggingSettings::AlignThreshold, kBoth},
    {&SLoggingSettings::RefreshRate, kBoth},
};
constexpr SField<uint32_t> kUnsignedFields[] = {{&SLoggingSettings::DataFileSize, kLoggingOnly}};
constexpr SField<std::string> kTextFields[] = {
    {&SLoggingSettings::LoggingMethod, kBoth},   {&SLoggingSettings::FileName, kBoth},
    {&SLoggingSettings::TableName, kBoth},       {&SLoggingSettings::Delimiter, kBoth},
    {&SLoggingSettings::SQLCreateString, kBoth}, {&SLoggingSettings::SQLInsertString, kBoth},
    {&SLoggingSettings::SQLDateString, kBoth},   {&SLoggingSettings::SQLDoubleString, kBoth},
    {&SLoggingSettings::SQLTextString, kBoth},
};

template <typename T, size_t N, typename Act>
void ForFields(const SField<T> (&fields)[N], bool exportView, Act act) {
    const int view = exportView ? kExportOnly : kLoggingOnly;
    for (const SField<T>& field : fields)
        if (field.views & view) act(field.member);
}

// Calls act(member) for every edited setting of the view, whatever its type.
template <typename Act>
void ForEditedSettings(bool exportView, Act act) {
    // act receives a different member pointer type from each table, so callers pass a generic
    // lambda.
    ForFields(kIntFields, exportView, act);
    ForFields(kDoubleFields, exportView, act);
    ForFields(kUnsignedFields, exportView, act);
    ForFields(kTextFields, exportView, act);
}

} // namespace

std::vector<SSetEntry> ReadSetEntries(CLogging& set) {
    const auto& core = set.GetCore();
    CSingleLock lock(&core->Lock, true);
    std::vector<SSetEntry> entries;
    for (const auto& entry : core->Channels)
        entries.push_back({entry->Name, entry->Figures, entry->Expression});
    return entries;
}

void ReplaceSetEntries(CLogging& set, const std::vector<SSetViewRow>& rows, bool exportRows) {
    const auto& core = set.GetCore();
    CSingleLock lock(&core->Lock, true);
    // Entries are rebuilt, not updated: whatever an old entry held beyond what the row supplies is
    // not carried over.
    core->Channels.clear();
    for (const SSetViewRow& row : rows) {
        if (exportRows && (row.Name.empty() || row.Expression.empty())) continue;
        auto entry = std::make_unique<CLoggingChannel>(row.Name, TextToInt(row.Figs));
        if (exportRows) entry->Expression = row.Expression;
        core->Channels.push_back(std::move(entry));
    }
    // Runs once, after the list is complete and with the lock still held, even if no row was kept.
    core->NoteChannelsChanged();
}

bool SetEditsDiffer(const SLoggingSettings& edited, const std::vector<SSetViewRow>& rows,
                    const SLoggingSettings& set, const std::vector<SSetEntry>& entries, bool exportView) {
    bool differ = false;
    ForEditedSettings(exportView, [&](auto member) { differ = differ || !(edited.*member == set.*member); });
    // The size check must come before the loop, which indexes entries by row number.
    if (differ || rows.size() != entries.size()) return true;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!IsSameName(rows[i].Name, entries[i].Name) || TextToInt(rows[i].Figs) != entries[i].Figures) return true;
        if (exportView && rows[i].Expression != entries[i].Expression) return true;
    }
    return false;
}

void CopyEditedSettings(const SLoggingSettings& edited, SLoggingSettings& target, bool exportView) {
    ForEditedSettings(exportView, [&](auto member) { target.*member = edited.*member; });
}

int MoveRow(std::vector<SSetViewRow>& rows, int current, bool up) {
    const int other = up ? current - 1 : current + 1;
    const int count = static_cast<int>(rows.size());
    // Both indexes need checking: with no current row (-1), moving down gives other = 0, which
    // looks valid. With 3 rows, moving row 2 down gives 3 and returns 2.
    if (current < 0 || current >= count || other < 0 || other >= count) return current;
    std::swap(rows[static_cast<size_t>(current)], rows[static_cast<size_t>(other)]);
    return other;
}

bool MoveRows(std::vector<SSetViewRow>& from, std::vector<SSetViewRow>& to, std::vector<int> selected, int current,
              bool toLogged) {
    const int count = static_cast<int>(from.size());
    std::erase_if(selected, [count](int row) { return row < 0 || row >= count; });
    // Tested after the filter, so a selection holding only out-of-range rows also falls back to
    // the current row.
    if (selected.empty() && current >= 0 && current < count) selected.push_back(current);
    if (selected.empty()) return false;
    std::sort(selected.begin(), selected.end());
    // A duplicate index would add its row twice and then erase a neighbour as well.
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    for (int row : selected) {
        const SSetViewRow& moving = from[static_cast<size_t>(row)];
        to.push_back(toLogged ? SSetViewRow{moving.Name, {}, kNewFigures} : SSetViewRow{moving.Name, {}, {}});
    }
    // Erases from the highest index down so the remaining indexes stay right. With A, B, C, D and
    // 1, 3 selected, D goes first, then B, leaving A, C; erasing B first would shift D to 2.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        from.erase(from.begin() + *it);
    return true;
}

std::vector<SSetViewRow> RowsForChannels(const std::vector<std::string>& channels) {
    std::vector<SSetViewRow> rows;
    for (const std::string& name : channels)
        rows.push_back({name, name + "[0]", kNewFigures});
    return rows;
}
