#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "comm/comm_base.h"
#include "comm/port_descriptor.h"
#include "comm/serial_line.h"

// The comm port on a serial line. COM port n is the device that the machine setting
// "COM<n>" under the sub-key "SerialPorts" names, else /dev/ttyS<n-1>. The settings are
// script members; changing one changes only the member, and InitComm applies it (the line
// reopens on demand with the settings of the last InitComm).
//
// The read thread and the write thread each use the line through a use of its descriptor
// (port_descriptor.h); opening and closing run under the open lock, one at a time.
class CCommSerial : public CCommBase {
    KV_DECLARE_DYNCREATE(CCommSerial)

public:
    CCommSerial();
    ~CCommSerial() override;

    void Serialize(CArchive& ar) override;
    // The settings dialog; see FinishConfigure for the answer.
    int Configure(int flag) override;

    // Code 1: Baud; code 2: 1 (a serial port); others as the base.
    int GetPortParameter(int code, double& value) override;
    // One byte: waits (alertably) at most 50 ms for one; reopens a closed line first.
    int ReadPort(uint8_t& byte) override;
    // The whole text within 10 ms per byte plus 10 ms; reopens a closed line first.
    int WritePort(const std::string& text, uint16_t extra) override;
    // Takes the members as they are now and opens the line; 0 with Port 0 (no alert).
    int OpenPort() override;
    // Nothing waits at the line apart from the ring: 1.
    int DiscardInput() override;
    // A configured line that failed to open (missing, busy, refused) is tried again by
    // the read thread every 250 ms; Port 0 is not.
    bool RetriesOpen() override;
    void ClosePort() override;

    // The device of COM port n.
    static std::string DevicePath(uint32_t port);
    // The break state of an open line; 1 either way.
    int SetBreak(bool on);

    // The members (script members of the same names).
    uint32_t Port = 1; // 0: none configured
    uint32_t Baud = 9600;
    uint32_t ByteSize = 8;
    uint32_t Parity = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint32_t StopBits = 0; // 0 one, 1 one and a half, 2 two
    int32_t CTS = 0;
    int32_t DSR = 0;
    int32_t DSRSens = 0;
    uint32_t DTRControl = 1; // 0 disable, 1 enable, 2 handshake
    std::string FlowControl = "None";
    uint32_t RTSControl = 1; // 0 disable, 1 enable, 2 handshake, 3 toggle

private:
    // Opens the line with the taken settings (open lock held).
    int OpenLocked();
    // A use of the line, opening it when it is closed; empty when it cannot be opened.
    CPortDescriptor::CUse UseOrReopen();
    // Closes the line after the read found it hung up, so that the next read reopens it.
    void CloseHungUpLine(CPortDescriptor::CUse& use);

    static int ScriptSetBreak(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);
    static int ScriptClearBreak(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int);

    std::mutex m_openLock;
    uint32_t m_nOpenPort = 0;    // the port number taken at the last OpenPort (open lock)
    SSerialSettings m_settings;  // the settings taken then (open lock)
    CPortDescriptor m_line;
};
