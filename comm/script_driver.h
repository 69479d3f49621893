#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CArchive;
class CChannelSpecifier;
class CDocExposer;
class CSequence;
class CValue;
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
// is compiled again only after it changed.
//
// The owner supplies its I/O type table, its owner object for the scripts (the comm
// device for a protocol, the device itself for a user device) and the variable list that
// holds the request variables.
//
// Locks (never one held while another of them is taken, except the data lock inside the
// others):
// - the event lock (re-entrant): OnLoad, OnUnload and the loaded flag;
// - the request lock (re-entrant): the request variables, the I/O type scripts and their
//   sequences, for the whole of a request's script run;
// - the receive lock and the send lock: OnReceive with strIn, OnSend with strOut;
// - the data lock: the function lists and the event texts, held only briefly (a function
//   runs without it, on a frame of its own).
class CScriptDriver {
public:
    enum class EKind { kProtocol, kDevice };
    enum EEvent { kOnLoad, kOnUnload, kOnReceive, kOnSend, kEventCount };

    // Declares the eight request variables in requestVariables (Specifier, ChannelName,
    // strSetToValue and strOriginalValue as texts).
    CScriptDriver(EKind kind, CVariableList& requestVariables);
    ~CScriptDriver();
    CScriptDriver(const CScriptDriver&) = delete;
    CScriptDriver& operator=(const CScriptDriver&) = delete;

    // --- Contents -------------------------------------------------------------------------
    // Appends an I/O type script with a new empty sequence (the owner appends the table
    // entry).
    void AddIOTypeScript(const std::string& script);
    void AddFunction(const std::string& name, const std::string& text, uint8_t isPrivate);
    // Replaces the text of the first function of that name; false when there is none.
    bool SetFunctionText(const std::string& name, const std::string& text);
    // The event of that name (IsSameName) among those the kind has; -1 for none.
    int FindEvent(const std::string& name) const;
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
    // Runs OnLoad once: the flag is set before the script runs; a failure is posted and,
    // for a device, clears the flag again so the next use retries.
    void EnsureLoaded(CDocExposer* owner);
    // OnUnload when loaded. A protocol clears the flag first; a device clears it only when
    // OnUnload succeeded.
    void Unload(CDocExposer* owner);
    // OnReceive with strIn or OnSend with strOut; errors are posted.
    void RunTrafficEvent(EEvent event, const std::string& text, CDocExposer* owner);

    // One request of the I/O type at index (of the owner's table) named typeName. Runs its
    // script with the request variables set; a non-empty result becomes one reading of
    // the request's device id and address. Errors are posted; nothing is stored then.
    void RunRequest(size_t index, const std::string& typeName, CDocExposer* owner, int32_t deviceId,
                    uint32_t deviceNumber, int32_t ioType, uint32_t channel, CValue* setValue, CValue* original,
                    const std::string& specifier, const std::string& channelName);

    // A member call of the function named by the specifier's next segment. 1 when it ran
    // without error; 0 with the error text set for a failed call; 0 with the segment index
    // stepped back and no error when no function has that name.
    int CallFunction(CChannelSpecifier& spec, CValue& value, std::string& error, CDocExposer* owner);

    // The script part of the archive form: version 2, OnLoad, OnUnload, the I/O type
    // scripts, then the function names, texts and flags. Loading makes one empty sequence
    // per I/O type script and per function.
    void Serialize(CArchive& ar);

private:
    struct SEventScript {
        std::string text;
        std::shared_ptr<CSequence> sequence;
    };

    void RunEvent(EEvent event, CVariableList* variables, CDocExposer* owner, std::string& error);

    const EKind m_kind;
    CVariableList& m_requestVariables;

    mutable std::mutex m_dataLock;
    std::vector<SScriptFunction> m_functions;                  // under m_dataLock
    std::vector<std::shared_ptr<CSequence>> m_functionSequences; // under m_dataLock
    SEventScript m_events[kEventCount];                        // texts under m_dataLock
    std::string m_strFilePath;                                 // under m_dataLock

    std::recursive_mutex m_requestLock;
    std::vector<std::string> m_ioTypeScripts;                  // under m_requestLock
    std::vector<std::shared_ptr<CSequence>> m_ioTypeSequences; // under m_requestLock

    std::recursive_mutex m_eventLock;
    int32_t m_bLoaded = 0; // under m_eventLock

    std::mutex m_receiveLock;
    std::unique_ptr<CVariableList> m_receiveVariables; // strIn, under m_receiveLock
    std::mutex m_sendLock;
    std::unique_ptr<CVariableList> m_sendVariables; // strOut, under m_sendLock
};
