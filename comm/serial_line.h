#pragma once
#include <cstdint>
#include <string>

// A serial line on a Linux tty: the flow-control table, what it becomes in termios and on
// the modem lines, and opening a line with its settings. The serial port (comm_serial.h)
// moves the bytes.

// The flow-control members a port applies, chosen by its flow-control name.
struct SSerialFlow {
    bool ctsOutFlow = false;
    bool dsrOutFlow = false;
    bool dsrSensitivity = false;
    uint32_t dtrControl = 1; // 0 disable, 1 enable, 2 handshake
    bool xonXoffOut = false;
    bool xonXoffIn = false;
    uint32_t rtsControl = 1; // 0 disable, 1 enable, 2 handshake, 3 toggle
};

// "None", "Hardware" and "Xon/Xoff" (letters without case) select their fixed rows; any
// other name selects the manual row, made of the given members (the low bit of the three
// flags, the low two bits of the two controls).
SSerialFlow SelectSerialFlow(const std::string& flowControl, int32_t cts, int32_t dsr, int32_t dsrSensitivity,
                             uint32_t dtrControl, uint32_t rtsControl);

// What a flow row becomes on a tty. DSR output flow and DSR sensitivity have no termios
// counterpart and change nothing.
struct SSerialLinePlan {
    bool hardwareFlow = false; // CRTSCTS: CTS output flow or RTS handshake
    bool xonOut = false;       // IXON
    bool xonIn = false;        // IXOFF
    int dtr = 1;               // 1 raised, 0 lowered (handshake: raised)
    int rts = 1;               // 1 raised, 0 lowered, -1 left to the driver (handshake, toggle)
    bool rs485 = false;        // RTS toggle: the driver's RS-485 mode, where it has one
    bool operator==(const SSerialLinePlan&) const = default;
};
SSerialLinePlan PlanSerialLine(const SSerialFlow& flow);

struct SSerialSettings {
    uint32_t baud = 9600;   // any rate the driver takes
    uint32_t byteSize = 8;  // 5 .. 8
    uint32_t parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint32_t stopBits = 0;  // 0 one, 1 one and a half, 2 two
    SSerialFlow flow;
};

// The step of opening a line that failed.
enum class ESerialOpenFailure {
    kNone,
    kMissing,      // no device at the path
    kAccess,       // cannot open the device, or another port holds it
    kReadSettings, // not a tty, or its settings cannot be read
    kSettings,     // the settings are refused (a value out of range, or by the driver)
};

// Opens the device for reading and writing, non-blocking, held exclusively (an advisory
// lock on the device, and the tty's exclusive mode), in raw mode with the settings; modem
// lines and RS-485 mode that the device does not have are left alone. Answers the
// descriptor, or -1 and the failed step.
int OpenSerialLine(const std::string& path, const SSerialSettings& settings, ESerialOpenFailure& failure);

// The rate the tty of the descriptor is set to; false when it cannot be read.
bool ReadSerialLineBaud(int fd, uint32_t& baud);

// Sets or clears the break state; false when the device has none.
bool SetSerialLineBreak(int fd, bool on);
