/*
 * Feeds the generic formatter the tables it colours by: delimiters, operators, comment marks,
 * keywords and call tips. The sequence formatter starts from the fixed language table and adds the
 * document's names; the page formatter takes its words from the document alone. Both do this while
 * they are constructed, and without a document they simply end up with fewer words.
 */
#include "sequences/ui/sequence_formater.h"

#include <string>

#include "document/control_doc.h"
#include "document/document_access.h"
#include "pages/page.h"
#include "shell/controls/expression_formater.h"

KV_IMPLEMENT_DYNAMIC(CSequenceFormater, CQRGenericFormater)
KV_IMPLEMENT_DYNAMIC(CPageNameFormater, CQRGenericFormater)

namespace {

// The language keywords in their order, each with its call tip (null: none).
struct SLanguageKeyword {
    const char* word;
    const char* tip;
};

// A null tip means the word is coloured but gets no call tip. The spelling here is the one the
// tips are stored under; the keyword entry is upper-cased on the way in.
constexpr SLanguageKeyword kLanguageKeywords[] = {
    {"time", "time x"},
    {"goto", "goto(goto time)"},
    {"read", "read(channel name)"},
    {"beginseq", "beginseq(sequence name)"},
    {"endseq", "endseq(sequence name)"},
    {"arraystep", "arraystep(channel name, array)"},
    {"latch", "latch(channel name, latch channel, period, operation)"},
    {"if", "if (expression)"},
    {"else", nullptr},
    {"endif", nullptr},
    {"while", "while (expression)"},
    {"endwhile", nullptr},
    {"continue", nullptr},
    {"break", nullptr},
    {"wait", "wait(wait time)"},
    {"waitfor", "waitfor(expression, interval)"},
    {"waituntil", "waituntil(absolute time)"},
    {"delay", "delay(delay time)"},
    {"beginpid", "beginpid(PID name)"},
    {"endpid", "endpid(PID name)"},
    {"beginlogging", "beginlogging(logging name)"},
    {"endlogging", "endlogging(logging name)"},
    {"beginexport", "beginexport(export name)"},
    {"endexport", "endexport(export name)"},
    {"switch", nullptr},
    {"case", "case (expression)"},
    {"endswitch", nullptr},
    {"return", "return(value)"},
    {"for", "for (start step, repeat expression, interval step)"},
    {"endfor", nullptr},
    {"default", nullptr},
    {"try", nullptr},
    {"catch", "catch([error code])"},
    {"endcatch", nullptr},
    {"throw", "throw([error message])"},
};

} // namespace

CSequenceFormater::CSequenceFormater() {
    LoadKeywords();
}

CSequenceFormater::~CSequenceFormater() = default;

void CSequenceFormater::LoadKeywords() {
    SetCaseSensitive(0);
    SetStringDelimiters("\"'");
    SetOperators("+-*/^%&|!<>=.~()[]{},:");
    SetLineComment("//");
    SetBlockComment("/*", "*/");
    // Both tables are emptied first, so a repeated call rebuilds them instead of adding to the old
    // entries.
    ClearKeywords();
    ClearTips();
    for (const SLanguageKeyword& keyword : kLanguageKeywords) {
        AddKeyword(UpperCaseAscii(keyword.word), kKeywordClass);
        if (keyword.tip) AddTip(keyword.word, keyword.tip);
    }
    CControlDoc* doc = nullptr;
    // Without a document the language keywords, already added above, remain in place.
    if (!GetDocument(doc)) return;
    AddDocumentNames(*this, *doc, {},
                     [this](const std::string& word, uint16_t cls) { AddKeyword(UpperCaseAscii(word), cls); });
}

uint16_t CSequenceFormater::ScanNumberLiteral(const char* text, int length, int* tokenStart, int* position) {
    // The set lets literals such as "1.5h" and "0x1F" pass as one number. When the scan does not
    // apply, the base class decides with the same arguments.
    if (ScanNumberOverSet(text, length, position, "0123456789.hmsHMSydYDeExABCFabcf")) return FORMAT_CLASS_NUMBER;
    return CQRGenericFormater::ScanNumberLiteral(text, length, tokenStart, position);
}

CPageNameFormater::CPageNameFormater() {
    // Page names are added as spelled, with no upper-casing, which fits the case-sensitive lookup.
    SetCaseSensitive(1);
    SetOperators("");
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    for (size_t i = 0; i < doc->GetPageCount(); ++i) AddKeyword(doc->GetPage(i)->GetName(), FORMAT_CLASS_NAME);
}

CPageNameFormater::~CPageNameFormater() = default;
