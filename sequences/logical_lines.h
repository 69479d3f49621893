#pragma once
#include <cstddef>
#include <functional>
#include <string>

// Reads script text (sequences, class blocks) as logical lines: "/*" to "*/" and "//" to
// the end of the line are dropped outside quotes (a double quote toggles the quote state,
// a single quote only switches it on), and a backslash outside quotes drops the rest of
// its physical line and joins the next one to the same logical line. Each logical line
// ends at a line end outside a block comment and a continuation; the text should end
// with one.
//
// The callback receives the logical line's characters, the position of its first physical
// line, the position of the line end that ends it and that line end's physical line
// (0-based). Returning false stops the reading, which then answers false.
using LogicalLineFn =
    std::function<bool(const std::string& line, size_t start, size_t end, int physicalLine)>;
bool ForEachLogicalLine(const std::string& text, const LogicalLineFn& onLine);
