#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "expr/value.h"

class CArchive;
class CChannelSpecifier;
class CDocExposer;
class CSequence;
class CVariableList;

// One script function of a user device or user protocol: its name, its text and whether
// it is left out of the completion lists (0 public, otherwise private).
struct SScriptFunction {
    std::string name;
    std::string text;
    uint8_t isPrivate = 0;
};

// The script side shared by user devices and user protocols: one script per I/O type of
// the owner's table (index-aligned with it), named functions, the event scripts, the
// eight request variables and the loaded state. Each script, function and event keeps a
// sequence object of its own, so its compiled form is reused from call to call and a text
// is compiled again only after it changed. Scripts run on the calling thread.
//
// The owner keeps the I/O type table, finds a request's type in it, and names the object
// the scripts run for (the comm device for a protocol, the device itself for a user
// device) and the variable list that holds the request variables. The kind decides the
// few rules in which the two differ: which events exist, whether a failed OnLoad is
// retried, whether OnUnload must succeed to unload, whether sequences take the names of
// their I/O types and functions.
//
// Locks, each guarding what it names and never two of them held by one call except as
// the nesting of scripts brings it (a request's script calling a function):
// - the event lock: the loaded flag, the OnLoad and OnUnload texts and their runs;
// - the request lock: the request variables, the I/O type scripts and their sequences,
//   held for the whole of a request's script run;
// - the receive lock and the send lock: OnReceive with its text and strIn, OnSend with
//   its text and strOut;
// - the function lock: the function lists and the file path, held briefly (a call runs
//   on a frame of its own without it).
// All four run locks are re-entrant, so a script that comes back to its own object on
// the same thread (an OnLoad reading a member of the device) does not lock itself out.
class CScriptDriver {
public:
    enum class EKind { kProtocol, kDevice };
    enum EEvent { kOnLoad, kOnUnload, kOnReceive, kOnSend, kEventCount };
    // What a function call came to.
    enum class ECall { kNoFunction, kDone, kFailed, kNoFrame };

    // Declares the eight request variables in requestVariables (Specifier, ChannelName,
    // strSetToValue and strOriginalValue as texts, the others as numbers).
    CScriptDriver(EKind kind, CVariableList& requestVariables);
    // Under the event lock.
    ~CScriptDriver();
    CScriptDriver(const CScriptDriver&) = delete;
    CScriptDriver& operator=(const CScriptDriver&) = delete;

    // --- Contents -------------------------------------------------------------------------
    // Appends the script of a new I/O type (the owner appends the table entry) with a new
    // empty sequence; a protocol names the sequence after the type.
    void AddIOTypeScript(const std::string& typeName, const std::string& script);
    // Appends a function with a new empty sequence; a protocol names the sequence after
    // the function.
    void AddFunction(const std::string& name, const std::string& text, uint8_t isPrivate);
    // Replaces the text of the first function of that name; false when there is none.
    bool SetFunctionText(const std::string& name, const std::string& text);
    // The script of the I/O type, or the text and mark of the function, at that index;
    // false and nothing set beyond the list. Compiled again at the next use.
    bool SetIOTypeScript(size_t index, const std::string& script);
    bool SetFunction(size_t index, const std::string& text, uint8_t isPrivate);
    // Holds the event lock (no OnLoad or OnUnload runs meanwhile) for an edit made of
    // several of the calls above.
    std::unique_lock<std::recursive_mutex> LockEvents() const { return std::unique_lock(m_eventLock); }
    // "OnLoad" and "OnUnload", for a protocol also "OnReceive" and "OnSend", compared as
    // names; false and nothing set for any other name.
    bool SetEventText(const std::string& event, const std::string& text);
    std::string GetEventText(const std::string& event) const;
    std::vector<std::string> GetIOTypeScripts() const;
    std::vector<SScriptFunction> GetFunctions() const;
    // Appends the names of the public functions, in order.
    void AppendPublicFunctionNames(std::vector<std::string>& list) const;
    std::string GetFilePath() const;
    void SetFilePath(const std::string& path);
    int32_t IsLoaded() const;

    // --- Running --------------------------------------------------------------------------
    // Runs OnLoad unless loaded: the flag is set before the script runs, a failure is
    // posted and, for a device, clears the flag again so that the next use retries.
    void EnsureLoaded(CDocExposer* owner);
    // OnUnload when loaded. A protocol is unloaded whatever OnUnload gives; a device only
    // when OnUnload succeeded.
    void Unload(CDocExposer* owner);
    // OnReceive with strIn set to the text, or OnSend with strOut; errors are posted.
    void RunTrafficEvent(EEvent event, const std::string& text, CDocExposer* owner);

    // One request of the I/O type at that index of the owner's table: its script runs
    // with the request variables set, under the request lock; a non-empty result becomes
    // one reading of the request's device id and address, handed to the store with flag 0
    // after the lock is released. Errors are posted and store nothing. An index beyond the
    // scripts runs nothing (a device posts "I/O Type not found").
    void RunRequest(size_t index, CDocExposer* owner, int32_t deviceId, uint32_t deviceNumber, int32_t ioType,
                    uint32_t channel, const CValue* setValue, const CValue* original, const std::string& specifier,
                    const std::string& channelName);

    // A call of the function named by the specifier's next segment (private ones too),
    // its text compiled again first when it changed ("Compile error: %s, Line #%d"). No
    // such function: the segment index is left where it was. kFailed carries the error text;
    // kNoFrame means the sequence answered without a call to run (value and the answer
    // in `answer` are the sequence's).
    ECall CallFunction(CChannelSpecifier& spec, CValue& value, std::string& error, CDocExposer* owner, int& answer);

    // The script part of the archive form: version 2, OnLoad, OnUnload, the I/O type
    // scripts, then the function names, texts and flags. Loading makes one empty sequence
    // per I/O type script and per function and leaves the object unloaded.
    void Serialize(CArchive& ar);

private:
    struct SEventScript {
        std::string text;
        std::shared_ptr<CSequence> sequence;
    };

    // The event of that name among those the kind has; -1 for none.
    int FindEvent(const std::string& name) const;
    std::recursive_mutex& LockOf(int event) const;
    // Runs the event's text in its sequence; the caller holds its lock. Posts an error
    // and answers false; true when it ran (or there was nothing to run).
    bool RunEvent(int event, CVariableList* variables, CDocExposer* owner);
    // Sets a request variable to the value converted to its kind (text or number).
    void SetRequestVariable(const std::string& name, const CValue& value, bool text);
    // The function of that name; -1 for none. Under the function lock.
    int FindFunction(const std::string& name) const;

    const EKind m_kind;
    CVariableList& m_requestVariables;

    mutable std::recursive_mutex m_eventLock;
    mutable std::recursive_mutex m_requestLock;
    mutable std::recursive_mutex m_receiveLock;
    mutable std::recursive_mutex m_sendLock;
    mutable std::mutex m_functionLock;

    SEventScript m_events[kEventCount]; // each under LockOf(event)
    int32_t m_bLoaded = 0;              // under m_eventLock
    // Set once OnLoad has ended and the object counts as loaded: later uses skip the
    // event lock. Changed only under m_eventLock.
    std::atomic<bool> m_bReady{false};

    // Under m_requestLock: the I/O type scripts, their sequences and the run names (the
    // type's name for a protocol, empty for a device), and what a request reuses.
    std::vector<std::string> m_ioTypeScripts;
    std::vector<std::shared_ptr<CSequence>> m_ioTypeSequences;
    std::vector<std::string> m_ioTypeRunNames;
    CValue m_requestNumber;
    CValue m_requestText;
    const CValue m_requestEmpty;
    CValue m_requestNumberScratch;
    CValue m_requestTextScratch;
    CValue m_requestResult;
    std::string m_requestError;

    // Under m_functionLock.
    std::vector<SScriptFunction> m_functions;
    std::vector<std::shared_ptr<CSequence>> m_functionSequences;
    std::string m_strFilePath;

    std::unique_ptr<CVariableList> m_receiveVariables; // strIn, under m_receiveLock
    std::unique_ptr<CVariableList> m_sendVariables;    // strOut, under m_sendLock
    CValue m_trafficValue[2];                          // receive, send: under their locks
};
