#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Reading a delimited text file into virtual channels of the connection "V", one channel
// a column. The import dialog shows the preview table and edits its top row (the names);
// these functions are its work without the dialog.
//
// Failures to open or read the file give the message "There was an error trying to open
// the file:" followed by the reason ("File Not Found", "Access Denied", "Sharing
// Violation" or "General File Error"). The file is held with an exclusive lock while it
// is read; a file another program holds locked is a sharing violation.

// The options the dialog edits. The delimiter text "TAB" (any case, blanks around it)
// stands for the tab character.
struct STextImportOptions {
    std::string Delimiter = ",";
    bool FirstRowNames = false;
    uint32_t RowsToSkip = 0;
};

// The preview: at most 31 rows (a table of rows of cells, every row as wide as the
// widest line) from the file's first 31 lines, skipped lines included. Lines are cut at
// the delimiter's first character; a field empty between two delimiters is " " and a
// short line is filled up with "NaN". Row 0 holds the names line when FirstRowNames is
// set, otherwise it stays empty for names to be typed. False with the message when the
// file cannot be read; the table then holds what was read before.
bool PreviewTextFile(const std::string& path, const STextImportOptions& options,
                     std::vector<std::vector<std::string>>& table, std::string& error);

// Reads the whole file (the names line too is passed over when FirstRowNames is set),
// cuts each line at every occurrence of the whole delimiter text and stores column k
// into the channel names[k] of "V" (created, with stored history, when missing; an
// existing one keeps its settings), as one value of that many rows, each stamped with the
// time of the import, the first data line as row 0 (the newest of the history). A cell
// that is empty, a single blank or holds a letter is not a number. Columns beyond the
// names are named "extracolumn", "extracolumn2", ... A name that is empty after trailing
// blanks are removed stores nothing. False with the message when the file cannot be read
// (nothing is stored then); true otherwise, also when there is no document.
bool ImportTextFile(const std::string& path, const STextImportOptions& options,
                    const std::vector<std::string>& names, std::string& error);
