#pragma once
#include <cstdint>

#include "shell/editor/generic_formater.h"

// Colours sequence text in the script boxes of screen components: the language keywords
// (class 4096, with call tips), the document's names as the expression boxes colour them,
// "//" and "/* */" comments, strings in either quote, and number literals with unit and
// hexadecimal letters. The names are those of construction time; a name added to the
// document later is coloured only by a new formatter.
class CSequenceFormater : public CQRGenericFormater {
    KV_DECLARE_DYNAMIC(CSequenceFormater)

public:
    // Class of the language keywords.
    static constexpr uint16_t kKeywordClass = 4096;

    CSequenceFormater();
    ~CSequenceFormater() override;

    // Not case sensitive: scanned words are looked up upper-cased, so every keyword and
    // name is stored upper-cased, whatever its spelling in the language or the document.
    void LoadKeywords();

    // A digit that is not the text's last byte starts a literal running over digits,
    // ".", unit letters and hexadecimal letters; anything else is the generic scanner's.
    uint16_t ScanNumberLiteral(const char* text, int length, int* tokenStart, int* position) override;
};

// Colours the page names of the document, in their own letter case only.
class CPageNameFormater : public CQRGenericFormater {
    KV_DECLARE_DYNAMIC(CPageNameFormater)

public:
    CPageNameFormater();
    ~CPageNameFormater() override;
};
