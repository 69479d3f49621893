#pragma once
// The rules the channel, virtual channel and conversion views follow when they compare
// their pages with the live object and write them back, and the defaults the channel's
// Main page takes from an I/O type's flag word. Plain functions: no locks, no windows.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CChannel;
class CChannelList;
class CConversionList;
class CVChannel;

// The twenty settings of a channel that the channel view's pages edit.
struct SChannelEdits {
    int32_t DeviceId = 0;
    uint32_t DeviceNumber = 0;
    int32_t IOType = 0;
    uint32_t Channel = 0;
    std::string Conversion;
    double Timing = 0;
    double Offset = 0;
    int32_t Broadcast = 0;
    uint32_t HistoryLength = 0;
    std::string Specifier;
    std::string Notes;
    uint32_t Average = 0;
    uint32_t BroadcastInterval = 1;
    std::string Event;
    uint32_t PersistAmount = 0;
    int32_t Nubrava = 0;
    int32_t NubravaHistory = 0;
    int32_t NubravaInterval = 1;
    uint32_t ModbusRegister = 0;
    uint32_t HistoryInterval = 1;
};

// The channel's settings as the pages show them.
SChannelEdits ChannelEditsOf(const CChannel& channel);
// Whether every setting equals the channel's exactly (numbers by equality, texts by case).
bool SameChannelSettings(const SChannelEdits& edits, const CChannel& channel);
// The channel takes the settings (and nothing else).
void ApplyChannelEdits(const SChannelEdits& edits, CChannel& channel);

// The four settings of a virtual channel that its view's Settings page edits.
struct SVChannelEdits {
    std::string Expression;
    uint32_t HistoryLength = 0;
    std::string Specifier;
    std::string Notes;
};

SVChannelEdits VChannelEditsOf(const CVChannel& channel);
bool SameVChannelSettings(const SVChannelEdits& edits, const CVChannel& channel);
// The channel takes the four settings; a new expression drops the compiled one.
void ApplyVChannelEdits(const SVChannelEdits& edits, CVChannel& channel);
// The list's virtual channel of `working`'s name takes the four settings under the list's
// and the channel's locks and keeps its history as it is now; without such a channel,
// `working` (with the settings) is added. The caller holds the connection's lock.
// 0 when nothing was stored.
int StoreVChannelEdits(CChannelList& list, CVChannel& working, const SVChannelEdits& edits,
                       const std::string& connectionName);

// What the Main page does for an I/O type's flag word.
struct SIOTypeDefaults {
    uint32_t HistoryLength = 3600; // 120 for bit 0x20, else 1 for bit 0x80
    bool RowLimit = false;         // the values page reads the 100 newest rows only
    bool ZeroTiming = false;       // an output (bit 0x01 or 0x02): timing becomes 0
};
SIOTypeDefaults IOTypeDefaults(uint32_t flags);
// Whether the values page reads only its 100 newest rows for a channel of these flags.
bool IsRowLimited(uint32_t flags);
// Timing and offset are 0 and locked for an I/O type with bit 0x02.
bool LocksTiming(uint32_t flags);

// The device whose quick note names an OPC item (by case).
bool IsOpcDevice(const std::string& deviceName);
// What the Main page's quick-note label says, and whether Browse is enabled.
enum class EQuickNoteKind { Unchanged, OpcSpecifier, ChannelCommand, QuickNote };
// `deviceFound` and `hasCommand` describe the named device; "OPC" needs neither.
EQuickNoteKind QuickNoteKind(const std::string& deviceName, bool deviceFound, bool hasCommand);
// The label text of a kind ("OPC Specifier:", "Channel Cmnd:", "Quick Note:").
std::string QuickNoteLabel(EQuickNoteKind kind);

// The values page's reference: the name, with "[0,99]" when the rows are limited.
std::string ValuesSpecifier(const std::string& channelName, bool rowLimit);

// The value Toggle writes over the channel's newest number: 0 for 1 (and not-a-number),
// else 1.
double ToggledValue(double current);

// The conversion table's rows (name, formula) into the list, which is emptied first:
// names trimmed at both ends, rows without a name skipped, duplicates kept in order.
void FillConversionList(const std::vector<std::pair<std::string, std::string>>& rows, CConversionList& list);
