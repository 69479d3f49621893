#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"

// What a formatter finds around the caret for completion and call tips.
struct CQRWordContext {
    std::string m_strObject; // the dotted path before the word, call arguments dropped
    std::string m_strWord;
    int m_nObjectStart = -1; // offset of the path in the line; -1 when none
    int m_nWordStart = -1;   // offset of the word in the line; -1 when none
};

// One block-comment marker found in a text.
struct CQRBlockCommentMark {
    int m_nPos = 0;      // byte offset of the marker
    int m_nLength = 0;   // length of the marker
    int m_nKind = 0;     // 1: opening marker, 0: closing marker
    int m_nReserved = 0; // always 0
};

// Colour classes the generic formatter gives by itself; keyword classes are whatever the
// formatter's tables hold. Each set bit selects one colour of the edit control.
enum : uint16_t {
    FORMAT_CLASS_COMMENT = 2,
    FORMAT_CLASS_OPERATOR = 8,
    FORMAT_CLASS_NUMBER = 16,
    FORMAT_CLASS_STRING = 32,
};

// How an edit control reads the text of one language: comment and string markers, keyword
// classes, number forms, completion words and call tips. The control holds no language
// knowledge of its own and asks its formatter through these operations.
//
// Texts are UTF-8 bytes and positions are byte offsets; a formatter gives one class per
// byte. A byte above 127 is never a letter, digit, operator or marker character.
class CQRFormater : public CObject {
    KV_DECLARE_DYNAMIC(CQRFormater)

public:
    virtual int IsCaseSensitive() const = 0;
    virtual std::string GetLineComment() const = 0;
    virtual std::string GetSecondLineComment() const = 0;
    virtual std::string GetBlockCommentStart() const = 0;
    virtual std::string GetBlockCommentEnd() const = 0;
    // Writes one class per byte of the text (length bytes); answers what the formatter's
    // closing token scan answers.
    virtual int ColorText(const char* text, int length, uint16_t* classes) = 0;
    // Gives keyword classes to words whose bytes are still unclassed; answers the length.
    virtual int ColorKeywords(const char* text, int length, uint16_t* classes) = 0;
    // Appends the block-comment markers found outside strings and line comments; answers
    // where the scan stopped.
    virtual int FindBlockComments(const char* text, int length, std::vector<CQRBlockCommentMark>& marks) = 0;
    // The class of the word exactly as given; 0 when it is no keyword.
    virtual uint16_t GetKeywordClass(std::string_view word) = 0;
    virtual uint16_t GetWordClass(std::string_view word) = 0;
    // Rewrites a keyword's letter case in place; non-zero when a byte changed.
    virtual int FixKeywordCase(std::string& word, uint16_t cls) = 0;
    virtual std::string FormatFunctionHeader(const std::string& name, const std::string& parameters) = 0;
    virtual std::string FormatEventHeader(const std::string& object, const std::string& event,
                                          const std::string& parameters) = 0;
    virtual std::string FormatFunctionFooter(const std::string& name) = 0;
    virtual std::string FormatMemberDeclaration(const std::string& name, const std::string& type) = 0;
    virtual std::string FormatParameter(const std::string& name, const std::string& type) = 0;
    virtual std::string GetTypeName(int type) = 0;
    // Fills the context for the caret at position in the line; the line is cut after the
    // word. Non-zero when a word or an object path was found.
    virtual int GetWordContext(std::string& line, int position, CQRWordContext& context) = 0;
    virtual void GetWordList(std::vector<std::string>& words) = 0;
    virtual std::string GetTip(std::string_view word) = 0;
};
