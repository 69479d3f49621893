#pragma once
// How the operator instruments (knob, slider, switches, valve) reach the name they show
// and set: a read through the component's own name resolution or through the document's
// global names only, and a write through the component's assignment path as a script
// assignment would make it (a channel gets an output request). Nothing is read or written
// without a document. GUI thread (and the drawing thread for reads).
//
// Also what the knob and the slider remember between draws so that they follow the value
// while the operator leaves them alone and write an operator's change at most once per
// update interval.
#include <cstdint>

class CChannelSpecifier;
class CComponent;

// The number the name holds, read through the component's resolution; false when there is
// no document or the name does not read.
bool ReadSetTarget(CComponent& component, CChannelSpecifier& target, double& number);
// The same through the document's global names only (channels and global variables).
bool ReadGlobalSetTarget(CChannelSpecifier& target, double& number);
// Assigns the number (no time stamp) to the name; false when there is no document or the
// assignment failed (the resolution reports its own errors).
bool WriteSetTarget(CComponent& component, CChannelSpecifier& target, double number);

// A shown state: the number truncated toward zero is not 0. Numbers beyond the integer
// range count as on, NaN as off.
bool ShownState(double number);
// A pixel size at a scale, as the controls take it: truncated toward zero; out of the
// integer range it saturates and NaN gives 0.
int32_t ScaledSize(double pixels, double scale);

struct SSetPointFollow {
    // The last known position before any: none yet.
    static constexpr double kNone = 1e-99;

    double last = kNone;   // what the instrument last wrote or took over
    double lastWrite = 0;  // clock time of the last write
    bool firstDraw = true; // no draw has read the name yet

    // The rate gate of a write: false while `now` is earlier than the last write plus the
    // interval (an interval of 0 or less never holds back); else the write time becomes
    // now and true.
    bool TakeWrite(double now, double updateRate);
};
