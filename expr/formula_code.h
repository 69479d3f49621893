#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "expr/channel_specifier.h"
#include "expr/formula_list.h"
#include "expr/value.h"
#include "platform/object.h"

// Item kinds of a compiled expression. Stored in archives: the values never change.
enum EFormulaItemKind : uint32_t {
    kItemInput = 1,           // the "Value" input of a conversion or graph trace
    kItemConstant = 2,        // a number, text or array literal; or a date/time literal
    kItemReference = 3,       // a dotted name, with subsets or call arguments
    kItemBuiltinFunction = 4, // code; argument lists in the reference
    kItemOperator = 5,        // code
    kItemLibraryFunction = 6, // a user library function: index and entry; arguments in the reference
    kItemSubset = 7,          // subset lists in the reference, applied to the stack top
    kItemPointer = 8,         // a pointer value: kind word 1, the target name as its text
};

struct DllValue;
// The "DoFunction" export of a user function library.
using UserFunctionEntry = int32_t (*)(int32_t index, DllValue* result, int32_t count, DllValue* arguments);

// What the evaluator keeps on an item between evaluations (its slots, argument values
// and name bindings); defined by the evaluator, deleted with the item, never copied or
// stored.
struct SFormulaRuntime;
struct SFormulaRuntimeDeleter {
    void operator()(SFormulaRuntime* runtime) const;
};

// One item of a compiled expression (see CFormulaList), and the compiler's operator
// stack entries. An item owns its constant and its reference, and through the latter the
// 40 sub-lists of its arguments or subsets. The reference and the parts few items have
// (a constant other than a plain number, a date literal's text, a library entry) are made
// when first asked for, so an operator or a number is a few words: a long expression
// costs a small, fixed amount per item. An item is a plain serialisable object, not an
// exposer: nothing reaches an item by name, and an exposer's name, scope and registry
// words would be most of its size.
class CFormulaCode : public CObject {
    KV_DECLARE_SERIAL(CFormulaCode)

public:
    CFormulaCode();
    ~CFormulaCode() override;

    // Archive form: the constant, kind, code, library function index, library entry (a
    // stored address is never trusted: 0 is written and a loaded library item is bound
    // again by its name), then the reference (its text; loading parses it again, which
    // restores a reference's subsets but not a call's arguments). The date-literal flag
    // and text are not stored, so a loaded date literal is the constant 0.
    void Serialize(CArchive& ar) override;

    // A deep copy made in memory (every field, sub-lists and date literal included).
    CFormulaCode* Clone() const;

    uint32_t GetKind() const { return m_nKind; }
    void SetKind(uint32_t kind) { m_nKind = kind; }
    uint32_t GetCode() const { return m_nCode; }
    void SetCode(uint32_t code) { m_nCode = code; }

    // The const forms answer an empty value or reference for an item that has none. A
    // constant set as a plain number is kept as the number until its value is asked for.
    CValue& GetConstant();
    const CValue& GetConstant() const;
    CChannelSpecifier& GetReference();
    const CChannelSpecifier& GetReference() const;
    bool HasReference() const { return m_reference != nullptr; }
    // True, with the number, for a constant that is one plain number: no text, time,
    // handle or date literal (what an index such as the 0 of a[0] compiles to).
    bool GetPlainNumber(double& number) const;
    // Makes the item's constant a single number without time (kept as the number).
    void SetNumberConstant(double number);

    uint32_t GetLibraryIndex() const { return m_nLibraryIndex; }
    void SetLibraryFunction(uint32_t index, UserFunctionEntry entry);
    // The entry of a library item, bound again by the function's name when it has none
    // (after loading); null when no loaded library offers the name.
    UserFunctionEntry GetLibraryEntry();

    bool IsDateLiteral() const { return m_rare && m_rare->dateLiteral; }
    const std::string& GetDateLiteralText() const;
    void SetDateLiteral(const std::string& text) { Rare().dateLiteral = std::make_unique<std::string>(text); }

    // The evaluator's state kept on this item (null until it makes one).
    SFormulaRuntime* GetRuntime() const { return m_runtime.get(); }
    void SetRuntime(SFormulaRuntime* runtime) const { m_runtime.reset(runtime); }

private:
    // What few items have; made when first needed, never dropped before the item.
    struct SRare {
        std::unique_ptr<CValue> constant;
        std::unique_ptr<std::string> dateLiteral; // the text of a date/time literal
        UserFunctionEntry libraryEntry = nullptr;
    };
    SRare& Rare() const;

    uint32_t m_nKind = 0;
    uint32_t m_nCode = 0;
    uint32_t m_nLibraryIndex = 0;
    bool m_bPlainNumber = false; // the constant is m_number, not yet made
    double m_number = 0;
    std::unique_ptr<CChannelSpecifier> m_reference;
    // The constant is made from the plain number when first asked for (also through the
    // const form: like evaluation, reading a compiled list is for one thread at a time).
    mutable std::unique_ptr<SRare> m_rare;
    // Mutable: evaluation state, not part of the item's value.
    mutable std::unique_ptr<SFormulaRuntime, SFormulaRuntimeDeleter> m_runtime;
};
