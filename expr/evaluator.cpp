#include "expr/evaluator.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <typeinfo>
#include <vector>

#include "core/doc_exposer.h"
#include "core/string_table.h"
#include "core/time_text.h"
#include "expr/channel_binding.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/dll_data.h"
#include "expr/formula_code.h"
#include "expr/function_families.h"
#include "expr/global_constants.h"
#include "expr/handle_members.h"
#include "expr/value.h"
#include "expr/vocabulary.h"
#include "plugins/shared/user_function_library.h"
#include "scripting/variable_list.h"
#include "core/translation.h"
#include "document/connection_list.h"
#include "document/control_doc.h"

namespace {

// "C1067 No formula to convert"
constexpr int kIdsNoFormula = 8160;
// "C1068 'Value' found in expression. ..."
constexpr int kIdsValueWithoutInput = 8161;
// "C1069 Nothing to subset"
constexpr int kIdsNothingToSubset = 8162;
// "C1070 Not enough parameters for the given operator"
constexpr int kIdsNotEnoughOperands = 8163;
// "C1071 Too many parameters"
constexpr int kIdsNoResult = 8164;
// "C1099 Operator/function not found"
constexpr int kIdsOperatorNotFound = 8192;
// "Invalid object reference"
constexpr int kIdsInvalidObjectReference = 61058;

constexpr const char* kInvalidPointerUse = "Invalid use of a pointer";

// Evaluate() compiles and runs a text that may itself call Evaluate() on a text that
// does the same; without a bound such a chain would run until the stack overflows.
constexpr int kMaxEvaluateNesting = 32;
constexpr const char* kEvaluateTooDeep = "Evaluate nested too deeply (max is 32)";
thread_local int t_evaluateNesting = 0;

// Operands by code range: codes up to 18 take three, 19 to 81 two, above 81 one.
constexpr uint32_t kLastThreeOperandCode = 18;
constexpr uint32_t kLastTwoOperandCode = 81;

// The scope of a sealed evaluation: nothing beyond the expression itself resolves.
class CSealedScope : public CDocExposer {
public:
    explicit CSealedScope(double number) : m_number(number) {}
    int GetOuterMember(CChannelSpecifier&, CValue&, std::string&) override { return 0; }
    int SetOuterMember(CChannelSpecifier&, CValue&, std::string&) override { return 0; }

private:
    double m_number; // kept for the caller; read by nothing
};

// Fails the evaluation with a message.
int Fail(int id, std::string* error) {
    if (error) SetErrorTextFromResource(id, *error);
    return 0;
}
int FailWithText(const char* text, std::string* error) {
    if (error) *error = text;
    return 0;
}

// A compiled constant, its texts passed through the user translation of texts (a key
// beginning with "@" is looked up anew at every evaluation).
void LoadConstant(const CFormulaCode& item, CValue& slot) {
    if (item.IsDateLiteral()) {
        // Converted at every evaluation: fields the text leaves out are taken from now.
        slot.SetNumber(TextToTime(item.GetDateLiteralText()));
        return;
    }
    const CValue& constant = item.GetConstant();
    slot.Copy(constant);
    if (!constant.IsString()) return;
    bool anyKey = false;
    for (const std::string& text : constant.Texts())
        anyKey = anyKey || (!text.empty() && text[0] == '@');
    if (!anyKey) return;
    std::vector<std::string> texts;
    texts.reserve(constant.Texts().size());
    for (const std::string& text : constant.Texts())
        texts.push_back(TranslateText(text));
    slot.SetFromStringArray(texts, constant.GetNumRows(), constant.GetNumCols(), constant.GetDepth(),
                            constant.HasTimes() ? &constant.Times() : nullptr);
}

// The argument records of one library call. They are released from the copies taken
// when they were made, so a library that (against the rules) changes an argument record
// cannot make the program free memory it does not own.
class CDllArguments {
public:
    CDllArguments() {
        m_records.fill(MakeEmptyDllValue());
        m_owned.fill(MakeEmptyDllValue());
    }
    ~CDllArguments() {
        for (int i = 0; i < m_count; ++i)
            ReleaseDllData(m_owned[static_cast<size_t>(i)]);
    }
    CDllArguments(const CDllArguments&) = delete;
    CDllArguments& operator=(const CDllArguments&) = delete;

    void Add(CValue& value) {
        const auto i = static_cast<size_t>(m_count);
        ValueToDllData(value, m_owned[i]);
        m_records[i] = m_owned[i];
        ++m_count;
    }
    int Count() const { return m_count; }
    DllValue* Records() { return m_records.data(); }

private:
    std::array<DllValue, KV_USER_FUNCTION_MAX_ARGUMENTS> m_records;
    std::array<DllValue, KV_USER_FUNCTION_MAX_ARGUMENTS> m_owned;
    int m_count = 0;
};

// A result record that is released however the call ends.
struct SDllResult {
    DllValue record = MakeEmptyDllValue();
    ~SDllResult() { ReleaseDllData(record); }
};

// A slot that holds more than this many elements gives its memory back after an
// evaluation; smaller ones keep it for the next one, so numbers evaluate without
// allocating.
constexpr size_t kKeptSlotElements = 4096;

// One entry of the value stack. A single plain number (one row, column and layer, no
// text, handle or pointer, at most one time) travels as the number itself, so chains
// of operators on numbers touch no value object; anything else is a value in a slot.
// A number becomes a value ("materialised", exactly as a copy of such a value would
// be) only when an operation needs one, in its home slot.
struct SEntry {
    CValue* value = nullptr; // the value, when not a number
    CValue* home = nullptr;  // where a number becomes a value
    double number = 0;
    double time = 0;
    uint32_t addCount = 0;
    bool isNumber = false;
    bool hasTime = false;
};

// Reads a value as a plain number when it is one.
bool ReadPlainNumber(const CValue& value, SEntry& entry) {
    if (!value.IsPlainNumber()) return false;
    entry.isNumber = true;
    entry.number = value.Numbers()[0];
    entry.hasTime = !value.Times().empty();
    entry.time = entry.hasTime ? value.Times()[0] : 0;
    entry.addCount = value.GetAddCount();
    return true;
}

// The plain number an entry stands for (either form); false for other values.
bool AsNumber(const SEntry& entry, SEntry& number) {
    if (entry.isNumber) {
        number = entry;
        return true;
    }
    return entry.value && ReadPlainNumber(*entry.value, number);
}

// A slot as a new one would be: empty, no pointer scope, add count 0; its memory kept.
void ResetSlot(CValue& slot) {
    slot.Clear();
    slot.SetPointerScope(nullptr);
    slot.SetAddCount(0);
}

void StoreNumber(const SEntry& entry, CValue& value) {
    value.SetFromBuffer(&entry.number, 1, 1, 1, entry.hasTime ? &entry.time : nullptr);
    value.SetPointerScope(nullptr);
    value.SetAddCount(entry.addCount);
}

// The value an entry stands for, made in its home slot for a number.
CValue& Materialise(SEntry& entry) {
    if (!entry.isNumber) return *entry.value;
    StoreNumber(entry, *entry.home);
    entry.value = entry.home;
    entry.isNumber = false;
    return *entry.value;
}

bool IsScalarOperatorCode(uint32_t code) {
    return (code >= 20 && code <= 26) || (code >= 30 && code <= 37) || (code >= 62 && code <= 68);
}
// "!", "~", "~~", "~~~" and the element math functions (Abs .. Tanh).
bool IsScalarUnaryCode(uint32_t code) { return code >= 83 && code <= 101; }

// The scope of EvaluateFormulaInDocument: names resolve through the document alone.
bool IsPlainDocumentScope(const CDocExposer& scope) {
    return typeid(scope) == typeid(CDocExposer) && scope.GetScope().empty();
}

// What an item keeps between evaluations.
struct SItemState {
    // The name-generation of the global constants at which this reference's name was
    // found to be no constant (0: not known), and whether its first segment names a
    // member of the value on top of the stack.
    uint64_t notConstantGeneration = 0;
    bool memberOfTop = false;
    // The value a binding scope gave for the name, with the scope and its binding
    // generation at the time (the scope null: not bound yet).
    const CValue* bound = nullptr;
    const CBindingScope* boundScope = nullptr;
    uint64_t boundGeneration = 0;
    // A statistic of one bare name: the constants' name generation at which that name was
    // found to be no constant (0: not known), and the name's binding to a document
    // channel, made at the list's second evaluation (null before).
    uint64_t argumentNotConstantGeneration = 0;
    std::unique_ptr<SChannelBinding> history;
    // Whether the last evaluation read that statistic in place through the binding.
    bool historyInPlace = false;
    // Whether a call's only argument is one name that is no member of another value
    // (0: not known yet, 1: it is, 2: it is not).
    uint8_t argumentIsName = 0;
    // The values of a call's arguments (3 for a built-in function, up to 20 for Concat,
    // Format and library functions), made on first use.
    std::unique_ptr<CValue[]> arguments;
    size_t argumentCount = 0;
    std::vector<CValue*> present; // Concat and Format: the arguments handed on
    CValue* Arguments(size_t count) {
        if (argumentCount < count) {
            arguments = std::make_unique<CValue[]>(count);
            argumentCount = count;
        }
        return arguments.get();
    }
};

} // namespace

// A list made only of plain-number constants, bound names, and operators and built-in
// functions that have a number rule (their argument lists inlined) also runs as one flat
// program on a small stack of numbers: no value object, no nested frame. Names are bound
// by a binding scope, or, in the plain document scope, to a row of a document channel
// (SChannelBinding). The program is made after an evaluation of the list succeeded, from
// what its items learnt then, and holds while the scope, its binding generation and the
// constants' name generation stay what they were (a channel binding checks itself at
// each read). A step that meets anything else (a value that is not one plain number, a
// binding that no longer holds) gives up, and the list runs item by item as before.
//
// The stack holds plain numbers only. The result's time and add count are those the
// value form would give: an operator takes the second operand's time when it has one,
// else the first's, and the second operand's add count; a one-operand function keeps its
// operand's. So the add count is that of one leaf known when the program is made, and the
// time is that of the first leaf with a time in an order known then: each named leaf
// carries its rank in that order, and the run keeps the time of the best-ranked leaf that
// had one.
struct SNumberStep {
    // The four arithmetic operators run in place (kAdd ..), also with a constant second
    // operand (kAddNumber ..), and so do the comparisons (kLess ..); other operators and
    // functions through their rule.
    enum EKind : uint8_t {
        kNumber,
        kBound,
        kChannelRow,
        // A statistic (Mean, Sum, Min, Max, Variance, StdDev) of a document channel's
        // history or of the rows of its constant subset bounds, read in place.
        kChannelStatistic,
        kUnary,
        kBinary,
        kAdd,
        kSubtract,
        kMultiply,
        kDivide,
        kAddNumber,
        kSubtractNumber,
        kMultiplyNumber,
        kDivideNumber,
        // The comparisons, also in place: "<", ">", ">=", "<=", "==", "!=" (the order of
        // their codes and of EInPlaceOperator's from its kLess), each with their rule's
        // answer for a NaN (ComparisonKind names each).
        kLess,
        kLastComparison = kLess + 5
    };
    EKind kind = kNumber;
    uint8_t leaf = 0;           // kBound, kChannelRow, kChannelStatistic: its number among the leaves
    uint8_t timeRank = 0;       // kBound, kChannelRow, kChannelStatistic: its rank where the result takes its time
    bool takesAddCount = false; // kBound: the result's add count is this value's
    uint16_t statistic = 0;     // kChannelStatistic: the function's code
    union {
        double number = 0;                         // kNumber, kAddNumber ..
        const CValue* bound;                       // kBound
        uint32_t channel;                          // kChannelRow, kChannelStatistic: index into the channels
        SFunctionBodies::NumberRule rule;          // kUnary
        SFunctionBodies::NumberPairRule pair;      // kBinary
    };
};

namespace {

constexpr size_t kMaxProgramDepth = 16;
// Named leaves (each may carry a time) one program may hold.
constexpr size_t kMaxProgramLeaves = 64;
// The time rank of a leaf whose time never reaches the result.
constexpr uint8_t kNoTimeRank = 255;

// What a number program is made for: a binding scope at its generation, or the plain
// document scope at the document's connection and global-variable generations; and the
// constants' name generation.
struct SProgramKey {
    const CBindingScope* binder = nullptr;
    uint64_t bindingGeneration = 0;
    bool documentScope = false;
    uint64_t connectionsGeneration = 0;
    uint64_t globalsGeneration = 0;
    uint64_t constantsGeneration = 0;
    bool operator==(const SProgramKey&) const = default;
};

struct SNumberProgram {
    std::vector<SNumberStep> steps;
    std::vector<SChannelBinding> channels;
    // For kChannelStatistic steps: the rows a subset copies when they cannot be read where
    // they lie, and the statistic of a value shown whole (kept warm across runs).
    std::unique_ptr<CValue[]> scratch;
    SProgramKey key;
    // Taken anew (NewProgramStamp) each time the program is made: a warm handle that
    // holds this stamp still sees these steps, for this key.
    uint64_t stamp = 0;
    bool callsRules = false; // some step calls a function's number rule (kUnary, kBinary)
    bool ready = false;      // the steps hold for the key
    bool tried = false; // a program was sought for the key (ready or not)
};

} // namespace

// The frame of one compiled list, kept on the list's first item: one slot per item, the
// stack, and what each item keeps. It stays valid while the list holds the same items in
// the same order; one evaluation uses it at a time (a nested evaluation of the same list,
// through a channel that names itself further up, gets a frame of its own).
struct SFormulaRuntime {
    explicit SFormulaRuntime(const CFormulaList& list)
        : items(list.begin(), list.end()), listData(list.data()), slots(std::make_unique<CValue[]>(list.size())), states(list.size()) {
        stack.reserve(list.size());
        for (size_t k = 0; k < list.size(); ++k) {
            const CFormulaCode& item = *list[k];
            if (item.GetKind() == kItemReference) {
                const std::vector<std::string> segments = item.GetReference().GetSegments();
                states[k].memberOfTop = !segments.empty() && !segments[0].empty() && segments[0][0] == '.';
            }
        }
    }
    bool Matches(const CFormulaList& list) const {
        const size_t count = items.size();
        if (list.size() != count) return false;
        // A list changes by growing, by being emptied and compiled again (a new first
        // item, which has no frame yet) or by losing its first item (which takes the frame
        // with it); its items are never overwritten in place. So the same array of the
        // same size holds the same items.
        if (list.data() == listData) return true;
        for (size_t k = 0; k < count; ++k)
            if (list[k] != items[k]) return false;
        return true;
    }

    std::vector<const CFormulaCode*> items;
    CFormulaCode* const* listData; // where the list held its items when the frame was made
    std::unique_ptr<CValue[]> slots;
    std::vector<SEntry> stack;
    std::vector<SItemState> states;
    std::atomic<bool> busy{false};
    // The type of the scope last evaluated in, and where its binding interface lies in
    // such an object (no binding interface: -1).
    const std::type_info* scopeType = nullptr;
    ptrdiff_t binderOffset = -1;
    SNumberProgram program;

    // The scope's binding interface (null when it has none), asked once per scope type.
    CBindingScope* BinderOf(CDocExposer& scope) {
        const std::type_info& type = typeid(scope);
        if (scopeType != &type) {
            scopeType = &type;
            const CBindingScope* binder = dynamic_cast<const CBindingScope*>(&scope);
            binderOffset = binder ? reinterpret_cast<const char*>(binder) - reinterpret_cast<const char*>(&scope) : -1;
        }
        if (binderOffset < 0) return nullptr;
        return reinterpret_cast<CBindingScope*>(reinterpret_cast<char*>(&scope) + binderOffset);
    }
};

void SFormulaRuntimeDeleter::operator()(SFormulaRuntime* runtime) const { delete runtime; }

namespace {

// The frame a list is evaluated in: the one kept on its first item, or a frame of its
// own when that one is in use (or the list changed while it was).
class CFrameUse {
public:
    explicit CFrameUse(CFormulaList& list) {
        const CFormulaCode& first = *list.front();
        SFormulaRuntime* kept = first.GetRuntime();
        if (kept && !kept->Matches(list) && !kept->busy.load(std::memory_order_acquire)) {
            kept = new SFormulaRuntime(list);
            first.SetRuntime(kept);
        } else if (!kept) {
            kept = new SFormulaRuntime(list);
            first.SetRuntime(kept);
        }
        if (kept->Matches(list) && !kept->busy.exchange(true, std::memory_order_acquire)) {
            m_frame = kept;
            m_kept = true;
        } else {
            m_own = std::make_unique<SFormulaRuntime>(list);
            m_frame = m_own.get();
        }
    }
    ~CFrameUse() {
        // Handles are released and large arrays given back, as if the slots had died.
        const size_t count = m_frame->items.size();
        for (size_t k = 0; k < count; ++k) {
            CValue& slot = m_frame->slots[k];
            if (slot.Numbers().capacity() > kKeptSlotElements || slot.Texts().capacity() > kKeptSlotElements ||
                slot.Times().capacity() > kKeptSlotElements) {
                std::destroy_at(&slot);
                std::construct_at(&slot);
            } else if (slot.HasHandles() || slot.GetPointerScope()) {
                ResetSlot(slot);
            }
        }
        m_frame->stack.clear();
        if (m_kept) m_frame->busy.store(false, std::memory_order_release);
    }
    CFrameUse(const CFrameUse&) = delete;
    CFrameUse& operator=(const CFrameUse&) = delete;

    SFormulaRuntime& Frame() { return *m_frame; }
    // True for the frame kept on the list (not one of this use's own).
    bool Kept() const { return m_kept; }

private:
    SFormulaRuntime* m_frame = nullptr;
    bool m_kept = false;
    std::unique_ptr<SFormulaRuntime> m_own;
};

class CEvaluation {
public:
    CEvaluation(CFormulaList& list, SFormulaRuntime& frame, CValue* input, CDocExposer& scope, std::string* error,
                bool* remakeProgram = nullptr)
        : m_list(list), m_frame(frame), m_input(input), m_scope(scope), m_error(error), m_stack(frame.stack),
          m_remakeProgram(remakeProgram ? remakeProgram : &m_remake) {
        m_stack.clear();
        m_binder = frame.BinderOf(scope);
    }

    // Whether a statistic of this list or of an argument list has come to be read in place
    // through its binding, which the list's number program may now take in.
    bool RemakeProgram() const { return m_remake; }

    // Runs every item; the value left on top, in either form.
    int Run(SEntry& top) {
        const size_t count = m_list.size();
        for (size_t k = 0; k < count; ++k)
            if (!RunItem(*m_list[k], k)) return 0;
        if (m_stack.empty()) return Fail(kIdsNoResult, m_error);
        top = m_stack.back();
        return 1;
    }

private:
    // The error text to hand to code that takes one by reference.
    std::string& ErrorText() { return m_error ? *m_error : m_scratch; }

    void PushValue(CValue& value, CValue& home) {
        SEntry entry;
        entry.value = &value;
        entry.home = &home;
        m_stack.push_back(entry);
    }
    void PushNumber(SEntry entry, CValue& home) {
        entry.value = nullptr;
        entry.home = &home;
        entry.isNumber = true;
        m_stack.push_back(entry);
    }

    int RunItem(CFormulaCode& item, size_t k) {
        CValue& slot = m_frame.slots[k];
        switch (item.GetKind()) {
        case kItemInput:
            if (!m_input) return Fail(kIdsValueWithoutInput, m_error);
            slot.Copy(*m_input);
            PushValue(slot, slot);
            return 1;
        case kItemConstant: {
            SEntry number;
            if (item.GetPlainNumber(number.number)) {
                PushNumber(number, slot);
                return 1;
            }
            ResetSlot(slot);
            LoadConstant(item, slot);
            PushValue(slot, slot);
            return 1;
        }
        case kItemReference:
            return RunReference(item, k, slot);
        case kItemBuiltinFunction:
            return RunBuiltin(item, k, slot);
        case kItemOperator:
            return RunOperator(item, slot);
        case kItemLibraryFunction:
            return RunLibraryFunction(item, k, slot);
        case kItemSubset:
            return RunSubset(item, slot);
        case kItemPointer:
            if (m_list.size() != 1) return FailWithText(kInvalidPointerUse, m_error);
            slot.Copy(item.GetConstant());
            if (!slot.GetPointerScope()) slot.SetPointerScope(&m_scope);
            PushValue(slot, slot);
            return 1;
        default:
            return 1; // unknown kinds are skipped
        }
    }

    int RunReference(CFormulaCode& item, size_t k, CValue& slot) {
        CChannelSpecifier& reference = item.GetReference();
        SItemState& state = m_frame.states[k];
        reference.SetContextObject(&m_scope);
        reference.SetSegmentIndex(0);

        // The global constants come first, but a member written after a value (".v") is
        // never one. A name found not to be one is not asked again until a constant is
        // added or the constants are emptied.
        CVariableList& constants = GetGlobalConstants();
        const uint64_t generation = constants.GetNameGeneration();
        if (!state.memberOfTop && state.notConstantGeneration != generation) {
            std::string ignored;
            if (constants.GetMember(reference, slot, ignored)) {
                PushValue(slot, slot);
                return 1;
            }
            state.notConstantGeneration = generation;
            reference.SetSegmentIndex(0);
        }

        if (m_binder && !state.memberOfTop) {
            const uint64_t bindingGeneration = m_binder->GetBindingGeneration();
            if (state.boundScope != m_binder || state.boundGeneration != bindingGeneration) {
                state.bound = m_binder->BindName(reference);
                state.boundScope = m_binder;
                state.boundGeneration = bindingGeneration;
            }
            if (state.bound) {
                SEntry number;
                if (ReadPlainNumber(*state.bound, number)) {
                    PushNumber(number, slot);
                    return 1;
                }
                slot.Copy(*state.bound);
                PushValue(slot, slot);
                return 1;
            }
        }
        ResetSlot(slot);

        if (state.memberOfTop) {
            // A member of the objects the value on top of the stack refers to.
            if (m_stack.empty()) return Fail(kIdsInvalidObjectReference, m_error);
            CValue& top = Materialise(m_stack.back());
            if (!top.HasHandles()) return Fail(kIdsInvalidObjectReference, m_error);
            if (!GetMembersThroughHandles(top, reference, slot, ErrorText())) return 0;
            m_stack.back().value = &slot;
            m_stack.back().home = &slot;
            return 1;
        }

        if (!m_scope.GetOuterMember(reference, slot, ErrorText())) return 0;
        PushValue(slot, slot);
        return 1;
    }

    // Evaluates an argument list in this evaluation's input and scope, in the list's own
    // frame; the result is left as an entry whose home is the argument's value.
    bool RunArgument(CFormulaList& list, CValue& home, SEntry& result, std::string* error) {
        SEntry top;
        {
            CFrameUse use(list);
            CEvaluation nested(list, use.Frame(), m_input, m_scope, error, m_remakeProgram);
            if (!nested.Run(top)) return false;
            // The value lies in a slot of the argument's frame, which nothing reads again
            // before its next evaluation: its buffers are taken, not copied.
            if (!top.isNumber) {
                home.TakeContents(*top.value);
                top.value = &home;
            }
        }
        top.home = &home;
        result = top;
        return true;
    }

    int RunBuiltin(CFormulaCode& item, size_t k, CValue& slot) {
        const uint32_t code = item.GetCode();
        if (code == kCodeConcat) return RunWithAllArguments(item, k, slot, &ConcatValues);
        if (code == kCodeFormat) return RunWithAllArguments(item, k, slot, &FormatValues);

        const CChannelSpecifier& reference = item.GetReference();
        SItemState& state = m_frame.states[k];
        if (CValue::IsStatisticCode(static_cast<int>(code))) {
            const int inPlace = RunStatisticInPlace(reference, code, state, slot);
            if (inPlace >= 0) return inPlace;
        }
        CValue* values = state.Arguments(3);
        SEntry arguments[3];
        int count = 0;
        for (; count < 3; ++count) {
            const CFormulaList& list = reference.GetList(count, 0);
            if (list.empty()) break;
            if (!RunArgument(const_cast<CFormulaList&>(list), values[count], arguments[count], m_error)) return 0;
        }

        // Numbers in, a number out: the element rule without a value object.
        SEntry a, b;
        if (count == 1 && IsScalarUnaryCode(code) && AsNumber(arguments[0], a) && RunUnaryNumber(code, a, slot))
            return 1;
        if (count == 2 && IsScalarOperatorCode(code) && AsNumber(arguments[0], a) && AsNumber(arguments[1], b) &&
            RunBinaryNumber(code, a, b, slot))
            return 1;

        ResetSlot(slot);
        bool ok = true;
        if (code == kCodeEvaluate && count == 1) {
            ok = RunEvaluate(Materialise(arguments[0]), slot);
        } else if (count == 3) {
            ok = ApplyThreeOperandFunction(slot, Materialise(arguments[0]), Materialise(arguments[1]),
                                           Materialise(arguments[2]), static_cast<int>(code), ErrorText());
        } else if (count == 2) {
            ok = slot.ApplyBinaryFunction(Materialise(arguments[0]), Materialise(arguments[1]),
                                          static_cast<int>(code), ErrorText());
        } else if (count == 1) {
            ok = slot.ApplyUnaryFunction(Materialise(arguments[0]), static_cast<int>(code), ErrorText());
        } else {
            slot.SetConstant(static_cast<int>(code));
        }
        if (!ok) return 0;
        PushValue(slot, slot);
        return 1;
    }

    // Statistic(Name) of a bare channel name in the plain document scope, the history read
    // in place (the ring under the channel lock) instead of copied into an argument, or,
    // with constant subset bounds (Name[0,99]), the rows copied under that lock into the
    // argument's kept value without the document's long name lookup: the
    // result, status and message of the argument's own road. The list's first evaluation
    // takes that road; from the second on the name is bound to its channel and bound
    // again after a change of the document's names. -1 when the argument's road is to be
    // taken: another scope or argument form, a global constant, a name that reaches no
    // plain channel, or a read that the ring cannot serve.
    int RunStatisticInPlace(const CChannelSpecifier& call, uint32_t code, SItemState& state, CValue& slot) {
        const bool wasInPlace = state.historyInPlace;
        state.historyInPlace = false;
        if (m_binder || !IsPlainDocumentScope(m_scope)) return -1;
        const CFormulaList& list = call.GetList(0, 0);
        if (state.argumentIsName == 0) {
            const bool isName =
                call.GetList(1, 0).empty() && list.size() == 1 && list.front()->GetKind() == kItemReference;
            state.argumentIsName = isName ? 1 : 2;
        }
        if (state.argumentIsName != 1) return -1;
        CChannelSpecifier& name = list.front()->GetReference();

        name.SetContextObject(&m_scope);
        name.SetSegmentIndex(0);
        CVariableList& constants = GetGlobalConstants();
        const uint64_t generation = constants.GetNameGeneration();
        if (state.argumentNotConstantGeneration != generation) {
            std::string ignored;
            ResetSlot(slot);
            const bool constant = constants.GetMember(name, slot, ignored) != 0;
            name.SetSegmentIndex(0);
            if (constant) return -1;
            state.argumentNotConstantGeneration = generation;
        }
        if (!state.history) {
            state.history = std::make_unique<SChannelBinding>();
            return -1;
        }

        ResetSlot(slot);
        CStatisticReader reader(slot, static_cast<int>(code), ErrorText());
        // The rows of a subset are copied into the argument's own value, as the argument's
        // road would copy them, so that a warm evaluation allocates nothing.
        CValue* subset = &state.Arguments(3)[0];
        int read = -2;
        for (int round = 0; round < 2 && read == -2; ++round) {
            if ((round == 1 || !state.history->channel) && !BindChannelHistory(name, *state.history))
                return -1;
            CChannelReads reads;
            read = reads.ReadHistory(*state.history, name, reader, subset);
        }
        name.SetSegmentIndex(0);
        state.historyInPlace = read > 0 && reader.ok;
        if (state.historyInPlace && !wasInPlace) *m_remakeProgram = true;
        if (read < 0) return -1;
        if (!read || !reader.ok) return 0;
        PushValue(slot, slot);
        return 1;
    }

    // A one-operand element function of a plain number: the result keeps the operand's
    // time and add count, as the value form does.
    bool RunUnaryNumber(uint32_t code, SEntry operand, CValue& slot) {
        double x = operand.number;
        if (!SFunctionBodies::NumberUnary(static_cast<int>(code), x)) return false;
        operand.number = x;
        PushNumber(operand, slot);
        return true;
    }

    // An operator between plain numbers: the second operand's time (else the first's)
    // and the second operand's add count, as the value form gives them.
    bool RunBinaryNumber(uint32_t code, const SEntry& first, const SEntry& second, CValue& slot) {
        SEntry result;
        if (!SFunctionBodies::NumberOperator(static_cast<int>(code), first.number, second.number, result.number))
            return false;
        result.hasTime = second.hasTime || first.hasTime;
        result.time = second.hasTime ? second.time : first.time;
        result.addCount = second.addCount;
        PushNumber(result, slot);
        return true;
    }

    // Concat and Format take any number of arguments, each as its evaluation left it,
    // failed or not (a failed one is empty).
    using AllArgumentsFunction = bool (*)(CValue&, const std::vector<CValue*>&, std::string&);
    int RunWithAllArguments(CFormulaCode& item, size_t k, CValue& slot, AllArgumentsFunction function) {
        const CChannelSpecifier& reference = item.GetReference();
        SItemState& state = m_frame.states[k];
        CValue* values = state.Arguments(CChannelSpecifier::kMaxArguments);
        std::vector<CValue*>& present = state.present;
        present.clear();
        present.reserve(CChannelSpecifier::kMaxArguments);
        for (int i = 0; i < CChannelSpecifier::kMaxArguments; ++i) {
            const CFormulaList& list = reference.GetList(i, 0);
            if (list.empty()) break;
            std::string ignored;
            SEntry entry;
            if (RunArgument(const_cast<CFormulaList&>(list), values[i], entry, &ignored))
                Materialise(entry);
            else
                ResetSlot(values[i]);
            present.push_back(&values[i]);
        }
        ResetSlot(slot);
        if (!function(slot, present, ErrorText())) return 0;
        PushValue(slot, slot);
        return 1;
    }

    // Evaluate(text): the text is compiled and run in the same scope, without input.
    bool RunEvaluate(CValue& argument, CValue& slot) {
        if (t_evaluateNesting >= kMaxEvaluateNesting) return FailWithText(kEvaluateTooDeep, m_error);
        CFormulaList compiled;
        std::string& error = ErrorText();
        if (!CompileExpression(argument.GetString(), compiled, error)) return false;
        ++t_evaluateNesting;
        const int ok = EvaluateFormula(&compiled, nullptr, slot, &m_scope, m_error);
        --t_evaluateNesting;
        DeleteFormulaItems(compiled);
        return ok != 0;
    }

    int RunOperator(CFormulaCode& item, CValue& slot) {
        const uint32_t code = item.GetCode();
        const size_t needed = code > kLastTwoOperandCode ? 1 : code > kLastThreeOperandCode ? 2 : 3;
        if (m_stack.size() < needed) return Fail(kIdsNotEnoughOperands, m_error);
        // The deepest value is the first operand.
        SEntry operands[3];
        for (size_t i = needed; i-- > 0;) {
            operands[i] = m_stack.back();
            m_stack.pop_back();
        }
        SEntry a, b;
        if (needed == 2 && IsScalarOperatorCode(code) && AsNumber(operands[0], a) && AsNumber(operands[1], b) &&
            RunBinaryNumber(code, a, b, slot))
            return 1;
        if (needed == 1 && IsScalarUnaryCode(code) && AsNumber(operands[0], a) && RunUnaryNumber(code, a, slot))
            return 1;

        // The operands' values are made before the slot is emptied: a number's home may
        // be this slot only when it is its own result, which cannot be an operand.
        CValue* values[3] = {nullptr, nullptr, nullptr};
        for (size_t i = 0; i < needed; ++i) values[i] = &Materialise(operands[i]);
        ResetSlot(slot);
        bool ok = false;
        if (needed == 1)
            ok = slot.ApplyUnaryFunction(*values[0], static_cast<int>(code), ErrorText());
        else if (needed == 2)
            ok = slot.ApplyBinaryFunction(*values[0], *values[1], static_cast<int>(code), ErrorText());
        else
            ok = ApplyThreeOperandFunction(slot, *values[0], *values[1], *values[2], static_cast<int>(code),
                                           ErrorText());
        if (!ok) return 0;
        PushValue(slot, slot);
        return 1;
    }

    int RunLibraryFunction(CFormulaCode& item, size_t k, CValue& slot) {
        CChannelSpecifier& reference = item.GetReference();
        reference.SetSegmentIndex(0);
        SItemState& state = m_frame.states[k];
        CValue* values = state.Arguments(KV_USER_FUNCTION_MAX_ARGUMENTS);
        CDllArguments records;
        const CChannelSpecifier& lists = reference;
        for (int i = 0; i < KV_USER_FUNCTION_MAX_ARGUMENTS; ++i) {
            const CFormulaList& list = lists.GetList(i, 0);
            if (list.empty()) break;
            SEntry entry;
            if (!RunArgument(const_cast<CFormulaList&>(list), values[i], entry, m_error)) return 0;
            records.Add(Materialise(entry));
        }
        // An item whose library is gone (a loaded expression whose function no library
        // offers now) has no entry to call.
        const UserFunctionEntry entry = item.GetLibraryEntry();
        if (!entry) return Fail(kIdsOperatorNotFound, m_error);

        SDllResult result;
        const int32_t answer = entry(static_cast<int32_t>(item.GetLibraryIndex()), &result.record,
                                     records.Count(), records.Records());
        // A failing library leaves no message of its own; what it put into the result
        // record is released all the same.
        if (!answer) return 0;
        ResetSlot(slot);
        ValueFromDllData(result.record, slot);
        PushValue(slot, slot);
        return 1;
    }

    int RunSubset(CFormulaCode& item, CValue& slot) {
        if (m_stack.empty()) return Fail(kIdsNothingToSubset, m_error);
        CChannelSpecifier& reference = item.GetReference();
        double bounds[3][2];
        for (int d = 0; d < CChannelSpecifier::kMaxDimensions; ++d) {
            for (int j = 0; j < 2; ++j) {
                // A constant index is read as it was compiled.
                if (reference.GetConstantEntry(d, j, bounds[d][j])) continue;
                std::string message;
                bounds[d][j] = reference.GetIndexRange(d, j, m_input, &m_scope, &message);
                if (!message.empty()) {
                    if (m_error) *m_error = message;
                    return 0;
                }
            }
        }
        CValue& top = Materialise(m_stack.back());
        ResetSlot(slot);
        top.Subset(bounds[0][0], bounds[0][1], bounds[1][0], bounds[1][1], bounds[2][0], bounds[2][1], &slot);
        if (slot.GetNumRows() == 0) return 0;
        m_stack.back().value = &slot;
        m_stack.back().home = &slot;
        return 1;
    }

    CFormulaList& m_list;
    SFormulaRuntime& m_frame;
    CValue* m_input;
    CDocExposer& m_scope;
    std::string* m_error;
    std::string m_scratch;
    std::vector<SEntry>& m_stack;
    CBindingScope* m_binder = nullptr;
    bool m_remake = false;
    bool* m_remakeProgram; // the outermost evaluation's m_remake
};

// The global constants' name generation, read without a call (the table lives until
// the program exits).
__attribute__((always_inline)) inline uint64_t ConstantsNameGeneration() {
    static const CVariableList& constants = GetGlobalConstants();
    return constants.GetNameGeneration();
}

SProgramKey CurrentProgramKey(const CBindingScope* binder, const CDocExposer& scope) {
    SProgramKey key;
    key.binder = binder;
    key.bindingGeneration = binder ? binder->GetBindingGeneration() : 0;
    key.documentScope = !binder && IsPlainDocumentScope(scope);
    if (key.documentScope) {
        if (CControlDoc* doc = CControlDoc::Published()) {
            key.connectionsGeneration = doc->GetConnectionList().GetGeneration();
            key.globalsGeneration = doc->GetConnectionList().GetGlobalVariables().GetNameGeneration();
        }
    }
    key.constantsGeneration = ConstantsNameGeneration();
    return key;
}

// The place of a comparison code among kLess .. kNotEqual; -1 for other codes.
int ComparisonIndex(uint32_t code) {
    if (code >= kCodeLess && code <= kCodeLessEqual) return static_cast<int>(code - kCodeLess);
    if (code == kCodeEqual || code == kCodeNotEqual) return static_cast<int>(code - kCodeEqual) + 4;
    return -1;
}

class CProgramBuilder {
public:
    CProgramBuilder(const SProgramKey& key, SNumberProgram& program) : m_key(key), m_program(program) {}

    // Appends the steps of a list whose evaluation leaves exactly one more entry on the
    // stack; false when it is no number program.
    bool AppendList(const CFormulaList& list, const SFormulaRuntime& frame) {
        const size_t base = m_stack.size();
        for (size_t k = 0; k < list.size(); ++k)
            if (!AppendItem(*list[k], frame.states[k])) return false;
        return m_stack.size() == base + 1;
    }

    // Completes the program once the whole list is appended: each leaf's rank in the
    // order in which the result takes its time, and the one leaf whose add count it takes.
    bool Finish() {
        if (m_stack.size() != 1) return false;
        const SBuildEntry& result = m_stack.back();
        std::array<uint8_t, kMaxProgramLeaves> rank;
        rank.fill(kNoTimeRank);
        for (size_t i = 0; i < result.timeCount; ++i)
            if (rank[result.timeOrder[i]] == kNoTimeRank) rank[result.timeOrder[i]] = static_cast<uint8_t>(i);
        for (SNumberStep& step : m_program.steps) {
            if (step.kind == SNumberStep::kBound || step.kind == SNumberStep::kChannelRow ||
                step.kind == SNumberStep::kChannelStatistic)
                step.timeRank = rank[step.leaf];
            if (step.kind == SNumberStep::kUnary || step.kind == SNumberStep::kBinary) m_program.callsRules = true;
        }
        if (result.addCountStep >= 0) m_program.steps[static_cast<size_t>(result.addCountStep)].takesAddCount = true;
        return true;
    }

private:
    // What an entry of the stack will hold: the named leaves its time may come from, first
    // choice first, and the bound leaf whose add count it carries (-1: a constant's or a
    // channel row's, which is 0).
    // A program is made again whenever the names it binds change (each run of an event
    // text declares its Private variables anew), so the builder keeps its entries in
    // place: a leaf appears once in one entry's order, so an order holds every leaf at most.
    struct SBuildEntry {
        std::array<uint8_t, kMaxProgramLeaves> timeOrder;
        size_t timeCount = 0;
        int addCountStep = -1;
    };
    // A fixed stack of entries, as deep as a program may be.
    class CBuildStack {
    public:
        size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        SBuildEntry& back() { return m_entries[m_size - 1]; }
        const SBuildEntry& back() const { return m_entries[m_size - 1]; }
        void pop_back() { --m_size; }
        SBuildEntry& push() {
            SBuildEntry& entry = m_entries[m_size++];
            entry.timeCount = 0;
            entry.addCountStep = -1;
            return entry;
        }

    private:
        std::array<SBuildEntry, kMaxProgramDepth> m_entries;
        size_t m_size = 0;
    };

    bool Push() {
        if (m_stack.size() >= kMaxProgramDepth) return false;
        m_stack.push();
        return true;
    }
    bool PushLeaf(SNumberStep& step) {
        if (m_leaves >= kMaxProgramLeaves) return false;
        step.leaf = static_cast<uint8_t>(m_leaves++);
        if (!Push()) return false;
        SBuildEntry& entry = m_stack.back();
        entry.timeOrder[entry.timeCount++] = step.leaf;
        if (step.kind == SNumberStep::kBound) entry.addCountStep = static_cast<int>(m_program.steps.size());
        m_program.steps.push_back(step);
        return true;
    }

    bool AppendItem(const CFormulaCode& item, const SItemState& state) {
        SNumberStep step;
        switch (item.GetKind()) {
        case kItemConstant:
            if (!item.GetPlainNumber(step.number)) return false;
            step.kind = SNumberStep::kNumber;
            m_program.steps.push_back(step);
            return Push();
        case kItemReference:
            // Only names known to be no constant, bound by the scope at these generations
            // or to a document channel.
            if (state.memberOfTop || state.notConstantGeneration != m_key.constantsGeneration) return false;
            if (m_key.documentScope) {
                SChannelBinding binding;
                if (!BindChannelRow(item.GetReference(), binding)) return false;
                step.kind = SNumberStep::kChannelRow;
                step.channel = static_cast<uint32_t>(m_program.channels.size());
                m_program.channels.push_back(binding);
            } else {
                if (!m_key.binder || state.boundScope != m_key.binder ||
                    state.boundGeneration != m_key.bindingGeneration || !state.bound)
                    return false;
                step.kind = SNumberStep::kBound;
                step.bound = state.bound;
            }
            return PushLeaf(step);
        case kItemOperator: {
            const uint32_t code = item.GetCode();
            if (code > kLastTwoOperandCode) return AppendUnary(code);
            if (code > kLastThreeOperandCode) return AppendBinary(code);
            return false;
        }
        case kItemBuiltinFunction:
            return AppendStatistic(item, state) || AppendBuiltin(item);
        default:
            return false;
        }
    }

    bool AppendUnary(uint32_t code) {
        SNumberStep step;
        step.kind = SNumberStep::kUnary;
        step.rule = IsScalarUnaryCode(code) ? SFunctionBodies::NumberUnaryRule(static_cast<int>(code)) : nullptr;
        if (!step.rule || m_stack.empty()) return false;
        m_program.steps.push_back(step);
        return true;
    }
    bool AppendBinary(uint32_t code) {
        SNumberStep step;
        step.kind = SNumberStep::kBinary;
        step.pair = IsScalarOperatorCode(code) ? SFunctionBodies::NumberOperatorRule(static_cast<int>(code)) : nullptr;
        if (!step.pair || m_stack.size() < 2) return false;
        if (code >= kCodePlus && code <= kCodeDivide) {
            // The second operand is a constant when the last step pushed it.
            const auto arithmetic = static_cast<uint8_t>(code - kCodePlus);
            SNumberStep& last = m_program.steps.back();
            if (last.kind == SNumberStep::kNumber) {
                last.kind = static_cast<SNumberStep::EKind>(SNumberStep::kAddNumber + arithmetic);
                // Dividing by a power of two is multiplying by its reciprocal, exactly.
                int exponent = 0;
                if (last.kind == SNumberStep::kDivideNumber && std::fabs(std::frexp(last.number, &exponent)) == 0.5 &&
                    std::isnormal(1 / last.number)) {
                    last.kind = SNumberStep::kMultiplyNumber;
                    last.number = 1 / last.number;
                }
            } else {
                step.kind = static_cast<SNumberStep::EKind>(SNumberStep::kAdd + arithmetic);
                m_program.steps.push_back(step);
            }
        } else if (const int comparison = ComparisonIndex(code); comparison >= 0) {
            step.kind = static_cast<SNumberStep::EKind>(SNumberStep::kLess + comparison);
            m_program.steps.push_back(step);
        } else {
            m_program.steps.push_back(step);
        }
        // The second operand's time first, then the first's; the second's add count.
        const SBuildEntry& second = m_stack.back();
        m_stack.pop_back();
        SBuildEntry& first = m_stack.back();
        std::copy_backward(first.timeOrder.begin(), first.timeOrder.begin() + static_cast<ptrdiff_t>(first.timeCount),
                           first.timeOrder.begin() + static_cast<ptrdiff_t>(first.timeCount + second.timeCount));
        std::copy(second.timeOrder.begin(), second.timeOrder.begin() + static_cast<ptrdiff_t>(second.timeCount),
                  first.timeOrder.begin());
        first.timeCount += second.timeCount;
        first.addCountStep = second.addCountStep;
        return true;
    }

    // A statistic of one column that the evaluation just read in place through its channel
    // binding (the name known to be no constant): a leaf with the time of a minimum's or
    // maximum's row, and add count 0, as the statistic's slot has them.
    bool AppendStatistic(const CFormulaCode& item, const SItemState& state) {
        const uint32_t code = item.GetCode();
        if (!m_key.documentScope || !CValue::IsRowsStatisticCode(static_cast<int>(code)) || !state.historyInPlace ||
            !state.history || !state.history->channel ||
            state.argumentNotConstantGeneration != m_key.constantsGeneration)
            return false;
        SNumberStep step;
        step.kind = SNumberStep::kChannelStatistic;
        step.statistic = static_cast<uint16_t>(code);
        step.channel = static_cast<uint32_t>(m_program.channels.size());
        m_program.channels.push_back(*state.history);
        return PushLeaf(step);
    }

    // A built-in function of one or two arguments with a number rule; each argument list
    // is read from its own kept frame, taken for the time it is read.
    bool AppendBuiltin(const CFormulaCode& item) {
        const uint32_t code = item.GetCode();
        if (code == kCodeConcat || code == kCodeFormat || code == kCodeEvaluate || !item.HasReference()) return false;
        const CChannelSpecifier& reference = item.GetReference();
        int count = 0;
        for (; count < 3; ++count) {
            const CFormulaList& list = reference.GetList(count, 0);
            if (list.empty()) break;
            if (m_nesting >= 4) return false;
            SFormulaRuntime* frame = list.front()->GetRuntime();
            if (!frame || frame->busy.exchange(true, std::memory_order_acquire)) return false;
            ++m_nesting;
            const bool ok = frame->Matches(list) && AppendList(list, *frame);
            --m_nesting;
            frame->busy.store(false, std::memory_order_release);
            if (!ok) return false;
        }
        if (count == 1) return AppendUnary(code);
        if (count == 2) return AppendBinary(code);
        return false;
    }

    const SProgramKey& m_key;
    SNumberProgram& m_program;
    CBuildStack m_stack;
    size_t m_leaves = 0;
    int m_nesting = 0;
};

// A program stamp no program has had before (never 0, which no handle holds).
uint64_t NewProgramStamp() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Makes the frame's number program for the key (the frame is taken, and its items'
// states are those of an evaluation that just succeeded).
void MakeNumberProgram(const CFormulaList& list, SFormulaRuntime& frame, const SProgramKey& key) {
    SNumberProgram& program = frame.program;
    program.steps.clear();
    program.channels.clear();
    program.key = key;
    program.stamp = NewProgramStamp();
    program.callsRules = false;
    program.tried = true;
    CProgramBuilder builder(key, program);
    program.ready = builder.AppendList(list, frame) && builder.Finish();
    if (!program.ready) {
        program.steps.clear();
        program.channels.clear();
        return;
    }
    const auto isStatistic = [](const SNumberStep& step) { return step.kind == SNumberStep::kChannelStatistic; };
    if (!program.scratch && std::any_of(program.steps.begin(), program.steps.end(), isStatistic))
        program.scratch = std::make_unique<CValue[]>(2);
}

// A statistic of a channel's history as the plain number its slot would hold: rows read
// where they lie need no value; a value shown whole (the history, or a subset's copied
// rows) is reduced into a kept value and read as ReadPlainNumber reads it. ok when the
// statistic succeeded with one plain number.
class CNumberStatisticReader final : public CValueReader {
public:
    CNumberStatisticReader(int code, CValue& scratch) : m_code(code), m_scratch(scratch) {}
    void Read(const CValue& value) override {
        std::string error;
        SEntry entry;
        ok = m_scratch.ApplyStatistic(value, m_code, error) && ReadPlainNumber(m_scratch, entry);
        number = entry.number;
        hasTime = entry.hasTime;
        time = entry.time;
    }
    bool ReadRows(const CValue& value, uint64_t first, uint64_t last) override {
        const CValue::SRowsStatistic statistic = CValue::StatisticOfRows(value, first, last, m_code);
        number = statistic.number;
        hasTime = statistic.hasTime;
        time = statistic.time;
        ok = true;
        return true;
    }

    bool ok = false;
    double number = 0;
    double time = 0;
    bool hasTime = false;

private:
    int m_code;
    CValue& m_scratch;
};

// How a number program run ended.
enum class EProgramRun { kDone, kGaveUp, kStale };

// What steps a run of a number program may meet: the fewer, the less the loop must keep
// safe across calls (a program of operators in place calls nothing at all).
enum class EProgramSteps { kInPlace, kRules, kAny };

// The operator a step of an operator in place (kAdd .. kDivide, kAddNumber ..
// kDivideNumber, the comparisons) runs.
constexpr EInPlaceOperator InPlaceOperatorOf(SNumberStep::EKind kind) {
    if (kind >= SNumberStep::kLess)
        return static_cast<EInPlaceOperator>(kind - SNumberStep::kLess + static_cast<int>(EInPlaceOperator::kLess));
    if (kind >= SNumberStep::kAddNumber) return static_cast<EInPlaceOperator>(kind - SNumberStep::kAddNumber);
    return static_cast<EInPlaceOperator>(kind - SNumberStep::kAdd);
}

// The step kind of a comparison.
constexpr SNumberStep::EKind ComparisonKind(EInPlaceOperator op) {
    return static_cast<SNumberStep::EKind>(SNumberStep::kLess + static_cast<int>(op) -
                                           static_cast<int>(EInPlaceOperator::kLess));
}

// The step's operator, decided when the program is compiled rather than on each run.
template <SNumberStep::EKind kKind> __attribute__((always_inline)) inline double ApplyStep(double a, double b) {
    return ApplyInPlaceOperator(InPlaceOperatorOf(kKind), a, b);
}

// Runs a number program's steps [first, last): kGaveUp when a value is not one plain
// number, kStale when a channel binding no longer holds or its row is no plain number.
// The reads are those of the channel rows (left to the caller to end; null unless kAny).
template <EProgramSteps kSteps>
__attribute__((always_inline)) inline EProgramRun RunNumberProgram(const SNumberStep* first, const SNumberStep* last,
                                                                   const SNumberProgram& program, CChannelReads* reads,
                                                                   SNumberResult& result) {
    // The top of the stack is kept apart (in a register), the entries below it in the
    // array.
    double below[kMaxProgramDepth];
    double x = 0;
    size_t n = 0; // entries below the top
    // The time of the best-ranked leaf that had one so far.
    uint8_t timeRank = kNoTimeRank;
    double time = 0;
    uint32_t addCount = 0;
    for (const SNumberStep* at = first; at != last; ++at) {
        const SNumberStep& step = *at;
        switch (step.kind) {
        case SNumberStep::kNumber:
            below[n++] = x;
            x = step.number;
            break;
        case SNumberStep::kBound: {
            // As ReadPlainNumber.
            const CValue& value = *step.bound;
            if (!value.IsPlainNumber()) return EProgramRun::kGaveUp;
            below[n++] = x;
            x = value.Numbers()[0];
            if (step.timeRank < timeRank && !value.Times().empty()) {
                timeRank = step.timeRank;
                time = value.Times()[0];
            }
            if (step.takesAddCount) addCount = value.GetAddCount();
            break;
        }
        case SNumberStep::kChannelRow: {
            if constexpr (kSteps != EProgramSteps::kAny) return EProgramRun::kGaveUp; // never made so
            // A row read as a subset into an emptied slot: add count 0.
            double number = 0;
            double rowTime = 0;
            bool hasTime = false;
            if (!reads->Read(program.channels[step.channel], number, rowTime, hasTime)) return EProgramRun::kStale;
            if (hasTime && step.timeRank < timeRank) {
                timeRank = step.timeRank;
                time = rowTime;
            }
            below[n++] = x;
            x = number;
            break;
        }
        case SNumberStep::kChannelStatistic: {
            if constexpr (kSteps != EProgramSteps::kAny) return EProgramRun::kGaveUp; // never made so
            CNumberStatisticReader reader(step.statistic, program.scratch[1]);
            if (reads->ReadHistory(program.channels[step.channel], reader, program.scratch[0]) <= 0 || !reader.ok)
                return EProgramRun::kStale;
            if (reader.hasTime && step.timeRank < timeRank) {
                timeRank = step.timeRank;
                time = reader.time;
            }
            below[n++] = x;
            x = reader.number;
            break;
        }
        case SNumberStep::kUnary:
            if constexpr (kSteps == EProgramSteps::kInPlace) return EProgramRun::kGaveUp; // never made so
            x = step.rule(x);
            break;
        case SNumberStep::kBinary:
            if constexpr (kSteps == EProgramSteps::kInPlace) return EProgramRun::kGaveUp; // never made so
            x = step.pair(below[--n], x);
            break;
        case SNumberStep::kAdd:
            x = ApplyStep<SNumberStep::kAdd>(below[--n], x);
            break;
        case SNumberStep::kSubtract:
            x = ApplyStep<SNumberStep::kSubtract>(below[--n], x);
            break;
        case SNumberStep::kMultiply:
            x = ApplyStep<SNumberStep::kMultiply>(below[--n], x);
            break;
        case SNumberStep::kDivide:
            x = ApplyStep<SNumberStep::kDivide>(below[--n], x);
            break;
        case ComparisonKind(EInPlaceOperator::kLess):
            x = ApplyStep<ComparisonKind(EInPlaceOperator::kLess)>(below[--n], x);
            break;
        case ComparisonKind(EInPlaceOperator::kGreater):
            x = ApplyStep<ComparisonKind(EInPlaceOperator::kGreater)>(below[--n], x);
            break;
        case ComparisonKind(EInPlaceOperator::kGreaterEqual):
            x = ApplyStep<ComparisonKind(EInPlaceOperator::kGreaterEqual)>(below[--n], x);
            break;
        case ComparisonKind(EInPlaceOperator::kLessEqual):
            x = ApplyStep<ComparisonKind(EInPlaceOperator::kLessEqual)>(below[--n], x);
            break;
        case ComparisonKind(EInPlaceOperator::kEqual):
            x = ApplyStep<ComparisonKind(EInPlaceOperator::kEqual)>(below[--n], x);
            break;
        case ComparisonKind(EInPlaceOperator::kNotEqual):
            x = ApplyStep<ComparisonKind(EInPlaceOperator::kNotEqual)>(below[--n], x);
            break;
        case SNumberStep::kAddNumber:
            x = ApplyStep<SNumberStep::kAddNumber>(x, step.number);
            break;
        case SNumberStep::kSubtractNumber:
            x = ApplyStep<SNumberStep::kSubtractNumber>(x, step.number);
            break;
        case SNumberStep::kMultiplyNumber:
            x = ApplyStep<SNumberStep::kMultiplyNumber>(x, step.number);
            break;
        case SNumberStep::kDivideNumber:
            x = ApplyStep<SNumberStep::kDivideNumber>(x, step.number);
            break;
        }
    }
    result.number = x;
    result.addCount = addCount;
    result.hasTime = timeRank != kNoTimeRank;
    result.time = result.hasTime ? time : 0;
    return EProgramRun::kDone;
}

// The kept frame of a list whose number program is ready, made for this list and for
// the constants' current name generation, and not in use (an evaluation of the list
// further up this thread's stack); null otherwise. Whether it holds for the scope is
// left to the caller.
//
// The kept frame is only looked at, not taken: a list is evaluated by one thread at a
// time, nothing a step calls evaluates anything, and the program is not looked at again
// once the channel reads end (which may run commands queued for this thread).
__attribute__((always_inline)) inline SFormulaRuntime* ReadyProgramFrame(const CFormulaList& list) {
    if (list.empty()) return nullptr;
    SFormulaRuntime* frame = list.front()->GetRuntime();
    if (!frame || !frame->program.ready || frame->busy.load(std::memory_order_acquire) || !frame->Matches(list))
        return nullptr;
    if (ConstantsNameGeneration() != frame->program.key.constantsGeneration) return nullptr;
    return frame;
}

// Programs that call number rules or read channel rows run out of line, so that one of
// operators in place runs in a call that saves and sets up little.
__attribute__((noinline)) bool RunProgramWithRules(const SNumberProgram& program, SNumberResult& result) {
    const SNumberStep* first = program.steps.data();
    return RunNumberProgram<EProgramSteps::kRules>(first, first + program.steps.size(), program, nullptr, result) ==
           EProgramRun::kDone;
}

__attribute__((noinline)) bool RunProgramWithChannels(SNumberProgram& program, SNumberResult& result) {
    CChannelReads reads;
    const SNumberStep* first = program.steps.data();
    const EProgramRun run =
        RunNumberProgram<EProgramSteps::kAny>(first, first + program.steps.size(), program, &reads, result);
    // Made again after the next evaluation the long way.
    if (run == EProgramRun::kStale) program.tried = false;
    reads.End();
    return run == EProgramRun::kDone;
}

// Runs a ready program that holds for the scope; false when a step gave up.
__attribute__((always_inline)) inline bool RunReadyProgram(SFormulaRuntime& frame, SNumberResult& result) {
    SNumberProgram& program = frame.program;
    if (!program.channels.empty()) return RunProgramWithChannels(program, result);
    if (program.callsRules) return RunProgramWithRules(program, result);
    const SNumberStep* first = program.steps.data();
    return RunNumberProgram<EProgramSteps::kInPlace>(first, first + program.steps.size(), program, nullptr, result) ==
           EProgramRun::kDone;
}

// Runs the list's number program when it holds for the scope now (null: the plain
// document scope); false when there is none, it does not hold, the kept frame is in use,
// or a step gave up.
bool TryNumberProgram(CFormulaList& list, CDocExposer* scope, SNumberResult& result) {
    SFormulaRuntime* frame = ReadyProgramFrame(list);
    if (!frame) return false;
    const SProgramKey& key = frame->program.key;
    if (scope) {
        CBindingScope* binder = frame->BinderOf(*scope);
        const bool holds = key.documentScope ? !binder && IsPlainDocumentScope(*scope)
                                             : binder && binder == key.binder &&
                                                   binder->GetBindingGeneration() == key.bindingGeneration;
        if (!holds) return false;
    } else if (!key.documentScope) {
        return false;
    }
    return RunReadyProgram(*frame, result);
}

__attribute__((always_inline)) inline void StoreNumber(const SNumberResult& number, CValue& result) {
    result.SetSingleNumber(number.number, number.hasTime ? &number.time : nullptr);
    result.SetPointerScope(nullptr);
    result.SetAddCount(number.addCount);
}

void StoreResult(const SEntry& top, CValue& result) {
    if (!top.isNumber) {
        result.Copy(*top.value);
        return;
    }
    StoreNumber(SNumberResult{top.number, top.addCount, top.hasTime, top.time}, result);
}

// Runs a list in its frame and copies the value left on top into the result.
int RunList(CFormulaList& list, CValue* input, CValue& result, CDocExposer& scope, std::string* error) {
    SNumberResult number;
    if (TryNumberProgram(list, &scope, number)) {
        StoreNumber(number, result);
        return 1;
    }
    SEntry top;
    CFrameUse use(list);
    CEvaluation evaluation(list, use.Frame(), input, scope, error);
    if (!evaluation.Run(top)) return 0;
    StoreResult(top, result);
    if (use.Kept()) {
        SFormulaRuntime& frame = use.Frame();
        const SProgramKey key = CurrentProgramKey(frame.BinderOf(scope), scope);
        const SNumberProgram& program = frame.program;
        if (!program.tried || !(program.key == key) || evaluation.RemakeProgram()) MakeNumberProgram(list, frame, key);
    }
    return 1;
}

// Runs the list in a scope made for this one evaluation. A pointer result must not keep
// that scope, which dies on return: it is left without one (the document's).
int EvaluateInTemporaryScope(CFormulaList* list, CValue* input, CValue& result, CDocExposer& scope,
                             std::string* error) {
    const int ok = EvaluateFormula(list, input, result, &scope, error);
    if (ok && result.GetPointerScope() == &scope) result.SetPointerScope(nullptr);
    return ok;
}

} // namespace

uint64_t NewBindingGeneration() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

int EvaluateFormula(CFormulaList* list, CValue* input, CValue& result, CDocExposer* scope,
                    std::string* error) {
    if (!scope) {
        CDocExposer temporary;
        return EvaluateInTemporaryScope(list, input, result, temporary, error);
    }
    if (!list) return Fail(kIdsNoFormula, error);
    if (list->empty()) return 0;
    return RunList(*list, input, result, *scope, error);
}

bool EvaluateNumberProgram(CFormulaList& list, CDocExposer& scope, SNumberResult& result) {
    return TryNumberProgram(list, &scope, result);
}

// A leaf (a bound value or a constant), a leaf and an operator with a constant, or two
// leaves and an operator in place. RunShort gives the result the time and add count the
// program's flags give them here, which the builder's order makes so (the second leaf's
// time first and its add count); steps flagged otherwise make no short program.
void CWarmProgram::TakeShortForm(const SNumberStep* steps, size_t count) {
    m_operandCount = 0;
    // A leaf in a program's place `rank` in the time order, which takes the add count
    // when `addCount`.
    const auto leaf = [](const SNumberStep& step, SShortOperand& operand, uint8_t rank, bool addCount) {
        operand = {};
        if (step.kind == SNumberStep::kNumber) {
            operand.number = step.number;
            return true;
        }
        if (step.kind != SNumberStep::kBound || step.timeRank != rank || step.takesAddCount != addCount) return false;
        operand.bound = step.bound;
        return true;
    };
    const auto inPlace = [](SNumberStep::EKind kind) {
        return (kind >= SNumberStep::kAdd && kind <= SNumberStep::kDivide) || kind >= SNumberStep::kLess;
    };
    if (count == 1 && leaf(steps[0], m_secondOperand, 0, true)) {
        m_firstOperand = {};
        m_operandCount = 1;
    } else if (count == 2 && steps[1].kind >= SNumberStep::kAddNumber && steps[1].kind <= SNumberStep::kDivideNumber &&
               leaf(steps[0], m_firstOperand, 0, false)) {
        m_secondOperand = {};
        m_secondOperand.number = steps[1].number;
        m_operator = InPlaceOperatorOf(steps[1].kind);
        m_operandCount = 2;
    } else if (count == 3 && inPlace(steps[2].kind) &&
               // The first operand's time comes second, after the second operand's; first
               // when the second is a constant ("i < 10"), which has none.
               leaf(steps[0], m_firstOperand, steps[1].kind == SNumberStep::kNumber ? 0 : 1, false) &&
               leaf(steps[1], m_secondOperand, 0, true)) {
        m_operator = InPlaceOperatorOf(steps[2].kind);
        m_operandCount = 2;
    }
}

// A script statement's hot path: the handle finds a program of operators in place and its
// steps with few loads, and the program runs inside this call. What the handle holds is
// checked against the program's stamp and the generations; when it no longer holds, the
// list's frame is looked up as for any list and the handle takes it again.
bool EvaluateNumberProgram(CFormulaList& list, const CBindingScope& binder, uint64_t generation,
                           SNumberResult& result, CWarmProgram& warm) {
    SFormulaRuntime* frame = warm.m_runtime;
    if (frame && warm.m_binder == &binder && warm.m_bindingGeneration == generation &&
        frame->program.stamp == warm.m_stamp && !frame->busy.load(std::memory_order_acquire) &&
        ConstantsNameGeneration() == warm.m_constantsGeneration) {
        return RunNumberProgram<EProgramSteps::kInPlace>(warm.m_first, warm.m_last, frame->program, nullptr, result) ==
               EProgramRun::kDone;
    }
    frame = ReadyProgramFrame(list);
    // A program of the plain document scope has no binder, so it never passes here.
    if (!frame || frame->program.key.binder != &binder || frame->program.key.bindingGeneration != generation)
        return false;
    const SNumberProgram& program = frame->program;
    if (program.channels.empty() && !program.callsRules) {
        warm.m_runtime = frame;
        warm.m_first = program.steps.data();
        warm.m_last = program.steps.data() + program.steps.size();
        warm.m_binder = &binder;
        warm.m_bindingGeneration = generation;
        warm.m_constantsGeneration = program.key.constantsGeneration;
        warm.m_stamp = program.stamp;
        warm.m_programStamp = &program.stamp;
        warm.m_busy = &frame->busy;
        warm.TakeShortForm(program.steps.data(), program.steps.size());
    }
    return RunReadyProgram(*frame, result);
}

namespace {

// The evaluation in a document scope made for it, out of line: the warm road sets up no
// frame for the scope object.
__attribute__((noinline)) int EvaluateInDocumentScope(CFormulaList* list, CValue* input, CValue& result,
                                                      std::string* error) {
    CDocExposer scope;
    return EvaluateInTemporaryScope(list, input, result, scope, error);
}

} // namespace

int EvaluateFormulaInDocument(CFormulaList* list, CValue* input, CValue& result, std::string* error) {
    // A warm number program needs no scope object.
    SNumberResult number;
    if (list && TryNumberProgram(*list, nullptr, number)) {
        StoreNumber(number, result);
        return 1;
    }
    return EvaluateInDocumentScope(list, input, result, error);
}

int EvaluateFormulaSealed(CFormulaList* list, CValue* input, CValue& result, double number,
                          std::string* error) {
    CSealedScope scope(number);
    return EvaluateInTemporaryScope(list, input, result, scope, error);
}
