/*
 * Translates between one port's settings and the text block that holds the groups of several
 * ports. Load picks the lines whose first field is the wanted port and sets the matching fields.
 * Save copies the other ports' lines, then appends a fresh group for this one, so the block can be
 * edited one port at a time. The order in which Save writes the keys matters, because Load applies
 * them one after another.
 */
#include "comm/ui/serial_settings_text.h"

#include "core/number_format.h"
#include "core/string_ops.h"
#include "shell/editor/generic_formater.h"

namespace {


// The block's lines (without their line feeds), and the text after the last one.
std::vector<std::string> Lines(const std::string& block, std::string* rest = nullptr) {
    // For "a\nb\nc" the lines are "a" and "b" and the rest is "c". A carriage return stays in its
    // line, so kept lines get their own ending back in Save.
    std::vector<std::string> lines;
    std::string line;
    for (char c : block) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (rest) *rest = line;
    return lines;
}

std::string Flag(uint32_t value) { return value ? "1" : "0"; }

} // namespace

void CSerialPortSettings::Load(const std::string& block, uint32_t port) {
    rules.clear();
    used = 0;
    for (const std::string& line : Lines(block)) {
        const std::string first = ExtractField(line, 0, ",");
        if (first.empty() || TextToUnsigned(first) != port) continue;
        // Keys are compared in capitals, so "Baud" as Save writes it matches "BAUD".
        const std::string key = UpperCaseAscii(ExtractField(line, 1, ","));
        const std::string value = ExtractField(line, 2, ",");
        if (key == "BAUD") baud = value;
        else if (key == "BYTESIZE") byteSize = value;
        else if (key == "PARITY") parity = value;
        else if (key == "STOPBITS") stopBits = value;
        else if (key == "DTRFLOW") dtrControl = value;
        else if (key == "RTSFLOW") rtsControl = value;
        else if (key == "CUSTOM") custom = value;
        else if (key == "EOLCHAR") eolChar = TextToUnsigned(value);
        else if (key == "FIXEDLENGTH") fixedLength = TextToUnsigned(value);
        else if (key == "TIMEOUT") timeout = TextToUnsigned(value);
        else if (key == "USED") used = TextToUnsigned(value);
        else if (key == "CTS") ctsFlow = TextToUnsigned(value);
        else if (key == "DSR") dsrFlow = TextToUnsigned(value);
        else if (key == "DSRSENS") dsrSensitivity = TextToUnsigned(value);
        else if (key == "FLOWCONTROL") {
            // 0 and 1 are presets that overwrite the five separate flow settings; another value
            // keeps them and means manual. Save writes those five after FlowControl, so on reading
            // they win over the preset.
            if (value == "0" || value == "1") {
                flowType = value == "0" ? "None" : "Hardware";
                ctsFlow = dsrFlow = dsrSensitivity = 0;
                dtrControl = "Enable";
                rtsControl = value == "0" ? "Enable" : "Handshake";
            } else {
                flowType = "Manual";
            }
        } else if (key == "PARSER") {
            // Everything after the second comma.
            const size_t firstComma = line.find(',');
            // The rule is cut from the whole line because its cells may contain commas: in
            // "3,Parser,In;5;Max(1,2)" the third comma field would stop inside the brackets.
            const size_t secondComma = line.find(',', firstComma + 1);
            const std::string rule = line.substr(secondComma + 1);
            Rule parsed{ExtractField(rule, 0, ";"), ExtractField(rule, 1, ";"), ExtractField(rule, 2, ";")};
            if (!parsed[0].empty() && !parsed[1].empty() && !parsed[2].empty()) rules.push_back(parsed);
        }
    }
}

std::string CSerialPortSettings::Save(const std::string& block, uint32_t port) const {
    std::string result;
    if (port == 0) {
        result = block;
    } else {
        std::string rest;
        // For port 3, "AUTOSTART", "3,Baud,9600", "4,Baud,1200" shrinks to the port 4 line;
        // "AUTOSTART" and the new group for port 3 then follow it.
        for (const std::string& line : Lines(block, &rest)) {
            const std::string first = ExtractField(line, 0, ",");
            if (line.rfind("AUTOSTART", 0) == 0 || (!first.empty() && TextToUnsigned(first) == port)) continue;
            result += line + "\n";
        }
        result += rest;
    }
    // An unfinished last line gets its line feed here, or "AUTOSTART" would be glued to it.
    if (!result.empty() && result.back() != '\n') result += "\n";
    const std::string prefix = std::to_string(port) + ",";
    const auto put = [&](const char* key, const std::string& value) {
        result += prefix + key + "," + value + "\r\n";
    };
    result += "AUTOSTART\r\n";
    put("Baud", baud);
    put("ByteSize", byteSize);
    put("Parity", parity);
    put("FixedLength", std::to_string(fixedLength));
    put("EOLChar", std::to_string(eolChar));
    put("FlowControl", flowType == "Hardware" ? "1" : flowType == "None" ? "0" : "2");
    put("StopBits", stopBits);
    put("Used", Flag(used));
    put("Timeout", std::to_string(timeout));
    put("Custom", custom);
    put("CTS", Flag(ctsFlow));
    put("DSRSens", Flag(dsrSensitivity));
    put("DSR", Flag(dsrFlow));
    put("DTRFlow", dtrControl);
    put("RTSFlow", rtsControl);
    for (const Rule& rule : rules)
        if (!rule[0].empty() && !rule[1].empty() && !rule[2].empty())
            result += prefix + "Parser," + rule[0] + ";" + rule[1] + ";" + rule[2] + "\r\n";
    return result;
}

std::string NextRuleChannel(const std::string& channel) {
    const double number = TextToNumber(channel);
    // The text must survive a round trip through a number to count up: "7" gives "8", while "Temp"
    // never equals a formatted number and is returned as it came.
    if (FormatNumber(number) != channel) return channel;
    return FormatNumber(number + 1);
}
