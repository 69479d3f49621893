#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "comm/protocol.h"

// The built-in protocol for devices that send lines of delimited values on their own:
// each received line is split into fields, and field i becomes a reading of channel i
// (device number 0, I/O type 0) of the comm device that received it. Requests, group
// ends and sent text are ignored.
//
// Script members: "EOLChar" (every character in it ends a line; default CR LF),
// "DelimChar" (every character in it ends a field; default ",") and "IsString" (non-zero:
// text readings; 0: numeric readings, a field that is no number giving not-a-number).
//
// One object serves every comm device that names it, each from its port's read thread:
// the line collected so far and the flag that discards the first line are kept per comm
// device (by its serial), so lines of two ports never mix and each device's first line
// (which may have started before the port was read) is dropped. A device's state goes with
// its Shutdown, its destruction, or its move to another protocol.
// A line is kept up to kMaxLineChars characters: a longer one is dropped whole (up to its
// line end), with one alert, and the lines after it are parsed as usual.
// The three settings and the per-device lines are guarded by one lock, never held while
// a reading is handed to the store.
class CAsyncEOLProtocal : public CProtocal {
    KV_DECLARE_DYNCREATE(CAsyncEOLProtocal)

public:
    CAsyncEOLProtocal();

    static constexpr size_t kMaxLineChars = 65536;

    // One received byte (a zero byte ends a line, as the empty text does).
    void OnReceive(const std::string& text, CCommDevice* device) override;
    // Forgets the device's line.
    void Shutdown(CCommDevice* device) override;
    void ForgetDevice(const CCommDevice* device) override;

private:
    struct SLine {
        std::string text;
        bool skip = true;      // the next line end discards the line
        bool tooLong = false;  // the line overflowed: dropped up to its end
    };

    // Splits the line and hands the readings to the store as one batch of the device.
    static void ParseLine(std::string line, const std::string& delimiters, int32_t isString,
                          CCommDevice* device);

    // "EOLChar" and "DelimChar".
    template <std::string CAsyncEOLProtocal::*Field>
    static int TextMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int assign);
    static int IsStringMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int assign);

    std::mutex m_lock;
    std::string m_strEOLChar = "\r\n";
    std::string m_strDelimChar = ",";
    int32_t m_bIsString = 0;
    std::unordered_map<uint64_t, SLine> m_lines; // by device serial
};
