/*
 * Turns a port's raw traffic into coloured display text and hands it from the port's threads to
 * the GUI thread. OnTraffic passes each listener call to Store, which formats it under the
 * monitor's lock into a ring slot, and Take empties the ring. The formatter keeps state between
 * calls, such as the header due next and the last byte shown, so calls must reach it in order.
 * Watch moves the monitor from one port to another and empties the ring in between. The escape
 * decoding and the send history work on typed text and share nothing with the ring.
 */
#include "comm/comm_traffic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "comm/comm_base.h"
#include "core/clock.h"
#include "core/object_registry.h"

namespace {

constexpr uint32_t kRxColour = TrafficRgb(0, 128, 0);
constexpr uint32_t kTxColour = TrafficRgb(0, 0, 128);
constexpr uint32_t kTxColourDark = TrafficRgb(0, 255, 255);

void AppendCode(std::string& out, uint8_t c, bool hex) {
    char code[8];
    std::snprintf(code, sizeof code, hex ? "\\x%02X" : "\\%03d", c);
    out += code;
}

// The time of day of a program time (which is local already) and its milliseconds.
void AppendTime(std::string& out, double now) {
    const time_t whole = static_cast<uint32_t>(now);
    std::tm parts{};
    gmtime_r(&whole, &parts);
    char text[64];
    const size_t n = std::strftime(text, sizeof text, "%X", &parts);
    out.append(text, n);
    char fraction[32];
    std::snprintf(fraction, sizeof fraction, "%.3f", now - std::floor(now));
    out += fraction[0] == '0' ? fraction + 1 : fraction;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// --- Formatting ------------------------------------------------------------------------

bool CTrafficFormatter::Format(std::string_view text, int direction, double now, const STrafficModes& modes,
                               std::string& out, uint32_t& colour) {
    if (direction < CCommBase::kDirectionSent || direction > CCommBase::kDirectionMark) return false;
    const int forced = direction == CCommBase::kDirectionReceived ? 1 : 0;
    // The value tells which header is due: 1 lets received text print Rx, 0 lets sent text print
    // Tx. Received text after a quiet gap sets 1, prints Rx and leaves 0, so further received text
    // goes without a header until a Tx, a gap or a mark.
    if (m_nLastHeader == -1 || now - m_fLastTime > m_quietGap) m_nLastHeader = forced;
    m_fLastTime = now;
    if (direction == CCommBase::kDirectionMark) {
        m_bMarkPending = true;
        return false;
    }
    if (m_bMarkPending) {
        m_bMarkPending = false;
        m_nLastHeader = forced;
    }

    out.clear();
    const bool rxHeader = direction == CCommBase::kDirectionReceived && m_nLastHeader == 1;
    const bool txHeader = direction == CCommBase::kDirectionSent && m_nLastHeader == 0;
    if (rxHeader || txHeader) {
        out += rxHeader ? "\r\nRx" : "\r\nTx";
        if (modes.time) {
            out += " (";
            AppendTime(out, now);
            out += "): ";
        } else {
            out += ": ";
        }
    }
    for (const char ch : text) {
        const auto c = static_cast<uint8_t>(ch);
        // The break after a CR waits for the next byte: CR LF gives one break, after the LF, while
        // CR A gives one before the A.
        const bool breakBefore = modes.newLine && c != '\n' && m_nPrevious == '\r';
        if (breakBefore) out += "\r\n";
        if (modes.code || c < 0x20 || c > 0x7E) {
            AppendCode(out, c, modes.hex);
        } else {
            out += ch;
            // A plain backslash is doubled so that it cannot be read as the start of a code.
            if (ch == '\\') out += '\\';
        }
        if (modes.newLine && c == '\n') out += "\r\n";
        m_nPrevious = c;
    }
    if (rxHeader) {
        m_nLastHeader = 0;
        m_nPrevious = 0;
        m_nColour = kRxColour;
    } else if (txHeader) {
        m_nLastHeader = 1;
        m_nPrevious = 0;
        m_nColour = m_bWhiteOnBlack ? kTxColourDark : kTxColour;
    }
    colour = m_nColour;
    return true;
}

// --- Typed text ------------------------------------------------------------------------

std::string DecodeTypedEscapes(std::string text) {
    size_t pos = text.find('\\');
    while (pos != std::string::npos && pos + 1 < text.size()) {
        const char next = text[pos + 1];
        // Numeric escapes need three characters after the backslash: \x41 gives A, and \300 gives
        // 300 & 0xFF = 44, a comma. With fewer, the text stays as typed.
        const size_t following = text.size() - pos - 1;
        switch (next) {
        case 'n': case 'N': text.replace(pos, 2, 1, '\n'); break;
        case 'r': case 'R': text.replace(pos, 2, 1, '\r'); break;
        case 't': case 'T': text.replace(pos, 2, 1, '\t'); break;
        case '\\': text.erase(pos, 1); break;
        case 'x': case 'X':
            if (following >= 3) {
                unsigned value = 0;
                for (size_t i = pos + 2; i < pos + 4 && HexValue(text[i]) >= 0; ++i)
                    value = value * 16 + static_cast<unsigned>(HexValue(text[i]));
                text.replace(pos, 4, 1, static_cast<char>(value & 0xFF));
            }
            break;
        default:
            if (following >= 3) {
                unsigned value = 0;
                for (size_t i = pos + 1; i < pos + 4 && text[i] >= '0' && text[i] <= '9'; ++i)
                    value = value * 10 + static_cast<unsigned>(text[i] - '0');
                text.replace(pos, 4, 1, static_cast<char>(value & 0xFF));
            }
            break;
        }
        // Resuming one past pos skips the character just decoded, so the backslash left by a
        // doubled one does not start another escape.
        pos = text.find('\\', pos + 1);
    }
    return text;
}

void CSendHistory::Add(const std::string& text) {
    m_entries.push_front(text);
    if (m_entries.size() > kMaxEntries) m_entries.resize(kMaxEntries);
    // At -1 the next Up moves to index 0, the text just added.
    m_nPosition = -1;
}

bool CSendHistory::Up(std::string& shown) {
    if (m_entries.empty()) return false;
    m_nPosition = std::min(m_nPosition + 1, static_cast<int>(m_entries.size()) - 1);
    shown = m_entries[static_cast<size_t>(m_nPosition)];
    return true;
}

bool CSendHistory::Down(std::string& shown) {
    if (m_entries.empty()) return false;
    m_nPosition = std::max(m_nPosition - 1, -1);
    shown = m_nPosition < 0 ? std::string() : m_entries[static_cast<size_t>(m_nPosition)];
    return true;
}

// --- The monitor ------------------------------------------------------------------------

CCommTrafficMonitor::CCommTrafficMonitor(double quietGap)
    : m_slots(kSlots), m_formatter(quietGap), m_clock(&GetClockTime) {}

// The port was given this object as the listener's owner, so it must let go before the object is
// destroyed.
CCommTrafficMonitor::~CCommTrafficMonitor() { Watch(0); }

void CCommTrafficMonitor::SetAttached(bool attached) {
    std::lock_guard guard(m_lock);
    m_bAttached = attached;
}

void CCommTrafficMonitor::SetModes(const STrafficModes& modes) {
    std::lock_guard guard(m_lock);
    m_modes = modes;
}

STrafficModes CCommTrafficMonitor::GetModes() {
    std::lock_guard guard(m_lock);
    return m_modes;
}

void CCommTrafficMonitor::SetWhiteOnBlack(bool on) {
    std::lock_guard guard(m_lock);
    m_formatter.SetWhiteOnBlack(on);
}

void CCommTrafficMonitor::SetClock(Clock clock) {
    std::lock_guard guard(m_lock);
    m_clock = clock;
}

bool CCommTrafficMonitor::Watch(uint64_t portId) {
    // m_lock is not held across the removal: the removal waits for a running call, and that call
    // needs m_lock in Store, so holding it would deadlock.
    SNotifyArgs args;
    args.listener = &CCommTrafficMonitor::OnTraffic;
    args.object = this;
    // Removing waits for a call under way, so no call of the old port lands after the drop.
    if (m_nPort) CObjectRegistry::Notify(m_nPort, CCommBase::kNotifyRemoveListener, args);
    m_nPort = portId;
    Drop();
    if (!portId) return true;
    return CObjectRegistry::Notify(portId, CCommBase::kNotifyAddListener, args) != 0;
}

CCommTrafficMonitor::ESend CCommTrafficMonitor::Send(const std::string& decoded) {
    if (!m_nPort) return ESend::kNoPort;
    // The mark is sent before the empty check, so an empty text still marks the port's monitors.
    CObjectRegistry::Notify(m_nPort, CCommBase::kNotifyMark);
    if (decoded.empty()) return ESend::kEmpty;
    SNotifyArgs args;
    args.text = decoded;
    return CObjectRegistry::Notify(m_nPort, CCommBase::kNotifyWrite, args) ? ESend::kSent : ESend::kBusy;
}

size_t CCommTrafficMonitor::Take(std::vector<SEntry>& entries) {
    std::lock_guard guard(m_lock);
    // Adding kSlots keeps the unsigned difference from wrapping: with write 3 and read 1998, (3 +
    // 2000 - 1998) % 2000 = 5 entries.
    const uint32_t count = (m_nWrite + kSlots - m_nRead) % kSlots;
    // The vector grows but never shrinks here, so the caller must go by the returned count; texts
    // past it are leftovers.
    if (entries.size() < count) entries.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        SEntry& slot = m_slots[m_nRead];
        entries[i].text.swap(slot.text);
        entries[i].colour = slot.colour;
        m_nRead = (m_nRead + 1) % kSlots;
    }
    return count;
}

void CCommTrafficMonitor::Drop() {
    std::lock_guard guard(m_lock);
    m_nWrite = m_nRead;
}

void CCommTrafficMonitor::Store(std::string_view text, int direction) {
    std::lock_guard guard(m_lock);
    if (!m_bAttached) return;
    uint32_t colour = 0;
    if (!m_formatter.Format(text, direction, m_clock(), m_modes, m_scratch, colour)) return;
    SEntry& slot = m_slots[m_nWrite];
    // The swap gives the slot's old string to m_scratch, which Format clears and refills, so
    // buffers get reused.
    slot.text.swap(m_scratch);
    slot.colour = colour;
    // Equal indices mean an empty ring, so one slot stays free and at most 1999 entries wait.
    m_nWrite = (m_nWrite + 1) % kSlots;
    // A full ring gives up its oldest entry.
    if (m_nWrite == m_nRead) m_nRead = (m_nRead + 1) % kSlots;
}

void CCommTrafficMonitor::OnTraffic(const std::string& text, int direction, CkvObject* owner) {
    // A null owner or one of another class is ignored.
    if (auto* monitor = dynamic_cast<CCommTrafficMonitor*>(owner)) monitor->Store(text, direction);
}
