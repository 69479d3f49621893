#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "expr/formula_list.h"
#include "expr/value.h"
#include "platform/object.h"

// One entry of a logging set's channel list: the channel whose points it logs (its name
// is also the column name) with its figures, the points waiting for the next write cycle
// and what the aligned rows last wrote for it. The same class carries a single point from
// the data road to the set's receiver thread (name and intake buffer only).
//
// The plain numbers of an entry's tail with their times: two arrays that share one count
// and one capacity, so that filing a point checks for room once. They grow by doubling
// and keep their capacity when emptied, so that a warm entry files without allocating.
class CNumberTail {
public:
    bool Empty() const { return m_size == 0; }
    size_t Size() const { return m_size; }
    const double* Numbers() const { return m_numbers.get(); }
    const double* Times() const { return m_times.get(); }
    void Clear() {
        m_size = 0;
        m_room = 0;
    }
    void Push(double number, double time) {
        if (!PushAfterFirst(number, time)) [[unlikely]]
            PushFirstOrGrow(number, time);
    }
    // Push for a tail that holds numbers already: false, pushing nothing, when it holds
    // none or has no room, so that its filer needs one compare for both.
    bool PushAfterFirst(double number, double time) {
        if (m_size == m_room) return false;
        m_numbers[m_size] = number;
        m_times[m_size] = time;
        ++m_size;
        return true;
    }
    // Drops the first `count` numbers (count <= Size()); the rest move to the front.
    void DropFront(size_t count) {
        const size_t rest = m_size - count;
        if (rest > 0) {
            std::memmove(m_numbers.get(), m_numbers.get() + count, rest * sizeof(double));
            std::memmove(m_times.get(), m_times.get() + count, rest * sizeof(double));
        } else {
            m_room = 0;
        }
        m_size = rest;
    }

private:
    // Out of line, so that the common push keeps its two numbers in registers instead of
    // saving them around a call.
    [[gnu::noinline]] void PushFirstOrGrow(double number, double time) {
        if (m_size == m_capacity) Grow();
        m_numbers[m_size] = number;
        m_times[m_size] = time;
        ++m_size;
        m_room = m_capacity;
    }
    void Grow() {
        const size_t capacity = m_capacity == 0 ? 64 : 2 * m_capacity;
        auto numbers = std::make_unique_for_overwrite<double[]>(capacity);
        auto times = std::make_unique_for_overwrite<double[]>(capacity);
        if (m_size > 0) {
            std::memcpy(numbers.get(), m_numbers.get(), m_size * sizeof(double));
            std::memcpy(times.get(), m_times.get(), m_size * sizeof(double));
        }
        m_numbers = std::move(numbers);
        m_times = std::move(times);
        m_capacity = capacity;
    }
    std::unique_ptr<double[]> m_numbers;
    std::unique_ptr<double[]> m_times;
    size_t m_size = 0;
    size_t m_capacity = 0;
    size_t m_room = 0; // the capacity, or 0 while the tail is empty
};

// Entries belong to their set and are reached only under the set lock.
class CLoggingChannel : public CObject {
    KV_DECLARE_SERIAL(CLoggingChannel)

public:
    CLoggingChannel() = default;
    CLoggingChannel(const std::string& name, int32_t figures) : Name(name), Figures(figures) {}
    ~CLoggingChannel() override;
    CLoggingChannel(const CLoggingChannel&) = delete;
    CLoggingChannel& operator=(const CLoggingChannel&) = delete;

    // Version 2: version, name, figures, then the expression text (read from version 2 on).
    void Serialize(CArchive& ar) override;

    // An export set's entry: compiles the expression the first time it is needed (the
    // compiled form is kept until the expression is read again from an archive), then
    // evaluates it in the document into the intake buffer. 1 on success; 0 with the
    // message in the error text, leaving the buffer as it was.
    int Evaluate(std::string& error);

    // Empties both buffers.
    void ClearBuffers() {
        Intake.Clear();
        Tail.Clear();
        Pending.Clear();
    }

    std::string Name;
    CValue Intake;  // points received since a write cycle last took them, oldest first
    // The plain numbers (one time each) received after Intake's rows, not yet appended to
    // it: they stand for a column appended to Intake. The set appends them before anything
    // else reads or changes Intake, or takes the rows straight from here when Intake has
    // none (set lock held).
    CNumberTail Tail;
    CValue Pending; // the points the current write cycle turns into rows
    double LastValue = kLastValueUnset;
    double LastTime = 0;
    std::string LastText;
    int32_t LastWasText = 0;
    int32_t Figures = 4;
    int32_t TextFlag = 0;    // the last value received held texts
    int32_t ColumnCount = 1; // columns x depth of the last value received
    int32_t Reserved = 0;
    std::string Expression; // an export set's expression; empty in a logging set
    CFormulaList Code;      // the compiled expression; owned, empty until Evaluate compiles it

    static constexpr double kLastValueUnset = 1e308;
};
