#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/doc_exposer.h"
#include "expr/formula_list.h"
#include "expr/subset_range.h"

class CArchive;
class CValue;

// A reference by name as written in an expression or a script statement: a dotted
// name whose segments the objects along the path consume one at a time, optionally
// followed by subsets in brackets or by the argument list of a call.
//
// The compiled expressions of the subset bounds or call arguments sit in a 20 x 2
// table: entry [d][0] and [d][1] are the from and to bounds of subset dimension d
// (0 rows, 1 columns, 2 depth); for a call, entry [i][0] is argument i. The specifier
// owns every item of its table and of its trailing items, and deletes them with itself;
// since every compiled item embeds a specifier, a whole compiled tree goes with its root.
//
// Each specifier has its own (re-entrant) lock, held while its text is set, parsed,
// copied or stored. The walk of one resolution (segment cursor, context object, entry
// lookups and their evaluation) takes no lock: like the compiled list that holds it, a
// specifier is walked by one thread at a time, and those accessors sit on the path of
// every evaluation. Destruction takes no lock: the owner destroys a specifier only when
// no other thread uses it.
//
// The table's lists are made one by one on first use, so a plain name costs no table and
// a call of one argument one list.
class CChannelSpecifier : public CDocExposer, public CSubsetRange {
    KV_DECLARE_SERIAL(CChannelSpecifier)

public:
    // Highest segment index; an index above it restarts at 0.
    static constexpr int32_t kMaxSegmentIndex = 20;
    // Size of the expression table: 20 call arguments, or 3 subset dimensions of two bounds.
    static constexpr int kMaxArguments = 20;
    static constexpr int kMaxDimensions = 3;

    CChannelSpecifier();
    ~CChannelSpecifier() override;

    // Clears the parsed state: segments, segment index, parsed and split flags, reserved
    // words, cursor record, context object and words, the first two call pointers and
    // the call flag. The text, the last two call pointers and the table stay until they
    // are replaced.
    void Reset();
    // Stores the text and parses it.
    void SetText(const std::string& text);
    const std::string& ResetAndSetText(const std::string& text);
    // The text, base text and single segment become the name; nothing is compiled.
    void SetSimpleName(const std::string& name);
    std::string GetText() const;
    std::string GetBaseText() const;

    // Compiles the text (with the placeholders) and takes the reference from the result.
    // A text that does not compile is no error: the base text becomes the whole text and
    // the table and segments stay as they were.
    void Parse();
    // Takes the reference from a compiled list whose first item is a reference item: its
    // base text, segments and table entries (moved out of the item). Further items of the
    // list move into the trailing items; the reference item is deleted then. A list that
    // does not start with a reference item is left alone.
    void SetFromFormulaCode(CFormulaList& list);
    // Puts the fields of the text separated by "." in front of the current segments,
    // stopping at the first empty field, and marks the reference as prefixed.
    void SplitSegments(const std::string& text);
    // 1 once SplitSegments ran (a reference that a "using" prefix made).
    uint32_t GetSplitFlag() const;

    // Writes the segment at the index and advances the index. True when a further
    // segment follows (written to *following when given); false for the last segment
    // and when there is no segment at the index (then nothing is written).
    bool GetNextSegment(std::string& segment, std::string* following = nullptr);

    // Entry lookups. An entry outside [0..19][0..1] or without items is empty; a
    // specifier not yet parsed is parsed first. The entry is evaluated with the input
    // ("Value"), in the scope (the context object when none is given).
    //
    // Clears the result; true when the entry holds items and they evaluated.
    bool EvaluateIndex(int first, int second, CValue& result, CValue* input = nullptr, CDocExposer* scope = nullptr,
                       std::string* error = nullptr);
    bool GetIndexValue(int first, int second, CValue& result);
    // The entry's value as a number: -1 for an empty entry, -2 when it fails to evaluate.
    double GetIndexRange(int first, int second, CValue* input = nullptr, CDocExposer* scope = nullptr,
                         std::string* error = nullptr);
    // Values take their subset bounds through this (evaluated with no input or scope).
    double GetSubsetBound(int dimension, int bound) override { return GetIndexRange(dimension, bound); }
    // The text of the reference that starts the entry, without leading blanks. False with
    // "C1060 Improper number of parameters" for an empty entry and "Invalid Parameter
    // Specified" when the entry starts with something else.
    bool GetSubsetText(int first, int second, std::string& text, std::string& error);
    bool HasSubsets() const;
    // The table entry, for the compiler and the evaluator; both indices must be in range.
    // The const form answers an empty list for a specifier that has no table.
    CFormulaList& GetList(int first, int second);
    const CFormulaList& GetList(int first, int second) const;
    // The single plain number an entry holds when it is nothing but a numeric constant
    // (a constant index such as the 0 of a[0]): decided without evaluating it.
    bool GetConstantEntry(int first, int second, double& number) const;
    const CFormulaList& GetTrailingItems() const;

    // Deep copy of another specifier (Copy lists what is taken; the trailing items, the
    // cursor record, the first reserved word and the first context word are not).
    void Copy(const CChannelSpecifier& other);

    // The archive form is the text alone; loading parses it again.
    void Serialize(CArchive& ar) override;

    // Registry lookups of specifiers find nothing.
    uint64_t GetObjectId() const { return 0; }

    // What the compiler sets on the reference of an item it makes: text and base text
    // are the token, parsed, no table yet; segments (when asked) are the token split at
    // each "." with a leading "." kept in its segment.
    void SetCompiledName(const std::string& token, bool withSegments, bool isCall);
    // Appends the text of a subset in brackets to the text.
    void AppendText(const std::string& text);
    std::vector<std::string> GetSegments() const;
    // The segment at the index without a copy (empty when there is none); it stays valid
    // until the segments are changed.
    const std::string& SegmentAt(size_t index) const;
    // Replaces the segment at the index; false (nothing changed) when there is none.
    bool SetSegmentAt(size_t index, const std::string& segment);
    bool IsParsed() const;

    // Placeholders replaced in the text ("$name$") before it is compiled.
    void SetPlaceholders(const std::vector<std::string>& names, const std::vector<std::string>& values);
    std::vector<std::string> GetPlaceholderNames() const;
    std::vector<std::string> GetPlaceholderValues() const;

    // The call context: the flag marks a call; the four pointers are set by the caller
    // for one call and read and written by the called code (borrowed, never freed).
    uint32_t GetCallFlag() const;
    void SetCallFlag(uint32_t flag);
    void* GetCallPointer(int index) const; // 0 .. 3
    void SetCallPointer(int index, void* pointer);
    uint32_t GetContextWord(int index) const; // 0 .. 1
    void SetContextWord(int index, uint32_t word);
    std::string GetFurtherText() const;
    void SetFurtherText(const std::string& text);

    // The cursor record the caller keeps: two caller pointers, the segment index, the
    // context object and the two context words.
    struct SCursor {
        void* first = nullptr;
        void* second = nullptr;
        int32_t segment = 0;
        CkvObject* context = nullptr;
        uint32_t words[2] = {0, 0};
    };
    void SaveCursor(void* first, void* second);
    void ClearCursor();
    SCursor GetCursor() const;

    int32_t GetSegmentIndex() const;
    void SetSegmentIndex(int32_t index);
    size_t GetSegmentCount() const;

    // The object on whose behalf the reference is evaluated (borrowed, never freed).
    CkvObject* GetContextObject() const;
    void SetContextObject(CkvObject* context);
    // For a call of a script function: the object whose members the function's names
    // reach first (a user object whose member function is called), when it is not the
    // context object, in which the call's arguments are still evaluated. Null: the
    // context object. Borrowed, never freed; set by the caller for one call.
    CDocExposer* GetOwnerObject() const { return m_pOwner; }
    void SetOwnerObject(CDocExposer* owner) { m_pOwner = owner; }

private:
    // What few specifiers use (placeholders, trailing items, the call and cursor records),
    // made when first written and kept until the specifier dies.
    struct SRare {
        std::vector<std::string> placeholderNames;
        std::vector<std::string> placeholderValues;
        CFormulaList trailing;
        SCursor cursor;
        uint32_t contextWords[2] = {0, 0};
        void* callFirst[2] = {nullptr, nullptr};
        void* callLast[2] = {nullptr, nullptr};
        std::string further;
    };
    SRare& Rare();

    // Entry [first][second] is list 2 * first + second; the table reaches as far as the
    // highest entry made, and an entry not made is empty. The lists never move.
    const CFormulaList* FindList(int first, int second) const;
    void DeleteTable();

    mutable std::recursive_mutex m_lock;
    int32_t m_nSegment = 0;
    uint32_t m_nReserved = 0;
    uint32_t m_bSplit = 0;
    uint32_t m_bParsed = 0;
    uint32_t m_nReserved2 = 0;
    uint32_t m_bCall = 0;
    std::vector<std::string> m_segments;
    std::string m_strText;
    std::string m_strBase;
    std::vector<std::unique_ptr<CFormulaList>> m_table;
    CkvObject* m_pContext = nullptr;
    CDocExposer* m_pOwner = nullptr;
    std::unique_ptr<SRare> m_rare;
};
