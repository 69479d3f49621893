/*
 * Splits script text in one pass, with four flags carrying quote, comment and continuation state
 * between characters. Kept characters gather in one buffer, handed to the callback and emptied
 * whenever a line end closes a logical line.
 */
#include "sequences/logical_lines.h"

bool ForEachLogicalLine(const std::string& text, const LogicalLineFn& onLine) {
    bool continuation = false; // after a backslash: the rest of the physical line is dropped
    bool blockComment = false;
    bool quoted = false; // set by either quote, cleared only by a double quote
    bool lineComment = false;
    std::string collected;
    size_t lineStart = 0;
    int physicalLine = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            // Counted before the early exits, so line ends inside block comments and after
            // backslashes still advance the number.
            const int lineNumber = physicalLine++;
            if (blockComment) continue;
            if (continuation) {
                continuation = false;
                if (i + 1 < text.size()) continue; // the next physical line goes on
            }
            lineComment = false;
            quoted = false;
            if (!onLine(collected, lineStart, i, lineNumber)) return false;
            collected.clear();
            lineStart = i + 1;
            continue;
        }
        if (continuation || lineComment) continue;
        const bool slashNext = i + 1 < text.size() && text[i + 1] == '/';
        if (blockComment) {
            if (c == '*' && slashNext) {
                blockComment = false;
                ++i;
            }
            continue;
        }
        if (quoted) {
            if (c == '"') quoted = false;
            collected += c;
            continue;
        }
        if (c == '\\') {
            continuation = true;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            blockComment = true;
            ++i;
            continue;
        }
        if (c == '/' && slashNext) {
            lineComment = true;
            continue;
        }
        if (c == '"' || c == '\'') quoted = true;
        collected += c;
    }
    // Characters after the last line end never reach the callback.
    return true;
}
