#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/broadcastable.h"
#include "core/object_clone.h"
#include "core/section_lock.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "scripting/variable_list.h"
#include "sequences/sequence_function.h"

class CChannelSpecifier;
class CConnection;
class CDocExposer;
class CStepBase;
class CValue;

// A "for" statement whose parts are again "for" statements may nest this deep; deeper
// text fails to compile. Nested steps load from archives deeper than this
// (kMaxNestedStepLoad), so every compiled step copies.
inline constexpr int kMaxForNesting = 32;

// One named script: its text, the compiled main body, the declared arguments and (as
// exposer members) the script functions its text defines. A connection's sequence list
// holds its sequences; channels, user functions and other holders of event code embed one
// to run their code on the caller's thread.
//
// The compiler turns the text into statement steps (see sequences/steps.h): it parses
// the main body line by line into m_MainSteps, defines each "function" block on the
// sequence (CExposer::DefineFunction) and hands each "class" block to its class object
// in the program's class table. Block statements are paired afterwards by MatchBlocks.
//
// Locks: the compiler holds the sequence's own lock (GetLock) for a whole compilation;
// a caller that also needs the document lock takes it first. Converting an old step list
// takes the document lock and then the sequence's lock for its sort.
//
// Running: a run takes a frame from the pool (PrepareFrame), which holds copies of the
// compiled main body, and executes it on the calling thread. The Static variables are
// shared by every run of the sequence.
//
// Its own thread: a sequence held by a std::shared_ptr (as the sequence list holds its
// sequences) runs its main body on a thread made at its first Start and kept, asleep,
// between runs. While a run goes on the thread holds the sequence (and through it the run
// state, the Static variables and the compiled steps) alive, so a sequence deleted while
// its run outlasts the stop time-out is freed only when that run ends. An idle thread
// holds nothing of the sequence and ends when the sequence is destroyed. A thread is never
// killed: one that does not end in time is left running on its own with an alert.
class CSequence : public CBroadcastable, public std::enable_shared_from_this<CSequence> {
    KV_DECLARE_SERIAL(CSequence)

public:
    // The thread priority a new sequence runs at.
    static constexpr int32_t kDefaultPriority = THREAD_PRIORITY_TIME_CRITICAL;

    CSequence();
    // Ends an idle thread (a running one holds the sequence, so none runs here) and
    // deletes the main-body steps.
    ~CSequence() override;

    // Version 5: the name and the text scrambled, the priority, the auto-start flag.
    // Versions 1 to 4 are read (see the .cpp). Under the own lock, with or without a
    // document. Loading leaves the sequence not compiled.
    void Serialize(CArchive& ar) override;

    // The name, under the own lock: a sequence's thread reads it while the list may rename
    // or reload the sequence.
    void SetName(const std::string& name) override;
    std::string GetName() const override;
    // The list's names change with the sequence's own name and its user functions.
    void OnFunctionListChanged() override;

    // A sequence without status (the event code of an object, a user function's) never
    // shows in the workspace tree and sends no status records.
    int32_t GetNoStatus() const { return m_bNoStatus; }
    void SetNoStatus(int32_t noStatus) { m_bNoStatus = noStatus; }

    void UpdateTreeItem() override;

    // --- Its windows (through the installed CSequenceWindows; GUI thread) -----------------
    // Its separate editor window to the top when it has one; otherwise the main frame's
    // sequence view on it (a listed sequence of a named connection only).
    void OpenView() override;
    // A sequence of the Local connection only: the sequence popup, greyed by its state.
    void ShowContextMenu(void* window, int x, int y) override;
    // "Edit in Separate Window": raises its editor window, or opens one on it.
    void OpenEditorWindow();
    // Its editor window, when open, applies its text to it.
    void ApplyOpenEditor();
    // Whether an editor window was opened on it and has not closed (any thread).
    bool HasEditorWindow() const { return m_bEditorOpen.load(); }
    // What names its editor window: unique in the process, never reused.
    uint64_t GetEditorKey() const { return m_nEditorKey; }
    // The editor window of its key has closed (the windows library tells).
    void EditorWindowClosed() { m_bEditorOpen.store(false); }

    // --- Its own thread -----------------------------------------------------------------
    // Any thread may call these; none of them waits on a lock the run needs, except as the
    // document lock (Start) and the waits for the run's end (Stop, StopRun, EndThread).

    // Starts the main body on the sequence's thread: only wakes it when already running;
    // makes the thread at the first start (C1035 when it cannot be made, or when the
    // sequence is not held by a shared_ptr); refused with C1119 in safe mode.
    void Start();
    // Stops the run (waking a paused one), waits at most 1000 ms for its end, sends the
    // status and ends the thread.
    void Stop();
    // As Stop, but the thread stays for the next start.
    void StopRun();
    // Ends the thread: it leaves once its run, if any, has ended. Waits for that (up to the
    // stop grace of StopThreadWithApc) unless called on the thread itself.
    void EndThread();
    // Leaves the debugger: the run goes on (or starts), and the status is sent.
    void Resume();
    // Changes the debugger state of a paused or stepping run (1 pause, 2 run until the
    // function returns, 3 one step); nothing while the state is 0.
    void SetDebugState(int32_t state);

    // The run flag and debugger state of the sequence's thread (for a mirror of another
    // instance's sequence: what its status records said).
    int32_t IsRunning() const { return m_Run.running.load(); }
    int32_t GetDebugState() const { return m_Run.debugState.load(); }
    // The line being executed (-1 when stopped) and the function.
    int32_t GetCurrentLine() const { return m_Run.currentLine.load(); }
    std::string GetCurrentFunction() const { return m_Run.currentFunction.Get(); }
    // A mirror's state as a status record gave it; true when either changed.
    bool SetMirrorState(int32_t running, int32_t debugState);
    // Whether the sequence has a thread that has not left its loop.
    bool HasThread() const;
    // The thread of the sequence, null when there is none (tests).
    std::shared_ptr<CWorkerThread> GetThread() const;

    int32_t GetPriority() const { return m_nPriority; }
    void SetPriority(int32_t priority) { m_nPriority = priority; }
    int32_t GetAutoStart() const { return m_bAutoStart; }
    void SetAutoStart(int32_t autoStart) { m_bAutoStart = autoStart; }
    // The mark a loading list puts on the sequences it has not read yet.
    int32_t GetStale() const { return m_bStale; }
    void SetStale(int32_t stale) { m_bStale = stale; }

    // --- The compiler -------------------------------------------------------------------

    // Compiles m_strSource into the main body, the arguments and the script functions.
    // Non-zero on success. On failure: 0, the message in error, its line (zero-based,
    // plus firstLine) in errorLine, and an empty main body; functions and classes defined
    // before the failing line stay defined. Never changes the compiled flag.
    int CompileText(std::string& error, int& errorLine, int firstLine);

    // Parses one logical line into at most one step. 1 when a step was made (given out
    // in step, carrying the current time; the caller appends it and sets its line); 0
    // when none was, for a line with nothing to run (empty, a "time" line: time then
    // holds its duration) or on an error. A non-empty error text (when given) is a
    // failure even when 1 is answered; the step is still the caller's to delete then.
    int ParseStatements(const std::string& line, CStepBase*& step, double& time, std::string* error);

    // Splits a parenthesised argument list ("(a, 'b,c', f(d))") at the separator and
    // appends the trimmed arguments. 1 on success; 0 with a message in error (when
    // given); arguments found before the failure stay appended.
    static int SplitArguments(const std::string& text, std::vector<std::string>& arguments, std::string* error,
                              char separator);

    // Runs each step's MatchBlock over the list (null: the main body) in order. On the
    // first error: the message, that step's line, every step of the list deleted, and 0.
    // Otherwise sets the compiled flag and answers 1.
    int MatchBlocks(CObArray* steps, std::string& error, int& errorLine);

    // Turns an old (version-1) step list held in the main body into text: the steps are
    // sorted by time, text and kind, and the text (an "ignore" line, "Time" lines before
    // each new due time, indented statements) replaces m_strSource. Entries that are not
    // steps are skipped.
    void ConvertStepsToText();
    // The text of one step of an old list; empty for kinds that have none.
    static void StepToText(const CStepBase* step, std::string& text);

    // --- What the compiler fills ----------------------------------------------------------

    CSectionLock& GetLock() { return m_Lock; }
    const std::string& GetSource() const { return m_strSource; }
    void SetSource(const std::string& text) {
        m_strSource = text;
        ForgetReadyScript();
    }
    // The compiled main body (owned): CStepBase objects after a compilation; an old step
    // list may hold other objects until it is turned into text.
    CObArray& GetMainSteps() { return m_MainSteps; }
    // "N" (number) or "S" (text) followed by each declared argument's name, in order.
    const std::vector<std::string>& GetArguments() const { return m_arArguments; }
    // The compiled main body is up to date with the text.
    int32_t GetCompiled() const { return m_bCompiled; }
    void SetCompiled(int32_t compiled) {
        m_bCompiled = compiled;
        if (!compiled) ForgetReadyScript();
    }

    // --- Running ------------------------------------------------------------------------

    // Prepares a run of the main body: compiles the text when it is not compiled, takes a
    // frame from the pool with copies of the steps (block-matched), and gives it the
    // arguments (the argument expressions of `arguments`, evaluated in the caller's
    // scope; null for none), the start time, the run control (null: the frame's own), the
    // result value, the Static table and the run's name, which is also published as the
    // current function. 1 with the frame in `frame`; 0 with the message in error (when
    // given) and `frame` unchanged: "C1041 Internal error.  Document not found." without
    // a document, else "%s - Error compiling sequence %s, Line Number %d".
    int PrepareFrame(CChannelSpecifier* arguments, double startTime, SRunControl* control, CValue* result,
                     CVariableList* statics, const std::string& name, CSequenceFunction*& frame,
                     std::string* error);

    // Runs the text's main body on the calling thread, compiling it first when it differs
    // from the text of the previous call. `variables` (may be null) become the run's
    // Private variables, `result` (may be null) receives the value of "return", `scope`
    // (null: the document) resolves the names the run does not hold, `runName` names the
    // run (breakpoints and status; empty for anonymous code). The run has its own run
    // flag: stopping the sequence does not end it. 1 when it ended without error; 0
    // otherwise, and for a text of blanks, with the error (empty for blanks) in error.
    int CallSynchronous(const std::string& text, std::string* error, CVariableList* variables, CValue* result,
                        CDocExposer* scope, const std::string& runName);

    // A call of the sequence as a function (a user function's script): compiles the script
    // when it differs from the text compiled last ("Compile error: %s, Line #%d" on a
    // failure, lines counted from firstLine), runs it with the reference's arguments in
    // the reference's scope (the calling frame; else this sequence), the value receiving
    // the value of "return". 1 on success; 0 with the run's error in error.
    // `scriptGeneration` (0: unknown) names the text of `script`: the holder changes it
    // whenever the text may have changed, and a call that names the generation the main
    // body was last checked against (CallCompiled) takes its frame without a lock.
    int CompileAndReport(CChannelSpecifier& reference, CValue& value, std::string& error, const std::string& script,
                         int firstLine, uint64_t scriptGeneration = 0);
    // CompileAndReport for a call from a frame that stamped the reference with its run
    // control (`caller`, not null) and its run's name (`callerName`), as
    // CSequenceFunction::GetOuterMember does: while the main body holds the compilation of
    // the text of `scriptGeneration` and a spare frame holds copies of it, the call takes
    // that frame without a lock and compares no text; otherwise CompileAndReport.
    // A call for a number (`numberCall`, see SNumberCall) tells there what the value
    // holds; the value is the one the function's general "return" fills.
    int CallCompiled(CChannelSpecifier& reference, CValue& value, std::string& error, const std::string& script,
                     int firstLine, uint64_t scriptGeneration, SRunControl* caller, const std::string& callerName,
                     SNumberCall* numberCall = nullptr);
    // The sequence named in a reference: a dotted member goes to the sequence's members; a
    // call prepares a frame of the main body (under the caller's run control when the
    // reference carries one) for the caller to execute; a plain read gives 0 while the
    // sequence runs and -1 while it does not. 1 on success.
    int CallMember(CChannelSpecifier& reference, CValue& value, std::string& error, CSequenceFunction*& frame);

    // Keeps a frame given back after a run (GiveBackFrame) as the spare that the next run
    // takes without asking the pool; false when the sequence keeps one already. The pool
    // counts a spare frame as in use; the sequence gives it back when it is stale (emptied
    // pool, another compilation) or when the sequence is destroyed.
    bool KeepSpareFrame(CSequenceFunction* frame);
    // Prepares a run of the main body as an event: no run control of a caller, this
    // sequence's name, `variables` (may be null) copied into its Private variables. The
    // preparation's message is dropped. 1 with the frame for the caller to execute.
    int PrepareEventFrame(CVariableList* variables, CSequenceFunction*& frame, CValue* result);

    // Sends the sequence's status record when its run flag or debugger state changed, or
    // 0.25 s have passed since the last one, or always (a new link client, which has no
    // status yet); nothing without a document or for a sequence without status.
    void SendStatus(bool always = false);

    CVariableList& GetStatic() { return m_Static; }
    // The run control of the sequence's own thread: the running flag, the debugger state,
    // the current line (-1 when stopped) and the current function.
    SRunControl& GetRunControl() { return m_Run; }
    // The compilation the main body holds: changes with every compilation.
    uint64_t GetStepsGeneration() const { return m_nStepsGeneration; }
    // Number of compilations so far.
    uint32_t GetCompileCount() const { return m_nCompiles; }
    // Changes whenever a script function is defined anew or removed (never 0).
    uint64_t GetFunctionListGeneration() const { return m_nFunctionList.load(std::memory_order_acquire); }

private:
    // What the sequence shares with its thread; the thread owns one too.
    struct SThreadState {
        std::mutex mutex;
        std::condition_variable changed; // alive set again, or exited set
        bool alive = true;               // under mutex: the thread keeps waiting for starts
        bool exited = false;             // under mutex: the thread has left its loop
        // Set while no run goes on: reset when a run begins, set when it ends. Every caller
        // waiting for that end sees it (manual reset), and a stop that comes before the run
        // has begun does not wait (the run then ends at its first step).
        CEvent done{true, true};
        CThreadHandle thread;
    };
    static uint32_t ThreadMain(std::weak_ptr<CSequence> weak, std::shared_ptr<SThreadState> state);
    // One run of the main body on the sequence's thread.
    void RunOnThread(SThreadState& state);
    // After the thread's loop, on the thread: the run state cleared.
    void ClearRunState();
    // Stop and StopRun: the run flag cleared, the wait for the run's end, the status.
    void StopAndWait();
    static bool IsOwnThread(const SThreadState& state);
    // Forgets this sequence as the one being debugged.
    void ClearDebugSequence();
    // The state of the thread, when there is one.
    std::shared_ptr<SThreadState> ThreadState() const;

    // With the own lock held: a frame that holds copies of the current compilation (the
    // spare, else one from the pool), with the sequence published as the run's function
    // under the control (when given); null when the sequence is not compiled or no such
    // frame is at hand.
    CSequenceFunction* TakeReadyFrame(SRunControl* control);
    // The last part of PrepareFrame, outside the locks: the frame gets the sequence and
    // the arguments. An argument that fails gives the frame back and its error text.
    inline bool StartFrame(CSequenceFunction* frame, CChannelSpecifier* arguments, double startTime, SRunControl* control,
                    CValue* result, CVariableList* statics, const std::string& name, std::string* error);
    // The text compiled last may no longer be the one CallCompiled knows by generation.
    void ForgetReadyScript() { m_nReadyScript.store(0, std::memory_order_release); }
    // Under the own lock: the frame learns the name a call of it publishes.
    void StampCallName(CSequenceFunction* frame) const;
    // Runs a frame prepared for a call of CompileAndReport or CallCompiled.
    inline int RunCall(CChannelSpecifier& reference, CSequenceFunction* frame, std::string& error);
    // ParseStatements at a nesting depth: the parts of a "for" are parsed one level down.
    // Text after an argument list is ignored; what is not blank is added to `ignored`
    // (when given), separated by a blank.
    int ParseStatementsAt(const std::string& line, CStepBase*& step, double& time, std::string* error,
                          int depth, std::string* ignored);

    CSectionLock m_Lock;
    std::vector<std::string> m_arArguments;
    int32_t m_bCompiled = 0;
    CObArray m_MainSteps;
    std::string m_strSource;

    CVariableList m_Static;
    SRunControl m_Run;
    double m_dLastStatusTime = 0;
    int32_t m_bLastRunning = 0;
    int32_t m_nLastDebugState = 0;
    int32_t m_bNoStatus = 0;
    uint64_t m_nStepsGeneration = 0;
    uint32_t m_nCompiles = 0;

    std::shared_ptr<SThreadState> m_pThreadState; // under m_Lock; null before the first start
    std::atomic<int32_t> m_nPriority{kDefaultPriority};
    std::atomic<int32_t> m_bAutoStart{0};
    int32_t m_bStale = 0;
    std::atomic<CSequenceFunction*> m_pSpareFrame{nullptr};
    // What CallCompiled checks without the lock: the script generation whose text the main
    // body was compiled from (0: none known) and that compilation's steps generation.
    std::atomic<uint64_t> m_nReadyScript{0};
    std::atomic<uint64_t> m_nReadySteps{0};
    // Changes with the name (the frames' copies of it are then stale) and with the list of
    // script functions.
    std::atomic<uint64_t> m_nNameStamp{0};
    std::atomic<uint64_t> m_nFunctionList{0};
    const uint64_t m_nEditorKey;
    std::atomic<bool> m_bEditorOpen{false};
};

// The sequence list of the connection starts or stops its sequence of that name, under the
// connection's lock (the Local connection here, others by a command); 1 when it was found.
int StartSequenceOnConnection(CConnection& connection, const std::string& name);
int StopSequenceOnConnection(CConnection& connection, const std::string& name);

// Runs a code text through a temporary sequence (CSequence::CallSynchronous without
// variables, result or run name) in the scope (null: the document).
int ExecuteCodeString(const std::string& text, std::string* error, CDocExposer* scope);

// A text of that many blanks (none for a count below 1).
std::string MakeIndent(int count);
