#pragma once
#include <cstdint>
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
        TailNumbers.clear();
        TailTimes.clear();
        Pending.Clear();
    }

    std::string Name;
    CValue Intake;  // points received since a write cycle last took them, oldest first
    // The plain numbers (one time each) received after Intake's rows, not yet appended to
    // it: they stand for a column appended to Intake. The set appends them before anything
    // else reads or changes Intake, or takes the rows straight from here when Intake has
    // none (set lock held).
    std::vector<double> TailNumbers;
    std::vector<double> TailTimes;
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
