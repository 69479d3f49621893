// The write cycle of a logging set: taking the points older than one second, building
// rows in the aligned or the fixed-interval mode, naming the columns.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/clock.h"
#include "core/number_format.h"
#include "core/string_table.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "logging/logging.h"

namespace {
constexpr int kInternalError = 8109;

uint8_t LowByte(int32_t figures) { return static_cast<uint8_t>(figures & 0xFF); }

// `count` numbers one after another copied to every `stride`th place: four at a time, so
// that the loop's own work is shared among them.
void CopyStrided(const double* __restrict from, double* __restrict to, size_t count, size_t stride) {
    size_t i = 0;
    for (; i + 4 <= count; i += 4, to += 4 * stride) {
        to[0] = from[i];
        to[stride] = from[i + 1];
        to[2 * stride] = from[i + 2];
        to[3 * stride] = from[i + 3];
    }
    for (; i < count; ++i, to += stride)
        *to = from[i];
}

// A time as written: the offset added, then a day number when ExcelTime is set.
double TimeAsWritten(const SLoggingSettings& s, double time) {
    const double shifted = time + s.TimeOffset;
    return s.ExcelTime ? TimeToDate(shifted) : shifted;
}
} // namespace

bool CLoggingCore::WriteCycle(std::string& error) {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return SetErrorTextFromResource(kInternalError, error) != 0;

    bool built = false;
    SLoggingSettings settings;
    {
        CSingleLock docLock(&doc->GetConnectionList().GetLock(), true);
        built = BuildCycleRows(false, settings);
    }
    if (!CycleGoesOn()) throw SLoggingCycleAbandoned{};
    if (built) WriteRows(settings);
    if (!CycleGoesOn()) throw SLoggingCycleAbandoned{};
    return true;
}

void CLoggingCore::WriteLastCycle() {
    SLoggingSettings settings;
    if (BuildCycleRows(true, settings)) WriteRows(settings);
}

bool CLoggingCore::BuildCycleRows(bool everything, SLoggingSettings& settings) {
    CSingleLock setLock(&Lock);
    {
        // The receiver's filing, should it hold the set lock, stops for this cycle.
        struct SWaiting {
            std::atomic<int32_t>& count;
            explicit SWaiting(std::atomic<int32_t>& c) : count(c) { count.fetch_add(1, std::memory_order_relaxed); }
            ~SWaiting() { count.fetch_sub(1, std::memory_order_relaxed); }
        } waiting(CyclesWaiting);
        setLock.Lock();
    }
    FileQueuedPoints();
    // Points of other channels stamped with the same time may still be on their way,
    // except after a stop, which no point follows.
    const double cutOff = everything ? std::numeric_limits<double>::infinity() : GetClockTime() - 1;
    uint32_t width = 0;
    // The aligned rows read the rows taken from a tail in place; they leave it when
    // this block ends, the rows built or not.
    struct SDropTaken {
        CLoggingCore& core;
        ~SDropTaken() { core.DropTakenInPlace(); }
    } dropTaken{*this};
    const bool inPlace = Settings.LoggingAllValues != 0;
    m_takenInPlace.resize(Channels.size());
    for (size_t e = 0; e < Channels.size(); ++e) {
        CLoggingChannel& entry = *Channels[e];
        entry.Pending.Clear();
        m_takenInPlace[e] = TakePending(entry, cutOff, inPlace);
        width += static_cast<uint32_t>(std::max(entry.ColumnCount, 0));
    }
    if (!CycleGoesOn()) throw SLoggingCycleAbandoned{};
    width += Settings.IncludeAllTime ? static_cast<uint32_t>(Channels.size()) : 1;
    // The cells keep their arrays' size from the last cycle: the lean rows write over
    // them without filling them first. Every other way of building rows empties them.
    Rows.Texts.clear();
    Rows.Names.clear();
    Rows.Width = 0;
    const int nothing =
        Settings.LoggingAllValues ? CollectAllValues(cutOff, width) : CollectIntervalRow(cutOff, width);
    if (!CycleGoesOn()) throw SLoggingCycleAbandoned{};
    if (nothing != 0) return false;
    Rows.Width = width;
    BuildColumnNames(width);
    settings = Settings;
    m_writerName = Name;
    return true;
}

void CLoggingCore::WriteRows(const SLoggingSettings& settings) {
    std::function<void(const SLoggingRows&)> sink;
    {
        CSingleLock lock(&Lock, true);
        sink = RowSink;
    }
    if (sink) sink(Rows);
    WriteFileRows(settings, m_writerName);
}

double CLoggingCore::TimeCell(double time) const {
    return TimeAsWritten(Settings, time);
}

void CLoggingCore::SetCell(size_t index, double value, int32_t figures, uint8_t kind, const std::string* text) {
    Rows.Values[index] = value;
    Rows.Figures[index] = LowByte(figures);
    Rows.Kinds[index] = kind;
    if (text) {
        if (Rows.Texts.size() <= index) Rows.Texts.resize(index + 1);
        Rows.Texts[index] = *text;
    } else if (index < Rows.Texts.size()) {
        Rows.Texts[index].clear();
    }
}

bool CLoggingCore::ReadCell(const CValue& source, uint32_t row, int32_t column, bool text, double& number,
                            std::string& textOut) const {
    const uint64_t rowSize = uint64_t{source.GetNumCols()} * source.GetDepth();
    if (column < 0 || static_cast<uint64_t>(column) >= rowSize) return false;
    const uint64_t index = row * rowSize + static_cast<uint64_t>(column);
    return text ? source.GetFlatString(index, textOut) : source.GetFlatNumber(index, number);
}

bool CLoggingCore::OldestPending(double& t0) const {
    t0 = std::numeric_limits<double>::infinity();
    bool any = false;
    for (const SCursor& c : m_cursors) {
        if (!c.Timed()) continue;
        any = true;
        if (c.Time() < t0) t0 = c.Time();
    }
    return any;
}

int CLoggingCore::CollectAllValues(double, uint32_t width) {
    const SLoggingSettings& s = Settings;
    // Each entry's pending rows (oldest first) are read through a cursor: a row is
    // dropped by moving past it. Each round writes the oldest point of at least one
    // entry and moves past it, so the rounds are bounded by the points taken.
    m_cursors.resize(Channels.size());
    size_t rounds = 1;
    for (size_t e = 0; e < Channels.size(); ++e) {
        const CValue& pending = Channels[e]->Pending;
        SCursor& c = m_cursors[e];
        c = SCursor{};
        if (const size_t taken = e < m_takenInPlace.size() ? m_takenInPlace[e] : 0) {
            // Rows taken in place from the entry's tail: one number and one time each.
            const CNumberTail& tail = Channels[e]->Tail;
            c.rowSize = 1;
            rounds += taken;
            c.times = tail.Times();
            c.timedRows = static_cast<uint32_t>(taken);
            c.numbers = tail.Numbers();
            c.numberCount = taken;
            continue;
        }
        c.rowSize = uint64_t{pending.GetNumCols()} * pending.GetDepth();
        rounds += pending.GetRows();
        if (pending.HasHandles()) continue; // neither times nor cells can be read
        c.times = pending.Times().data();
        c.timedRows = static_cast<uint32_t>(std::min<uint64_t>(pending.Times().size(), pending.GetRows()));
        if (!pending.IsString()) {
            c.numbers = pending.Numbers().data();
            c.numberCount = std::min<uint64_t>(c.rowSize * pending.GetRows(), pending.Numbers().size());
        }
    }
    // Every entry one number column, one time column: the rows are built by the lean loop.
    bool numberColumns = !s.IncludeAllTime && width == Channels.size() + 1;
    for (size_t e = 0; e < Channels.size() && numberColumns; ++e)
        numberColumns = Channels[e]->ColumnCount == 1 && Channels[e]->TextFlag == 0;
    if (numberColumns) return CollectNumberRows(rounds);
    ClearCells();
    bool builtAny = false;
    for (; rounds > 0; --rounds) {
        double t0 = 0;
        if (!OldestPending(t0)) break;
        if (!CycleGoesOn()) return 0;

        const size_t first = Rows.Values.size();
        Rows.Values.resize(first + width, GetNaN());
        Rows.Figures.resize(first + width, 0);
        Rows.Kinds.resize(first + width, kCellNumber);
        if (!BuildRow(first, t0, width)) return 0;
        builtAny = true;
    }
    for (auto& entry : Channels)
        entry->Pending.Clear();
    return builtAny ? 0 : 1;
}

// One row of CollectAllValues from its first cell and its time.
bool CLoggingCore::BuildRow(size_t first, double t0, uint32_t width) {
    const SLoggingSettings& s = Settings;
    const double nan = GetNaN();
    const size_t end = first + width;
    size_t cell = first;
    const auto put = [&](double value, int32_t figures, uint8_t kind, const std::string* text) {
        if (cell < end) SetCell(cell, value, figures, kind, text);
        ++cell;
    };
    if (!s.IncludeAllTime) put(TimeCell(t0), s.TimeSigFigs, kCellTime, nullptr);

    const double window = t0 + s.AlignThreshold;
    for (size_t e = 0; e < Channels.size(); ++e) {
        if (!CycleGoesOn()) return false;
        CLoggingChannel& entry = *Channels[e];
        SCursor& c = m_cursors[e];
        const uint32_t row = c.row;
        const double t = c.Timed() ? c.Time() : 0;
        bool aligned = c.Timed() && t <= window;
        const size_t timeCell = cell;
        if (s.IncludeAllTime) put(TimeCell(t), s.TimeSigFigs, kCellTime, nullptr);
        const size_t valueCells = cell;
        if (aligned) {
            const bool text = entry.TextFlag != 0;
            for (int32_t k = 0; k < entry.ColumnCount; ++k) {
                double number = nan;
                if (text) {
                    if (!ReadCell(entry.Pending, row, k, true, number, m_text)) {
                        aligned = false;
                        break;
                    }
                } else {
                    // The number cell read in place (ReadCell's rule).
                    const uint64_t index = row * c.rowSize + static_cast<uint64_t>(k);
                    if (static_cast<uint64_t>(k) >= c.rowSize || index >= c.numberCount) {
                        aligned = false;
                        break;
                    }
                    number = c.numbers[index];
                }
                if (text)
                    put(nan, 0, kCellText, &m_text);
                else
                    put(number, entry.Figures, kCellNumber, nullptr);
                entry.LastTime = t;
                entry.LastValue = text ? nan : number;
                if (text)
                    entry.LastText = m_text;
                else
                    entry.LastText.clear();
                entry.LastWasText = text ? 1 : 0;
            }
        }
        if (!aligned) {
            cell = timeCell;
            if (s.IncludeAllTime) {
                if (s.AlignMismatchEmpty)
                    put(nan, 0, kCellTime, nullptr);
                else
                    put(TimeCell(entry.LastTime), s.TimeSigFigs, kCellTime, nullptr);
            }
            for (cell = valueCells; cell < valueCells + static_cast<size_t>(std::max(entry.ColumnCount, 0));) {
                if (s.AlignMismatchEmpty)
                    put(nan, 0, kCellNumber, nullptr);
                else
                    put(entry.LastValue, entry.Figures, entry.LastWasText ? kCellText : kCellNumber,
                        &entry.LastText);
            }
        }
        c.PassWindow(window);
    }
    return true;
}

void CLoggingCore::ClearCells() {
    Rows.Values.clear();
    Rows.Figures.clear();
    Rows.Kinds.clear();
}

void CLoggingCore::NoteLastRow(size_t e) {
    SCursor& c = m_cursors[e];
    if (c.lastRow < 0) return;
    CLoggingChannel& entry = *Channels[e];
    const auto row = static_cast<uint64_t>(c.lastRow);
    entry.LastTime = c.times[row];
    entry.LastValue = c.numbers[row * c.rowSize];
    entry.LastText.clear();
    entry.LastWasText = 0;
    c.lastRow = -1;
}

// Starts `count` lean rows from cell `first`: every cell gets the figures and kind it has
// when each entry writes a number of its own (the cells that do not are set after them),
// and no text: a cell of an earlier row may have held one (a cell repeating a text sets
// it again). The cells' values are the caller's.
void CLoggingCore::StartNumberRows(size_t first, size_t count) {
    const size_t width = m_rowFigures.size();
    const size_t cells = count * width;
    if (cells == 0) return;
    uint8_t* const figures = Rows.Figures.data() + first;
    uint8_t* const kinds = Rows.Kinds.data() + first;
    std::memcpy(figures, m_rowFigures.data(), width);
    std::memcpy(kinds, m_rowKinds.data(), width);
    // The rows made so far are copied after themselves.
    for (size_t done = width; done < cells;) {
        const size_t more = std::min(done, cells - done);
        std::memcpy(figures + done, figures, more);
        std::memcpy(kinds + done, kinds, more);
        done += more;
    }
    for (size_t i = first; i < std::min(first + cells, Rows.Texts.size()); ++i)
        Rows.Texts[i].clear();
}

// A cell of a lean row whose entry has no point inside the row's window: empty, or the
// entry's last value again.
void CLoggingCore::MismatchCell(size_t e, size_t cell) {
    if (Settings.AlignMismatchEmpty) {
        Rows.Values[cell] = GetNaN();
        Rows.Figures[cell] = 0;
        return;
    }
    NoteLastRow(e);
    const CLoggingChannel& entry = *Channels[e];
    SetCell(cell, entry.LastValue, entry.Figures, entry.LastWasText ? kCellText : kCellNumber,
            &entry.LastText);
}

// The rows of CollectAllValues when every entry is one number column: the same cells as
// BuildRow, written in place. The cell arrays grow by many rows at a time and are cut to
// the rows built at the end; what an entry wrote last is told to it once, at the end (or
// before a row that repeats its last value).
int CLoggingCore::CollectNumberRows(size_t rounds) {
    const SLoggingSettings& s = Settings;
    const size_t entries = Channels.size();
    const size_t width = entries + 1;
    m_rowFigures.assign(width, 0);
    m_rowKinds.assign(width, kCellNumber);
    m_rowFigures[0] = LowByte(s.TimeSigFigs);
    m_rowKinds[0] = kCellTime;
    for (size_t e = 0; e < entries; ++e) {
        SCursor& c = m_cursors[e];
        m_rowFigures[e + 1] = LowByte(Channels[e]->Figures);
        // A row is written when its time and its number can be read.
        uint64_t readable = 0;
        if (c.rowSize > 0) readable = std::min<uint64_t>(c.timedRows, (c.numberCount + c.rowSize - 1) / c.rowSize);
        c.readableRows = static_cast<uint32_t>(readable);
        c.lastRow = -1;
    }
    // The cells left from the last cycle are written over: only their figures and kinds
    // are started again, as far as rows need them.
    const size_t first = 0;
    const size_t kept = std::min({Rows.Values.size(), Rows.Figures.size(), Rows.Kinds.size()});
    Rows.Values.resize(kept);
    Rows.Figures.resize(kept);
    Rows.Kinds.resize(kept);
    m_startedCells = first;
    const size_t used = SameTimes() ? CollectSameTimeRows(first, rounds) : CollectMergedRows(first, rounds);
    for (size_t e = 0; e < entries; ++e)
        NoteLastRow(e);
    Rows.Values.resize(used);
    Rows.Figures.resize(used);
    Rows.Kinds.resize(used);
    for (auto& entry : Channels)
        entry->Pending.Clear();
    return used > first || !CycleGoesOn() ? 0 : 1;
}

// Whether every entry's pending rows have the very same times (channels read together),
// each row one number: then every row takes the same row of each entry, or none.
bool CLoggingCore::SameTimes() const {
    if (m_cursors.empty()) return false;
    const SCursor& lead = m_cursors[0];
    for (const SCursor& c : m_cursors) {
        if (c.rowSize != 1 || c.row != lead.row || c.timedRows != lead.timedRows ||
            c.readableRows != lead.readableRows)
            return false;
        if (c.timedRows > 0 && c.times != lead.times &&
            std::memcmp(c.times, lead.times, sizeof(double) * c.timedRows) != 0)
            return false;
    }
    return true;
}

// Room for `rows` more lean rows from cell `used`, started (every row from the first lean
// row to m_startedCells is started before it is built). The arrays grow by doubling; the
// cells they hold already, left from an earlier cycle, are started as rows come to need
// them, at least as many again as are started, so that each cell is started once.
void CLoggingCore::GrowNumberRows(size_t used, size_t rows) {
    const size_t width = m_rowFigures.size();
    const size_t need = used + rows * width;
    if (m_startedCells >= need) return;
    if (Rows.Values.size() < need) {
        // Every cell of a row is written, so what the new places hold does not matter.
        const size_t size = std::max(need, 2 * Rows.Values.size());
        Rows.Values.resize(size);
        Rows.Figures.resize(size);
        Rows.Kinds.resize(size);
    }
    const size_t end = std::min(Rows.Values.size(), std::max(need, 2 * m_startedCells));
    StartNumberRows(m_startedCells, (end - m_startedCells) / width);
    m_startedCells += (end - m_startedCells) / width * width;
}

// CollectNumberRows for entries whose times differ: the time of each row is the oldest
// time still pending, found while the row's cells are written. The cells used end at
// the returned index.
size_t CLoggingCore::CollectMergedRows(size_t used, size_t rounds) {
    const size_t entries = Channels.size();
    const size_t width = entries + 1;
    const double threshold = Settings.AlignThreshold;
    const bool mismatchEmpty = Settings.AlignMismatchEmpty != 0;
    const double nan = GetNaN();
    double t0 = 0;
    bool any = OldestPending(t0);
    for (; rounds > 0 && any; --rounds) {
        if (!CycleGoesOn()) break;
        if (m_startedCells < used + width) GrowNumberRows(used, 1);
        const size_t first = used;
        used += width;
        Rows.Values[first] = TimeAsWritten(Settings, t0);
        double* const values = Rows.Values.data() + first + 1;
        uint8_t* const figures = Rows.Figures.data() + first + 1;
        const double window = t0 + threshold;
        t0 = std::numeric_limits<double>::infinity();
        any = false;
        // The cursor is read into locals: the byte stores below could otherwise alias it.
        for (size_t e = 0; e < entries; ++e) {
            SCursor& c = m_cursors[e];
            const double* const times = c.times;
            uint32_t row = c.row;
            if (row < c.readableRows && times[row] <= window) {
                values[e] = c.numbers[static_cast<uint64_t>(row) * c.rowSize];
                c.lastRow = row;
                ++row; // inside the window: the search for the next row starts after it
            } else if (mismatchEmpty) {
                values[e] = nan;
                figures[e] = 0;
            } else {
                MismatchCell(e, first + 1 + e);
            }
            const uint32_t timedRows = c.timedRows;
            row = SCursor::RowAfterWindow(times, timedRows, row, window);
            c.row = row;
            if (row < timedRows) {
                any = true;
                if (times[row] < t0) t0 = times[row];
            }
        }
    }
    return used;
}

// Whether each of the rows from `row` makes a row of its own, taking that row of every
// entry: each is readable and inside its own window, and each later one is beyond the
// window of the one before (which leaves out times that are no number).
bool CLoggingCore::EachRowItsOwn(const double* times, uint32_t row, uint32_t timedRows, uint32_t readableRows,
                                 double threshold) {
    if (row >= timedRows || readableRows != timedRows || !(times[row] <= times[row] + threshold)) return false;
    for (uint32_t r = row + 1; r < timedRows; ++r)
        if (!(times[r] > times[r - 1] + threshold)) return false;
    return true;
}

// CollectNumberRows for entries with the same times: the rows are found once, from the
// first entry's times, and each row copies one number of every entry. The same rows as
// CollectMergedRows, whose oldest pending time is then every entry's.
size_t CLoggingCore::CollectSameTimeRows(size_t used, size_t rounds) {
    const size_t entries = Channels.size();
    const size_t width = entries + 1;
    const double threshold = Settings.AlignThreshold;
    SCursor& lead = m_cursors[0];
    const double* const times = lead.times;
    const uint32_t timedRows = lead.timedRows;
    const uint32_t readableRows = lead.readableRows;
    const uint32_t firstRow = lead.row;
    // Each row's time and the entries' row it takes (kNoRow for none); none when each
    // pending row makes a row of its own.
    m_rowPlan.clear();
    const bool rowByRow = EachRowItsOwn(times, firstRow, timedRows, readableRows, threshold);
    uint32_t row = rowByRow ? timedRows : firstRow;
    double t0 = 0;
    bool any = !rowByRow && OldestPending(t0);
    for (; rounds > 0 && any; --rounds) {
        if (!CycleGoesOn()) break;
        const double window = t0 + threshold;
        uint32_t taken = kNoRow;
        if (row < readableRows && times[row] <= window) taken = row++;
        m_rowPlan.push_back({t0, taken});
        row = SCursor::RowAfterWindow(times, timedRows, row, window);
        any = row < timedRows;
        // The oldest pending time as CollectMergedRows finds it (a time that is no number
        // leaves it at infinity).
        t0 = std::numeric_limits<double>::infinity();
        if (any && times[row] < t0) t0 = times[row];
    }
    m_columns.resize(entries);
    for (size_t e = 0; e < entries; ++e) {
        m_cursors[e].row = row;
        m_columns[e] = m_cursors[e].numbers;
    }
    const double* const* const columns = m_columns.data();
    const size_t rowCount = rowByRow ? size_t{timedRows - firstRow} : m_rowPlan.size();
    GrowNumberRows(used, rowCount);
    double* const cells = Rows.Values.data() + used;
    // The time column; the number columns then, entry by entry, a run of rows that take
    // one row after another at a time.
    // TimeAsWritten with the settings read once, not after each cell written.
    const auto asWritten = [offset = Settings.TimeOffset, excelTime = Settings.ExcelTime != 0](double time) {
        const double shifted = time + offset;
        return excelTime ? TimeToDate(shifted) : shifted;
    };
    if (rowByRow) {
        for (size_t i = 0; i < rowCount; ++i)
            cells[i * width] = asWritten(times[firstRow + i]);
        for (size_t e = 0; e < entries; ++e) {
            CopyStrided(columns[e] + firstRow, cells + 1 + e, rowCount, width);
            m_cursors[e].lastRow = int64_t{timedRows} - 1;
        }
        return used + rowCount * width;
    }
    bool mismatch = false;
    for (size_t i = 0; i < rowCount; ++i) {
        cells[i * width] = asWritten(m_rowPlan[i].time);
        mismatch = mismatch || m_rowPlan[i].row == kNoRow;
    }
    for (size_t i = 0; i < rowCount;) {
        const uint32_t start = m_rowPlan[i].row;
        size_t run = 1;
        if (start != kNoRow) {
            while (i + run < rowCount && m_rowPlan[i + run].row == start + run)
                ++run;
            for (size_t e = 0; e < entries; ++e)
                CopyStrided(columns[e] + start, cells + i * width + 1 + e, run, width);
        }
        i += run;
    }
    int64_t lastRow = rowCount > 0 && !mismatch ? int64_t{m_rowPlan.back().row} : -1;
    for (size_t i = 0; i < rowCount && mismatch; ++i) {
        const uint32_t taken = m_rowPlan[i].row;
        if (taken != kNoRow) {
            lastRow = taken;
            continue;
        }
        for (size_t e = 0; e < entries; ++e) {
            m_cursors[e].lastRow = lastRow;
            MismatchCell(e, used + i * width + 1 + e);
        }
        // A repeated value told the entries what they wrote last.
        if (!Settings.AlignMismatchEmpty) lastRow = -1;
    }
    for (size_t e = 0; e < entries; ++e)
        m_cursors[e].lastRow = lastRow;
    return used + rowCount * width;
}

int CLoggingCore::CollectIntervalRow(double, uint32_t& width) {
    const SLoggingSettings& s = Settings;
    const double nan = GetNaN();
    bool any = false;
    width = 1;
    for (const auto& entry : Channels) {
        any = any || entry->Pending.GetRows() > 0;
        width += static_cast<uint32_t>(std::max(entry->ColumnCount, 0));
    }
    if (!any) {
        ClearCells();
        return 1;
    }

    Rows.Values.assign(width, nan);
    Rows.Figures.assign(width, 0);
    Rows.Kinds.assign(width, kCellNumber);
    Rows.Texts.resize(width);
    for (auto& text : Rows.Texts)
        text.clear();
    SetCell(0, TimeCell(GetClockTime()), s.TimeSigFigs, kCellTime, nullptr);

    size_t cell = 1;
    for (auto& entryPtr : Channels) {
        if (!CycleGoesOn()) return 0;
        CLoggingChannel& entry = *entryPtr;
        const CValue* source = &entry.Pending;
        if (!s.Snapshot && !entry.Pending.IsString() && entry.Pending.GetRows() > 0) {
            CValue::MeanAlong(entry.Pending, m_mean, 0);
            source = &m_mean;
        }
        const uint32_t rows = source->GetRows();
        const bool text = source->IsString();
        for (int32_t k = 0; k < entry.ColumnCount; ++k, ++cell) {
            double number = nan;
            if (rows == 0 || !ReadCell(*source, rows - 1, k, text, number, m_text)) continue; // stays empty
            if (text)
                SetCell(cell, nan, 0, kCellText, &m_text);
            else
                SetCell(cell, number, entry.Figures, kCellNumber, nullptr);
        }
    }
    return 0;
}

void CLoggingCore::BuildColumnNames(uint32_t width) {
    // The fixed-interval row has one time column whatever IncludeAllTime says, and so
    // have its names.
    const bool allTime = Settings.IncludeAllTime && Settings.LoggingAllValues;
    Rows.Names.assign(std::max<size_t>(width, Channels.size()), std::string());
    size_t i = 0;
    if (!allTime) Rows.Names[i++] = "TheTime";
    const auto add = [&](std::string name) {
        if (i < Rows.Names.size()) Rows.Names[i] = std::move(name);
        ++i;
    };
    for (const auto& entry : Channels) {
        if (!CycleGoesOn()) return;
        if (allTime) add("Time_" + entry->Name);
        if (entry->ColumnCount == 1) {
            add(entry->Name);
        } else {
            for (int32_t k = 0; k < entry->ColumnCount; ++k)
                add(entry->Name + "_" + std::to_string(k));
        }
    }
}
