#pragma once
// The channel table's rows without any window: the 21 columns, a row's cell texts and the
// channel record they stand for, the I/O type rules the table applies, the renumbering of
// a duplicated row, the lines of the tab-delimited channel table text, and the two
// structured quick-note texts (a device command with its parameters, an OPC item).
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CChannel;
class CDevice;
class CDeviceList;

namespace ChannelTable {

constexpr int kColumnCount = 21;
enum EColumn : int {
    kName = 0,
    kDevice = 1,
    kDeviceNumber = 2,
    kIOType = 3,
    kChannel = 4,
    kTiming = 5,
    kOffset = 6,
    kConversion = 7,
    kHistory = 8,
    kPersist = 9,
    kAverageOn = 10,
    kAverageCount = 11,
    kQuickNote = 12,
    kNubrava = 13,
    kNubravaHistory = 14,
    kNubravaInterval = 15,
    kModbus = 16,
    kHistoryInterval = 17,
    kBroadcast = 18,
    kBroadcastInterval = 19,
    kGroup = 20,
};

enum class EKind { Text, Choice, Number, Check };

struct SColumn {
    int stringId;          // the heading's string
    const char* heading;   // its text
    bool colon;            // the heading shows the text followed by ":"
    const char* widthName; // value under "ChannelTablePrefs"
    int width;             // default width in pixels
    EKind kind;
    int decimals; // number cells
};

extern const std::array<SColumn, kColumnCount> kColumns;
// The machine-settings subkey of the column widths.
inline constexpr const char* kWidthKey = "ChannelTablePrefs";

// The heading a column shows.
std::string Heading(int column);

} // namespace ChannelTable

// --- I/O type rules ----------------------------------------------------------------------

// Timed: bit 0x10, or exactly 0x20, or exactly 0x80. Only timed types take a Timing.
bool IsTimedIOType(uint32_t flags);
// An output: bit 0x01 or 0x02.
bool IsOutputIOType(uint32_t flags);
// The history length a type starts with: 120 with bit 0x20, else 1 with bit 0x80, else 3600.
uint32_t DefaultHistoryLength(uint32_t flags);

// --- Cell texts --------------------------------------------------------------------------

// A number as a number cell of that many decimals shows it.
std::string FormatCellNumber(double value, int decimals);
// The leading decimal number of a cell's text; 0 when empty or not a number.
double CellNumber(const std::string& text);
// A check box's state: the text begins with "T" or "t" or its integer value is not 0.
bool CellChecked(const std::string& text);

// One row of the table: the cell texts by column, and the device id and I/O type kept for
// a channel whose device is in no device list (its Device Type cell shows the id).
struct SChannelRow {
    std::array<std::string, ChannelTable::kColumnCount> cells;
    bool kept = false;
    int32_t keptDeviceId = 0;
    int32_t keptIOType = 0;

    std::string& operator[](int column) { return cells[static_cast<size_t>(column)]; }
    const std::string& operator[](int column) const { return cells[static_cast<size_t>(column)]; }
};

// The row that shows the channel; `device` is the channel's device, or null when no
// device has its id (the row then keeps the id and the I/O type code).
SChannelRow RowFromChannel(const CChannel& channel, const CDevice* device);

// The channel record a named row stands for, into `channel` (notes, second quick note and
// event emptied). The device is looked up by the Device Type text; a kept row whose text
// is still its id stores its own id and I/O type. False when the Device Type names no
// device (nothing is written then).
bool ChannelFromRow(const SChannelRow& row, const CDeviceList& devices, CChannel& channel);

// --- Duplicating ---------------------------------------------------------------------------

// A run of decimal digits at the end replaced by its value plus 1 ("Temp7" gives "Temp8",
// "T09" gives "T10"); a text without such digits gives "".
std::string AdvanceTrailingNumber(const std::string& text);
// The Modbus register of a duplicate: 0 stays 0, below 10000 goes up by 1, else by 2.
uint32_t NextModbusRegister(uint32_t reg);
// Advances the lower row of a duplicate: name, quick note, channel number and Modbus
// register. True when the name or the quick note changed.
bool AdvanceDuplicate(SChannelRow& row);

// --- The channel table text ---------------------------------------------------------------

// The header line (20 names joined by tabs), without the line end.
std::string ChannelTableHeader();
// A row's 21 fields in the text's order, joined by tabs, the name trimmed; no line end.
std::string ChannelTableLine(const SChannelRow& row);
// A line of the text back into the cells (fields split at tabs, a missing field empty, a
// trailing carriage return dropped).
SChannelRow ChannelTableRowFromLine(const std::string& line);

// --- Structured quick notes ------------------------------------------------------------------

// The command parameter text: the command, then "label" + "value" of each parameter row
// with both non-empty, separated by ";", with no ";" at the end. Labels end in ":".
std::string BuildCommandParamText(const std::string& command,
                                  const std::vector<std::pair<std::string, std::string>>& rows);
// The command (field 0) and the label/value items that follow, up to the first empty field;
// each label is the text before its first ":" followed by ":".
struct SCommandParamText {
    std::string command;
    std::vector<std::pair<std::string, std::string>> items;
};
SCommandParamText ParseCommandParamText(const std::string& text);

// The OPC item text "first;server;item" and its three fields back.
std::string BuildOpcItemText(const std::string& first, const std::string& server, const std::string& item);
void SplitOpcItemText(const std::string& text, std::string& first, std::string& server, std::string& item);
