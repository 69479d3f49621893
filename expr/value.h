#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/doc_exposer.h"

class CArray3D;
class CSubsetRange;
namespace Json {
class Value;
}

// The one value type of the system: every expression result, script variable, compiled
// constant and channel history. It holds rows x columns x depth elements that are all
// numbers or all texts, an optional time per row (seconds since 1970, local time), and
// the bookkeeping that lets it serve as a fixed-capacity history.
//
// Flat order: element (r, c, d) lies at d + depth * (c + columns * r) of the element
// array, depth fastest, then columns, then rows. The element array may hold more than
// rows x columns x depth elements (a history's capacity), never fewer (Validate).
//
// History ring: the capacity is the size of the times array; logical row k (0 = newest)
// lies in slot (current + k) % capacity. A new row goes into slot current - 1 (wrapping),
// which becomes the current slot. Whole-array operations first Unroll the ring into plain
// order (current 0). Positional accessors (GetNumberAt, GetFlatNumber, GetTimeAt ...) read
// stored slots; GetNumber, GetString and GetTime read the newest row.
//
// Object handles: with the handle flag set, every number of the element array is the id
// of a registry object, and the value holds exactly one registry reference per element.
// Every operation that copies in, overwrites, trims or drops ids keeps that count.
//
// A value has no lock; its owner serialises access.
class CValue : public CDocExposer {
    KV_DECLARE_SERIAL(CValue)

public:
    CValue() = default;
    ~CValue() override;

    // --- Data model -------------------------------------------------------------------

    // Empties the value (releasing handles): rows 0, columns 1, depth 1, kind 0, current
    // index 0, no elements, times or pointer name. The scope and the add counter stay.
    void Clear();
    // Gives up the handle references; the ids stay as plain numbers.
    void ReleaseHandles();
    // Restores "at least rows x columns x depth elements" by making the value a column of
    // all its elements when it does not hold.
    void Validate();
    // Puts a history into plain order (current index 0, newest row first). When the ring
    // had to be rotated the element array is trimmed to rows x columns x depth; the times
    // keep their capacity.
    void Unroll();

    bool IsString() const { return !m_texts.empty(); }
    bool IsSingleValue() const { return m_nRows == 1 && m_nColumns == 1 && m_nDepth == 1; }
    bool IsColumn() const { return m_nColumns == 1 && m_nDepth == 1 && m_nRows != 1; }
    bool HasHandles() const { return m_nHandles != 0; }
    bool HasTimes() const { return !m_times.empty(); }
    // One plain number: a single element that is a number, at most one time, no handle,
    // pointer or ring offset.
    bool IsPlainNumber() const {
        return m_nRows == 1 && m_nColumns == 1 && m_nDepth == 1 && m_numbers.size() == 1 && m_times.size() <= 1 &&
               m_texts.empty() && m_nHandles == 0 && m_nKind == 0 && m_nCurrent == 0 && !m_pScope && m_strText.empty();
    }

    // Archive form version 5 (reads 1 to 5). Storing unrolls first. See value.cpp.
    void Serialize(CArchive& ar) override;

    uint32_t GetRows() const { return m_nRows; }
    uint32_t GetNumRows() const { return m_nRows; }
    uint32_t GetNumCols() const { return m_nColumns; }
    uint32_t GetDepth() const { return m_nDepth; }
    uint64_t GetNumRowsCols() const { return uint64_t{m_nRows} * m_nColumns; }
    uint32_t GetCurrentIndex() const { return m_nCurrent; }
    uint32_t GetAddCount() const { return m_nAddCount; }
    void SetAddCount(uint32_t count) { m_nAddCount = count; }

    // The stored arrays, in stored (not newest-first) order.
    const std::vector<double>& Numbers() const { return m_numbers; }
    const std::vector<double>& Times() const { return m_times; }
    const std::vector<std::string>& Texts() const { return m_texts; }

    // A pointer value (kind 1) stands for the object named by its pointer name, resolved
    // in its scope object (borrowed; filled by the evaluator).
    uint32_t GetKind() const { return m_nKind; }
    void SetKind(uint32_t kind) { m_nKind = kind; }
    const std::string& GetPointerName() const { return m_strText; }
    void SetPointerName(const std::string& name) { m_strText = name; }
    CkvObject* GetPointerScope() const { return m_pScope; }
    void SetPointerScope(CkvObject* scope) { m_pScope = scope; }

    // --- Whole-value setters ----------------------------------------------------------

    // A single number (or text); one row time when time is not 0, else no times.
    void SetNumber(double number, double time = 0);
    void SetString(const std::string& text, double time = 0);
    // A single handle: the reference on the id is taken before the old ones are released,
    // so setting the id the value already holds keeps the object alive.
    void SetObjectHandle(uint64_t id);
    // The named constant of a keyword code 158..181; other codes change nothing.
    void SetConstant(int code);
    // The same as SetFromBuffer(&number, 1, 1, 1, time), written in place when the value
    // already is one plain number with a time exactly when one is given.
    void SetSingleNumber(double number, const double* time) {
        if (m_nHandles == 0 && m_nKind == 0 && m_nRows == 1 && m_nColumns == 1 && m_nDepth == 1 && m_nCurrent == 0 &&
            m_numbers.size() == 1 && m_texts.empty() && m_strText.empty() && m_times.size() == (time ? 1u : 0u)) {
            m_numbers[0] = number;
            if (time) m_times[0] = *time;
            return;
        }
        SetFromBuffer(&number, 1, 1, 1, time);
    }
    // rows x columns x depth numbers from the buffer, and rows times when given.
    void SetFromBuffer(const double* numbers, uint32_t rows, uint32_t columns, uint32_t depth,
                       const double* times = nullptr);
    // The arrays copied whole, the dimensions set, then Validate.
    void SetFromDoubleArrays(const std::vector<double>& numbers, uint32_t rows, uint32_t columns,
                             uint32_t depth, const std::vector<double>* times = nullptr);
    void SetFromFloatArrays(const std::vector<float>& numbers, uint32_t rows, uint32_t columns,
                            uint32_t depth, const std::vector<double>* times = nullptr);
    void SetFromStringArray(const std::vector<std::string>& texts, uint32_t rows, uint32_t columns,
                            uint32_t depth, const std::vector<double>* times = nullptr);
    // One row; one time when time is not 0.
    void SetFromFloatArray(const std::vector<float>& numbers, uint32_t columns, uint32_t depth, double time);
    void SetFromDWordArray(const std::vector<uint32_t>& numbers, uint32_t columns, uint32_t depth,
                           double time);
    // Rows, columns and depth become the array's third, second and first extent; the times
    // stay only when their count equals the new rows.
    void SetFromKitArray(const CArray3D& array);

    // --- Sizing and single elements ---------------------------------------------------

    // Raises each dimension to at least the given one (never shrinks), sizes the element
    // array of the chosen kind to exactly rows x columns x depth (emptying the other kind)
    // and the times (when there are any) to rows. With clearFirst the value is cleared.
    void SetSize(uint32_t rows, uint32_t columns, uint32_t depth, bool text, bool clearFirst);
    // Unrolls, grows to hold the element, stores it; a time that is not 0 sets the row's time.
    void SetNumberAt(double number, double time, uint32_t row, uint32_t column, uint32_t depth);
    void SetStringAt(const std::string& text, double time, uint32_t row, uint32_t column, uint32_t depth);
    // False (out untouched) unless the value holds that kind and the element exists.
    bool GetNumberAt(double& out, uint32_t row, uint32_t column, uint32_t depth) const;
    bool GetStringAt(std::string& out, uint32_t row, uint32_t column, uint32_t depth) const;
    bool GetFlatNumber(uint64_t index, double& out) const;
    bool GetFlatString(uint64_t index, std::string& out) const;
    // The first id of a handle value, else 0.
    uint64_t GetFirstHandle() const;

    // --- Scalar views -----------------------------------------------------------------

    // The one number or text that stands for the whole value: the newest row; a value that
    // is neither single nor a column gives the mean of its newest row (with times) or of
    // all its numbers (without).
    double GetNumber();
    std::string GetString();
    double GetTime() const;
    uint32_t GetTimeCount() const { return m_times.empty() ? 0 : m_nRows; }
    // False for a handle value (out untouched); out of range writes the NaN marker.
    bool GetTimeAt(uint32_t slot, double& out) const;

    // --- Copies out (false for handle values and values without rows) ----------------

    bool GetNumberArray(std::vector<double>& out);
    bool GetStringArray(std::vector<std::string>& out);
    bool GetTimeArray(std::vector<double>& out);
    // The columns of one logical row of a number value of depth 1 and several columns.
    bool GetRowAsFloats(std::vector<float>& out, uint32_t row) const;

    // --- Histories and row operations -------------------------------------------------

    // Adds the source's rows at the front of this history of the given capacity. With a
    // running count, a new row starts only each time the count reaches the limit; the
    // additions between overwrite the newest row. The ring grows as rows arrive, up to
    // the capacity. 1 when rows beyond the capacity were dropped; kHistoryOutOfMemory when
    // the ring could not grow (it keeps the slots it has, dropping its oldest rows, and
    // takes nothing when it has none).
    int AddToHistory(const CValue& source, uint32_t capacity, uint32_t limit, uint32_t* count);
    static constexpr int kHistoryOutOfMemory = 2;
    // Test seam: while set, a history ring that must grow fails as if memory ran out.
    static void FailHistoryGrowthForTest(bool fail);
    // Appends the source's rows after this value's rows (only dimension 0 is defined).
    void AppendAlong(const CValue& source, int dimension);
    // Inserts the source's rows before the row; the source is converted to this value's
    // element kind in place.
    void InsertRowsAt(int64_t row, CValue& source);
    void RemoveRows(int64_t first, int64_t count);
    // Keeps the newest n rows of a value with times; gives up handle references.
    void TruncateRows(uint32_t n);
    // On rows in ascending time order: moves (or drops) the leading rows whose times are
    // at or before the time, up to the last such row.
    void TakeRowsUpTo(double time, CValue& destination);
    void DropRowsUpTo(double time);
    // Sets every element of the rows whose times lie in [t1, t2] to the NaN marker.
    void BlankTimeRange(double t1, double t2);
    // Gives a value without times the current time on every row.
    void StampTimes();
    // Orders the rows of a value with one time per row newest first (a stable sort, so
    // rows of equal time keep their order). Other values are left as they are.
    void SortByTime();
    // The source's numbers become the times of rows from the index on (-2: nothing).
    void SetTimesAt(const CValue& source, int64_t row);
    // This value becomes the source's times as numbers; false (and the message) without times.
    bool SetFromTimes(const CValue& source, std::string* error = nullptr);

    // --- Statistics along a dimension (0 rows, 1 columns, 2 depth) --------------------
    // The result is cleared and sized to the reduced shape first. Mean, sum, minimum and
    // maximum skip elements that are not finite or above 1e100; variance and standard
    // deviation skip only those above 1e100.

    static void MeanAlong(const CValue& source, CValue& result, int dimension);
    static void SumAlong(const CValue& source, CValue& result, int dimension);
    static void MinAlong(const CValue& source, CValue& result, int dimension);
    static void MaxAlong(const CValue& source, CValue& result, int dimension);
    static void VarianceAlong(const CValue& source, CValue& result, int dimension);
    static void StdDevAlong(const CValue& source, CValue& result, int dimension);

    // --- Built-in functions and operators --------------------------------------------
    // Each fills this value (the result) with the function or operator of the keyword
    // code applied to the operands; false with the message in error on failure (some
    // failures leave error empty). The operands are unrolled in place; their contents
    // stay. Safe to call from several threads on distinct values.

    bool ApplyBinaryFunction(CValue& first, CValue& second, int code, std::string& error);
    bool ApplyUnaryFunction(CValue& operand, int code, std::string& error);
    // A statistic (Mean, Sum, Min, Max, Variance, StdDev along any dimension) of an
    // operand read where it lies, a history ring included, which is neither unrolled nor
    // changed: the result and message ApplyUnaryFunction gives for the same code.
    // False with an empty message for codes that are not statistics.
    static bool IsStatisticCode(int code);
    bool ApplyStatistic(const CValue& operand, int code, std::string& error);
    // The logical rows [first, last] that Subset(from, to, -1, -1, -1, -1) copies of a column
    // of numbers without handles, when every slot they lie in is held (the copy pads
    // nothing), so that they can be read in place; false for any other subset or value,
    // and for an empty one.
    bool RowsOfSubset(double from, double to, uint64_t& first, uint64_t& last) const;
    // RowsOfSubset in two steps, for bounds fixed beforehand: what the bounds alone name
    // (last kAllRows: up to the newest), false when they name no rows read in place;
    // then the rows of this value they give.
    static constexpr uint64_t kAllRows = UINT64_MAX;
    static bool RowBoundsOfSubset(double from, double to, uint64_t& first, uint64_t& last);
    bool HeldRowsOfBounds(uint64_t& first, uint64_t& last) const;
    // A statistic along the rows (Mean, Sum, Min, Max, Variance, StdDev of a column) of the
    // rows [first, last] that RowsOfSubset gave, read in place: the result and message
    // ApplyStatistic gives for a copy of those rows. IsRowsStatisticCode tells the codes.
    static bool IsRowsStatisticCode(int code);
    bool ApplyStatisticToRows(const CValue& operand, uint64_t first, uint64_t last, int code, std::string& error);
    // The number (and, for a minimum or maximum of rows with times, the time) that
    // ApplyStatisticToRows gives for a rows statistic code, without a value to hold it.
    struct SRowsStatistic {
        double number = 0;
        double time = 0;
        bool hasTime = false;
    };
    static SRowsStatistic StatisticOfRows(const CValue& operand, uint64_t first, uint64_t last, int code);

    // The element loops of an operator or bit function between a single number and an
    // array: result must already hold a copy of the array operand; element i becomes
    // a op b[i] (or a[i] op b). Codes without an element rule leave the copy. Returns
    // the number of elements written.
    static size_t ApplyNumberArrayOperator(CValue& result, double a, CValue& b, int code);
    static size_t ApplyArrayNumberOperator(CValue& result, const CValue& a, double b, int code);

    // --- Block statistics, smoothing, histogram, percentile, time alignment -----------
    // Each works on one column of the source (unrolled in place first) and fills this
    // value; false with the message in *error (when given) on failure.

    // Statistic per block of n consecutive rows (n floored): code 134 mean, 135 minimum,
    // 136 maximum, 137 sum, 139 standard deviation.
    bool Boxcar(CValue& source, double n, int code, std::string* error = nullptr);
    // Minimum and maximum of each block, with the times of their rows (two rows a block).
    bool BoxcarMinMax(CValue& source, double n, std::string* error = nullptr);
    // Mean over a forward window of n rows that shortens at the end.
    bool Smooth(CValue& source, double n, std::string* error = nullptr);
    // Counts per bin of the edges' numbers; one more slot than the edges have rows.
    bool Histogram(CValue& source, CValue& edges, std::string* error = nullptr);
    // The sorted numbers and their positions (i + 0.5) / count.
    static bool Percentile(CValue& source, CValue& values, CValue& positions, std::string* error = nullptr);
    // The source's rows matched to the reference's times within the threshold (seconds).
    void AlignTo(CValue& source, CValue& reference, double threshold);

    // --- Display ----------------------------------------------------------------------

    // One line for watch windows and lists: a single element alone, arrays as nested
    // braces. precision < 0 uses the program's number text; maxCount < 1 means 20
    // elements per dimension.
    std::string FormatDisplay(int precision, int maxCount);

    // --- Copies, subsets, assignment into subsets -------------------------------------

    void Copy(const CValue& source);
    // Becomes what Copy(source) makes, taking the source's buffers instead of copying
    // them (values with handles are copied); the source is left empty, holding this
    // value's former buffers.
    void TakeContents(CValue& source);
    // The source (unrolled and trimmed in place) with all elements and times reversed.
    void ReverseCopy(CValue& source);
    void RowToColumn();
    void KeepColumns(uint32_t first, uint32_t last);
    void KeepDepth(uint32_t first, uint32_t last);
    // From/to per dimension: -2 (or NaN) no subset, a negative from the whole dimension,
    // to -1 the same as from; a row from above 1e8 is a time window. Into destination, or
    // in place when it is null (or this value).
    void Subset(double rowFrom, double rowTo, double columnFrom, double columnTo, double depthFrom,
                double depthTo, CValue* destination = nullptr);
    void ApplySubset(CSubsetRange* range, CValue& destination);
    // Writes the source into this value at the offset, growing it. All three -1: this
    // value becomes a copy of the source; any -2: nothing. The source is converted to this
    // value's element kind in place.
    void SetValueAt(CValue& source, int64_t row, int64_t column, int64_t depth);
    void SetValueAtSubset(CValue& source, CSubsetRange* range);

    // --- Kind conversion --------------------------------------------------------------

    void StringsToNumbers();
    void NumbersToStrings();

    // --- JSON (value_json.cpp) --------------------------------------------------------

    // Stores this value under the key of the JSON object (nothing for a value without
    // rows): one row as a number or text, several rows as an array, object handles as the
    // user objects they refer to.
    void ToJson(const std::string& key, Json::Value& object);
    // Makes this value from the JSON value; false, with this value unchanged, when the
    // JSON has a shape no value takes (arrays in arrays, objects among numbers, nesting
    // beyond the bound) or names a class that cannot be created.
    bool FromJson(const Json::Value& json);

private:
    // The bodies of the built-in functions work on the stored arrays directly.
    friend struct SFunctionBodies;

    uint64_t RowSize() const { return uint64_t{m_nColumns} * m_nDepth; }
    uint64_t ElementCount() const { return RowSize() * m_nRows; }
    // The stored slot of logical row k: around the ring of a history (whose times array
    // holds one entry per slot), else the row itself. A value with fewer times than
    // rows is no ring; wrapping would read the wrong rows.
    uint64_t SlotOfRow(uint64_t k) const {
        if (m_times.empty() || m_times.size() < m_nRows) return k;
        return (m_nCurrent + k) % m_times.size();
    }
    // The rows first to last (logical, whole rows) of a number value without handles,
    // appended to the cleared target in plain order.
    void CopyRowsInto(uint64_t first, uint64_t last, CValue& target) const;
    // Resizes the numbers, releasing the ids that fall off a handle value.
    void ResizeNumbers(size_t size);
    // Makes the history ring exactly that many slots (plain order expected). False when
    // memory runs out; the arrays may then be part-resized, and the caller asks again for
    // the slots it had, which needs no memory.
    bool ResizeRing(uint64_t slots, uint64_t rowSize, bool texts);
    // Takes one reference per id of the range (handle values only).
    void AddRefRange(size_t first, size_t count) const;
    // Mean of the numbers a value that is neither single nor a column stands for.
    bool GetMean(double& mean) const;
    // Removes the element array of a value holding handles and the flag, or empties
    // the kind not in use; used when switching kinds.
    void DropNumbers();
    // Shared body of KeepColumns and KeepDepth.
    void KeepRange(uint32_t first, uint32_t last, bool columns);
    // Leading rows up to the time: their count, or 0.
    uint32_t CountRowsUpTo(double time) const;
    void RemoveLeadingRows(uint32_t count);

    uint32_t m_nKind = 0;          // 1 for a pointer value
    CkvObject* m_pScope = nullptr; // for a pointer value, the scope it is resolved in
    std::string m_strText;         // for a pointer value, the name it points to
    int32_t m_nHandles = 0;        // 1 when the numbers are object ids
    uint32_t m_nRows = 0;
    uint32_t m_nColumns = 1;
    uint32_t m_nDepth = 1;
    std::vector<double> m_numbers;
    std::vector<double> m_times;
    std::vector<std::string> m_texts;
    uint32_t m_nCurrent = 0;  // slot of the newest row of a history
    uint32_t m_nAddCount = 0; // AddToHistory calls that stored rows
};

// The three-operand built-in functions (codes 4 to 18) into result; false with the
// message in error on failure. A code without meaning here succeeds with an empty result.
bool ApplyThreeOperandFunction(CValue& result, CValue& a, CValue& b, CValue& c, int code, std::string& error);

// Concat: the arguments (at least two, evaluated) joined row after row into result;
// false with the message in error.
bool ConcatValues(CValue& result, const std::vector<CValue*>& arguments, std::string& error);

// Format: the first argument a printf-style format (with backslash escapes), the others
// (evaluated, up to 19) the values of its conversions; one text per row of the longest
// value into result. False with the message in error (fewer than two arguments, a
// conversion that is refused).
bool FormatValues(CValue& result, const std::vector<CValue*>& arguments, std::string& error);

// Registry reference helpers for numbers that are object ids (truncated to 64 bits; a
// number that is no id, such as a negative one, stands for no object).
uint64_t ValueNumberToId(double number);
void AddRefValueId(double number);
void ReleaseValueId(double number);

// Looks at a value where its owner keeps it, under the owner's lock, without a copy: a
// statistic of a channel's history reads the ring in place. Read must not keep the
// reference or change the value.
class CValueReader {
public:
    virtual void Read(const CValue& value) = 0;
    // Reads the rows [first, last] of the value (CValue::RowsOfSubset) as Read would read a
    // copy of them; false when it cannot, without reading (the owner then copies them).
    virtual bool ReadRows(const CValue&, uint64_t, uint64_t) { return false; }

protected:
    ~CValueReader() = default;
};

// Applies a statistic code (CValue::ApplyStatistic) to the value it is shown; ok tells
// whether it was shown one and the statistic succeeded.
class CStatisticReader final : public CValueReader {
public:
    CStatisticReader(CValue& result, int code, std::string& error) : m_result(result), m_code(code), m_error(error) {}
    void Read(const CValue& value) override { ok = m_result.ApplyStatistic(value, m_code, m_error); }
    bool ReadRows(const CValue& value, uint64_t first, uint64_t last) override {
        if (!CValue::IsRowsStatisticCode(m_code)) return false;
        ok = m_result.ApplyStatisticToRows(value, first, last, m_code, m_error);
        return true;
    }
    bool ok = false;

private:
    CValue& m_result;
    int m_code;
    std::string& m_error;
};
