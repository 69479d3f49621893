#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "core/doc_exposer.h"
#include "core/object_clone.h"
#include "expr/evaluator.h"
#include "expr/value.h"
#include "scripting/variable_list.h"

class CSequence;
class CStepBase;
class CVariable;
class CSequenceFunction;
class CWarmProgram;

// What a call site whose name never changes (a statement's own compiled reference, read
// from its first segment) keeps of its frame's answer that the name is in neither the
// Private nor the Static table: the tables then, by their name generations (0: nothing
// kept). While they are the same, the name is not looked up or compared again.
struct SOutsideNote {
    uint64_t privateNames = 0;
    const CVariableList* statics = nullptr;
    uint64_t staticNames = 0;
};

// A call whose caller only wants a number ("x = f(a)"): the function's "return" of a warm
// number hands the number here instead of building a value, and the caller's warm handles
// of its argument lists evaluate the arguments.
struct SNumberCall {
    // What the call's "return" left: nothing yet (the result is an empty value), the
    // number in `number`, or the value in the result value the call was given.
    enum EReturned : uint8_t { kNothing, kNumber, kValue };
    EReturned returned = kNothing;
    SNumberResult number;
    // The calling frame and one warm handle per argument list of the call (fewer: the rest
    // are evaluated without one).
    CSequenceFunction* caller = nullptr;
    CWarmProgram* argumentPrograms = nullptr;
    size_t argumentProgramCount = 0;
    // There is a handle for every argument list of the call.
    bool everyArgument = false;
    // The call site's note (null: none; see SOutsideNote).
    SOutsideNote* outside = nullptr;
    // The caller read no clock for the call's start: the frame reads it when something may
    // see it (see CSequenceFunction::DefersStartTime).
    bool startUnread = false;
    // Where the call site keeps the frame its call ran in last (null: nowhere). A frame of
    // the function's present compilation found there is taken instead of the sequence's
    // spare, and the frame goes back there after the run when the place is empty: only
    // the thread that runs the call site reaches it, so neither takes an atomic exchange.
    // The place holds the frame in use until the call site gives it back (GiveBackFrame).
    CSequenceFunction** keptFrame = nullptr;
};

// A text that one thread publishes and others read (the name of the function a run is
// executing). Every change bumps a generation, so the writer can tell cheaply whether
// someone else (a called function) published since it last did.
//
// A run publishes on every call and return, so the writer takes no lock: it fills the
// slot readers are not sent to and then points them at it. A reader copies the slot it is
// pointed at and checks that the writer did not start on that slot meanwhile (two changes
// during its copy), else copies again; a writer that stalls never holds a reader up.
// Texts longer than a slot wait in a locked string instead.
class CPublishedText {
public:
    // Where Set left a text that fits a slot: the slot and its version then, in this text
    // (by its identity, which no other text ever has; 0: nowhere).
    struct SPlace {
        uint64_t owner = 0;
        uint32_t slot = 0;
        uint64_t version = 0;
    };
    // Only the one thread that publishes calls Set and SetAgain.
    void Set(std::string_view text) { Publish(text); }
    // Set, noting in `place` where the text went.
    void Set(std::string_view text, SPlace& place);
    // Publishes again the text a Set noted in `place`, as Set would, while that slot still
    // holds it (nothing was written there since: every write changes its version) and
    // readers are not sent to it; false, with nothing done, otherwise. It compares no text.
    bool SetAgain(const SPlace& place) {
        if (place.owner != m_id || m_active.load(std::memory_order_relaxed) == place.slot ||
            m_slots[place.slot].version.load(std::memory_order_relaxed) != place.version)
            return false;
        m_active.store(place.slot, std::memory_order_release);
        m_generation.store(m_generation.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        return true;
    }
    std::string Get() const;
    void GetInto(std::string& text) const;
    uint64_t Generation() const { return m_generation.load(std::memory_order_acquire); }

private:
    // Set: answers the slot the text went to.
    uint32_t Publish(std::string_view text);
    static inline std::atomic<uint64_t> s_nextId{1};
    static constexpr size_t kWords = 8;
    static constexpr uint32_t kLong = ~uint32_t{0}; // the length of a text kept in m_long
    struct SSlot {
        std::atomic<uint64_t> version{0}; // odd while the writer fills the slot
        std::atomic<uint32_t> length{0};
        std::array<std::atomic<uint64_t>, kWords> words{};
    };
    // The slot holds exactly this text in its words.
    static bool Holds(const SSlot& slot, std::string_view text);
    std::array<SSlot, 2> m_slots;
    std::atomic<uint32_t> m_active{0};
    std::atomic<uint64_t> m_generation{0};
    const uint64_t m_id = s_nextId.fetch_add(1, std::memory_order_relaxed);
    mutable std::mutex m_longLock;
    std::string m_long;
};

// What a run shares with the functions it calls and with the threads that watch or
// steer it. Other threads write the run flag (stop) and the debugger state (debug
// commands); after changing either for a run that may sleep, they queue NoOpApc to its
// thread so that the sleep ends at once.
struct SRunControl {
    // The run goes on while it is not 0.
    std::atomic<int32_t> running{1};
    // 0 run, 1 paused (pause before the next step), 2 run until the function in which it
    // was set returns, 3 execute one step of the paused function.
    std::atomic<int32_t> debugState{0};
    // The line of the step being executed (zero-based).
    std::atomic<int32_t> currentLine{0};
    // The name of the function being executed.
    CPublishedText currentFunction;
    // Debug commands reach this run (a sequence's own thread and the functions it calls
    // with its context): only such runs ask for breakpoints and pause in the debugger.
    bool debuggable = false;
};

// A compiled function and the call frame it runs in. A frame is taken from the
// program-wide pool by CSequence::PrepareFrame, which gives it copies of the sequence's
// compiled steps and the call's arguments; Execute then runs the steps on the calling
// thread and hands the frame back to the pool.
//
// The frame is also the first scope of its statements' names: Private variables, then
// the sequence's Static ones, then the script functions of the running sequence, then
// the scope object (or the document). Reads of Private variables bind: an evaluation
// reads the variable's value in place until a name is added to or removed from the
// Private table or a Private variable takes a pointer.
//
// Threads: one thread runs a frame. Other threads reach it only through its run control
// (run flag, debugger state) and, while it is paused in the debugger, through the debug
// context (its names).
class CSequenceFunction : public CDocumentObject, public CBindingScope {
public:
    // m_nStep at this value leaves the function.
    static constexpr int32_t kLeave = 1000000000;
    // The arguments a call passes at most, and the Private names they take at most (each
    // with a text twin, and "argc").
    static constexpr int kMaxArguments = 20;
    static constexpr size_t kMaxNames = 2 * kMaxArguments + 1;

    CSequenceFunction();
    ~CSequenceFunction() override;

    // Takes the caller's run control (none: the frame's own, running, not debugged, with
    // the frame's empty name), the Static table, the result value, the sequence name and
    // the start time; empties the ignore list and the Private variables; then stores the
    // arguments (at most 20) as Private variables: a declared parameter (m_arDeclared: "N"
    // or "S" and the name, "@" before the name passes by reference) takes its name and
    // kind, further ones become "arg%d" ("strarg%d" too for a text), and "argc" the count.
    // Private variables of the previous call that only the frame holds and that bear the
    // same names in the same order are kept and reset rather than made again. The arguments
    // are evaluated in the call's context object (the calling frame); false, with that
    // argument's error text in `error`, when one fails with a message.
    bool SetArguments(CChannelSpecifier* arguments, double startTime, SRunControl* control, CValue* result,
                      CVariableList* statics, const std::string& sequenceName, std::string* error = nullptr);
    // A warm call for a number of `sequence` (CSequence::CallCompiled) in this frame, taken
    // with the sequence's present compilation and name: its name published under the
    // caller's control, the arguments of the reference, the run with `value` as the result value
    // the function's general "return" fills, and the frame given back (to `kept`, the call
    // site's place, when empty; see SNumberCall::keptFrame). 1 on success; 0 with the
    // argument's or the run's error in `error`.
    int RunForNumber(CSequence& sequence, CChannelSpecifier& reference, SRunControl& caller, CValue& value,
                     const std::string& callerName, std::string& error, SNumberCall& call, CSequenceFunction** kept);

    // The statement loop: runs the steps until the function ends, fails outside a try
    // or is stopped. The error that ended it (empty when none) goes to `error` when given.
    // The frame goes back to the pool at the end, also when an exception leaves: from then
    // on another thread may take it, so its fields are not to be read after the call.
    void Execute(std::string* error = nullptr);
    // Execute for a call: true when the run ended without error; otherwise false with the
    // error in `error`, which a run without error leaves as it was.
    bool ExecuteCall(std::string& error);

    // Name lookup for the frame's statements.
    int GetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int SetOuterMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    // The warm road of GetOuterMember for a call reference that this run called a user
    // function of the running sequence from before: the call, made for a number (see
    // SNumberCall), with `value` as the result value the function's general "return" fills.
    // -1, with nothing done, when the reference must take GetOuterMember.
    int CallForNumber(CChannelSpecifier& spec, SNumberCall& call, CValue& value, std::string& error);
    const CValue* BindName(const CChannelSpecifier& reference) override;
    uint64_t GetBindingGeneration() const override {
        if (m_Private.GetNameGeneration() == m_privateNames) return m_bindingGeneration;
        return RenewBindingGeneration();
    }
    // The Private number variable a plain name (no subset, member or call) assigns to, for
    // as long as GetBindingGeneration answers the same; null when the name must take the
    // general road.
    CVariable* BindVariable(const CChannelSpecifier& target);
    // A Private variable took a pointer (or lost one): bindings must be made again.
    void InvalidateBindings() { m_bindingGeneration = NewBindingGeneration(); }

    SRunControl& Control() { return *m_pControl; }
    // Whether a call for a number may leave the clock unread at its start: "argc", whose
    // time is the start, is bound by no step of the frame (a binding reads it in place, on
    // later calls too). The start is then read the first time anything may see it: a name
    // lookup or binding in the frame, a step other than an untimed "return", a run that is
    // debugged or checked for loops. Until then m_dStartTime is 0.
    bool DefersStartTime() const { return !m_bArgcBound; }
    // Whether a step may run further steps of its own that take their short roads (an
    // endfor, its loop's next pass): the run counts no steps for the infinite-loop check,
    // is not debugged and no test watches its steps, so nothing tells such steps apart
    // from ones the statement loop runs itself. Whether it may run more than one pass of
    // its loop so: the run has no status to report now and then either.
    bool FoldsLoops() const { return m_bFoldLoops; }
    bool FoldsPasses() const { return m_bFoldPasses && !s_dueObserved.load(std::memory_order_relaxed); }
    // The sequence whose script functions the frame's names reach (may be null), and its
    // owner when the sequence is shared-owned: the frame keeps it alive until it is given
    // back.
    void SetSequence(CSequence* sequence, std::shared_ptr<CSequence> keepAlive = nullptr) {
        m_pSequence = sequence;
        m_pKeepAlive = std::move(keepAlive);
    }
    // Forgets the sequence (before the frame goes back to the pool), handing over the
    // owner that kept it alive; a call name published for a run that did not come is
    // forgotten too.
    std::shared_ptr<CSequence> ReleaseSequence() {
        m_pSequence = nullptr;
        m_pCallNamePublished = nullptr;
        return std::move(m_pKeepAlive);
    }
    CSequence* GetSequence() const { return m_pSequence; }
    CVariableList& GetPrivate() {
        NeedStartTime();
        return m_Private;
    }

    // --- Used by the steps ----------------------------------------------------------------
    double m_dStartTime = 0;  // a step is due at m_dStartTime + its m_dTime
    CValue* m_pResult = nullptr;
    // The call for a number this run serves (null: the result goes to m_pResult).
    SNumberCall* m_pNumberCall = nullptr;
    int32_t m_nStep = 0;
    std::string m_strSequence; // the run's sequence name (breakpoints, status); may be empty
    CObArray m_Steps;          // owned copies of the compiled steps
    int32_t m_nTryLevel = 0;
    int32_t m_nSkipDepth = 0;
    CDocExposer* m_pScope = nullptr; // null: the document
    std::string m_strError;
    std::vector<std::string> m_arIgnore;

    // --- The pool -------------------------------------------------------------------------
    std::atomic<int32_t> m_bInUse{0};
    // Which compilation of which sequence the copies in m_Steps come from (0: none), and
    // that compilation's declared arguments (CSequence::GetArguments).
    uint64_t m_nStepsGeneration = 0;
    std::vector<std::string> m_arDeclared;
    // The name a call of the frame's sequence publishes as the current function, copied
    // under the sequence's lock, and the sequence's name stamp then.
    std::string m_strCallName;
    uint64_t m_nCallNameStamp = 0;
    // Where PublishCallName published m_strCallName last; whoever changes the name clears it.
    CPublishedText::SPlace m_callNamePlace;
    // Publishes m_strCallName as the current function under the control, noting it, so that
    // the run takes its entry name from m_strCallName while nothing else published since.
    void PublishCallName(SRunControl& control) {
        CPublishedText& target = control.currentFunction;
        if (!target.SetAgain(m_callNamePlace)) target.Set(m_strCallName, m_callNamePlace);
        m_pCallNamePublished = &target;
        m_nCallNameGeneration = target.Generation();
    }
    // Dropped from the pool while in use: deleted when given back (or by the next emptying
    // of the pool, when it was given back while the pool was being emptied).
    std::atomic<bool> m_bOrphan{false};
    // The call site's place the frame goes back to after this run (see
    // SNumberCall::keptFrame; null: the sequence's spare or the pool).
    CSequenceFunction** m_pKeptBy = nullptr;

    // A test hook that sees every step just before it runs: its line, its due time and the
    // clock when it started. Process-wide; an empty function removes it.
    using DueObserver = std::function<void(int line, double due, double started)>;
    static void SetDueObserver(DueObserver observer);
    // A test hook that sees every pause in the debugger (the line paused before), just
    // before the thread goes to sleep. Process-wide; an empty function removes it.
    using PauseObserver = std::function<void(int line)>;
    static void SetPauseObserver(PauseObserver observer);

private:
    // The start time left unread (see DefersStartTime), read now when it was.
    void NeedStartTime() {
        if (m_bStartPending) ReadStartTime();
    }
    // Reads the clock as the start time, which "argc" takes as its time too.
    void ReadStartTime();
    // The variable "argc" of the Private table at its name generation now (null: none).
    CVariable* FindArgc() { return m_argcNames == m_Private.GetNameGeneration() ? m_pArgc : FindArgcAgain(); }
    CVariable* FindArgcAgain();
    bool m_bStartPending = false;
    // A step of the frame bound the name "argc" (for as long as the frame lives).
    bool m_bArgcBound = false;
    // FindArgc's answer and the Private table's name generation then.
    CVariable* m_pArgc = nullptr;
    uint64_t m_argcNames = 0;
    // Applies the ignore list to the pending error; true when it is ignored.
    bool IsIgnored(bool debuggable);
    // Publishes the entry name again when something else published since.
    void PublishEntry() {
        if (m_pControl->currentFunction.Generation() != m_nPublished) PublishEntryAgain();
    }
    void PublishEntryAgain();
    // A name was added to or removed from the Private table: a new binding generation.
    uint64_t RenewBindingGeneration() const;
    void BroadcastStatus();
    inline void RunLoop();
    // The statement loop after RunLoop's set-up, for a run that may be debugged or checked.
    void RunSteps(SRunControl& control, bool debuggable, bool loopCheck);
    // The ends of RunLoop: the entry name taken from what is published now; one step run,
    // its line and the entry name published after it and its place added to its error;
    // the run of a frame whose first step is an untimed "return" (false: it is not).
    inline void TakeEntryName(SRunControl& control);
    inline void RunStep(CStepBase& step, SRunControl& control);
    // An error of the step gains its place.
    void NoteErrorPlace(const CStepBase& step);
    inline bool RunOnlyReturn(SRunControl& control);
    // After a run: the pins of called functions dropped and the frame given back.
    inline void GiveBackAfterRun();
    // ExecuteCall.
    inline bool RunAndGiveBack(std::string& error);
    // The parts of SetArguments: what every call sets; the arguments when the warm road of
    // a call for a number did not take them.
    inline void BeginCall(double startTime, SRunControl* control, CValue* result, CVariableList* statics,
                          const std::string& sequenceName, SNumberCall* numberCall);
    bool SetOtherArguments(CChannelSpecifier* arguments, double startTime, std::string* error,
                           SNumberCall* numberCall);

    SRunControl* m_pControl = nullptr;
    SRunControl m_Own;
    std::string m_strEntry; // the function name the run publishes, when not m_strCallName
    const std::string* m_pEntry = &m_strEntry; // the function name the run publishes
    CPublishedText::SPlace m_entryPlace;        // where PublishEntryAgain published it last
    // Where and at which generation PublishCallName published last (none: null).
    const CPublishedText* m_pCallNamePublished = nullptr;
    uint64_t m_nCallNameGeneration = 0;
    uint64_t m_nPublished = 0;
    bool m_bFoldLoops = false;
    bool m_bFoldPasses = false;
    // A due observer is set (see SetDueObserver).
    static inline std::atomic<bool> s_dueObserved{false};
    double m_dLoopCheckStart = 0;
    int32_t m_nLoopCheckCount = 0;
    CVariableList m_Private;
    // The arguments of the call being prepared ("argc" last) and their Private names:
    // kept between calls so that their storage is reused.
    std::array<CValue, kMaxArguments + 1> m_argumentValues;
    std::array<std::string, kMaxNames> m_argumentNames;
    std::array<CVariableList::SInitial, kMaxNames> m_initial;
    // What the names in m_initial (m_names of them) were made for: the compilation whose
    // declared parameters they take, the argument count and which further arguments were
    // texts (bit i: argument i); and the Private table's name generation after they were
    // declared (0: not since they were made).
    uint64_t m_namesSteps = 0;
    int m_namesCount = -1;
    uint32_t m_namesTexts = 0;
    size_t m_names = 0;
    uint64_t m_namesPrivate = 0;
    // No name in m_initial is a text variable's.
    bool m_namesNumbers = false;
    // The warm road of SetArguments for a call for a number (see SNumberCall) whose handles
    // give every argument a number with its time, when the names made for the previous call
    // fit: the Private variables take the numbers in place. False, with nothing changed but
    // what the handles evaluated, when the arguments must take the general road.
    bool TakeNumberArguments(CChannelSpecifier& arguments, SNumberCall& call, double startTime);
    // Argument i has a declared parameter.
    bool IsDeclared(int i) const {
        return static_cast<size_t>(i) < m_arDeclared.size() && !m_arDeclared[static_cast<size_t>(i)].empty();
    }
    CVariableList* m_pStatic = nullptr;
    // A name of a reference that neither the Private nor the Static table held at their
    // name generations then (a script function called in a loop, as a rule): GetOuterMember
    // asks neither table for it again while no name is added to or removed from them.
    struct SOutsideTables {
        const CChannelSpecifier* spec = nullptr;
        std::string name;
        uint64_t privateNames = 0;
        const CVariableList* statics = nullptr;
        uint64_t staticNames = 0;
    };
    SOutsideTables m_outsideTables;
    bool IsOutsideTables(const CChannelSpecifier& spec, int32_t start) const;
    // Script functions of the running sequence that this run's references called, each
    // pinned until the run ends: a reference that calls one again goes to it without
    // looking up the name, while the sequence's list of functions stays as it was.
    struct SCalledFunction {
        const CChannelSpecifier* spec = nullptr;
        int32_t start = 0;
        uint64_t functions = 0; // the sequence's function list generation when looked up
        CkvObject* object = nullptr;
    };
    static constexpr size_t kCalledFunctions = 4;
    std::array<SCalledFunction, kCalledFunctions> m_called{};
    size_t m_nextCalled = 0;
    // The function a reference called before, when still current; null otherwise.
    inline CkvObject* FindCalledFunction(const CChannelSpecifier& spec, int32_t start) const;
    // Keeps the pinned function as the one the reference calls (the pin goes with it).
    void NoteCalledFunction(const CChannelSpecifier& spec, int32_t start, uint64_t functions, CkvObject* object);
    // Unpins every function noted.
    void ForgetCalledFunctions();
    // Calls the function for a reference this frame stamped (when `stamped`) or not.
    int CallFunction(CkvObject& function, CChannelSpecifier& spec, CValue& value, std::string& error, bool stamped);
    void NoteOutsideTables(const CChannelSpecifier& spec, int32_t start, uint64_t privateNames,
                           uint64_t staticNames);
    CSequence* m_pSequence = nullptr;
    std::shared_ptr<CSequence> m_pKeepAlive;
    uint64_t m_bindingGeneration = 0;
    mutable uint64_t m_privateNames = 0;
};

// The object as the scope of names it is for a call (CDocExposer), null when it is none:
// a call frame, the usual context of a call, is recognised without a cast search.
inline CDocExposer* AsScope(CkvObject* object) {
    if (object && typeid(*object) == typeid(CSequenceFunction)) return static_cast<CSequenceFunction*>(object);
    return dynamic_cast<CDocExposer*>(object);
}

// Whether the catch at `next`, right after the end of a catch block, is another catch of
// the same try: always when no enclosing try is open (try level below 2), otherwise only
// when the enclosing try still finds a catch of its own after that run of catches (the
// rule the catch search follows too).
bool IsCatchOfSameTry(const CObArray& steps, size_t next, int32_t tryLevel);

// --- The frame pool ----------------------------------------------------------------------

// Takes a free frame, preferring one that holds copies of that compilation; makes one
// when none is free. The frame comes back in use.
CSequenceFunction* TakeFrame(uint64_t stepsGeneration);
// Gives back a frame after its run (Execute does) or a frame taken but not executed: the
// call site's place it was taken for keeps it when empty (m_pKeptBy), else its sequence
// keeps it as its spare for the next run when it has none yet (CSequence::KeepSpareFrame),
// otherwise it is free in the pool again.
void GiveBackFrame(CSequenceFunction* frame);
// Deletes every free frame; a frame still in use (running, or kept as a sequence's spare)
// leaves the pool and is deleted when given back. The document calls it when it empties
// itself.
void EmptyFramePool();
size_t GetFramePoolSize();

// --- Settings of the statement loop ------------------------------------------------------

// The infinite-loop check: on, and the number of steps within a second that trips it.
// Read from the machine settings at start-up (LoadSequenceSettings).
void LoadSequenceSettings();
void SetSequenceLoopCheck(bool on, int total);
// Print statements post their lines while on (the default).
bool GetSequencePrint();
void SetSequencePrint(bool on);

// The stack a thread that runs scripts reserves (sequence and user threads): address space,
// committed only as deep calls reach it. The depth of script calls is bounded by what is left.
constexpr size_t kScriptThreadStack = size_t{64} << 20;

// A plain name: one segment, no subset or argument, no continuation.
bool IsPlainName(const CChannelSpecifier& reference);

// The error text of a script step whose memory could not be had.
std::string OutOfMemoryText();

// printf-style formatting of a message text (string-table texts carry the directives).
std::string FormatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
