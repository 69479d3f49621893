#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/kv_object.h"

// The traffic display shared by the Comm Monitor pane and the ports' monitor dialogs:
// the formatting of what a port's listener calls hand over (codes for unprintable bytes,
// "Rx" and "Tx" headers with an optional time of day, line breaks after CR or LF), the
// ring that carries the formatted entries from the port threads to the GUI thread, the
// decoding of escapes in typed text and the history of typed lines. No Qt here.

// A colour as 0x00BBGGRR.
constexpr uint32_t TrafficRgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

struct STrafficModes {
    bool code = false;    // every character as its code
    bool hex = false;     // codes in hexadecimal
    bool time = false;    // time of day in the headers
    bool newLine = false; // a line break after CR or LF
};

// The formatting state of one display. Not thread-safe: its owner serialises the calls.
class CTrafficFormatter {
public:
    // A header is forced when more than quietGap seconds passed since the previous call.
    explicit CTrafficFormatter(double quietGap) : m_quietGap(quietGap) {}

    void SetWhiteOnBlack(bool on) { m_bWhiteOnBlack = on; }
    // Formats one listener call made at program time `now` into `out` (replaced) and the
    // colour it shows in; false when there is nothing to show (a mark, or a direction
    // code the display does not know).
    bool Format(std::string_view text, int direction, double now, const STrafficModes& modes, std::string& out,
                uint32_t& colour);

private:
    double m_quietGap;
    bool m_bWhiteOnBlack = false;
    int m_nLastHeader = -1; // 0 after an "Rx" header, 1 after a "Tx" header
    double m_fLastTime = 0;
    bool m_bMarkPending = false;
    uint8_t m_nPrevious = 0;
    uint32_t m_nColour = 0;
};

// Decodes the escapes of typed text: \n \r \t (either case), a doubled backslash, \xHH and
// \DDD (three characters after the backslash, the value's low 8 bits). A decoded character
// is never decoded again; an escape too short stays as typed.
std::string DecodeTypedEscapes(std::string text);

// The typed lines, newest first, at most 100, and the entry shown by Up and Down.
class CSendHistory {
public:
    static constexpr size_t kMaxEntries = 100;

    // Puts the text at the top and forgets the shown position.
    void Add(const std::string& text);
    // Up: the next older entry (stays at the oldest); false when the history is empty.
    bool Up(std::string& shown);
    // Down: the next newer entry, or an empty text past the newest; false when empty.
    bool Down(std::string& shown);
    size_t Size() const { return m_entries.size(); }
    const std::string& At(size_t index) const { return m_entries[index]; }

private:
    std::deque<std::string> m_entries;
    int m_nPosition = -1;
};

// One display's side of a port: the listener owner handed to the port, the ring of
// formatted entries and the port it watches. Port threads call OnTraffic, which only
// formats into the ring; the GUI thread takes the entries with Take. The port is reached
// by its object id through the registry, so a port that is gone answers nothing.
class CCommTrafficMonitor : public CkvObject {
public:
    static constexpr uint32_t kSlots = 2000;
    using Clock = double (*)();

    struct SEntry {
        std::string text;
        uint32_t colour = 0;
    };
    // How a typed text fared.
    enum class ESend { kNoPort, kEmpty, kSent, kBusy };

    explicit CCommTrafficMonitor(double quietGap);
    ~CCommTrafficMonitor() override;

    // Whether the display's window exists; calls are ignored while it does not.
    void SetAttached(bool attached);
    void SetModes(const STrafficModes& modes);
    STrafficModes GetModes();
    void SetWhiteOnBlack(bool on);
    // The program clock by default; tests give their own.
    void SetClock(Clock clock);

    // Stops listening to the current port (if any), drops the pending entries and listens
    // to the given one (0: none). True when the new port took the listener (or id 0).
    bool Watch(uint64_t portId);
    uint64_t GetPort() const { return m_nPort; }
    // Asks the watched port to mark its monitors, then writes the text to it.
    ESend Send(const std::string& decoded);

    // Moves the pending entries, oldest first, into entries[0..n) (reusing the vector's
    // texts) and answers n.
    size_t Take(std::vector<SEntry>& entries);
    // Drops the pending entries.
    void Drop();

    // The listener handed to the port.
    static void OnTraffic(const std::string& text, int direction, CkvObject* owner);

private:
    void Store(std::string_view text, int direction);

    std::mutex m_lock; // ring, indices, formatter, modes
    std::vector<SEntry> m_slots;
    uint32_t m_nWrite = 0;
    uint32_t m_nRead = 0;
    CTrafficFormatter m_formatter;
    STrafficModes m_modes;
    std::string m_scratch;
    bool m_bAttached = false;
    Clock m_clock;
    uint64_t m_nPort = 0; // GUI thread only
};
