/*
 * Fills the base formatter with the words, tips and operator characters to colour, and tries a
 * wider set of number characters before falling back to the base's own number scan.
 */
#include "comm/ui/comm_monitor_formater.h"

#include <string>
#include <vector>

#include "expr/editor_lists.h"

namespace {
constexpr uint16_t kNameClass = 1;
constexpr uint16_t kOperatorClass = 8;
constexpr uint16_t kNumberClass = 16;
constexpr uint16_t kFunctionClass = 512;
constexpr const char* kOperators = "+-*/^%&|!<>=.~()[]{},";
} // namespace

CCommMonitorFormater::CCommMonitorFormater() {
    SetCaseSensitive(1);
    SetStringDelimiters("\"'");
    SetOperators(kOperators);
    ClearKeywords();
    ClearTips();
    AddKeyword("In", kNameClass);
    AddTip("In", "Data coming in from the serial port");
    AddKeyword("Out", kNameClass);
    AddTip("Out", "Data sent out the serial port");
    std::vector<std::string> names, tips;
    ListExpressionKeywords(names, tips);
    for (size_t i = 0; i < names.size(); ++i) {
        // A name without a tip gets an empty one. The conditional yields a temporary string, which
        // the reference keeps alive for the loop body.
        const std::string& tip = i < tips.size() ? tips[i] : std::string();
        // Matching is set to case sensitive, so each spelling needs its own entry.
        for (const std::string& spelling : {names[i], LowerCaseAscii(names[i]), UpperCaseAscii(names[i])}) {
            AddKeyword(spelling, kFunctionClass);
            AddTip(spelling, tip);
        }
    }
    for (const char* op = kOperators; *op; ++op) AddKeyword(std::string(1, *op), kOperatorClass);
}

uint16_t CCommMonitorFormater::ScanNumberLiteral(const char* text, int length, int* tokenStart, int* position) {
    if (ScanNumberOverSet(text, length, position, "0123456789.hmsHMSydYDeE")) return kNumberClass;
    return CQRGenericFormater::ScanNumberLiteral(text, length, tokenStart, position);
}
