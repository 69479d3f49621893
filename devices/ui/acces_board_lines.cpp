/*
 * Edits the settings text as a plain value: a function takes the whole text, splits it at line
 * feeds, reads fields by their position between commas and returns a new text, so nothing is kept
 * between calls. A board is found by the number in its first field, not by its place in the text.
 * ListEntries turns board lines into tab-separated entries for a list, and SplitEntry takes such
 * an entry apart again, which gives the caller the number to pass to the edits.
 */
#include "devices/ui/acces_board_lines.h"

#include <cstdio>

#include "core/number_format.h"
#include "core/string_ops.h"
#include "shell/editor/generic_formater.h"

namespace acces_lines {
namespace {

struct SModel {
    const char* name;
    int id;
};

// The offered models first; the last one is known but not offered.
constexpr SModel kModels[] = {
    {"PCI-AI12-16", 44200},      {"PCI-AI12-16A", 44201},      {"PCI-A12-16A", 60586},
    {"PCIDIO-24S/48S/48JS/48HS", 3680}, {"PCIDIO-48/48J/48H", 3168}, {"PCI-IDIO-16", 3528},
    {"PCIIIRO8", 3840},          {"PCIIIRO16", 3848},          {"PCIWDGCSM", 8896},
    {"PCIDA12_2", 27792},        {"PCIDA12_4", 27800},         {"PCIDA12_6", 27808},
    {"PCIDA12_8", 27816},        {"PCIDA12_16", 27824},        {"PCIDA12_8V", 27817},
    {"PCIDA12_16V", 27825},      {"PC104AIO16_16", 1},
};
// Must stay one less than the table's 17 rows: a newly offered model goes before the last row and
// raises this count.
constexpr size_t kOfferedModels = 16;

// A number as "%.0f" writes it.
std::string Rounded(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}


// The text's lines without their line feeds; a last line without one counts too, so that
// nothing typed after it is lost when the text is written again.
std::vector<std::string> Lines(const std::string& text) {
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

std::string Field(const std::string& line, int index) { return ExtractField(line, index, ","); }

bool IsBoardLine(const std::string& line) { return UpperCaseAscii(Field(line, 2)) == "BASE"; }

bool HasNumber(const std::string& line, int number) {
    const std::string first = Field(line, 0);
    // Compared as integers, not as text; a line with an empty first field matches no number, not
    // even 0.
    return !first.empty() && TextToInt(first) == number;
}

} // namespace

int AccesModelId(const std::string& name) {
    for (const SModel& model : kModels)
        if (name == model.name) return model.id;
    // No row has the id 0, so AddBoard can take 0 as "unknown model".
    return 0;
}

std::string AccesModelName(int id) {
    for (const SModel& model : kModels)
        if (model.id == id) return model.name;
    return {};
}

void AccesModelNames(std::vector<std::string>& names) {
    for (size_t i = 0; i < kOfferedModels; ++i) names.emplace_back(kModels[i].name);
}

std::vector<std::string> ListEntries(const std::string& text) {
    std::vector<std::string> entries;
    std::string line;
    for (char c : text) {
        if (c != '\n') {
            line += c;
            continue;
        }
        // "3,3528,BASE,768" gives number 3, model PCI-IDIO-16 and base 768. An id outside the
        // table is still listed, with an empty model name.
        const std::string number = Field(line, 0), id = Field(line, 1);
        if (!number.empty() && !id.empty() && IsBoardLine(line))
            entries.push_back(std::to_string(TextToInt(number)) + "\t" + AccesModelName(TextToInt(id)) + "\t" +
                              Field(line, 3));
        line.clear();
    }
    return entries;
}

SBoardEntry SplitEntry(const std::string& entry) {
    return {TextToInt(ExtractField(entry, 0, "\t")), ExtractField(entry, 1, "\t"), ExtractField(entry, 2, "\t")};
}

std::string RemoveDeviceNumber(const std::string& text, int number) {
    std::string result;
    // Lines drops the line feeds and the loop puts one after each kept line, so an unfinished last
    // line comes back finished and ListEntries can then list it.
    for (const std::string& line : Lines(text))
        if (!HasNumber(line, number)) result += line + "\n";
    return result;
}

std::string AddBoard(const std::string& text, const std::string& model, int number, int base) {
    std::string result = RemoveDeviceNumber(text, number);
    // The number's old lines are gone by now and the new one goes to the end: PCI-IDIO-16 as
    // device 2 at 768 adds "2,3528,BASE,768".
    if (const int id = AccesModelId(model)) result += std::to_string(number) + "," + std::to_string(id) + ",BASE," + std::to_string(base) + "\n";
    return result;
}

std::string SetBaseAddress(const std::string& text, int number, double base) {
    std::string result;
    for (const std::string& line : Lines(text)) {
        // The line is built anew around its old id, so anything after the fourth field is not
        // carried over.
        if (IsBoardLine(line) && HasNumber(line, number))
            result += std::to_string(number) + "," + Field(line, 1) + ",BASE," + Rounded(base) + "\n";
        else
            result += line + "\n";
    }
    return result;
}

std::string SetDeviceNumber(const std::string& text, int number, double newNumber) {
    std::string result;
    for (const std::string& line : Lines(text)) {
        if (HasNumber(line, number))
            result += Rounded(newNumber) + "," + Field(line, 1) + "," + Field(line, 2) + "," + Field(line, 3) + "\n";
        else
            result += line + "\n";
    }
    return result;
}

} // namespace acces_lines
