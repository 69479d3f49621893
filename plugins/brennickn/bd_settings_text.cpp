/*
 * Reads and edits the settings as one string: a function takes the whole text and answers values
 * parsed from it or a new text, and no settings are kept between calls. Lines are split at
 * newlines and matched to a unit by the number in their first field. The key tables give each
 * model's keys, control ids, defaults and conversions; ReadUnitSettings and WriteUnitSettings work
 * in stored values, and ValueToIndex and IndexToValue translate those to and from list positions.
 * WriteUnitSettings keeps a unit's device line but never makes one, so AddDevice has to come
 * first, and it also discards the unit's earlier settings.
 */
#include "plugins/brennickn/bd_settings_text.h"

#include "plugins/shared/specifier.h"

namespace bd_settings {
namespace {

using E = EConversion;

// The lines ended by "\n" (a last line without one is kept as a line too).
std::vector<std::string> Lines(const std::string& text) {
    // Blank lines are kept as empty entries, so "a\n\nb" gives "a", "" and "b", and other units'
    // text survives a rewrite unchanged.
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Fields count from 0. In text with "\r\n" endings the last field would carry the "\r" and fail
// comparisons such as the one with a model name.
std::string Field(const std::string& line, int index) {
    std::string field = ExtractField(line, index, ',');
    if (!field.empty() && field.back() == '\r') field.pop_back();
    return field;
}

// This is what tells a device line from a settings line, as both start with a number: "1,B3,..."
// against "1,Mode0,10". No settings key may therefore be named like a model.
bool IsModel(const std::string& model) { return model == "BE9" || model == "B3"; }

// The check for an empty field keeps a blank line from being taken for a line of unit 0.
bool HasNumber(const std::string& line, int number) {
    const std::string first = Field(line, 0);
    return !first.empty() && TextToInt(first) == number;
}

std::vector<SConfigKey> MakeBE9Keys() {
    std::vector<SConfigKey> keys = {{"Counter0Enable", E::kCheck, 4034, 0}, {"Counter1Enable", E::kCheck, 4035, 0},
                                    {"DAC0Enable", E::kCheck, 4018, 0},     {"DAC1Enable", E::kCheck, 4019, 0},
                                    {"TimerCount", E::kNumber, 4017, 0}};
    // Mode and value controls alternate: timer 0 has 4022 and 4023, timer 5 has 4032 and 4033.
    const int modeControls[] = {4022, 4024, 4026, 4028, 4030, 4032};
    // Timers 1, 3 and 5 have the list with "Timer stop input".
    for (int i = 0; i < 6; ++i)
        keys.push_back({"Mode" + std::to_string(i), i % 2 ? E::kIndex : E::kModeSkip9, modeControls[i], 0});
    // Inputs 0 to 13 take controls 4003 to 4016. The default 103 is index 0, "0 to +5.0 V".
    for (int i = 0; i < 14; ++i) keys.push_back({"Range" + std::to_string(i), E::kRange, 4003 + i, 103});
    // The default 16 is shown as index 4, the list entry "16".
    keys.push_back({"Resolution", E::kPlus12, 4036, 16});
    keys.push_back({"SettlingTime", E::kNumber, 4002, 0});
    const int valueControls[] = {4023, 4025, 4027, 4029, 4031, 4033};
    for (int i = 0; i < 6; ++i) keys.push_back({"Value" + std::to_string(i), E::kNumber, valueControls[i], 0});
    keys.push_back({"ClockConfig", E::kIndex, 4037, 0});
    keys.push_back({"ClockDivisor", E::kNumber, 4021, 0});
    return keys;
}

// Control ids are shared between the models with other meanings: 4026 is TimerPinOffset here and
// Mode2 for the BE9. The timer lists are also the other way round, with "Timer stop input" offered
// for timer 0 and not for timer 1.
std::vector<SConfigKey> MakeB3Keys() {
    std::vector<SConfigKey> keys = {{"Counter0Enable", E::kCheck, 4034, 0}, {"Counter1Enable", E::kCheck, 4035, 0},
                                    {"TimerCount", E::kNumber, 4017, 0},    {"DAC1Enable", E::kCheck, 4019, 0},
                                    {"Mode0", E::kIndex, 4022, 0},          {"Mode1", E::kModeSkip9, 4024, 0}};
    for (int i = 0; i < 16; ++i) {
        // The first 14 lines use 4003 to 4016. The last two go to 4018 and 4020, because 4017 and
        // 4019 belong to TimerCount and DAC1Enable.
        const int control = i < 14 ? 4003 + i : i == 14 ? 4018 : 4020;
        keys.push_back({"FIOType" + std::to_string(i), E::kFIOType, control, 0});
    }
    keys.push_back({"TimerPinOffset", E::kNumber, 4026, 0});
    // The default 10 is index 0, "2 MHz".
    keys.push_back({"ClockConfig", E::kPlus10, 4037, 10});
    keys.push_back({"ClockDivisor", E::kNumber, 4021, 0});
    keys.push_back({"Value0", E::kNumber, 4023, 0});
    keys.push_back({"Value1", E::kNumber, 4025, 0});
    return keys;
}

// Stored values in the order of the BE9Ranges texts; the two lists must be changed together.
constexpr int kRanges[] = {103, 105, 107, 109, 3};

} // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference.
const std::vector<SConfigKey>& BE9Keys() {
    static const std::vector<SConfigKey> keys = MakeBE9Keys();
    return keys;
}

const std::vector<SConfigKey>& B3Keys() {
    static const std::vector<SConfigKey> keys = MakeB3Keys();
    return keys;
}

int ValueToIndex(EConversion conversion, int value) {
    switch (conversion) {
    case E::kModeSkip9:
        // Modes above 9 move down one place: stored 10 is index 9, "System timer low read (no
        // FIO)" in the shorter list.
        return value > 9 ? value - 1 : value;
    case E::kRange:
        for (int i = 0; i < 5; ++i)
            if (kRanges[i] == value) return i;
        // An unknown stored range is shown as the first entry.
        return 0;
    case E::kPlus12:
        return value - 12;
    case E::kPlus10:
        return value - 10;
    case E::kFIOType:
        return value == 1 ? 0 : 1;
    default:
        return value;
    }
}

int IndexToValue(EConversion conversion, int index) {
    switch (conversion) {
    case E::kModeSkip9:
        // The reverse shift: index 8 stays 8, index 9 becomes mode 10 and index 12 becomes 13.
        return index > 8 ? index + 1 : index;
    case E::kRange:
        // An index outside the list, such as -1, is stored as 103.
        return index >= 0 && index < 5 ? kRanges[index] : kRanges[0];
    case E::kPlus12:
        return index + 12;
    case E::kPlus10:
        return index + 10;
    case E::kFIOType:
        return index == 0 ? 1 : 0;
    default:
        return index;
    }
}

const std::vector<std::string>& TimerModes(bool withStopInput) {
    static const std::vector<std::string> without = {
        "16-bit PWM output",        "8-bit PWM output",          "Rising edge input (32 bit)",
        "Falling edge input (32 bit)", "Duty cycle input",       "Firmware counter input",
        "Firmware counter debounce", "Frequency output",         "Quadrature input",
        "System timer low read (no FIO)", "System timer high read (no FIO)", "Rising edge input (16 bit)",
        "Falling edge input (16 bit)"};
    static const std::vector<std::string> with = [] {
        std::vector<std::string> list = without;
        // Inserted at place 9, so in this list each index equals its stored mode and kIndex needs
        // no shift. It copies the shorter list, which must be defined before it.
        list.insert(list.begin() + 9, "Timer stop input");
        return list;
    }();
    return withStopInput ? with : without;
}

const std::vector<std::string>& BE9Ranges() {
    static const std::vector<std::string> list = {"0 to +5.0 V", "0 to +2.5 V", "0 to +1.25 V", "0 to +0.625 V",
                                                  "-5.0 to +5.0 V"};
    return list;
}

const std::vector<std::string>& BE9Resolutions() {
    // The order follows kPlus12: index 0 is 12 and index 6 is 18.
    static const std::vector<std::string> list = {"12", "13", "14", "15", "16", "17", "18", ""};
    return list;
}

const std::vector<std::string>& BE9Clocks() {
    static const std::vector<std::string> list = {"750 khz", "System Clock"};
    return list;
}

const std::vector<std::string>& B3Clocks() {
    // The order follows kPlus10: index 0 is stored as 10 and index 6 as 16.
    static const std::vector<std::string> list = {"2 MHz",  "6 MHz", "24 MHz", "500 kHz w/ Divisor", "2 MHz w/ Divisor",
                                                  "6 MHz w/ Divisor", "24 MHz w/ Divisor"};
    return list;
}

const std::vector<std::string>& FIOTypes() {
    static const std::vector<std::string> list = {"Analog Input", "Digital I/O"};
    return list;
}

std::map<std::string, int> ReadUnitSettings(const std::string& text, int number, const std::vector<SConfigKey>& keys) {
    std::map<std::string, int> values;
    // Filled with defaults first, so the result has every key of the table. Lines with other keys,
    // the device line among them, find no entry below and are ignored.
    for (const SConfigKey& key : keys) values[key.key] = key.defaultValue;
    for (const std::string& line : Lines(text)) {
        if (!HasNumber(line, number)) continue;
        const auto found = values.find(Field(line, 1));
        // With duplicate lines for a key the last one wins.
        if (found != values.end()) found->second = TextToInt(Field(line, 2));
    }
    return values;
}

std::string WriteUnitSettings(const std::string& text, int number, const std::string& model,
                              const std::map<std::string, int>& values, const std::vector<SConfigKey>& keys) {
    std::string result, deviceLine;
    for (const std::string& line : Lines(text)) {
        if (!HasNumber(line, number))
            result += line + "\n";
        else if (deviceLine.empty() && Field(line, 1) == model)
            deviceLine = line + "\n";
    }
    result += deviceLine;
    for (const SConfigKey& key : keys) {
        const auto found = values.find(key.key);
        // A key missing from `values` is written with its default, so the text always ends up with
        // a full set, such as "3,Resolution,16". Entries of `values` outside the table are not
        // written.
        const int value = found != values.end() ? found->second : key.defaultValue;
        result += std::to_string(number) + "," + key.key + "," + std::to_string(value) + "\n";
    }
    return result;
}

std::string RemoveDeviceLines(const std::string& text, int number) {
    std::string result;
    // Drops settings lines as well as the device line. The lines kept each end in "\n", even if
    // the last one had none.
    for (const std::string& line : Lines(text))
        if (!HasNumber(line, number)) result += line + "\n";
    return result;
}

std::string AddDevice(const std::string& text, int number, const std::string& type, const std::string& interface,
                      const std::string& address, bool firstFound) {
    // The new line goes last, for example "4,BE9,USB,FirstFound". With first found the address is
    // not stored.
    return RemoveDeviceLines(text, number) + std::to_string(number) + "," + type + "," + interface + "," +
           (firstFound ? std::string("FirstFound") : address) + "\n";
}

std::vector<std::string> DeviceRows(const std::string& text, bool& hasSettingsLine) {
    std::vector<std::string> rows;
    hasSettingsLine = false;
    std::string line;
    for (char c : text) {
        // A row is made when its "\n" is reached, so a last line without one is not listed, unlike
        // in Lines.
        if (c != '\n') {
            line += c;
            continue;
        }
        // Blank lines neither make a row nor count as settings.
        if (!Field(line, 0).empty()) {
            if (IsModel(Field(line, 1)))
                rows.push_back(Field(line, 0) + "\t" + Field(line, 1) + "\t" + Field(line, 2) + "\t" + Field(line, 3));
            else
                hasSettingsLine = true;
        }
        line.clear();
    }
    return rows;
}

std::string CheckNewDevice(int number, std::string& address, bool firstFound, const std::string& interface,
                           bool& clearFirstFound) {
    // Reset before the checks, so it is true only for the Ethernet message.
    clearFirstFound = false;
    if (number == 0) return "Device Number must be greater than 0";
    while (!address.empty() && (address.back() == ' ' || address.back() == '\t')) address.pop_back();
    // Trailing blanks have been cut from the caller's own string by now, so an address of spaces
    // counts as empty and an accepted one is stored trimmed.
    if (!firstFound && address.empty()) return "You must specify an IP address";
    if (firstFound && interface != "USB") {
        clearFirstFound = true;
        return "You cannot do First Found over Ethernet";
    }
    return {};
}

} // namespace bd_settings
