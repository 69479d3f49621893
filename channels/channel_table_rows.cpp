#include "channels/channel_table_rows.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "channels/channel.h"
#include "core/number_format.h"
#include "core/string_ops.h"
#include "devices/device.h"
#include "devices/device_list.h"

namespace ChannelTable {

const std::array<SColumn, kColumnCount> kColumns = {{
    {8028, "Channel Name", true, "NameWidth", 150, EKind::Text, 0},
    {8029, "Device Type", true, "DeviceWidth", 110, EKind::Choice, 0},
    {8030, "D#", true, "DNumWidth", 40, EKind::Number, 0},
    {8031, "I/O Type", true, "IOTypeWidth", 175, EKind::Choice, 0},
    {8032, "Chn #", true, "ChannelWidth", 50, EKind::Number, 0},
    {8034, "Timing", true, "TimingWidth", 40, EKind::Number, 2},
    {8035, "Offset", true, "OffsetWidth", 40, EKind::Number, 2},
    {8033, "Conversion", true, "ConversionWidth", 125, EKind::Choice, 0},
    {8037, "History", true, "HistoryWidth", 40, EKind::Number, 0},
    {60945, "Persist", true, "PersistWidth", 60, EKind::Number, 0},
    {8038, "Avg?", false, "AverageWidth", 30, EKind::Check, 0},
    {8039, "# Avg", true, "AvgCountWidth", 40, EKind::Number, 0},
    {8043, "Quick Note / Special / OPC", true, "QNoteWidth", 250, EKind::Text, 0},
    {61089, "Nubrava?", true, "NVWidth", 60, EKind::Check, 0},
    {61090, "NV Hst", true, "NVHistWidth", 50, EKind::Number, 0},
    {61091, "NV Intvl", true, "NVRateWidth", 50, EKind::Number, 0},
    {60755, "Mod Slave #:", true, "ModbusWidth", 64, EKind::Number, 0},
    {8041, "# Hst", true, "HistIntWidth", 35, EKind::Number, 0},
    {8036, "Brd?", false, "BroadcastWidth", 30, EKind::Check, 0},
    {8040, "# Brd", true, "BroadIntWidth", 35, EKind::Number, 0},
    {8042, "Group", true, "GroupWidth", 125, EKind::Text, 0},
}};

std::string Heading(int column) {
    const SColumn& spec = kColumns[static_cast<size_t>(column)];
    return spec.colon ? std::string(spec.heading) + ":" : std::string(spec.heading);
}

namespace {

// The text's fields in order with the column each comes from, and the header names of
// the first 20 (the last field has none).
struct SField {
    int column;
    const char* header;
};
constexpr SField kFields[kColumnCount] = {
    {kName, "Name"},
    {kDevice, "Device"},
    {kDeviceNumber, "Device Number"},
    {kIOType, "I/O Type"},
    {kChannel, "Channel"},
    {kTiming, "Timing"},
    {kOffset, "Offset"},
    {kConversion, "Conversion"},
    {kHistory, "History"},
    {kPersist, "Persist"},
    {kAverageOn, "Average"},
    {kAverageCount, "Average Count"},
    {kQuickNote, "QNote"},
    {kModbus, "ModbusSlave"},
    {kHistoryInterval, "History Interval"},
    {kBroadcast, "Broadcast"},
    {kBroadcastInterval, "Broadcast Interval"},
    {kGroup, "Group"},
    {kNubrava, "Nubrava"},
    {kNubravaHistory, "Nubrava History"},
    {kNubravaInterval, nullptr},
};

} // namespace

} // namespace ChannelTable

using namespace ChannelTable;

bool IsTimedIOType(uint32_t flags) { return (flags & 0x10) != 0 || flags == 0x20 || flags == 0x80; }

bool IsOutputIOType(uint32_t flags) { return (flags & 0x03) != 0; }

uint32_t DefaultHistoryLength(uint32_t flags) {
    if (flags & 0x20) return 120;
    if (flags & 0x80) return 1;
    return 3600;
}

std::string FormatCellNumber(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

double CellNumber(const std::string& text) {
    const double value = TextToNumber(text);
    return std::fabs(value) > 1e100 ? 0.0 : value;
}

bool CellChecked(const std::string& text) {
    return (!text.empty() && (text[0] == 'T' || text[0] == 't')) || TextToInt(text) != 0;
}

namespace {

std::string Whole(double value) { return FormatCellNumber(value, 0); }
std::string Check(int32_t on) { return on ? "1" : "0"; }

// A number cell truncated toward zero, as the 32-bit setting keeps it.
int64_t Truncated(const std::string& text) {
    const double value = std::trunc(CellNumber(text));
    if (value > 4294967295.0) return 4294967295;
    if (value < -2147483648.0) return -2147483648LL;
    return static_cast<int64_t>(value);
}

} // namespace

SChannelRow RowFromChannel(const CChannel& channel, const CDevice* device) {
    SChannelRow row;
    row[kName] = channel.Name;
    if (device) {
        row[kDevice] = device->GetName();
        row[kIOType] = device->GetIOTypeName(channel.IOType);
    } else {
        // Kept as it is: the id shows where the device's name would.
        row.kept = true;
        row.keptDeviceId = channel.DeviceId;
        row.keptIOType = channel.IOType;
        row[kDevice] = std::to_string(channel.DeviceId);
        row[kIOType] = std::to_string(channel.IOType);
    }
    row[kDeviceNumber] = Whole(channel.DeviceNumber);
    row[kChannel] = Whole(channel.Channel);
    row[kTiming] = FormatCellNumber(channel.Timing, 2);
    row[kOffset] = FormatCellNumber(channel.Offset, 2);
    row[kConversion] = channel.strConversion;
    row[kHistory] = Whole(channel.HistoryLength);
    row[kPersist] = Whole(channel.PersistAmount);
    const bool averaging = channel.Average >= 2;
    row[kAverageOn] = Check(averaging);
    row[kAverageCount] = averaging ? Whole(channel.Average) : std::string();
    row[kQuickNote] = channel.strSpecifier;
    row[kNubrava] = Check(channel.Nubrava);
    row[kNubravaHistory] = Whole(channel.NubravaHistory);
    row[kNubravaInterval] = Whole(channel.NubravaInterval);
    row[kModbus] = Whole(channel.ModbusRegister);
    row[kHistoryInterval] = Whole(channel.HistoryInterval);
    row[kBroadcast] = Check(channel.Broadcast);
    row[kBroadcastInterval] = Whole(channel.BroadcastInterval);
    row[kGroup] = channel.strGroup;
    return row;
}

bool ChannelFromRow(const SChannelRow& row, const CDeviceList& devices, CChannel& channel) {
    CDevice* device = nullptr;
    int32_t deviceId = 0, ioType = 0;
    if (devices.FindDevice(row[kDevice], device) && device) {
        deviceId = device->GetId();
        ioType = device->GetIOTypeCode(row[kIOType]);
    } else if (row.kept && row[kDevice] == std::to_string(row.keptDeviceId)) {
        deviceId = row.keptDeviceId;
        ioType = row.keptIOType;
    } else {
        return false;
    }
    channel.Name = TrimWhiteSpace(row[kName]);
    channel.DeviceId = deviceId;
    channel.IOType = ioType;
    channel.DeviceNumber = static_cast<uint32_t>(Truncated(row[kDeviceNumber]));
    channel.Channel = static_cast<uint32_t>(Truncated(row[kChannel]));
    channel.Timing = CellNumber(row[kTiming]);
    channel.Offset = CellNumber(row[kOffset]);
    channel.strConversion = row[kConversion];
    channel.HistoryLength = static_cast<uint32_t>(Truncated(row[kHistory]));
    channel.PersistAmount = static_cast<uint32_t>(Truncated(row[kPersist]));
    // Averaging follows the count alone; the check box only shows it.
    channel.Average = static_cast<uint32_t>(Truncated(row[kAverageCount]));
    channel.strSpecifier = row[kQuickNote];
    channel.Nubrava = CellChecked(row[kNubrava]) ? 1 : 0;
    channel.NubravaHistory = static_cast<int32_t>(Truncated(row[kNubravaHistory]));
    channel.NubravaInterval = static_cast<int32_t>(Truncated(row[kNubravaInterval]));
    channel.ModbusRegister = static_cast<uint32_t>(Truncated(row[kModbus]));
    channel.HistoryInterval = static_cast<uint32_t>(Truncated(row[kHistoryInterval]));
    channel.Broadcast = CellChecked(row[kBroadcast]) ? 1 : 0;
    channel.BroadcastInterval = static_cast<uint32_t>(Truncated(row[kBroadcastInterval]));
    channel.strGroup = row[kGroup];
    channel.strNotes.clear();
    channel.strQuickNote2.clear();
    channel.strEvent.clear();
    return true;
}

std::string AdvanceTrailingNumber(const std::string& text) {
    size_t start = text.size();
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
    if (start == text.size()) return {};
    // Long runs of digits count on without limit, as text.
    std::string digits = text.substr(start);
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) digits.insert(digits.begin(), '1');
    else ++digits[i - 1];
    // The value is written plainly: leading zeros that the carry does not need go.
    const size_t first = digits.find_first_not_of('0');
    digits = first == std::string::npos ? "0" : digits.substr(first);
    return text.substr(0, start) + digits;
}

uint32_t NextModbusRegister(uint32_t reg) {
    if (reg == 0) return 0;
    return reg + (reg >= 10000 ? 2 : 1);
}

bool AdvanceDuplicate(SChannelRow& row) {
    const std::string name = row[kName], note = row[kQuickNote];
    row[kName] = AdvanceTrailingNumber(name);
    row[kQuickNote] = AdvanceTrailingNumber(note);
    row[kChannel] = Whole(std::trunc(CellNumber(row[kChannel])) + 1);
    const int64_t reg = Truncated(row[kModbus]);
    if (reg != 0) row[kModbus] = Whole(static_cast<double>(NextModbusRegister(static_cast<uint32_t>(reg))));
    return row[kName] != name || row[kQuickNote] != note;
}

std::string ChannelTableHeader() {
    std::string line;
    for (const SField& field : kFields) {
        if (!field.header) break;
        if (!line.empty()) line += '\t';
        line += field.header;
    }
    return line;
}

std::string ChannelTableLine(const SChannelRow& row) {
    std::string line;
    for (int k = 0; k < kColumnCount; ++k) {
        if (k) line += '\t';
        const int column = kFields[k].column;
        line += column == kName ? TrimWhiteSpace(row[kName]) : row[column];
    }
    return line;
}

SChannelRow ChannelTableRowFromLine(const std::string& line) {
    std::string text = line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    SChannelRow row;
    size_t start = 0;
    for (int k = 0; k < kColumnCount && start <= text.size(); ++k) {
        const size_t tab = text.find('\t', start);
        const size_t end = tab == std::string::npos ? text.size() : tab;
        row[kFields[k].column] = text.substr(start, end - start);
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return row;
}

std::string BuildCommandParamText(const std::string& command,
                                  const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string text = command + ";";
    for (const auto& [label, value] : rows)
        if (!label.empty() && !value.empty()) text += label + value + ";";
    text.pop_back();
    return text;
}

SCommandParamText ParseCommandParamText(const std::string& text) {
    SCommandParamText parsed;
    parsed.command = ExtractField(text, 0, ";");
    for (int k = 1;; ++k) {
        const std::string field = ExtractField(text, k, ";");
        if (field.empty()) break;
        parsed.items.emplace_back(ExtractField(field, 0, ":") + ":", ExtractField(field, 1, ":"));
    }
    return parsed;
}

std::string BuildOpcItemText(const std::string& first, const std::string& server, const std::string& item) {
    return first + ";" + server + ";" + item;
}

void SplitOpcItemText(const std::string& text, std::string& first, std::string& server, std::string& item) {
    first = ExtractField(text, 0, ";");
    server = ExtractField(text, 1, ";");
    item = ExtractField(text, 2, ";");
}
