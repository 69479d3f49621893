#pragma once
// The board lines of the ACCES I/O board device's settings text, without any window: the
// board model table and the edits the board wizard makes. Each board line is
// "device number,model id,BASE,base address" ended by one line feed; lines whose third
// field is not "BASE" (compared upper-cased) are kept as they are but not listed.
#include <string>
#include <vector>

namespace acces_lines {

// The id of a model name compared exactly; 0 for any other text.
int AccesModelId(const std::string& name);
// The name of a model id; empty for any other id.
std::string AccesModelName(int id);
// The sixteen models the add dialog offers, in table order.
void AccesModelNames(std::vector<std::string>& names);

// The list entries of the text's board lines ("number\tmodel\tbase"), in text order;
// text after the last line feed is not listed.
std::vector<std::string> ListEntries(const std::string& text);

// A list entry split into its device number, model name and base address text.
struct SBoardEntry {
    int number = 0;
    std::string model;
    std::string base;
};
SBoardEntry SplitEntry(const std::string& entry);

// The text without the lines of that device number (device and other lines alike).
std::string RemoveDeviceNumber(const std::string& text, int number);
// The text with the board of that number replaced by the model at the base address; a
// model the table does not know only removes the number's lines.
std::string AddBoard(const std::string& text, const std::string& model, int number, int base);
// Every board line of the number gets the new base address (rounded, "BASE" upper-cased).
std::string SetBaseAddress(const std::string& text, int number, double base);
// Every line of the number, whatever its kind, gets the new number (rounded).
std::string SetDeviceNumber(const std::string& text, int number, double newNumber);

} // namespace acces_lines
