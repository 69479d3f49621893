#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/broadcastable.h"
#include "core/object_clone.h"
#include "core/section_lock.h"

class CStepBase;

// A "for" statement whose parts are again "for" statements may nest this deep; deeper
// text fails to compile. Nested steps load from archives deeper than this
// (kMaxNestedStepLoad), so every compiled step copies.
inline constexpr int kMaxForNesting = 32;

// One named script: its text, the compiled main body, the declared arguments and (as
// exposer members) the script functions its text defines. Each channel embeds one to
// run its event script.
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
// Running the compiled steps is not part of the program yet: until it is, a call
// records what it was asked to run and answers what the installed call observer answers
// (success when none is installed).
class CSequence : public CBroadcastable {
    KV_DECLARE_DYNAMIC(CSequence)

public:
    CSequence();
    // Deletes the main-body steps.
    ~CSequence() override;

    // A hidden sequence never shows in the workspace tree and reports no run status.
    int32_t GetHidden() const { return m_bHidden; }
    void SetHidden(int32_t hidden) { m_bHidden = hidden; }

    void UpdateTreeItem() override;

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
    void SetSource(const std::string& text) { m_strSource = text; }
    // The compiled main body (owned): CStepBase objects after a compilation; an old step
    // list may hold other objects until it is turned into text.
    CObArray& GetMainSteps() { return m_MainSteps; }
    // "N" (number) or "S" (text) followed by each declared argument's name, in order.
    const std::vector<std::string>& GetArguments() const { return m_arArguments; }
    // The compiled main body is up to date with the text.
    int32_t GetCompiled() const { return m_bCompiled; }
    void SetCompiled(int32_t compiled) { m_bCompiled = compiled; }

    // --- Running (a stand-in until the statement loop exists) --------------------------

    // Runs the main body of the text on the calling thread, with no private variables,
    // compiling the text first when it differs from the text of the previous call. 0 on
    // failure, with the message in error (empty when there is none).
    int CallSynchronous(const std::string& text, std::string& error, int reserved1, int reserved2,
                        int reserved3, const std::string& functionName);

    // The text compiled last; empty before the first call.
    const std::string& GetCompiledText() const { return m_strCompiled; }
    // Number of compilations so far (a changed text compiles again).
    uint32_t GetCompileCount() const { return m_nCompiles; }

    // Sees every call: (sequence, text, error) → the call's answer. Process-wide; pass an
    // empty function to remove it.
    using CallObserver = std::function<int(CSequence&, const std::string&, std::string&)>;
    static void SetCallObserver(CallObserver observer);

private:
    // ParseStatements at a nesting depth: the parts of a "for" are parsed one level down.
    int ParseStatementsAt(const std::string& line, CStepBase*& step, double& time, std::string* error, int depth);

    CSectionLock m_Lock;
    std::vector<std::string> m_arArguments;
    int32_t m_bCompiled = 0;
    CObArray m_MainSteps;
    std::string m_strSource;

    int32_t m_bHidden = 0;
    std::string m_strCompiled;
    uint32_t m_nCompiles = 0;
    bool m_bCallCompiled = false;
};

// A text of that many blanks (none for a count below 1).
std::string MakeIndent(int count);
