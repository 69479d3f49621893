#pragma once
// The watch pane's rules that need no window: how its two columns share the pane's width,
// and the archive form of its list of expressions (a 32-bit version, written as 1 and not
// checked when read, then the texts of all rows as a text list). The document keeps the
// list in that form, so the pane's texts survive a save with or without a pane.
#include <string>
#include <vector>

class CArchive;

// The pane always has this many rows; rows without an expression hold an empty text.
inline constexpr int kWatchRows = 100;

struct SWatchColumnWidths {
    int watch = 0; // column 0, the expression
    int value = 0; // column 1, its value
};

// For a pane `width` pixels wide: with c = width - 40, above 250 pixels the value column
// takes 0.4 c and the watch column 0.6 c (fractions cut off), otherwise each takes c / 2.
// A pane narrower than 40 pixels gives both columns 0.
SWatchColumnWidths WatchColumnWidths(int width);

// Writes the version and the texts as given (the pane gives all its rows).
void WriteWatchList(CArchive& ar, const std::vector<std::string>& texts);
// Reads the form into `rows` (kWatchRows texts afterwards): the texts in order, the rows
// after the last text empty. Texts beyond the last row are read and dropped. Throws the
// archive's exceptions on a short or broken form, leaving `rows` unchanged.
void ReadWatchList(CArchive& ar, std::vector<std::string>& rows);
