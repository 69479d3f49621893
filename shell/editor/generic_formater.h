#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shell/editor/formater.h"

// The text with its ASCII letters upper-cased (lower-cased); other bytes stay as they are.
std::string UpperCaseAscii(std::string_view text);
std::string LowerCaseAscii(std::string_view text);

// The table-driven formatter every formatter of the program derives from. Subclasses fill
// the tables (comment and string markers, operators, keywords and tips) and may replace
// the number scanner; everything else is this class's.
//
// Keywords are stored exactly as added and looked up by exact bytes. When the formatter
// is not case sensitive, scanned words are upper-cased before the lookup, so a keyword
// added in lower case never matches there; tips are stored and asked in upper case.
class CQRGenericFormater : public CQRFormater {
    KV_DECLARE_DYNCREATE(CQRGenericFormater)

public:
    // Words of this many bytes or more are never looked up.
    static constexpr int kMaxWord = 512;

    CQRGenericFormater() = default;
    ~CQRGenericFormater() override = default;

    // --- Tables (each call replaces the previous value) ---------------------------------
    void SetCaseSensitive(int on) { m_bCaseSensitive = on; }
    void SetLineComment(std::string marker) { m_strLineComment = std::move(marker); }
    void SetSecondLineComment(std::string marker) { m_strSecondLineComment = std::move(marker); }
    void SetBlockComment(std::string start, std::string end);
    // Each character opens a string that the same character closes.
    void SetStringDelimiters(std::string delimiters) { m_strStringDelimiters = std::move(delimiters); }
    // 0: no escape character.
    void SetEscapeChar(char escape) { m_chEscape = escape; }
    void SetOperators(std::string operators) { m_strOperators = std::move(operators); }
    // Characters that start or continue a word besides letters, digits and "_".
    void SetIdentifierChars(std::string chars) { m_strIdentifierChars = std::move(chars); }
    // Characters that start a number besides digits.
    void SetNumberStartChars(std::string chars) { m_strNumberStartChars = std::move(chars); }
    // Inserts the word, unchanged, or replaces its class.
    void AddKeyword(std::string word, uint16_t cls);
    void ClearKeywords() { m_keywords.clear(); }
    // Stores the tip under the word (upper-cased unless case sensitive) and appends the
    // word, unchanged, to the completion list: a word added twice is listed twice.
    void AddTip(const std::string& word, std::string tip);
    void ClearTips();

    std::string GetStringDelimiters() const { return m_strStringDelimiters; }
    std::string GetOperators() const { return m_strOperators; }
    std::string GetIdentifierChars() const { return m_strIdentifierChars; }
    std::string GetNumberStartChars() const { return m_strNumberStartChars; }
    char GetEscapeChar() const { return m_chEscape; }

    // --- The formatter operations -------------------------------------------------------
    int IsCaseSensitive() const override { return m_bCaseSensitive; }
    std::string GetLineComment() const override { return m_strLineComment; }
    std::string GetSecondLineComment() const override { return m_strSecondLineComment; }
    std::string GetBlockCommentStart() const override { return m_strBlockStart; }
    std::string GetBlockCommentEnd() const override { return m_strBlockEnd; }
    int ColorText(const char* text, int length, uint16_t* classes) override;
    int ColorKeywords(const char* text, int length, uint16_t* classes) override;
    int FindBlockComments(const char* text, int length, std::vector<CQRBlockCommentMark>& marks) override;
    uint16_t GetKeywordClass(std::string_view word) override;
    uint16_t GetWordClass(std::string_view word) override;
    // Changes nothing.
    int FixKeywordCase(std::string& word, uint16_t cls) override;
    // The code templates are empty here: every Format operation answers an empty text,
    // but FormatParameter, which answers the name unchanged.
    std::string FormatFunctionHeader(const std::string& name, const std::string& parameters) override;
    std::string FormatEventHeader(const std::string& object, const std::string& event,
                                  const std::string& parameters) override;
    std::string FormatFunctionFooter(const std::string& name) override;
    std::string FormatMemberDeclaration(const std::string& name, const std::string& type) override;
    std::string FormatParameter(const std::string& name, const std::string& type) override;
    std::string GetTypeName(int type) override;
    int GetWordContext(std::string& line, int position, CQRWordContext& context) override;
    void GetWordList(std::vector<std::string>& words) override { words = m_wordList; }
    std::string GetTip(std::string_view word) override;

    // --- What subclasses may replace ----------------------------------------------------
    // The class of a scanned word (already upper-cased unless case sensitive).
    virtual uint16_t LookupWord(std::string_view word, int context);
    // Called once before a colouring pass (line start 1) and once after it (0), with no
    // text; its answer becomes ColorText's. The generic formatter answers 0.
    virtual int ScanToken(const char* text, int length, int lineStart, int* tokenStart, int* position,
                          uint16_t* cls, int* context);
    // Scans the number literal at *position (the byte there always belongs to it), leaves
    // *position after it and answers its class.
    virtual uint16_t ScanNumberLiteral(const char* text, int length, int* tokenStart, int* position);

protected:
    // For number scanners of subclasses: a digit that is not the text's last byte starts
    // a literal running over every following byte found in the set (class 16); otherwise
    // answers false and leaves the position alone.
    static bool ScanNumberOverSet(const char* text, int length, int* position, std::string_view set);

private:
    // Hashes texts and views alike, so a lookup by view copies nothing.
    struct SWordHash {
        using is_transparent = void;
        size_t operator()(std::string_view word) const { return std::hash<std::string_view>{}(word); }
    };
    using WordMap = std::unordered_map<std::string, uint16_t, SWordHash, std::equal_to<>>;
    using TipMap = std::unordered_map<std::string, std::string, SWordHash, std::equal_to<>>;

    // Whether the marker stands at the position, compared over its length (ignoring ASCII
    // letter case when asked to).
    static bool MarkerAt(const char* text, int length, int position, std::string_view marker, bool ignoreCase);
    bool IsWordStart(unsigned char c) const;
    bool IsWordChar(unsigned char c) const;
    // Where the line comment that begins with the marker at the position ends; -1 when the
    // marker does not start one there.
    int LineCommentEnd(const char* text, int length, int position, std::string_view marker) const;
    // The dotted path that ends just before the dot at dotPos (call arguments dropped).
    void ReadObjectPath(const std::string& line, int dotPos, CQRWordContext& context) const;

    int m_bCaseSensitive = 0;
    std::string m_strLineComment;
    std::string m_strSecondLineComment;
    std::string m_strBlockStart;
    std::string m_strBlockEnd;
    std::string m_strStringDelimiters;
    char m_chEscape = 0;
    std::string m_strOperators;
    std::string m_strIdentifierChars;
    std::string m_strNumberStartChars;
    WordMap m_keywords;
    std::vector<std::string> m_wordList;
    TipMap m_tips;
    std::vector<uint16_t> m_contextClasses; // colouring of GetWordContext's line, kept warm
};
