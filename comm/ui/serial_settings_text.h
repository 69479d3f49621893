#pragma once
// The serial device's settings text, one port at a time, without any window: an
// "AUTOSTART" line, then per configured port a group of "port,key,value" lines (CR LF
// ended when written) with the port settings and the parse rules that turn incoming
// text into channel values.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CSerialPortSettings {
public:
    // A parse rule: condition, channel and value.
    using Rule = std::array<std::string, 3>;

    std::string baud = "9600";
    std::string byteSize = "8";
    std::string parity = "None";
    std::string stopBits = "1";
    uint32_t eolChar = 13;
    uint32_t fixedLength = 0;
    std::string flowType = "Hardware"; // "Hardware", "None" or "Manual"
    uint32_t used = 0;
    uint32_t timeout = 20;
    std::string custom;
    uint32_t ctsFlow = 0, dsrFlow = 0, dsrSensitivity = 0;
    std::string dtrControl, rtsControl;
    std::vector<Rule> rules;

    // Reads the port's lines of the block over the current values (a later line wins);
    // "used" and the rules start empty, everything else keeps what it held.
    void Load(const std::string& block, uint32_t port);
    // The block with the port's old group and the old "AUTOSTART" lines removed (not for
    // port 0) and "AUTOSTART" and the port's group appended; rules with an empty cell are
    // left out.
    std::string Save(const std::string& block, uint32_t port) const;

    // Whether the manual flow-control settings apply.
    bool ManualFlow() const { return flowType == "Manual"; }
};

// The "Channel:" text of a duplicated rule: a plain number counts up by one, anything
// else is copied unchanged.
std::string NextRuleChannel(const std::string& channel);
