#include "sequences/sequence_function.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "core/alert.h"
#include "core/clock.h"
#include "core/object_registry.h"
#include "core/registry_settings.h"
#include "core/string_table.h"
#include "core/string_ops.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/channel_specifier.h"
#include "expr/global_constants.h"
#include "expr/value.h"
#include "platform/thread.h"
#include "scripting/variable.h"
#include "sequences/sequence.h"
#include "sequences/steps.h"
#include "sequences/user_function.h"

namespace {

constexpr const char* kRunaway = "Unknown error in function (possibly runaway recursion?)";
// "C1088 Mathmatical error: %s"
constexpr int kIdsMathError = 8181;
constexpr const char* kInfiniteLoop = "C1127 Infinite loop detected. %d steps executed in %f seconds";
// Status records of a named run go out at most this often unless its state changes.
constexpr double kStatusInterval = 0.25;
// The clock is read for the status check once in this many steps (and after every wait).
constexpr uint32_t kStatusCheckSteps = 32;

std::atomic<bool> g_loopCheck{false};
std::atomic<int> g_loopCheckTotal{100};
std::atomic<bool> g_print{true};

std::mutex g_observerMutex;
std::shared_ptr<CSequenceFunction::DueObserver> g_dueObserver;
std::shared_ptr<CSequenceFunction::PauseObserver> g_pauseObserver;

// --- Call depth ----------------------------------------------------------------------------

// Script calls nest on the thread's stack (each level runs the statement loop, a step, the
// name lookup and the called function's preparation). A run is refused while less than
// kStackReserve of the thread's stack is left, so that deep recursion fails with a message
// instead of overflowing the stack: the depth reached follows from the stack the thread has
// (script threads get kScriptThreadStack) and what each level really takes of it. The
// reserve covers the deepest work one level does below its check (an expression's
// evaluation with the calls of outside libraries in it, a compilation).
constexpr size_t kStackReserve = 1u << 20;

// Reached directly (the library is linked into the program, never loaded later).
[[gnu::tls_model("initial-exec")]] thread_local uintptr_t t_stackLimit = 0;

uintptr_t StackLimitForThisThread() {
    void* low = nullptr;
    size_t size = 0;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstack(&attributes, &low, &size);
        pthread_attr_destroy(&attributes);
    }
    // Without bounds, a stack as small as the smallest default.
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (!low || size <= kStackReserve) return here - std::min<uintptr_t>(here, 256u << 10);
    return reinterpret_cast<uintptr_t>(low) + kStackReserve;
}

class CCallDepth {
public:
    CCallDepth() {
        if (t_stackLimit == 0) t_stackLimit = StackLimitForThisThread();
        m_tooDeep = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < t_stackLimit;
    }
    CCallDepth(const CCallDepth&) = delete;
    CCallDepth& operator=(const CCallDepth&) = delete;
    bool TooDeep() const { return m_tooDeep; }

private:
    bool m_tooDeep = false;
};

// --- The pool -----------------------------------------------------------------------------

std::mutex g_poolMutex;
std::vector<CSequenceFunction*> g_framePool;
std::vector<CSequenceFunction*> g_orphans; // left the pool while in use

template <class T> bool IsStep(const CObject* object) { return dynamic_cast<const T*>(object) != nullptr; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && IsSameName(text.substr(0, prefix.size()), prefix);
}

void StepBack(CChannelSpecifier& spec) {
    const int32_t index = spec.GetSegmentIndex();
    spec.SetSegmentIndex(index > 0 ? index - 1 : 0);
}

bool IsPointerValue(const CValue& value) { return value.GetKind() == 1; }


// The step after a run of catch blocks that follow each other, the first at `index`.
size_t EndOfCatchChain(const CObArray& steps, size_t index) {
    while (index < steps.size()) {
        const auto* catchStep = dynamic_cast<const CStepCatch*>(steps[index]);
        if (!catchStep) break;
        if (catchStep->m_nEnd < 0 || static_cast<size_t>(catchStep->m_nEnd) < index) return steps.size();
        index = static_cast<size_t>(catchStep->m_nEnd) + 1;
    }
    return index;
}

// Whether a catch search from `index`, with `skip` tries passed, reaches a catch of its own.
bool ReachesCatch(const CObArray& steps, size_t index, int32_t skip) {
    while (index < steps.size()) {
        const CObject* step = steps[index];
        if (skip > 0 && IsStep<CStepEndCatch>(step)) {
            ++index;
            if (index < steps.size() && IsStep<CStepCatch>(steps[index]))
                ++index;
            else
                --skip;
        } else if (IsStep<CStepTry>(step)) {
            ++skip;
            ++index;
        } else if (!IsStep<CStepCatch>(step) || skip != 0) {
            ++index;
        } else {
            return true;
        }
    }
    return false;
}

// The warm number program of an argument list through the calling frame's handle of it:
// what EvaluateNumberProgram(list, caller, number) answers.
bool RunArgumentProgram(CFormulaList& list, CSequenceFunction& caller, CWarmProgram& warm, SNumberResult& number) {
    const uint64_t generation = caller.CSequenceFunction::GetBindingGeneration();
    static const CVariableList& constants = GetGlobalConstants(); // lives until the program exits
    return warm.RunShort(caller, generation, constants.GetNameGeneration(), number) ||
           EvaluateNumberProgram(list, caller, generation, number, warm);
}

// The same for argument i of the call, its list looked up only when the short program
// does not answer.
bool RunArgumentProgram(CChannelSpecifier& arguments, int i, CSequenceFunction& caller, CWarmProgram& warm,
                        uint64_t generation, uint64_t constants, SNumberResult& number) {
    if (warm.RunShort(caller, generation, constants, number)) return true;
    auto& list = const_cast<CFormulaList&>(std::as_const(arguments).GetList(i, 0));
    return EvaluateNumberProgram(list, caller, generation, number, warm);
}

// A warm number program's number as an argument's value, as the general evaluation
// leaves it there (emptied, then the number and its time when it has one; the scope and
// add count stay): a value that is one plain number of that form already is written in place.
void StoreArgumentNumber(const SNumberResult& number, CValue& value) {
    const double* time = number.hasTime ? &number.time : nullptr;
    if (!value.IsPlainNumber() || value.Times().size() != (time ? 1u : 0u)) value.Clear();
    value.SetSingleNumber(number.number, time);
}

} // namespace

std::string OutOfMemoryText() {
    return FormatStringResource(kIdsMathError, {"Out of memory"});
}

bool IsCatchOfSameTry(const CObArray& steps, size_t next, int32_t tryLevel) {
    if (next >= steps.size() || !IsStep<CStepCatch>(steps[next])) return false;
    if (tryLevel < 2) return true;
    return ReachesCatch(steps, EndOfCatchChain(steps, next), 0);
}

std::string FormatMessage(const char* format, ...) {
    char small[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) return {};
    if (n < static_cast<int>(sizeof small)) return std::string(small, static_cast<size_t>(n));
    std::string text(static_cast<size_t>(n), '\0');
    va_start(args, format);
    std::vsnprintf(text.data(), static_cast<size_t>(n) + 1, format, args);
    va_end(args);
    return text;
}

// --- CPublishedText ---------------------------------------------------------------------

__attribute__((always_inline)) inline bool CPublishedText::Holds(const SSlot& slot, std::string_view text) {
    const size_t length = text.size();
    if (length > kWords * sizeof(uint64_t) || slot.length.load(std::memory_order_relaxed) != length) return false;
    // Whole words, then the last one padded with zeros as Set writes it.
    size_t at = 0;
    for (; at + sizeof(uint64_t) <= length; at += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        if (slot.words[at / sizeof(uint64_t)].load(std::memory_order_relaxed) != word) return false;
    }
    if (at == length) return true;
    uint64_t word = 0;
    std::memcpy(&word, text.data() + at, length - at);
    return slot.words[at / sizeof(uint64_t)].load(std::memory_order_relaxed) == word;
}

void CPublishedText::Set(std::string_view text, SPlace& place) {
    const uint32_t slot = Publish(text);
    // A long text waits in m_long, which a later long text replaces whatever the slot.
    if (text.size() > kWords * sizeof(uint64_t)) {
        place = {};
        return;
    }
    place = {m_id, slot, m_slots[slot].version.load(std::memory_order_relaxed)};
}

uint32_t CPublishedText::Publish(std::string_view text) {
    const uint32_t next = 1 - m_active.load(std::memory_order_relaxed);
    SSlot& slot = m_slots[next];
    // A run and the function it calls publish their names in turn: the slot readers are not
    // sent to holds the text as a rule, and they are sent to it without writing it again.
    // (Only this thread writes the slots, and a reader copies a slot whole or not at all.)
    if (Holds(slot, text)) {
        m_active.store(next, std::memory_order_release);
        m_generation.store(m_generation.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        return next;
    }
    const uint64_t version = slot.version.load(std::memory_order_relaxed);
    slot.version.store(version + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    if (text.size() <= kWords * sizeof(uint64_t)) {
        // Word by word, the last one padded with zeros, as readers copy them.
        for (size_t at = 0; at < text.size(); at += sizeof(uint64_t)) {
            uint64_t word = 0;
            std::memcpy(&word, text.data() + at, std::min(sizeof word, text.size() - at));
            slot.words[at / sizeof(uint64_t)].store(word, std::memory_order_relaxed);
        }
        slot.length.store(static_cast<uint32_t>(text.size()), std::memory_order_relaxed);
    } else {
        std::lock_guard lock(m_longLock);
        m_long.assign(text);
        slot.length.store(kLong, std::memory_order_relaxed);
    }
    slot.version.store(version + 2, std::memory_order_release);
    m_active.store(next, std::memory_order_release);
    m_generation.store(m_generation.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    return next;
}

std::string CPublishedText::Get() const {
    std::string text;
    GetInto(text);
    return text;
}

void CPublishedText::GetInto(std::string& text) const {
    for (;;) {
        const SSlot& slot = m_slots[m_active.load(std::memory_order_acquire)];
        const uint64_t version = slot.version.load(std::memory_order_acquire);
        if (version & 1) continue; // the writer has moved on to this slot: the other is whole
        const uint32_t length = slot.length.load(std::memory_order_relaxed);
        if (length == kLong) {
            std::lock_guard lock(m_longLock);
            text.assign(m_long);
            return;
        }
        std::array<uint64_t, kWords> words;
        for (size_t i = 0; i * sizeof(uint64_t) < length; ++i)
            words[i] = slot.words[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.version.load(std::memory_order_relaxed) != version) continue;
        text.assign(reinterpret_cast<const char*>(words.data()), length);
        return;
    }
}

// --- Settings -----------------------------------------------------------------------------

void LoadSequenceSettings() {
    g_loopCheck.store(GetRegistryNumber("SequenceLoopCheck", 0, "Preferences") != 0);
    g_loopCheckTotal.store(GetRegistryNumber("SequenceLoopCheckTotal", 100, "Preferences"));
}

void SetSequenceLoopCheck(bool on, int total) {
    g_loopCheck.store(on);
    g_loopCheckTotal.store(total);
}

bool GetSequencePrint() { return g_print.load(std::memory_order_relaxed); }
void SetSequencePrint(bool on) { g_print.store(on); }

// --- The pool -----------------------------------------------------------------------------

CSequenceFunction* TakeFrame(uint64_t stepsGeneration) {
    std::lock_guard lock(g_poolMutex);
    CSequenceFunction* free = nullptr;
    for (CSequenceFunction* frame : g_framePool) {
        if (frame->m_bInUse.load(std::memory_order_acquire)) continue;
        if (stepsGeneration != 0 && frame->m_nStepsGeneration == stepsGeneration) {
            free = frame;
            break;
        }
        if (!free) free = frame;
    }
    if (!free) {
        free = new CSequenceFunction();
        g_framePool.push_back(free);
    }
    free->m_bInUse.store(1, std::memory_order_release);
    return free;
}

namespace {

// A frame dropped from the pool while in use, given back: freed now.
__attribute__((noinline)) void DeleteOrphan(CSequenceFunction* frame) {
    {
        std::lock_guard lock(g_poolMutex);
        std::erase(g_orphans, frame);
    }
    delete frame;
}

// GiveBackFrame, inline on the roads of a call.
__attribute__((always_inline)) inline void GiveBack(CSequenceFunction* frame) {
    CSequence* sequence = frame->GetSequence();
    // Released only once the frame is no longer touched here: the sequence may die with it,
    // and another thread may take a spare frame as soon as it is kept.
    const std::shared_ptr<CSequence> keepAlive = frame->ReleaseSequence();
    CSequenceFunction** const keeper = std::exchange(frame->m_pKeptBy, nullptr);
    if (frame->m_bOrphan.load()) return DeleteOrphan(frame);
    if (keeper && !*keeper) {
        *keeper = frame;
        return;
    }
    if (sequence && sequence->KeepSpareFrame(frame)) return;
    frame->m_bInUse.store(0, std::memory_order_release);
}

} // namespace

void GiveBackFrame(CSequenceFunction* frame) { GiveBack(frame); }

void EmptyFramePool() {
    std::vector<CSequenceFunction*> deleted;
    {
        std::lock_guard lock(g_poolMutex);
        for (CSequenceFunction* frame : g_framePool) {
            if (frame->m_bInUse.load(std::memory_order_acquire)) {
                frame->m_bOrphan.store(true);
                g_orphans.push_back(frame);
            } else {
                deleted.push_back(frame);
            }
        }
        g_framePool.clear();
        // Orphans given back since the last emptying go now.
        auto free = std::stable_partition(g_orphans.begin(), g_orphans.end(), [](CSequenceFunction* f) {
            return f->m_bInUse.load(std::memory_order_acquire) != 0;
        });
        deleted.insert(deleted.end(), free, g_orphans.end());
        g_orphans.erase(free, g_orphans.end());
    }
    for (CSequenceFunction* frame : deleted) delete frame;
}

size_t GetFramePoolSize() {
    std::lock_guard lock(g_poolMutex);
    return g_framePool.size();
}

void CSequenceFunction::SetDueObserver(DueObserver observer) {
    std::lock_guard lock(g_observerMutex);
    g_dueObserver = observer ? std::make_shared<DueObserver>(std::move(observer)) : nullptr;
    s_dueObserved.store(g_dueObserver != nullptr);
}

void CSequenceFunction::SetPauseObserver(PauseObserver observer) {
    std::lock_guard lock(g_observerMutex);
    g_pauseObserver = observer ? std::make_shared<PauseObserver>(std::move(observer)) : nullptr;
}

// --- CSequenceFunction ------------------------------------------------------------------

CSequenceFunction::CSequenceFunction() : m_pControl(&m_Own), m_bindingGeneration(NewBindingGeneration()) {}

CSequenceFunction::~CSequenceFunction() { DeleteAllObjects(m_Steps); }

__attribute__((always_inline)) inline void CSequenceFunction::BeginCall(double startTime, SRunControl* control,
                                                                         CValue* result, CVariableList* statics,
                                                                         const std::string& sequenceName,
                                                                         SNumberCall* numberCall) {
    if (control) {
        m_pControl = control;
    } else {
        m_pControl = &m_Own;
        m_Own.running.store(1);
        m_Own.debugState.store(0);
        m_Own.currentLine.store(0);
        m_Own.currentFunction.Set(GetName());
        m_Own.debuggable = false;
    }
    m_pStatic = statics;
    m_pResult = result;
    m_pNumberCall = numberCall;
    // A frame called again from the same run holds the name already.
    if (m_strSequence != sequenceName) m_strSequence = sequenceName;
    m_dStartTime = startTime;
    m_bStartPending = numberCall && numberCall->startUnread;
    m_arIgnore.clear();
}

bool CSequenceFunction::SetArguments(CChannelSpecifier* arguments, double startTime, SRunControl* control,
                                     CValue* result, CVariableList* statics, const std::string& sequenceName,
                                     std::string* error) {
    BeginCall(startTime, control, result, statics, sequenceName, nullptr);
    return SetOtherArguments(arguments, startTime, error, nullptr);
}

int CSequenceFunction::RunForNumber(CSequence& sequence, CChannelSpecifier& reference, SRunControl& caller,
                                    CValue& value, const std::string& callerName, std::string& error,
                                    SNumberCall& call, CSequenceFunction** kept) {
    PublishCallName(caller);
    // The frame leaves the start to be read only when something may see it.
    call.returned = SNumberCall::kNothing;
    call.startUnread = DefersStartTime();
    const double start = call.startUnread ? 0 : GetClockTime();
    m_pScope = nullptr;
    // No owner to keep: the caller holds the sequence for the call's length (the script
    // function that owns it stays pinned by the calling frame), and the frame forgets it
    // when given back.
    SetSequence(&sequence);
    BeginCall(start, &caller, &value, &sequence.GetStatic(), callerName, &call);
    if (!TakeNumberArguments(reference, call, start) && !SetOtherArguments(&reference, start, &error, &call)) {
        GiveBack(this);
        return 0;
    }
    m_pKeptBy = kept;
    CDocExposer* scope = reference.GetOwnerObject();
    if (!scope) scope = AsScope(reference.GetContextObject());
    m_pScope = scope ? scope : &sequence;
    return RunAndGiveBack(error) ? 1 : 0;
}

bool CSequenceFunction::SetOtherArguments(CChannelSpecifier* arguments, double startTime, std::string* error,
                                          SNumberCall* numberCall) {
    // Only the warm road leaves the start unread.
    if (m_bStartPending) {
        m_bStartPending = false;
        startTime = m_dStartTime = GetClockTime();
    }

    // The arguments are evaluated in the caller's scope, each into the frame's own value
    // for that place (whose storage stays for the next call): a warm number program of
    // the caller gives its number without the general evaluation.
    int count = 0;
    uint32_t texts = 0; // the arguments beyond the declared ones that are texts
    if (arguments) {
        CDocExposer* callerScope = AsScope(arguments->GetContextObject());
        const bool parsed = arguments->IsParsed();
        // The caller's own handles of its argument lists, when it evaluates them here.
        CSequenceFunction* caller = numberCall && parsed && numberCall->caller == callerScope ? numberCall->caller
                                                                                              : nullptr;
        for (int i = 0; i < kMaxArguments; ++i) {
            // The lists are there once parsed: asking does not make one.
            auto& list = const_cast<CFormulaList&>(std::as_const(*arguments).GetList(i, 0));
            if (list.empty()) break;
            CValue& value = m_argumentValues[static_cast<size_t>(i)];
            SNumberResult number;
            if (caller && static_cast<size_t>(i) < numberCall->argumentProgramCount
                    ? RunArgumentProgram(list, *caller, numberCall->argumentPrograms[i], number)
                    : parsed && callerScope && EvaluateNumberProgram(list, *callerScope, number)) {
                StoreArgumentNumber(number, value);
            } else {
                std::string failure;
                if (!arguments->EvaluateIndex(i, 0, value, nullptr, callerScope, &failure) && !failure.empty()) {
                    // The call fails with the argument's own error; the frame keeps no value of it.
                    for (int k = 0; k <= i; ++k) m_argumentValues[static_cast<size_t>(k)].Clear();
                    if (error) *error = std::move(failure);
                    return false;
                }
            }
            if (!IsDeclared(i) && value.IsString()) texts |= uint32_t{1} << i;
            ++count;
        }
    }
    CValue& argc = m_argumentValues[kMaxArguments];
    argc.SetNumber(count, startTime);

    // The names: a declared parameter takes its name and kind, a further one "arg%d"
    // (after "strarg%d" for a text), and "argc" the count comes last. They depend only on
    // the compilation (its declared parameters), the count and which further arguments
    // are texts, so a call like the one before finds them made; their storage stays too.
    if (m_namesSteps != m_nStepsGeneration || m_namesSteps == 0 || m_namesCount != count || m_namesTexts != texts) {
        m_namesCount = count;
        m_namesTexts = texts;
        m_namesSteps = m_nStepsGeneration;
        m_namesPrivate = 0;
        m_names = 0;
        m_namesNumbers = true;
        const auto add = [&](std::string_view prefix, int index, bool text, CValue& value) {
            char digits[12];
            const size_t length = index < 0 ? 0
                                            : static_cast<size_t>(
                                                  std::to_chars(digits, digits + sizeof digits, index).ptr - digits);
            std::string& name = m_argumentNames[m_names];
            name.assign(prefix);
            name.append(digits, length);
            m_initial[m_names++] = {name, text, &value};
            if (text) m_namesNumbers = false;
        };
        for (int i = 0; i < count; ++i) {
            CValue& value = m_argumentValues[static_cast<size_t>(i)];
            if (IsDeclared(i)) {
                const std::string& entry = m_arDeclared[static_cast<size_t>(i)];
                // "@" marks a parameter passed by reference; the value type keeps no mark
                // for it yet, so the argument is passed as a value.
                add(std::string_view(entry).substr(entry.size() > 1 && entry[1] == '@' ? 2 : 1), -1, entry[0] == 'S',
                    value);
            } else {
                const bool text = (texts >> i) & 1;
                if (text) add("strarg", i, true, value);
                add("arg", i, text, value);
            }
        }
        add("argc", -1, false, argc);
    }

    // A frame called again with the same names keeps the variables only it holds, so a
    // warm call makes none; the rest of the previous call's Private variables go.
    // The table holds these names in this order still when no name was added to or
    // removed from it since this frame declared them.
    const bool namesInPlace = m_namesPrivate != 0 && m_Private.GetNameGeneration() == m_namesPrivate;
    m_Private.ResetTo(m_initial.data(), m_names, namesInPlace);
    m_namesPrivate = m_Private.GetNameGeneration();
    // The frame keeps no handle of the caller's objects.
    for (int i = 0; i < count; ++i)
        if (m_argumentValues[static_cast<size_t>(i)].HasHandles()) m_argumentValues[static_cast<size_t>(i)].Clear();
    return true;
}

bool CSequenceFunction::TakeNumberArguments(CChannelSpecifier& arguments, SNumberCall& call, double startTime) {
    const size_t count = call.argumentProgramCount;
    CSequenceFunction* caller = call.caller;
    // The names made for a call like this one (numbers only, one per argument, "argc" last),
    // still in place in the Private table.
    if (!call.everyArgument || count == 0 || !caller || !m_namesNumbers || m_namesSteps == 0 ||
        m_namesSteps != m_nStepsGeneration || m_namesCount != static_cast<int>(count) || m_namesTexts != 0 ||
        m_names != count + 1 || m_namesPrivate == 0 || m_Private.GetNameGeneration() != m_namesPrivate ||
        (startTime == 0 && !m_bStartPending) || arguments.GetContextObject() != caller ||
        !arguments.IsParsed() || (m_bStartPending && !FindArgc()))
        return false;
    static const CVariableList& constants = GetGlobalConstants(); // lives until the program exits
    const uint64_t generation = caller->CSequenceFunction::GetBindingGeneration();
    const uint64_t constantsGeneration = constants.GetNameGeneration();
    // Each variable takes its number as the value of that argument would give it: with the
    // add count and pointer scope that value kept (none: a value of another kind goes the
    // general road).
    std::array<CVariableList::SNumberInitial, kMaxArguments + 1> numbers; // each written before it is read
    for (size_t i = 0; i < count; ++i) {
        SNumberResult number;
        if (!RunArgumentProgram(arguments, static_cast<int>(i), *caller, call.argumentPrograms[i], generation,
                                constantsGeneration, number) ||
            !number.hasTime)
            return false;
        const CValue& value = m_argumentValues[i];
        if (value.GetPointerScope()) return false;
        numbers[i] = {number.number, number.time, value.GetAddCount()};
    }
    numbers[count] = {static_cast<double>(count), startTime, m_argumentValues[kMaxArguments].GetAddCount()};
    return m_Private.ResetToNumbers(numbers.data(), count + 1);
}

CVariable* CSequenceFunction::FindArgcAgain() {
    const uint64_t names = m_Private.GetNameGeneration();
    m_pArgc = nullptr;
    m_argcNames = names;
    uint64_t id = 0;
    if (!m_Private.FindVariable("argc", id) || id == 0) return nullptr;
    // The table keeps its reference while the name stays, so the variable outlives the
    // note, which ends when a name is added or removed.
    CObjectRef pinned(id);
    m_pArgc = dynamic_cast<CVariable*>(pinned.Get());
    return m_pArgc;
}

void CSequenceFunction::ReadStartTime() {
    m_bStartPending = false;
    m_dStartTime = GetClockTime();
    // "argc" took its count with a time to be written (TakeNumberArguments found it): it
    // takes the start now, as if the call had read the clock then. Nothing changed it since:
    // every road to it reads the start first.
    if (CVariable* argc = FindArgc()) {
        const CValue& value = *argc->StoredValue();
        if (value.IsPlainNumber() && value.Times().size() == 1)
            argc->OverwritePlainNumber(value.Numbers()[0], m_dStartTime, value.GetAddCount());
    }
}

void CSequenceFunction::PublishEntryAgain() {
    CPublishedText& target = m_pControl->currentFunction;
    if (!target.SetAgain(m_entryPlace)) target.Set(*m_pEntry, m_entryPlace);
    m_nPublished = target.Generation();
}

void CSequenceFunction::BroadcastStatus() {
    CControlDoc* doc = nullptr;
    if (m_strSequence.empty() || !GetDocument(doc)) return;
    doc->GetConnectionList().BroadcastSequenceStatus(m_strSequence);
}

bool CSequenceFunction::IsIgnored(bool debuggable) {
    if (m_arIgnore.empty()) return false;
    const std::string& first = m_arIgnore.front();
    if (IsSameName(first, "all")) return true;
    if (debuggable && !m_strSequence.empty() && IsSameName(first, "break")) {
        m_pControl->debugState.store(1);
        PostAlert("Error break: " + m_strError);
        return true;
    }
    if (first.empty()) return false;
    for (const std::string& entry : m_arIgnore)
        if (StartsWithNoCase(m_strError, entry)) return true;
    return false;
}

void CSequenceFunction::GiveBackAfterRun() {
    ForgetCalledFunctions();
    GiveBack(this);
}

void CSequenceFunction::Execute(std::string* error) {
    // The frame goes back to the pool however the loop ends; what the caller reads of it
    // is taken first.
    struct SGiveBack {
        CSequenceFunction& frame;
        std::string* error;
        ~SGiveBack() {
            if (error) *error = frame.m_strError;
            frame.GiveBackAfterRun();
        }
    } giveBack{*this, error};
    RunLoop();
}

__attribute__((always_inline)) inline bool CSequenceFunction::RunAndGiveBack(std::string& error) {
    struct SGiveBack {
        CSequenceFunction& frame;
        ~SGiveBack() { frame.GiveBackAfterRun(); }
    } giveBack{*this};
    RunLoop();
    if (m_strError.empty()) return true;
    error = m_strError;
    return false;
}

bool CSequenceFunction::ExecuteCall(std::string& error) { return RunAndGiveBack(error); }

void CSequenceFunction::TakeEntryName(SRunControl& control) {
    // The entry name is what is published now: the call name when it was the last text
    // published there, else a copy.
    if (m_pCallNamePublished == &control.currentFunction &&
        control.currentFunction.Generation() == m_nCallNameGeneration) {
        m_pEntry = &m_strCallName;
        m_entryPlace = m_callNamePlace;
    } else {
        control.currentFunction.GetInto(m_strEntry);
        m_pEntry = &m_strEntry;
        m_entryPlace = {};
    }
    m_pCallNamePublished = nullptr;
    m_nPublished = control.currentFunction.Generation();
}

__attribute__((always_inline)) inline void CSequenceFunction::RunStep(CStepBase& step, SRunControl& control) {
    // Memory that cannot be had ends the step with an error of the script, which a try of
    // the script may catch, on whatever thread runs it.
    try {
        step.Execute(this);
    } catch (const std::bad_alloc&) {
        m_strError = OutOfMemoryText();
    }
    control.currentLine.store(step.m_nLine, std::memory_order_relaxed);
    PublishEntry();
    if (!m_strError.empty()) NoteErrorPlace(step);
}

void CSequenceFunction::NoteErrorPlace(const CStepBase& step) {
    m_nSkipDepth = 0;
    m_strError += ": " + *m_pEntry + " Line " + std::to_string(step.m_nLine + 1);
}

__attribute__((always_inline)) inline bool CSequenceFunction::RunOnlyReturn(SRunControl& control) {
    if (m_Steps.empty()) return false;
    auto* step = static_cast<CStepBase*>(m_Steps[0]);
    if (step->m_dTime != 0 || typeid(*step) != typeid(CStepReturn)) return false;
    // What the statement loop does for a run whose first step is an untimed "return": no
    // step was due later (no wait, no start to read), none runs after it, no other step's
    // run state is read, and one step asks for no status.
    m_dLoopCheckStart = m_dStartTime;
    m_nTryLevel = m_nSkipDepth = m_nLoopCheckCount = 0;
    TakeEntryName(control);
    m_bFoldLoops = true;
    m_bFoldPasses = m_strSequence.empty();
    if (!control.running.load(std::memory_order_relaxed)) return true;
    control.currentLine.store(step->m_nLine, std::memory_order_relaxed);
    RunStep(*step, control);
    return true;
}

__attribute__((always_inline)) inline void CSequenceFunction::RunLoop() {
    SRunControl& control = *m_pControl;
    m_nStep = 0;
    m_strError.clear();
    const CCallDepth depth;
    if (depth.TooDeep()) {
        m_strError = kRunaway;
        return;
    }
    const bool debuggable = control.debuggable && !IsGuiThread();
    const bool loopCheck = g_loopCheck.load(std::memory_order_relaxed);
    // A run that is neither debugged, checked for loops nor observed and begins with an
    // untimed "return" runs just that step.
    if (!debuggable && !loopCheck && !s_dueObserved.load(std::memory_order_relaxed) && RunOnlyReturn(control))
        return;
    RunSteps(control, debuggable, loopCheck);
}

void CSequenceFunction::RunSteps(SRunControl& control, bool debuggable, bool loopCheck) {
    for (CObject* object : m_Steps) static_cast<CStepBase*>(object)->ResetRunState();
    const bool named = !m_strSequence.empty();
    const int loopCheckTotal = g_loopCheckTotal.load(std::memory_order_relaxed);
    // A run that is debugged, checked for loops or observed reads a start left unread at once.
    if (m_bStartPending && (debuggable || loopCheck || s_dueObserved.load(std::memory_order_relaxed)))
        ReadStartTime();
    // Every preparer reads the clock for the start time just before the run (or leaves it
    // to be read, see DefersStartTime), so the run starts its timing from it rather than
    // read the clock again.
    double now = m_dStartTime;
    double lastDue = now;
    double lastStatus = now;
    m_dLoopCheckStart = now;
    m_nTryLevel = m_nSkipDepth = m_nLoopCheckCount = 0;
    TakeEntryName(control);

    bool resumedStepping = false; // resumed with state 3: pause again after one step
    bool resumedStepOut = false;  // resumed with state 2: pause the caller when this returns
    uint32_t statusTick = 0;
    CControlDoc* doc = nullptr;
    const size_t count = m_Steps.size();

    // The bookkeeping after a step that only some runs ask for.
    const bool afterStep = loopCheck || debuggable || named;
    m_bFoldLoops = !loopCheck && !debuggable && !s_dueObserved.load(std::memory_order_relaxed);
    m_bFoldPasses = m_bFoldLoops && !named;

    while (control.running.load(std::memory_order_relaxed)) {
        // A negative step wraps to beyond the end.
        if (static_cast<size_t>(static_cast<uint32_t>(m_nStep)) >= count) break;
        auto* step = static_cast<CStepBase*>(m_Steps[static_cast<size_t>(m_nStep)]);

        // 0. A start left unread is read before any step but an untimed "return" (whose
        // reads of the frame's names read it themselves). Until then no step was due later
        // and no status was due (a return is the run's only step).
        if (m_bStartPending && (step->m_dTime != 0 || typeid(*step) != typeid(CStepReturn))) {
            ReadStartTime();
            lastDue = lastStatus = m_dStartTime;
        }

        // 1. A pending error: ignored, ended here, or carried forward to a catch.
        if (!m_strError.empty()) {
            if (IsIgnored(debuggable)) {
                m_strError.clear();
            } else if (m_nTryLevel == 0) {
                break;
            } else if (m_nSkipDepth > 0 && IsStep<CStepEndCatch>(step)) {
                // The end of a catch block of a try the search passes: the try ends here
                // unless another catch of it follows. A catch right after it belongs to
                // that try only when the enclosing try still finds a catch of its own
                // further on; otherwise it is the enclosing try's.
                const size_t next = static_cast<size_t>(m_nStep) + 1;
                if (next >= count) break;
                if (!IsStep<CStepCatch>(m_Steps[next]) ||
                    !ReachesCatch(m_Steps, EndOfCatchChain(m_Steps, next), m_nSkipDepth - 1)) {
                    --m_nSkipDepth;
                    m_nStep = static_cast<int32_t>(next);
                    continue;
                }
                m_nStep = static_cast<int32_t>(next) + 1;
                continue;
            } else if (IsStep<CStepTry>(step)) {
                ++m_nSkipDepth;
                ++m_nStep;
                continue;
            } else if (!IsStep<CStepCatch>(step) || m_nSkipDepth != 0) {
                ++m_nStep;
                continue;
            } else {
                m_dStartTime += step->m_dTime;
            }
        }

        // 2. Publish where the run is. The function's name was published after the step
        // before (or when the run started); only a pause in the debugger, while which
        // the debugger may call functions with this run's control, publishes it again.
        control.currentLine.store(step->m_nLine, std::memory_order_relaxed);

        // 3. The debugger.
        if (debuggable) {
            int answer = 0;
            if (named && (doc || GetDocument(doc))) {
                answer = doc->CheckBreakpoint(m_strSequence, *m_pEntry, step->m_nLine, this);
                if (answer == 1) {
                    control.debugState.store(1);
                } else if (answer == 2) {
                    int32_t expected = 0;
                    control.debugState.compare_exchange_strong(expected, 1);
                }
            }
            const int32_t state = control.debugState.load();
            if (state != 0 && state != 2 && state != 3) {
                BroadcastStatus();
                // The debugger may use this frame's names while it stands still here.
                if (answer != 0) doc->MarkDebugPause(this, true);
                std::shared_ptr<PauseObserver> observer;
                {
                    std::lock_guard lock(g_observerMutex);
                    observer = g_pauseObserver;
                }
                if (observer) (*observer)(step->m_nLine);
                SleepAlertable(kInfinite);
                const int32_t resumed = control.debugState.load();
                if (resumed == 3) resumedStepping = true;
                if (resumed == 2) resumedStepOut = true;
                if (answer != 0) doc->MarkDebugPause(this, false);
                if (!control.running.load()) break;
                m_dStartTime = GetClockTime() - step->m_dTime;
            }
            PublishEntry();
        }

        // 4. Wait until the step is due.
        const double due = m_dStartTime + step->m_dTime;
        bool waited = false;
        if (due > lastDue) {
            WaitUntilTime(due, control.running);
            lastDue = due;
            waited = true;
            // (Without a wait, the run flag was read at the top of the loop just before.)
            if (!control.running.load(std::memory_order_relaxed)) break;
        }
        if (s_dueObserved.load(std::memory_order_relaxed)) {
            m_bFoldLoops = m_bFoldPasses = false; // the observer sees every step from now on
            std::shared_ptr<DueObserver> observer;
            {
                std::lock_guard lock(g_observerMutex);
                observer = g_dueObserver;
            }
            if (observer) (*observer)(step->m_nLine, due, GetClockTime());
        }

        // 5. Run it; 6. an error gains its place.
        RunStep(*step, control);

        if (!afterStep) continue;

        // 7. The infinite-loop check.
        if (loopCheck && ++m_nLoopCheckCount > loopCheckTotal) {
            now = GetClockTime();
            const double elapsed = now - m_dLoopCheckStart;
            if (elapsed < 1.0) m_strError = FormatMessage(kInfiniteLoop, loopCheckTotal, elapsed);
            m_dLoopCheckStart = now;
            m_nLoopCheckCount = 0;
        }

        // 8. One step done of a frame stepped over.
        if (debuggable && resumedStepping && control.debugState.load() == 3) {
            control.debugState.store(1);
            resumedStepping = false;
        }

        // 9. The status of a named run, now and then.
        if (named && (waited || ++statusTick % kStatusCheckSteps == 0)) {
            now = GetClockTime();
            if (now - lastStatus > kStatusInterval) {
                lastStatus = now;
                BroadcastStatus();
            }
        }
    }
    if (debuggable && resumedStepOut && control.debugState.load() == 2) control.debugState.store(1);
}

// --- Names ---------------------------------------------------------------------------------

namespace {

// A call frame other than `self`: the frame that evaluates a name sets itself as the
// name's context before the name travels on.
bool IsOtherFrame(const CkvObject* context, const CSequenceFunction* self) {
    return context && context != self && typeid(*context) == typeid(CSequenceFunction);
}

// Resolves a name from the frame that ends its chain of scopes: a function it reaches (one
// of the running sequence's own, or one the document finds) has its names in that frame's
// scope, unless an object whose member it is was named as their scope already; its
// arguments are still evaluated in the calling frame, the name's context. So a chain of
// calls never makes a chain of scopes as long as itself.
template <class Resolve> int CallInThisScope(CDocExposer* frame, CChannelSpecifier& spec, Resolve resolve) {
    CDocExposer* const previous = spec.GetOwnerObject();
    if (!previous) spec.SetOwnerObject(frame);
    const int answer = resolve();
    spec.SetOwnerObject(previous);
    return answer;
}

} // namespace

namespace {

// The name the tables look up for the reference's segment at `start` (as their member
// protocol reads it: a leading "." dropped); null when the segment is not a plain one.
const std::string* TableName(const CChannelSpecifier& spec, int32_t start, std::string_view& name) {
    if (start < 0 || start > CChannelSpecifier::kMaxSegmentIndex || static_cast<size_t>(start) >= spec.GetSegmentCount())
        return nullptr;
    const std::string& segment = spec.SegmentAt(static_cast<size_t>(start));
    name = segment;
    if (!name.empty() && name.front() == '.') name.remove_prefix(1);
    return &segment;
}

} // namespace

bool CSequenceFunction::IsOutsideTables(const CChannelSpecifier& spec, int32_t start) const {
    const SOutsideTables& known = m_outsideTables;
    if (known.spec != &spec || known.statics != m_pStatic || known.privateNames != m_Private.GetNameGeneration() ||
        (m_pStatic && known.staticNames != m_pStatic->GetNameGeneration()))
        return false;
    std::string_view name;
    return TableName(spec, start, name) && name == known.name;
}

void CSequenceFunction::NoteOutsideTables(const CChannelSpecifier& spec, int32_t start, uint64_t privateNames,
                                          uint64_t staticNames) {
    std::string_view name;
    if (!TableName(spec, start, name) || name.empty()) return;
    SOutsideTables& known = m_outsideTables;
    known.spec = nullptr;
    known.name.assign(name);
    if (m_Private.HasVariable(known.name) || (m_pStatic && m_pStatic->HasVariable(known.name))) return;
    known.spec = &spec;
    known.privateNames = privateNames;
    known.statics = m_pStatic;
    known.staticNames = staticNames;
}

inline CkvObject* CSequenceFunction::FindCalledFunction(const CChannelSpecifier& spec, int32_t start) const {
    if (!m_pSequence) return nullptr;
    for (const SCalledFunction& called : m_called)
        if (called.spec == &spec && called.start == start)
            return called.functions == m_pSequence->GetFunctionListGeneration() ? called.object : nullptr;
    return nullptr;
}

void CSequenceFunction::NoteCalledFunction(const CChannelSpecifier& spec, int32_t start, uint64_t functions,
                                           CkvObject* object) {
    SCalledFunction* slot = nullptr;
    for (SCalledFunction& called : m_called)
        if (called.spec == &spec && called.start == start) slot = &called;
    if (!slot) {
        slot = &m_called[m_nextCalled];
        m_nextCalled = (m_nextCalled + 1) % kCalledFunctions;
    }
    if (slot->object) CObjectRegistry::Unpin(*slot->object);
    *slot = {&spec, start, functions, object};
}

void CSequenceFunction::ForgetCalledFunctions() {
    if (!m_called[0].object) return; // slots fill from the first
    for (SCalledFunction& called : m_called) {
        if (called.object) CObjectRegistry::Unpin(*called.object);
        called = {};
    }
    m_nextCalled = 0;
}

int CSequenceFunction::CallFunction(CkvObject& function, CChannelSpecifier& spec, CValue& value, std::string& error,
                                    bool stamped) {
    return CallInThisScope(this, spec, [&] {
        if (stamped && typeid(function) == typeid(CUserFunction))
            return static_cast<CUserFunction&>(function).CallFromFrame(spec, value, error, m_pControl, m_strSequence);
        return function.GetValue(spec, value, error) ? 1 : 0;
    });
}

int CSequenceFunction::CallForNumber(CChannelSpecifier& spec, SNumberCall& call, CValue& value, std::string& error) {
    const int32_t start = spec.GetSegmentIndex();
    if (spec.GetContextObject() != this) return -1;
    const uint64_t privateNames = m_Private.GetNameGeneration();
    const uint64_t staticNames = m_pStatic ? m_pStatic->GetNameGeneration() : 0;
    SOutsideNote* note = call.outside;
    if (!note || note->privateNames != privateNames || note->statics != m_pStatic || note->staticNames != staticNames) {
        if (!IsOutsideTables(spec, start)) return -1;
        if (note) *note = {privateNames, m_pStatic, staticNames};
    }
    CkvObject* function = FindCalledFunction(spec, start);
    if (!function || typeid(*function) != typeid(CUserFunction)) return -1;
    spec.SetSegmentIndex(start + 1);
    return CallInThisScope(this, spec, [&] {
        return static_cast<CUserFunction&>(*function).CallForNumber(spec, value, error, m_pControl, m_strSequence,
                                                                    call);
    });
}

int CSequenceFunction::GetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    NeedStartTime();
    const int32_t start = spec.GetSegmentIndex();
    const size_t before = error.size();
    if (IsOutsideTables(spec, start)) {
        // A script function this run called from here before: the reference carries this
        // frame's stamp from then while its context is still this frame.
        if (spec.GetContextObject() == this) {
            if (CkvObject* function = FindCalledFunction(spec, start)) {
                spec.SetSegmentIndex(start + 1);
                return CallFunction(*function, spec, value, error, true);
            }
        }
    } else {
        // The reference names something else now, or the tables changed: what it called
        // before is no guide (its pin stays until the slot is reused or the run ends).
        for (SCalledFunction& called : m_called)
            if (called.spec == &spec) called.spec = nullptr;
        // The generations are read before the names are looked up: a name added meanwhile
        // makes the note stale rather than wrong.
        const uint64_t privateNames = m_Private.GetNameGeneration();
        const uint64_t staticNames = m_pStatic ? m_pStatic->GetNameGeneration() : 0;
        if (m_Private.GetMember(spec, value, error)) return 1;
        if (error.size() != before) return 0;
        spec.SetSegmentIndex(start);
        if (m_pStatic) {
            if (m_pStatic->GetMember(spec, value, error)) return 1;
            if (error.size() != before) return 0;
            spec.SetSegmentIndex(start);
        }
        NoteOutsideTables(spec, start, privateNames, staticNames);
    }

    thread_local std::string first;
    first.clear();
    spec.GetNextSegment(first);
    CVariableList* table = IsSameName(first, "Private") ? &m_Private
                           : IsSameName(first, "Static") ? m_pStatic
                                                         : nullptr;
    if (table) {
        const int answer = table->GetMember(spec, value, error);
        spec.SetSegmentIndex(0);
        return answer;
    }
    StepBack(spec);

    // What the frame does not hold: the caller's context goes with the name, so that a
    // function it calls runs under the caller's run flag and debugger, and its arguments
    // are evaluated where the call stands. The frame that evaluates the name gives it; a
    // frame reached after it, as the scope a called function's frame passes names on to,
    // leaves it as it is.
    const bool stamped = !IsOtherFrame(spec.GetContextObject(), this);
    if (stamped) {
        spec.SetCallPointer(0, m_pControl);
        spec.SetFurtherText(m_strSequence);
        spec.SetContextObject(this);
    }
    // A script function of the running sequence (one its own text defines). The list's
    // generation is read before the name is looked up: a change meanwhile makes the note
    // stale rather than wrong.
    uint64_t id = 0;
    const uint64_t functions = m_pSequence ? m_pSequence->GetFunctionListGeneration() : 0;
    if (m_pSequence && !first.empty() && m_pSequence->FindScriptFunctionId(first, id)) {
        spec.SetSegmentIndex(start + 1);
        if (CkvObject* function = FindCalledFunction(spec, start)) return CallFunction(*function, spec, value, error, stamped);
        CObjectRegistry* registry = CObjectRegistry::Get();
        CkvObject* function = registry ? registry->Lookup(id) : nullptr;
        if (!function) return 0;
        NoteCalledFunction(spec, start, functions, function);
        return CallFunction(*function, spec, value, error, stamped);
    }
    if (m_pScope) return m_pScope->GetOuterMember(spec, value, error);
    return CallInThisScope(this, spec, [&] { return CDocExposer::GetOuterMember(spec, value, error); });
}

int CSequenceFunction::SetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    NeedStartTime();
    spec.SetSegmentIndex(0);
    const size_t before = error.size();
    if (m_Private.SetMember(spec, value, error)) {
        if (IsPointerValue(value)) InvalidateBindings();
        return 1;
    }
    if (error.size() != before) return 0;
    spec.SetSegmentIndex(0);
    if (m_pStatic) {
        if (m_pStatic->SetMember(spec, value, error)) return 1;
        if (error.size() != before) return 0;
        spec.SetSegmentIndex(0);
    }

    std::string first;
    std::string name;
    spec.GetNextSegment(first, &name);
    bool text = StartsWithNoCase(first, "string");
    const std::string_view root = text ? std::string_view(first).substr(6) : std::string_view(first);
    if (IsSameName(root, "declarestatic")) {
        if (!m_pStatic || name.empty()) return 0;
        if (!m_pStatic->HasVariable(name)) {
            m_pStatic->DeclareVariable(name, 0, text ? 1 : 0, 0);
            m_pStatic->SetVariableByName(name, value, &error, 1);
        }
        return 1;
    }
    if (IsSameName(root, "declareprivate")) {
        if (name.empty()) return 0;
        m_Private.DeclareVariable(name, 0, text ? 1 : 0, 0);
        if (value.GetRows() > 0) m_Private.SetVariableByName(name, value, &error, 1);
        if (IsPointerValue(value)) InvalidateBindings();
        return 1;
    }
    CVariableList* table = IsSameName(first, "Private") ? &m_Private
                           : IsSameName(first, "Static") ? m_pStatic
                                                         : nullptr;
    if (table) {
        if (name.empty()) return 0;
        const int32_t at = spec.GetSegmentIndex();
        if (!table->HasVariable(name)) table->DeclareVariable(name, 0, StartsWithNoCase(name, "str") ? 1 : 0, 0);
        spec.SetSegmentIndex(at);
        const int answer = table->SetMember(spec, value, error);
        if (table == &m_Private && IsPointerValue(value)) InvalidateBindings();
        return answer;
    }

    spec.SetSegmentIndex(0);
    spec.SetContextObject(this);
    if (m_pScope) return m_pScope->SetOuterMember(spec, value, error);
    return CDocExposer::SetOuterMember(spec, value, error);
}

uint64_t CSequenceFunction::RenewBindingGeneration() const {
    m_privateNames = m_Private.GetNameGeneration();
    const_cast<CSequenceFunction*>(this)->m_bindingGeneration = NewBindingGeneration();
    return m_bindingGeneration;
}

bool IsPlainName(const CChannelSpecifier& reference) {
    return reference.GetSegmentCount() == 1 && !reference.HasSubsets() && reference.GetList(0, 0).empty() &&
           reference.GetTrailingItems().empty();
}

CVariable* CSequenceFunction::BindVariable(const CChannelSpecifier& target) {
    NeedStartTime();
    if (!IsPlainName(target)) return nullptr;
    const std::string& name = target.SegmentAt(0);
    if (name.empty() || name[0] == '.') return nullptr;
    // A binding reads or writes the variable in place on later calls as well.
    if (IsSameName(name, "argc")) m_bArgcBound = true;
    uint64_t id = 0;
    if (!m_Private.FindVariable(name, id) || id == 0) return nullptr;
    CObjectRef pinned(id);
    // The table keeps its reference while the name stays, so the variable outlives the
    // binding, which ends when a name is added or removed.
    return dynamic_cast<CVariable*>(pinned.Get());
}

const CValue* CSequenceFunction::BindName(const CChannelSpecifier& reference) {
    CVariable* variable = BindVariable(reference);
    return variable ? variable->GetBindableValue() : nullptr;
}
