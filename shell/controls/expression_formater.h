#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "shell/editor/generic_formater.h"

class CControlDoc;

// Colours expressions: channel, connection, function and sequence names of the current
// document in the keyword class, operators, strings in either quote and number literals
// with unit and hexadecimal letters (1h30m, 0x1F). Not case sensitive: names are stored
// as the document spells them and match where their upper-case form does.
class CExpressionFormater : public CQRGenericFormater {
    KV_DECLARE_DYNAMIC(CExpressionFormater)

public:
    CExpressionFormater();
    ~CExpressionFormater() override;

    // Refills the tables from the current document (only the operators and strings
    // without one). Owners call it again when the names may have changed.
    void LoadKeywords();

    // A digit that is not the text's last byte starts a literal running over digits,
    // ".", unit letters and hexadecimal letters; anything else is the generic scanner's.
    uint16_t ScanNumberLiteral(const char* text, int length, int* tokenStart, int* position) override;
};

// Class of names and of operator characters in the expression and sequence formatters.
enum : uint16_t {
    FORMAT_CLASS_NAME = 1,
    FORMAT_CLASS_OPERATOR_WORD = 8,
};

// Adds the document's names as the expression and sequence formatters colour them, in this
// order: every channel of every connection (its specifier text as tip), the extra words,
// every connection, every expression function as written, lower-cased and upper-cased
// (its signature as tip), each operator character of the formatter (class 8) and every
// sequence name. Names take class 1. Every keyword passes through addKeyword, which
// decides how the formatter stores it.
void AddDocumentNames(CQRGenericFormater& formater, CControlDoc& doc, std::initializer_list<const char*> extraWords,
                      const std::function<void(const std::string& word, uint16_t cls)>& addKeyword);
