// CValue: data model, lifecycle, archive form, element access, sizing, scalar views and
// kind conversion.
#include "expr/value.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>

#include "core/clock.h"
#include "core/number_format.h"
#include "core/object_registry.h"
#include "expr/array3d.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CValue, CExposer, VERSIONABLE_SCHEMA | 1)

namespace {

// The version this program writes.
constexpr uint32_t kArchiveVersion = 5;

float NarrowToFloat(double v) {
    // Out of the float range the narrowing is undefined in C++; it saturates to infinity,
    // as the hardware conversion does.
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    if (v > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (v < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

} // namespace

uint64_t ValueNumberToId(double number) {
    // Ids start at 1; anything outside the 64-bit range (or NaN) names no object.
    if (!(number >= 1.0) || number >= 18446744073709551616.0) return 0;
    return static_cast<uint64_t>(number);
}

void AddRefValueId(double number) {
    const uint64_t id = ValueNumberToId(number);
    if (id == 0) return;
    if (CObjectRegistry* registry = CObjectRegistry::Get()) registry->AddRef(id);
}

void ReleaseValueId(double number) {
    const uint64_t id = ValueNumberToId(number);
    if (id == 0) return;
    if (CObjectRegistry* registry = CObjectRegistry::Get()) registry->Release(id);
}

CValue::~CValue() {
    ReleaseHandles();
}

// ---- Data model ------------------------------------------------------------------------

void CValue::ReleaseHandles() {
    if (!m_nHandles) return;
    m_nHandles = 0;
    for (double id : m_numbers)
        ReleaseValueId(id);
}

void CValue::Clear() {
    ReleaseHandles();
    m_numbers.clear();
    m_times.clear();
    m_texts.clear();
    m_nRows = 0;
    m_nColumns = 1;
    m_nDepth = 1;
    m_nCurrent = 0;
    m_nKind = 0;
    m_strText.clear();
}

void CValue::ResizeNumbers(size_t size) {
    if (m_nHandles)
        for (size_t i = size; i < m_numbers.size(); ++i)
            ReleaseValueId(m_numbers[i]);
    m_numbers.resize(size, 0.0);
}

void CValue::AddRefRange(size_t first, size_t count) const {
    if (!m_nHandles) return;
    const size_t end = std::min(m_numbers.size(), first + count);
    for (size_t i = first; i < end; ++i)
        AddRefValueId(m_numbers[i]);
}

void CValue::DropNumbers() {
    ReleaseHandles();
    m_numbers.clear();
}

void CValue::Validate() {
    const size_t count = m_texts.empty() ? m_numbers.size() : m_texts.size();
    if (count >= ElementCount()) return;
    m_nRows = static_cast<uint32_t>(std::min<size_t>(count, std::numeric_limits<uint32_t>::max()));
    m_nColumns = 1;
    m_nDepth = 1;
}

void CValue::Unroll() {
    Validate();
    const size_t capacity = m_times.size();
    if (capacity < 1 || m_nCurrent == 0) return;
    const size_t shift = uint64_t{m_nCurrent} * RowSize();
    if (IsString()) {
        if (!m_texts.empty())
            std::rotate(m_texts.begin(), m_texts.begin() + static_cast<ptrdiff_t>(shift % m_texts.size()),
                        m_texts.end());
        m_texts.resize(ElementCount());
    } else {
        // A rotation only moves ids around: no reference changes hands.
        if (!m_numbers.empty())
            std::rotate(m_numbers.begin(),
                        m_numbers.begin() + static_cast<ptrdiff_t>(shift % m_numbers.size()),
                        m_numbers.end());
        ResizeNumbers(ElementCount());
    }
    std::rotate(m_times.begin(), m_times.begin() + static_cast<ptrdiff_t>(m_nCurrent % capacity),
                m_times.end());
    m_nCurrent = 0;
}

// ---- Archive form ----------------------------------------------------------------------
//
//   times (count, doubles), numbers (count, doubles), version 32, reserved byte,
//   current index 32, add counter 32, columns 32, rows 32,
//   texts (count, texts)        from version 2
//   depth 32                    from version 3 (older: 1)
//   kind 32, extra 32, text     from version 4
//   handle flag 32              version 5
//
// The extra word is a scope object's address, which means nothing outside this process:
// it is written as 0 and ignored on load. An in-process clone archive carries the scope
// as one more 64-bit word after the handle flag instead.

namespace {

// The archive's doubles are little-endian IEEE, as the host's: arrays move as one block.
static_assert(std::endian::native == std::endian::little && sizeof(double) == 8);

std::vector<double> ReadDoubles(CArchive& ar) {
    const uint32_t count = ar.ReadCount();
    ar.Require(size_t{count} * sizeof(double));
    std::vector<double> values(count);
    if (count > 0) ar.Read(values.data(), values.size() * sizeof(double));
    return values;
}

void WriteDoubles(CArchive& ar, const std::vector<double>& values) {
    ar.WriteCount(static_cast<uint32_t>(values.size()));
    if (!values.empty()) ar.Write(values.data(), values.size() * sizeof(double));
}

} // namespace

void CValue::Serialize(CArchive& ar) {
    const bool inProcess = (ar.m_nUserFlags & kArchiveInProcessClone) != 0;
    if (ar.IsStoring()) {
        Unroll();
        WriteDoubles(ar, m_times);
        WriteDoubles(ar, m_numbers);
        ar << kArchiveVersion << uint8_t{0} << m_nCurrent << m_nAddCount << m_nColumns << m_nRows;
        ar.WriteCount(static_cast<uint32_t>(m_texts.size()));
        for (const std::string& text : m_texts)
            ar.WriteString(text);
        ar << m_nDepth << m_nKind << uint32_t{0};
        ar.WriteString(m_strText);
        ar << static_cast<uint32_t>(m_nHandles);
        if (inProcess) ar << static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_pScope));
        return;
    }

    // Everything is read into locals first, so that a truncated archive (which throws)
    // leaves this value as it was.
    std::vector<double> times = ReadDoubles(ar);
    std::vector<double> numbers = ReadDoubles(ar);
    uint32_t version = 0, current = 0, addCount = 0, columns = 0, rows = 0;
    uint8_t reserved = 0;
    ar >> version >> reserved >> current >> addCount >> columns >> rows;
    std::vector<std::string> texts;
    uint32_t depth = 1, kind = m_nKind, handles = 0;
    std::string text = m_strText;
    CkvObject* scope = m_pScope;
    if (version >= 2) {
        const uint32_t count = ar.ReadCount();
        ar.Require(count); // each text takes at least its length byte
        // Over a stream the list grows as the texts arrive: room for the announced count
        // would cost far more than the bytes that stand for it.
        if (ar.BytesLeft() != SIZE_MAX) texts.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            texts.push_back(ar.ReadString());
    }
    if (version >= 3) ar >> depth;
    if (version >= 4) {
        uint32_t extra = 0;
        ar >> kind >> extra;
        text = ar.ReadString();
    }
    if (version >= 5) {
        ar >> handles;
        if (inProcess) {
            uint64_t address = 0;
            ar >> address;
            scope = reinterpret_cast<CkvObject*>(static_cast<uintptr_t>(address));
        }
    }

    // Ids from another process (a file, a link packet) are plain numbers here: taking
    // them as handles could release objects this value never referenced.
    const bool takeHandles = handles == 1 && inProcess;
    if (takeHandles)
        for (double id : numbers)
            AddRefValueId(id);
    ReleaseHandles();
    m_times = std::move(times);
    m_numbers = std::move(numbers);
    m_texts = std::move(texts);
    m_nCurrent = current;
    m_nAddCount = addCount;
    m_nColumns = columns;
    m_nRows = rows;
    m_nDepth = depth;
    m_nKind = kind;
    m_strText = std::move(text);
    m_pScope = scope;
    m_nHandles = takeHandles ? 1 : 0;
}

// ---- Whole-value setters ---------------------------------------------------------------

void CValue::SetNumber(double number, double time) {
    SetSingleNumber(number, time != 0 ? &time : nullptr);
}

void CValue::SetString(const std::string& text, double time) {
    Clear();
    m_texts.assign(1, text);
    if (time != 0) m_times.assign(1, time);
    m_nRows = 1;
}

void CValue::SetObjectHandle(uint64_t id) {
    const double number = static_cast<double>(id);
    AddRefValueId(number);
    Clear();
    m_numbers.assign(1, number);
    m_nHandles = 1;
    m_nRows = 1;
}

void CValue::SetConstant(int code) {
    static constexpr double kConstants[] = {
        0,                 // 158 SysTime: read from the clock
        3.141592653589793, // 159 Pi
        0.577215664901532, // 160 Euler
        1.618033988749894, // 161 Golden
        1.660566e-27,      // 162 Amu
        1.674954e-27,      // 163 MassN
        1.672649e-27,      // 164 MassP
        9.109534e-31,      // 165 MassE
        1.602189e-19,      // 166 ChargeE
        5.29177e-11,       // 167 BohrRadius
        6.626176e-34,      // 168 Planck
        6.672e-11,         // 169 GConstant
        9.80665,           // 170 GAcceleration
        299792460,         // 171 SpeedLight
        1.38066e-23,       // 172 Boltzmann
        10973732,          // 173 Rydberg
        5.67e-08,          // 174 StefanBoltzmann
        0.002898,          // 175 Wein
        6.022045e+23,      // 176 Avogadro
        8.31441,           // 177 GasConstant
        96484.6,           // 178 Faraday
        8.854e-12,         // 179 Permittivity
        1.25664e-06,       // 180 Permeability
        kNaN,              // 181 NaN
    };
    if (code < 158 || code > 181) return;
    SetNumber(code == 158 ? GetClockTime() : kConstants[code - 158]);
}

void CValue::SetFromBuffer(const double* numbers, uint32_t rows, uint32_t columns, uint32_t depth,
                           const double* times) {
    Clear();
    const size_t count = size_t{rows} * columns * depth;
    if (numbers && count) m_numbers.assign(numbers, numbers + count);
    if (times && rows) m_times.assign(times, times + rows);
    m_nRows = rows;
    m_nColumns = columns;
    m_nDepth = depth;
    Validate();
}

void CValue::SetFromDoubleArrays(const std::vector<double>& numbers, uint32_t rows, uint32_t columns,
                                 uint32_t depth, const std::vector<double>* times) {
    Clear();
    m_numbers = numbers;
    if (times) m_times = *times;
    m_nRows = rows;
    m_nColumns = columns;
    m_nDepth = depth;
    Validate();
}

void CValue::SetFromFloatArrays(const std::vector<float>& numbers, uint32_t rows, uint32_t columns,
                                uint32_t depth, const std::vector<double>* times) {
    Clear();
    m_numbers.assign(numbers.begin(), numbers.end());
    if (times) m_times = *times;
    m_nRows = rows;
    m_nColumns = columns;
    m_nDepth = depth;
    Validate();
}

void CValue::SetFromStringArray(const std::vector<std::string>& texts, uint32_t rows, uint32_t columns,
                                uint32_t depth, const std::vector<double>* times) {
    Clear();
    m_texts = texts;
    if (times) m_times = *times;
    m_nRows = rows;
    m_nColumns = columns;
    m_nDepth = depth;
    Validate();
}

void CValue::SetFromFloatArray(const std::vector<float>& numbers, uint32_t columns, uint32_t depth,
                               double time) {
    Clear();
    m_numbers.assign(numbers.begin(), numbers.end());
    if (time != 0) m_times.assign(1, time);
    m_nRows = 1;
    m_nColumns = columns;
    m_nDepth = depth;
    Validate();
}

void CValue::SetFromDWordArray(const std::vector<uint32_t>& numbers, uint32_t columns, uint32_t depth,
                               double time) {
    Clear();
    m_numbers.assign(numbers.begin(), numbers.end());
    if (time != 0) m_times.assign(1, time);
    m_nRows = 1;
    m_nColumns = columns;
    m_nDepth = depth;
    Validate();
}

void CValue::SetFromKitArray(const CArray3D& array) {
    m_texts.clear();
    DropNumbers();
    m_nKind = 0;
    m_nCurrent = 0;
    m_nDepth = static_cast<uint32_t>(array.Extent(0));
    m_nColumns = static_cast<uint32_t>(array.Extent(1));
    m_nRows = static_cast<uint32_t>(array.Extent(2));
    // The kit's (i, j, k) and the value's (depth, column, row) share one flat order.
    m_numbers = array.Data();
    if (m_times.size() != m_nRows) m_times.clear();
}

// ---- Sizing and single elements --------------------------------------------------------

void CValue::SetSize(uint32_t rows, uint32_t columns, uint32_t depth, bool text, bool clearFirst) {
    if (clearFirst) Clear();
    rows = std::max(m_nRows, rows);
    columns = std::max(m_nColumns, columns);
    depth = std::max(m_nDepth, depth);
    // A size that cannot be held fails as a failed allocation does; the value stays as it
    // was then, its dimensions changing only once its storage has grown.
    uint64_t count = 0;
    if (__builtin_mul_overflow(uint64_t{rows}, uint64_t{columns}, &count) ||
        __builtin_mul_overflow(count, uint64_t{depth}, &count) ||
        count > (text ? m_texts.max_size() : m_numbers.max_size()))
        throw std::bad_alloc();
    const size_t before = text ? m_texts.size() : m_numbers.size();
    if (count > before) {
        if (text)
            m_texts.resize(count);
        else
            m_numbers.resize(count, 0.0);
    }
    try {
        if (!m_times.empty()) m_times.resize(rows, 0.0);
    } catch (...) {
        if (text)
            m_texts.resize(before);
        else
            m_numbers.resize(before);
        throw;
    }
    m_nRows = rows;
    m_nColumns = columns;
    m_nDepth = depth;
    if (text) {
        m_texts.resize(count);
        DropNumbers();
    } else {
        ResizeNumbers(count);
        m_texts.clear();
    }
    m_numbers.shrink_to_fit();
    m_texts.shrink_to_fit();
    m_times.shrink_to_fit();
    Validate();
}

void CValue::SetNumberAt(double number, double time, uint32_t row, uint32_t column, uint32_t depth) {
    // Inside a plain number array in plain order, exactly as large as its dimensions, whose
    // times (if any) are one per row: nothing to size, unroll or release, so the number
    // (and time) is written in place, as the steps below would write it.
    if (m_nKind == 0 && m_nHandles == 0 && m_nCurrent == 0 && m_texts.empty() && row < m_nRows &&
        column < m_nColumns && depth < m_nDepth && m_numbers.size() == ElementCount() &&
        m_numbers.capacity() == m_numbers.size() && m_times.capacity() == m_times.size() &&
        (m_times.size() == m_nRows || (m_times.empty() && time == 0))) {
        if (time != 0) m_times[row] = time;
        m_numbers[depth + uint64_t{m_nDepth} * (column + uint64_t{m_nColumns} * row)] = number;
        return;
    }
    m_nKind = 0;
    // A plain number written among ids would later be released as one: the value gives
    // up its handles first.
    ReleaseHandles();
    Unroll();
    SetSize(row + 1, column + 1, depth + 1, false, false);
    if (time != 0) {
        m_times.resize(m_nRows, 0.0);
        m_times[row] = time;
    }
    m_numbers[depth + uint64_t{m_nDepth} * (column + uint64_t{m_nColumns} * row)] = number;
    Validate();
}

void CValue::SetStringAt(const std::string& text, double time, uint32_t row, uint32_t column,
                         uint32_t depth) {
    m_nKind = 0;
    Unroll();
    SetSize(row + 1, column + 1, depth + 1, true, false);
    if (time != 0) {
        m_times.resize(m_nRows, 0.0);
        m_times[row] = time;
    }
    m_texts[depth + uint64_t{m_nDepth} * (column + uint64_t{m_nColumns} * row)] = text;
    Validate();
}

bool CValue::GetNumberAt(double& out, uint32_t row, uint32_t column, uint32_t depth) const {
    if (IsString() || row >= m_nRows || column >= m_nColumns || depth >= m_nDepth) return false;
    const uint64_t index = depth + uint64_t{m_nDepth} * (column + uint64_t{m_nColumns} * row);
    if (index >= m_numbers.size()) return false;
    out = m_numbers[index];
    return true;
}

bool CValue::GetStringAt(std::string& out, uint32_t row, uint32_t column, uint32_t depth) const {
    if (!IsString() || row >= m_nRows || column >= m_nColumns || depth >= m_nDepth) return false;
    const uint64_t index = depth + uint64_t{m_nDepth} * (column + uint64_t{m_nColumns} * row);
    if (index >= m_texts.size()) return false;
    out = m_texts[index];
    return true;
}

bool CValue::GetFlatNumber(uint64_t index, double& out) const {
    if (m_nHandles || IsString() || index >= ElementCount() || index >= m_numbers.size()) return false;
    out = m_numbers[index];
    return true;
}

bool CValue::GetFlatString(uint64_t index, std::string& out) const {
    if (m_nHandles || !IsString() || index >= ElementCount() || index >= m_texts.size()) return false;
    out = m_texts[index];
    return true;
}

uint64_t CValue::GetFirstHandle() const {
    if (!m_nHandles || m_numbers.empty()) return 0;
    return ValueNumberToId(m_numbers[0]);
}

// ---- Scalar views ----------------------------------------------------------------------

bool CValue::GetMean(double& mean) const {
    const uint64_t rowSize = RowSize();
    const uint64_t all = ElementCount();
    if (m_numbers.size() < all || all == 0) return false;
    // With times the newest row stands for the value; without, all its numbers.
    uint64_t first = 0;
    uint64_t count = all;
    if (!m_times.empty()) {
        first = uint64_t{m_nCurrent} * rowSize;
        count = rowSize;
        if (first + count > m_numbers.size()) return false;
    }
    // A plain loop over this value's own numbers: no kit array, no lock.
    double sum = 0;
    for (uint64_t i = 0; i < count; ++i)
        sum += m_numbers[first + i];
    mean = sum / static_cast<double>(count);
    return true;
}

namespace {

// The flat index of the first element of the newest row, or SIZE_MAX when the stored
// current index lies outside the array.
size_t NewestIndex(uint32_t current, uint64_t rowSize, size_t size) {
    const uint64_t index = uint64_t{current} * rowSize;
    return index < size ? static_cast<size_t>(index) : SIZE_MAX;
}

} // namespace

double CValue::GetNumber() {
    Validate();
    if (IsString()) {
        const size_t slot = NewestIndex(m_nCurrent, RowSize(), m_texts.size());
        return TextToNumber(m_texts[slot == SIZE_MAX ? 0 : slot]);
    }
    if (m_numbers.empty() || m_nRows == 0) return 0;
    if (IsSingleValue() || IsColumn()) {
        const size_t slot = NewestIndex(m_nCurrent, 1, m_numbers.size());
        return m_numbers[slot == SIZE_MAX ? 0 : slot];
    }
    double mean = 0;
    return GetMean(mean) ? mean : 0;
}

std::string CValue::GetString() {
    if (m_nHandles) return {};
    Validate();
    if (IsString()) {
        const size_t slot = NewestIndex(m_nCurrent, RowSize(), m_texts.size());
        return m_texts[slot == SIZE_MAX ? 0 : slot];
    }
    if (m_numbers.empty() || m_nRows == 0) return {};
    if (IsSingleValue() || IsColumn()) {
        const size_t slot = NewestIndex(m_nCurrent, 1, m_numbers.size());
        return FormatNumber(m_numbers[slot == SIZE_MAX ? 0 : slot]);
    }
    double mean = 0;
    return GetMean(mean) ? FormatNumber(mean) : std::string();
}

double CValue::GetTime() const {
    if (m_times.empty()) return 0;
    return m_nCurrent < m_times.size() ? m_times[m_nCurrent] : m_times[0];
}

bool CValue::GetTimeAt(uint32_t slot, double& out) const {
    if (m_nHandles) return false;
    if (slot < m_times.size() && slot < m_nRows) {
        out = m_times[slot];
        return true;
    }
    out = kNaN;
    return false;
}

// ---- Copies out ------------------------------------------------------------------------

bool CValue::GetNumberArray(std::vector<double>& out) {
    if (m_nHandles || m_nRows == 0 || IsString()) return false;
    Unroll();
    const size_t count = std::min<size_t>(ElementCount(), m_numbers.size());
    out.assign(m_numbers.begin(), m_numbers.begin() + static_cast<ptrdiff_t>(count));
    return true;
}

bool CValue::GetStringArray(std::vector<std::string>& out) {
    if (m_nHandles || m_nRows == 0 || !IsString()) return false;
    Unroll();
    const size_t count = std::min<size_t>(ElementCount(), m_texts.size());
    out.assign(m_texts.begin(), m_texts.begin() + static_cast<ptrdiff_t>(count));
    return true;
}

bool CValue::GetTimeArray(std::vector<double>& out) {
    if (m_nHandles || m_nRows == 0 || m_times.empty()) return false;
    Unroll();
    const size_t count = std::min<size_t>(m_nRows, m_times.size());
    out.assign(m_times.begin(), m_times.begin() + static_cast<ptrdiff_t>(count));
    return true;
}

bool CValue::GetRowAsFloats(std::vector<float>& out, uint32_t row) const {
    if (m_nHandles || IsString() || m_nDepth != 1 || m_nColumns <= 1 || row >= m_nRows) return false;
    const uint64_t first = SlotOfRow(row) * m_nColumns;
    if (first + m_nColumns > m_numbers.size()) return false;
    out.resize(m_nColumns);
    for (uint32_t c = 0; c < m_nColumns; ++c)
        out[c] = NarrowToFloat(m_numbers[first + c]);
    return true;
}

// ---- Kind conversion -------------------------------------------------------------------

void CValue::StringsToNumbers() {
    if (m_nHandles || m_texts.empty()) return;
    m_numbers.resize(m_texts.size());
    for (size_t i = 0; i < m_texts.size(); ++i)
        m_numbers[i] = TextToNumber(m_texts[i]);
    m_texts.clear();
    m_texts.shrink_to_fit();
}

void CValue::NumbersToStrings() {
    if (m_nHandles) return;
    Unroll();
    if (IsString()) return;
    m_texts.resize(m_numbers.size());
    for (size_t i = 0; i < m_numbers.size(); ++i)
        m_texts[i] = FormatNumber(m_numbers[i]);
    m_numbers.clear();
    m_numbers.shrink_to_fit();
}
