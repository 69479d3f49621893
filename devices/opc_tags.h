#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CBroadcastable;
class CChannel;
class CChannelList;

// The OPC device's channels as the OPC tag wizard and its two grids see them. An OPC
// channel has device id 9 and names its item in strSpecifier as "host;server;item" (the
// host may be empty). Input tags have I/O type 0 or 6, output tags I/O type 1. Every
// function takes the list's lock for its own work.
namespace opc_tags {

constexpr int32_t kDeviceId = 9;
constexpr int32_t kInputType = 6;  // "Special": what a new input tag gets
constexpr int32_t kOutputType = 1; // "D to A"

// Whether a channel of this device id and I/O type is a tag of the direction.
bool IsTagOf(int32_t deviceId, int32_t ioType, bool output);
// The three fields of a specifier: host (trailing blanks removed), server and item.
void SplitSpecifier(const std::string& specifier, std::string& host, std::string& server, std::string& item);

// The first channel of the direction whose specifier names exactly host, server and tag;
// null when there is none. The pointer is valid while the list keeps the channel.
CChannel* FindTagChannel(CChannelList& list, bool output, const std::string& host, const std::string& server,
                         const std::string& tag);

// The rows of the direction for host and server, in list order (tag, channel name), and
// the highest channel number among all tags of the direction, whatever their server.
struct SFill {
    std::vector<std::pair<std::string, std::string>> rows;
    uint32_t highest = 0;
};
SFill Fill(CChannelList& list, bool output, const std::string& host, const std::string& server);

// The channel a new tag becomes: the name, device 9, device number 0, I/O type 6 (input)
// or 1 (output), the channel number, Timing 1 s (input) or 0 (output, not polled), and
// "host;server;tag".
void MakeTagChannel(CChannel& channel, const std::string& name, bool output, uint32_t number,
                    const std::string& host, const std::string& server, const std::string& tag);

// The live values of the input tags: readings of the OPC device stored by an acquisition
// thread, taken by the window's timer. Keyed by the name a reading carries, else the name
// of the channel of the list at its address, else the empty text.
class CValueMap {
public:
    // Takes the readings of a raw data batch of device 9; anything else is ignored.
    void OnRawData(CBroadcastable* object, CChannelList& list);
    // Hands each entry to `show` (key, value text) and empties the map, under the lock.
    template <class Show> void Drain(Show&& show) {
        std::lock_guard guard(m_lock);
        for (const auto& [key, text] : m_values)
            show(key, text);
        m_values.clear();
    }

private:
    std::mutex m_lock;
    std::map<std::string, std::string> m_values; // under m_lock
};

} // namespace opc_tags
