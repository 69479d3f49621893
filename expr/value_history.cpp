// CValue: histories (rows entering at the front of a fixed-capacity ring) and the
// operations that add, remove and re-time rows.
#include <algorithm>
#include <atomic>
#include <new>
#include <memory>

#include "core/clock.h"
#include "core/number_format.h"
#include "expr/value.h"

namespace {

// Text of message 8205.
constexpr const char* kNoTimeMessage = "C1112 Tried to do a GetTime() on a value without any time associated";

// The source in plain order. A ring, or this value itself, is read from an unrolled copy
// (made only then: adding a row to a history must stay a plain copy of the row).
const CValue& PlainSource(const CValue& source, const CValue* self, std::unique_ptr<CValue>& scratch) {
    // A value with its front at slot 0, or with no times, already lies in plain order and is read
    // in place. This value itself is copied even then, because the callers clear, resize and
    // insert into their own storage while they still read the source.
    if (&source != self && (source.GetCurrentIndex() == 0 || !source.HasTimes())) return source;
    scratch = std::make_unique<CValue>();
    // The source is const, so the turning happens in the copy. The returned reference points into
    // scratch, which the caller must keep alive as long as it reads the rows.
    scratch->Copy(source);
    scratch->Unroll();
    return *scratch;
}

// Slots a history ring takes at its first row (or the capacity, when smaller).
constexpr uint64_t kFirstHistorySlots = 16;

std::atomic<bool> g_failHistoryGrowth{false};

} // namespace

// The switch holds for every value in the process until it is set back. It makes only growth fail;
// a resize to the same or a smaller slot count goes through.
void CValue::FailHistoryGrowthForTest(bool fail) { g_failHistoryGrowth = fail; }

// Sets the element storage and the times to the given slot count; false when memory ran out. Rows
// are cut or added at the end of the storage and neither m_nRows nor m_nCurrent is adjusted, so
// the caller must unroll first and correct the row count afterwards.
bool CValue::ResizeRing(uint64_t slots, uint64_t rowSize, bool texts) {
    try {
        // Thrown before any vector is touched, and not for the slot count already held, so the
        // fallback call in AddToHistory gets past it.
        if (slots > m_times.size() && g_failHistoryGrowth) throw std::bad_alloc();
        // Exact allocations: reserve before resizing, give back what a shrink frees.
        if (texts) {
            m_texts.reserve(slots * rowSize);
            m_texts.resize(slots * rowSize);
            m_texts.shrink_to_fit();
        } else {
            m_numbers.reserve(slots * rowSize);
            ResizeNumbers(slots * rowSize);
            m_numbers.shrink_to_fit();
        }
        // The times change last. When the element storage throws, m_times.size() still tells the
        // old slot count, which is what AddToHistory goes back to.
        m_times.reserve(slots);
        m_times.resize(slots, 0.0);
        m_times.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Puts the source's rows in front of this history, oldest first. Answers 1 when old rows fell out,
// 0 when none did or nothing was added, and kHistoryOutOfMemory when the ring could not be
// resized. With count given, rows share slots: at limit 3 and *count 0, the first two rows
// overwrite the front slot and the third takes a new one and sets *count back to 0.
int CValue::AddToHistory(const CValue& sourceIn, uint32_t capacity, uint32_t limit, uint32_t* count) {
    if (m_nHandles || sourceIn.m_nHandles) return 0;
    if (capacity == 0) capacity = 1;
    std::unique_ptr<CValue> scratch;
    const CValue& source = PlainSource(sourceIn, this, scratch);

    const bool sourceTexts = source.IsString();
    const bool hasElements = !m_numbers.empty() || !m_texts.empty();
    // A history holds one kind and one shape of row, so a source that differs in either starts it
    // afresh.
    if (hasElements && IsString() != sourceTexts) Clear();
    if (m_nRows > 0 && (m_nColumns != source.m_nColumns || m_nDepth != source.m_nDepth)) Clear();
    m_nColumns = source.m_nColumns;
    m_nDepth = source.m_nDepth;

    // A source without times adds nothing, but by this point a mismatch has already cleared the
    // old rows and the source's shape has been taken over.
    if (source.m_times.empty()) return 0;
    // A value without times cannot become a history.
    if ((!m_numbers.empty() || !m_texts.empty()) && m_times.empty()) return 0;

    const uint64_t rowSize = RowSize();
    const size_t sourceElements = sourceTexts ? source.m_texts.size() : source.m_numbers.size();
    // Only rows the source really holds take part.
    const uint32_t sourceRows =
        static_cast<uint32_t>(std::min<uint64_t>(source.m_nRows, rowSize ? sourceElements / rowSize : 0));
    if (sourceRows == 0) return 0;

    // Newest-first sources are walked from the end, so their newest row lands in front.
    const bool newestFirst =
        sourceRows > 1 && source.m_times.size() == sourceRows && !(source.m_times[1] > source.m_times[0]);

    // The ring grows as rows arrive (doubling, up to the capacity) instead of taking the
    // whole capacity at the first row; a lowered capacity shrinks it at once.
    const uint64_t slots = m_times.size();
    // With capacity 100 and rows coming singly, the first row takes 16 slots, the 17th makes it
    // 32, the 33rd 64, and the 65th 100, since doubling to 128 would pass the capacity. From then
    // on wanted stays at 100 and nothing is allocated.
    const uint64_t wanted = std::min<uint64_t>(capacity, uint64_t{m_nRows} + sourceRows);
    uint64_t target = slots;
    if (slots > capacity)
        target = capacity;
    else if (slots < wanted)
        target = std::min<uint64_t>(capacity, std::max({wanted, slots * 2, kFirstHistorySlots}));
    const size_t elements = sourceTexts ? m_texts.size() : m_numbers.size();
    bool outOfMemory = false;
    // Element storage that does not match the slot count is rebuilt too, since the copies below
    // index it by slot without a further check.
    if (target != slots || elements != slots * rowSize) {
        // Resizing works at the end of the storage, so the newest row must be at slot 0 first. In
        // a ring of 4 with its front at slot 3 the order is 3, 0, 1, 2; growing it as it stands
        // would put the blank slots 4 and up between the newest row and the next. When shrinking,
        // the rows cut are then the oldest.
        Unroll();
        if (!ResizeRing(target, rowSize, sourceTexts)) {
            // Memory ran out: the ring keeps the slots it has and the newest rows win.
            outOfMemory = true;
            // The failed attempt may have resized the elements but not the times; this brings both
            // back to the old slot count.
            ResizeRing(slots, rowSize, sourceTexts);
        }
        m_nRows = std::min<uint32_t>(m_nRows, static_cast<uint32_t>(m_times.size()));
    }
    const uint32_t ringSlots = static_cast<uint32_t>(m_times.size());
    // Not even the first slots could be had, so there is nowhere to write a row.
    if (ringSlots == 0) return kHistoryOutOfMemory;

    for (uint32_t n = 0; n < sourceRows; ++n) {
        // Three newest-first rows are read as 2, 1, 0, so row 0 is written last and ends up in
        // front.
        const uint32_t r = newestFirst ? sourceRows - 1 - n : n;
        bool newSlot = true;
        if (count) {
            ++*count;
            if (*count >= limit)
                *count = 0;
            else
                newSlot = false;
        }
        if (newSlot) {
            // May pass ringSlots during the loop; it is cut back once all rows are in.
            ++m_nRows;
            // The front steps backwards and wraps, in a ring of 16 from 0 to 15 and then 14. In a
            // full ring the slot it reaches holds the oldest row, which the new one overwrites.
            m_nCurrent = m_nCurrent == 0 ? ringSlots - 1 : m_nCurrent - 1;
        }
        const uint64_t to = uint64_t{m_nCurrent} * rowSize;
        const uint64_t from = uint64_t{r} * rowSize;
        if (sourceTexts)
            std::copy_n(source.m_texts.begin() + static_cast<ptrdiff_t>(from), rowSize,
                        m_texts.begin() + static_cast<ptrdiff_t>(to));
        else
            std::copy_n(source.m_numbers.begin() + static_cast<ptrdiff_t>(from), rowSize,
                        m_numbers.begin() + static_cast<ptrdiff_t>(to));
        m_times[m_nCurrent] = r < source.m_times.size() ? source.m_times[r] : 0.0;
    }

    // Counts calls that stored rows, not the rows themselves.
    ++m_nAddCount;
    int dropped = 0;
    if (m_nRows > ringSlots) {
        m_nRows = ringSlots;
        // A flag rather than a number: it is 1 however many rows fell out.
        dropped = 1;
    }
    Validate();
    // Running out of memory outranks a dropped row in the answer. The new rows have been stored
    // all the same, in the slots that were there.
    return outOfMemory ? kHistoryOutOfMemory : dropped;
}

// Adds the source's rows behind the ones held here. When shape, text or number kind, or handle
// state do not match, the old rows are discarded and the source's rows stand alone.
void CValue::AppendAlong(const CValue& sourceIn, int dimension) {
    // Appending along columns or depth is not defined.
    if (dimension != 0) return;
    std::unique_ptr<CValue> scratch;
    // Appending a value to itself reads from a copy, as a vector cannot insert a range of its own
    // elements.
    const CValue& source = PlainSource(sourceIn, this, scratch);

    Unroll();
    const bool flagsDiffer = m_nHandles != source.m_nHandles;
    if (m_nColumns != source.m_nColumns || m_nDepth != source.m_nDepth || IsString() != source.IsString() ||
        (flagsDiffer && (m_nRows > 0 || !m_numbers.empty())))
        Clear();
    m_nHandles = source.m_nHandles;
    // An empty value (cleared just now, or never filled) takes the source's shape.
    if (m_nRows == 0) {
        m_nColumns = source.m_nColumns;
        m_nDepth = source.m_nDepth;
    }

    // Elements left beyond the rows would otherwise sit between the old rows and the new.
    const uint64_t kept = ElementCount();
    if (IsString()) {
        if (m_texts.size() > kept) m_texts.resize(kept);
    } else if (m_numbers.size() > kept) {
        ResizeNumbers(kept);
    }
    if (m_times.size() > m_nRows) m_times.resize(m_nRows);

    // The source may store fewer elements than its shape claims, so the copy stops at whichever is
    // smaller.
    const uint64_t count = std::min<uint64_t>(
        source.ElementCount(), source.IsString() ? source.m_texts.size() : source.m_numbers.size());
    if (source.IsString()) {
        m_texts.insert(m_texts.end(), source.m_texts.begin(),
                       source.m_texts.begin() + static_cast<ptrdiff_t>(count));
    } else {
        const size_t first = m_numbers.size();
        m_numbers.insert(m_numbers.end(), source.m_numbers.begin(),
                         source.m_numbers.begin() + static_cast<ptrdiff_t>(count));
        // Copied handles need references of their own beside the source's. Only the new range is
        // counted, because the earlier elements got theirs when they came in.
        AddRefRange(first, count);
    }
    const size_t times = std::min<size_t>(source.m_nRows, source.m_times.size());
    m_times.insert(m_times.end(), source.m_times.begin(),
                   source.m_times.begin() + static_cast<ptrdiff_t>(times));
    m_nRows += source.m_nRows;
    // Times are kept one per row or not at all: 3 timed rows followed by 2 untimed ones would
    // leave 3 times for 5 rows, so all are dropped.
    if (m_times.size() != m_nRows) m_times.clear();
    Validate();
}

// Inserts the source's rows before the given row. The source is changed as well: it is unrolled
// and, when this value has rows, converted in place to this value's kind, and it stays so after
// the call.
void CValue::InsertRowsAt(int64_t row, CValue& source) {
    if (&source == this) {
        CValue copy;
        copy.Copy(source);
        InsertRowsAt(row, copy);
        return;
    }
    m_nKind = 0;
    // Handles and plain values never share one value. A mismatch in either direction discards the
    // rows held here, and the insertion then fills an empty value.
    if (source.m_nHandles && !m_nHandles) {
        Clear();
        m_nHandles = 1;
    } else if (!source.m_nHandles && m_nHandles) {
        Clear();
    }
    m_nHandles = source.m_nHandles;
    source.Unroll();
    if (m_nRows > 0) {
        if (IsString())
            source.NumbersToStrings();
        else
            source.StringsToNumbers();
    } else {
        // An empty value takes the source's kind and shape.
        if (source.IsString())
            DropNumbers();
        else
            m_texts.clear();
        m_nColumns = source.m_nColumns;
        m_nDepth = source.m_nDepth;
    }
    m_nKind = source.m_nKind;
    Unroll();
    // A row outside the value goes to the nearest end: with 4 rows, -5 inserts at the front and 9
    // appends.
    row = std::clamp<int64_t>(row, 0, m_nRows);

    const uint64_t rowSize = RowSize();
    const uint64_t at = static_cast<uint64_t>(row) * rowSize;
    // Times go in only where this value keeps one per row (or has no rows yet).
    if (!source.m_times.empty() && (m_nRows == 0 || !m_times.empty()) &&
        static_cast<size_t>(row) <= m_times.size()) {
        const size_t times = std::min<size_t>(source.m_nRows, source.m_times.size());
        m_times.insert(m_times.begin() + row, source.m_times.begin(),
                       source.m_times.begin() + static_cast<ptrdiff_t>(times));
    }
    const uint64_t count = std::min<uint64_t>(
        source.ElementCount(), source.IsString() ? source.m_texts.size() : source.m_numbers.size());
    if (IsString() || source.IsString()) {
        // Storage shorter than the row count would put the position past its end; the rows are
        // then appended to what is there.
        const size_t pos = std::min<size_t>(at, m_texts.size());
        m_texts.insert(m_texts.begin() + static_cast<ptrdiff_t>(pos), source.m_texts.begin(),
                       source.m_texts.begin() + static_cast<ptrdiff_t>(count));
    } else {
        const size_t pos = std::min<size_t>(at, m_numbers.size());
        m_numbers.insert(m_numbers.begin() + static_cast<ptrdiff_t>(pos), source.m_numbers.begin(),
                         source.m_numbers.begin() + static_cast<ptrdiff_t>(count));
        AddRefRange(pos, count);
    }
    m_nRows += source.m_nRows;
    Validate();
}

void CValue::RemoveRows(int64_t first, int64_t count) {
    if (first < 0 || count < 1 || first >= m_nRows) return;
    // A count reaching past the end is cut: of 5 rows, first 3 and count 10 removes 2. This also
    // keeps the subtraction from m_nRows below from wrapping.
    count = std::min<int64_t>(count, m_nRows - first);
    if (!m_times.empty() && static_cast<size_t>(first) < m_times.size()) {
        const size_t n = std::min<size_t>(count, m_times.size() - first);
        m_times.erase(m_times.begin() + first, m_times.begin() + first + static_cast<ptrdiff_t>(n));
    }
    const uint64_t rowSize = RowSize();
    const uint64_t from = static_cast<uint64_t>(first) * rowSize;
    if (IsString()) {
        if (from < m_texts.size()) {
            const uint64_t n = std::min<uint64_t>(count * rowSize, m_texts.size() - from);
            m_texts.erase(m_texts.begin() + static_cast<ptrdiff_t>(from),
                          m_texts.begin() + static_cast<ptrdiff_t>(from + n));
        }
    } else if (from < m_numbers.size()) {
        const uint64_t n = std::min<uint64_t>(count * rowSize, m_numbers.size() - from);
        // The stored numbers are the record of which references this value holds, so they must be
        // released before they are erased.
        if (m_nHandles)
            for (uint64_t i = from; i < from + n; ++i)
                ReleaseValueId(m_numbers[i]);
        m_numbers.erase(m_numbers.begin() + static_cast<ptrdiff_t>(from),
                        m_numbers.begin() + static_cast<ptrdiff_t>(from + n));
    }
    m_numbers.shrink_to_fit();
    m_texts.shrink_to_fit();
    m_times.shrink_to_fit();
    m_nRows -= static_cast<uint32_t>(count);
    Validate();
}

// Keeps at most the first n rows, which in a newest-first history are the newest. A value without
// times keeps its rows unless n is 0, which clears either sort. Handles are released whatever n
// is.
void CValue::TruncateRows(uint32_t n) {
    ReleaseHandles();
    if (n == 0) {
        Clear();
        return;
    }
    Unroll();
    n = std::min(n, m_nRows);
    Validate();
    if (m_times.empty()) return;
    // Set before the resizes, because ElementCount() has to give the size for the shortened value.
    m_nRows = n;
    if (IsString())
        m_texts.resize(ElementCount());
    else
        m_numbers.resize(ElementCount(), 0.0);
    m_times.resize(n, 0.0);
    m_numbers.shrink_to_fit();
    m_texts.shrink_to_fit();
    m_times.shrink_to_fit();
}

// Looks from the last row back to the first one not later than time, so the times must rise with
// the row. For times 1, 2, 3, 5 and time 3 it stops at index 2 and answers 3; a row exactly at
// time counts.
uint32_t CValue::CountRowsUpTo(double time) const {
    // Signed, so that the index can reach -1 when all rows are later or there are none, which
    // gives 0.
    int64_t i = static_cast<int64_t>(std::min<size_t>(m_nRows, m_times.size())) - 1;
    while (i >= 0 && m_times[static_cast<size_t>(i)] > time)
        --i;
    return static_cast<uint32_t>(i + 1);
}

// The count must not exceed the number of times, which CountRowsUpTo ensures for both callers. No
// handle references are released here; the callers turn handle values away beforehand.
void CValue::RemoveLeadingRows(uint32_t count) {
    m_times.erase(m_times.begin(), m_times.begin() + count);
    const uint64_t n = uint64_t{count} * RowSize();
    if (IsString()) {
        m_texts.erase(m_texts.begin(),
                      m_texts.begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(n, m_texts.size())));
    } else {
        m_numbers.erase(m_numbers.begin(),
                        m_numbers.begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(n, m_numbers.size())));
    }
    m_nRows = static_cast<uint32_t>(m_times.size());
}

// Moves the rows up to time into destination. The destination is left as it was when this value
// holds handles, rows or times are missing, or it is this value itself; otherwise it is cleared,
// even if no row is early enough.
void CValue::TakeRowsUpTo(double time, CValue& destination) {
    if (&destination == this || m_nHandles || m_nRows == 0 || m_times.empty()) return;
    const uint32_t count = CountRowsUpTo(time);
    destination.Clear();
    if (count == 0) return;
    const uint64_t n = uint64_t{count} * RowSize();
    destination.m_nRows = count;
    destination.m_nColumns = m_nColumns;
    destination.m_nDepth = m_nDepth;
    destination.m_times.assign(m_times.begin(), m_times.begin() + count);
    if (IsString())
        destination.m_texts.assign(
            m_texts.begin(), m_texts.begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(n, m_texts.size())));
    else
        destination.m_numbers.assign(m_numbers.begin(),
                                     m_numbers.begin() +
                                         static_cast<ptrdiff_t>(std::min<uint64_t>(n, m_numbers.size())));
    destination.Validate();
    // Only after the destination has its copy are the rows taken out here.
    RemoveLeadingRows(count);
}

// The same cut as TakeRowsUpTo, with the rows discarded instead of handed over.
void CValue::DropRowsUpTo(double time) {
    if (m_nHandles || m_nRows == 0 || m_times.empty()) return;
    const uint32_t count = CountRowsUpTo(time);
    if (count > 0) RemoveLeadingRows(count);
}

// Overwrites the numbers of the rows in the range with NaN and keeps the rows and their times.
// Time and number are matched by slot, so a turned ring needs no unrolling.
void CValue::BlankTimeRange(double t1, double t2) {
    if (m_nHandles || m_times.empty()) return;
    // For positive times both ends are widened by a hundred-trillionth of their size, so a time
    // that differs from a limit only by rounding still counts. At 1,000,000,000 the margin is
    // 0.00001.
    const double low = t1 - t1 * 1e-14;
    const double high = t2 * (1 + 1e-14);
    const auto inRange = [&](double t) { return t >= low && t <= high; };
    if (m_nColumns == 1) {
        // Asking for one number per time also turns away a single column with depth above 1.
        if (m_times.size() != m_numbers.size() || m_nRows == 0) return;
        for (size_t i = 0; i < m_times.size(); ++i)
            if (inRange(m_times[i])) m_numbers[i] = kNaN;
    } else if (m_nDepth == 1) {
        if (m_nRows < m_times.size() || uint64_t{m_nRows} * m_nColumns < m_numbers.size() || m_nRows == 0)
            return;
        for (size_t i = 0; i < m_times.size(); ++i) {
            if (!inRange(m_times[i])) continue;
            for (uint64_t c = 0; c < m_nColumns; ++c) {
                // Row i begins at i times the column count: with 3 columns, row 2 covers elements
                // 6 to 8.
                const uint64_t index = i * m_nColumns + c;
                if (index < m_numbers.size()) m_numbers[index] = kNaN;
            }
        }
    }
}

void CValue::StampTimes() {
    if (m_nRows == 0 || !m_times.empty()) return;
    // The clock is read once, so all rows get the same time.
    m_times.assign(m_nRows, GetClockTime());
}

// Takes the source's numbers as times for the rows from row on, adding rows where they run past
// the end. A row of -2 does nothing, and other negative rows mean 0. With 4 rows, row 3 and 3
// source rows, the value grows to 6 rows and rows 3 to 5 are timed.
void CValue::SetTimesAt(const CValue& source, int64_t row) {
    if (row == -2) return;
    if (row < 0) row = 0;
    // Copied out first, since the source may be this value, whose numbers are resized or dropped
    // below.
    std::vector<double> values(source.m_numbers.begin(),
                               source.m_numbers.begin() + static_cast<ptrdiff_t>(std::min<size_t>(
                                                              source.m_nRows, source.m_numbers.size())));
    const uint64_t rows = std::max<uint64_t>(m_nRows, static_cast<uint64_t>(row) + source.m_nRows);
    m_nRows = static_cast<uint32_t>(std::min<uint64_t>(rows, UINT32_MAX));
    if (IsString()) {
        m_texts.resize(ElementCount());
        DropNumbers();
    } else {
        ResizeNumbers(ElementCount());
        m_texts.clear();
    }
    m_times.resize(m_nRows, 0.0);
    for (size_t i = 0; i < values.size() && static_cast<uint64_t>(row) + i < m_times.size(); ++i)
        m_times[static_cast<size_t>(row) + i] = values[i];
}

// Turns this value into one column holding the source's times as numbers. A source without times
// leaves it unchanged, and error may be null.
bool CValue::SetFromTimes(const CValue& source, std::string* error) {
    if (source.m_times.empty()) {
        if (error) *error = kNoTimeMessage;
        return false;
    }
    Copy(source);
    // Must come before the times are read, so that they follow row order and not slot order.
    Unroll();
    // The references go while the handle numbers are still there; the next line overwrites them.
    ReleaseHandles();
    m_numbers = m_times;
    m_texts.clear();
    m_nColumns = 1;
    m_nDepth = 1;
    return true;
}
