/*
 * Splits the watch pane's width between its two columns and writes and reads its list of
 * expressions.
 */
#include "sequences/watch_list.h"

#include <algorithm>
#include <cstdint>

#include "platform/archive.h"

namespace {
constexpr int kWatchListVersion = 1;
// The part of the width the grid's side heading and frame take.
constexpr int kWidthMargin = 40;
// Above this the value column gets the smaller share.
constexpr int kEvenSplitLimit = 250;
} // namespace

SWatchColumnWidths WatchColumnWidths(int width) {
    const int c = std::max(0, width - kWidthMargin);
    SWatchColumnWidths widths;
    // Width 341 gives c = 301: value 120 and watch 180, with one pixel lost to rounding down.
    // Width 290 gives c = 250, not above the limit, so both get 125.
    if (c > kEvenSplitLimit) {
        widths.value = static_cast<int>(0.4 * c);
        widths.watch = static_cast<int>(0.6 * c);
    } else {
        widths.value = widths.watch = c / 2;
    }
    return widths;
}

void WriteWatchList(CArchive& ar, const std::vector<std::string>& texts) {
    ar << int32_t{kWatchListVersion};
    ar.WriteCount(static_cast<uint32_t>(texts.size()));
    for (const std::string& text : texts)
        ar.WriteString(text);
}

void ReadWatchList(CArchive& ar, std::vector<std::string>& rows) {
    int32_t version = 0;
    ar >> version;
    const uint32_t count = ar.ReadCount();
    std::vector<std::string> read(kWatchRows);
    for (uint32_t i = 0; i < count; ++i) {
        ar.Require(1);
        std::string text = ar.ReadString();
        // A text past the last row is still read, which leaves the archive positioned after the
        // list.
        if (i < read.size()) read[i] = std::move(text);
    }
    // The caller's rows change just here, once every read has succeeded.
    rows = std::move(read);
}
