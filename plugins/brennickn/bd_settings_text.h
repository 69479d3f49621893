#pragma once
// The edits the configuration dialogs make to the settings text, without any window.
// The text holds device lines ("number,model,interface,address") and settings lines
// ("number,key,value"), each ended by "\n"; a line is a device line when its model is
// "BE9" or "B3".
#include <map>
#include <string>
#include <vector>

namespace bd_settings {

// How a key's stored value and its control relate.
enum class EConversion {
    kCheck,      // a check box: 1 checked, 0 not
    kNumber,     // an edit: the number
    kIndex,      // a list: index = value (also a timer mode list with "Timer stop input")
    kModeSkip9,  // a timer mode list without "Timer stop input": mode 9 is not offered
    kRange,      // index 0 to 4 <-> 103, 105, 107, 109, 3
    kPlus12,     // index + 12 (BE9 resolution)
    kPlus10,     // index + 10 (B3 clock base)
    kFIOType,    // index 0 "Analog Input" <-> 1, index 1 "Digital I/O" <-> 0
};

struct SConfigKey {
    std::string key;
    EConversion conversion;
    int control;      // the control's id
    int defaultValue; // the stored value shown when the text has none
};

// The keys of each model's dialog, in the order they are written.
const std::vector<SConfigKey>& BE9Keys();
const std::vector<SConfigKey>& B3Keys();

// A list's index for a stored value, and the value of an index.
int ValueToIndex(EConversion conversion, int value);
int IndexToValue(EConversion conversion, int index);

// The lists of the dialogs.
const std::vector<std::string>& TimerModes(bool withStopInput);
const std::vector<std::string>& BE9Ranges();
const std::vector<std::string>& BE9Resolutions();
const std::vector<std::string>& BE9Clocks();
const std::vector<std::string>& B3Clocks();
const std::vector<std::string>& FIOTypes();

// The stored value of each key for the unit (the defaults where the text has none).
std::map<std::string, int> ReadUnitSettings(const std::string& text, int number, const std::vector<SConfigKey>& keys);
// The text with the unit's settings lines replaced by one line per key in written order,
// after its own device line, which follows every line of other units.
std::string WriteUnitSettings(const std::string& text, int number, const std::string& model,
                              const std::map<std::string, int>& values, const std::vector<SConfigKey>& keys);

// The text without any line of that number.
std::string RemoveDeviceLines(const std::string& text, int number);
// The text with the unit added (its old lines go first).
std::string AddDevice(const std::string& text, int number, const std::string& type, const std::string& interface,
                      const std::string& address, bool firstFound);
// The list rows of the device lines ("number\tmodel\tinterface\taddress"), and whether the
// text holds any other line.
std::vector<std::string> DeviceRows(const std::string& text, bool& hasSettingsLine);

// The add dialog's check of its values: empty when they are accepted, else the message;
// `clearFirstFound` is set when first found must be cleared.
std::string CheckNewDevice(int number, std::string& address, bool firstFound, const std::string& interface,
                           bool& clearFirstFound);

} // namespace bd_settings
