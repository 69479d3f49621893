#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "logging/logging.h"

// What the set views edit, as plain data: the rows of a set's main page and the settings
// of both pages, with the compare that decides whether leaving asks and the steps of the
// page buttons. No windows here, so the rules can be checked on their own.

// One row of a main page's table: a channel (name, figures) or an export expression
// (name, expression, figures). Figures are kept as the cell's text.
struct SSetViewRow {
    std::string Name;
    std::string Expression;
    std::string Figs;
    bool operator==(const SSetViewRow&) const = default;
};

// One entry of a set as the views read it.
struct SSetEntry {
    std::string Name;
    int32_t Figures = 0;
    std::string Expression;
};

// The entries of the set, in list order (under the set lock).
std::vector<SSetEntry> ReadSetEntries(CLogging& set);
// Replaces the set's entries by new ones made from the rows (under the set lock): a row's
// figures are TextToInt of its Figs text; with `exportRows` a row without a name or
// without an expression is dropped.
void ReplaceSetEntries(CLogging& set, const std::vector<SSetViewRow>& rows, bool exportRows);

// Whether the view's edits differ from the set: the settings the view edits (for the
// export view OverwriteExisting, for the logging view AutoStart, LogUnconverted,
// AutoSplit, DataFileSize, UseDateInFileName and RestartOnError besides the common ones)
// compared by value, then the rows: as many as there are entries, and row i naming entry
// i (letters without case) with its figures (TextToInt) and, for the export view, its
// expression exactly.
bool SetEditsDiffer(const SLoggingSettings& edited, const std::vector<SSetViewRow>& rows,
                    const SLoggingSettings& set, const std::vector<SSetEntry>& entries, bool exportView);
// Copies the settings the view edits from `edited` into `target`.
void CopyEditedSettings(const SLoggingSettings& edited, SLoggingSettings& target, bool exportView);

// Up and Down: swaps the current row with the one above (up) or below; the new current
// row, or the same one at the first or last row (or without a current row).
int MoveRow(std::vector<SSetViewRow>& rows, int current, bool up);
// ">>" and "<<": moves the selected rows of `from` (in their order), or without a
// selection the current row, to the end of `to`; rows reaching the logged table get the
// figures "6" (`toLogged`), rows going back keep their name only. False when there was
// nothing to move.
bool MoveRows(std::vector<SSetViewRow>& from, std::vector<SSetViewRow>& to, std::vector<int> selected, int current,
              bool toLogged);
// "Fill w/ Chans": one row per channel name, its expression the name followed by "[0]",
// figures "6".
std::vector<SSetViewRow> RowsForChannels(const std::vector<std::string>& channels);
