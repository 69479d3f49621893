#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/section_lock.h"
#include "core/tree_item.h"
#include "platform/thread.h"

class CAlarmList;
class CBroadcastable;
class CChannel;
class CChannelList;
class CChannelSpecifier;
class CCommandSettings;
class CConversionList;
class CDevice;
class CDeviceCommand;
class CDeviceList;
class CExportList;
class CImportList;
class CLinkClient;
class CLogging;
class CLoggingList;
class CPIDList;
class CSequenceFunction;
class CSequenceList;
class CValue;
class CValueData;
class CVariableList;

// One instance's data model as seen from this program: the instance itself (the derived
// CLConnection, "Local"), the virtual channels (CVConnection, "V"), or another running
// instance reached over a link. Its name is the object's name (GetName). It owns the
// eight lists of that instance, decides whether an action runs here or goes to the peer,
// feeds incoming data to the channel list and stores its part of the document.
//
// Lock order: the document lock, then the connection lock (taken by every operation
// here), then a list's lock, then an object's lock.
//
// A linked connection runs a link thread of its own: it waits until the connection has
// an address and is no longer loading, makes the link client to the peer's full or slim
// link server and applies every object that arrives (on that thread). Start and Stop
// must not be called on that thread, nor with the document lock held while it runs.
class CConnection : public CTreeItem {
    KV_DECLARE_SERIAL(CConnection)

public:
    // Places or refreshes its node in the workspace tree and those of its lists.
    void UpdateTreeItem() override;
    // The main frame shows the connection view for this connection (GUI thread).
    void OpenView() override;
    // The node's popup menu: add a connection, reset this one's link (not for the
    // virtual-channel connection), delete it after a question (GUI thread).
    void ShowContextMenu(void* window, int x, int y) override;
    // The "Driver Versions" list, a line per device: collected under the connection lock,
    // shown after it is released (GUI thread).
    void ShowDriverVersions();
    // Its lines: the device's name, a blank, a tab and its driver version with two
    // decimals, or "???" when the driver gives none. Takes the connection lock.
    std::vector<std::string> GetDriverVersionLines();
    // Creation by class name while a document is read: "Not loaded" until the block is read.
    CConnection();
    // A new connection to another instance.
    CConnection(const std::string& name, const std::string& address, int32_t full,
                const std::string& password);
    ~CConnection() override;

    // The linked connection's block (version 6). Its lists follow only in a document
    // saved with history.
    void Serialize(CArchive& ar) override;
    // Renaming a listed connection tells its list, whose name index must follow.
    void SetName(const std::string& name) override;

    CSectionLock& GetLock() { return m_lock; }
    CChannelList& GetChannelList() { return *m_pChannels; }
    CConversionList& GetConversionList() { return *m_pConversions; }
    CSequenceList& GetSequenceList() { return *m_pSequences; }
    CAlarmList& GetAlarmList() { return *m_pAlarms; }
    CPIDList& GetPIDList() { return *m_pPIDs; }
    CLoggingList& GetLoggingList() { return *m_pLogging; }
    CImportList& GetImportList() { return *m_pImports; }
    CExportList& GetExportList() { return *m_pExports; }
    CCommandSettings& GetSettings() { return *m_pSettings; }

    std::string GetAddress();
    int32_t GetFull() const { return m_bFull; }
    int32_t GetRunFlag();
    // Holds a connection read from a document back from linking until the whole
    // document is read.
    int32_t GetLoadingFlag() const { return m_bLoading.load(); }
    void SetLoadingFlag(int32_t loading);
    int32_t GetLastState() const { return m_nLastState; }

    // The maximum history length of the peer's channels (its settings); 0 = none.
    uint32_t GetHistoryLength();
    void SetHistoryLength(uint32_t length);

    // The link client while the link thread has one (null otherwise); its counters and
    // time are atomic, so a window may read them without any lock.
    std::shared_ptr<CLinkClient> GetLinkClient() { return Client(); }

    // 1 when this is the instance itself.
    int IsLocalConnection() const { return m_bLocal; }

    // (Re)starts the link: Stop, then a new link thread (for a linked connection).
    void Start();
    // The link client's receive APC on the link thread; the context is the thread's
    // shared link state.
    static void OnObjectsReceived(uintptr_t context);

    // --- Operations the Local and virtual connections do differently ------------------
    virtual void AutoStart();
    virtual void UpdateConnectionState();
    // Clears the run flag and ends the link thread, when there is one (it deletes its
    // link client). Answers 0 when the thread did not end in time.
    virtual int Stop();
    virtual void AfterLoad();
    // Device look-ups on the document's device list (the own one without a document).
    virtual int32_t GetDeviceNumber(const std::string& name);
    virtual std::string GetDeviceName(int32_t deviceId);
    virtual int GetDeviceNameAt(std::string& name, int index);
    virtual void GetIOTypeNames(int32_t deviceId, std::vector<std::string>& names);
    virtual void GetDeviceCommandNames(int32_t deviceId, const std::string& ioTypeName,
                                       std::vector<std::string>& names);
    virtual int GetDeviceCommand(int32_t deviceId, const std::string& ioTypeName);
    // Takes ownership of the object. A linked connection hands it to its link client
    // (deferred until FlushSend with defer 1); without a client it is deleted.
    virtual void SendCommand(std::unique_ptr<CBroadcastable> object, int defer);
    virtual void FlushSend();
    // Data entry under the connection lock (the channel list does the work).
    virtual void SetDataByModbusRegister(uint32_t reg, double value);
    virtual void AddDataByName(const std::string& name, CValue& value);
    virtual void AddDataByAddress(int32_t deviceId, uint32_t deviceNumber, int32_t ioType, uint32_t channel,
                                  CValue& value);
    virtual void SetChannelHistory(const std::string& name, const CValue& value);
    // Whether the link stands; when not, the settings' received mark is cleared.
    virtual int IsConnected();
    // Prepares a call of a sequence or function as an event; 0 when there is none.
    virtual int CallSequence(const std::string& name, CVariableList* variables, CSequenceFunction*& frame,
                             CValue* result);
    virtual void AddChannelsFromText(const std::string& text);
    // Opens the view of the connection's alarm list.
    virtual void ShowAlarms();

    // --- Sequences, PID loops, logging and export sets by name ---------------------------
    // Each takes the connection lock and hands the name to its list. Sequence and PID-loop
    // actions on a linked connection without a live link are refused: the message
    // "C1003 ..." is shown (after the lock is released) and the answer is 0.
    int ToggleSequence(const std::string& name);
    int StartSequence(const std::string& name);
    int StopSequence(const std::string& name);
    int TogglePID(const std::string& name);
    int StartPID(const std::string& name);
    int StopPID(const std::string& name);
    // Autotune of a PID loop and alarm acknowledgement by name, forwarded to the list.
    int StartAutotune(const std::string& name, double relayHeight);
    int StopAutotune(const std::string& name);
    int AcceptAutotune(const std::string& name);
    int AckAllAlarms();
    int AckAlarm(const std::string& name);
    int StartLogging(const std::string& name);
    int StopLogging(const std::string& name);
    int ToggleLogging(const std::string& name);
    int StartExport(const std::string& name);
    int StopExport(const std::string& name);
    void BroadcastSequenceStatus(const std::string& name);
    // Leaves the debugger (a linked connection sends the continue command) and changes the
    // debugger state of a paused sequence (the Local connection only); refused with C1003
    // without a live link, as the starts and stops are.
    int ResumeSequence(const std::string& name);
    int SetSequenceDebugState(const std::string& name, int32_t state);
    // Compiles the sequence (Local only; 1 also when there is none): 0 with "%s - Error
    // compiling sequence %s, Line Number %d" and the line.
    int CompileSequence(const std::string& name, std::string& error, int& errorLine);
    int IsSequenceCompiled(const std::string& name);
    void UpdateSequenceTreeItem(const std::string& name);
    // The function and line the sequence executes; 0 when there is none.
    int GetSequencePosition(const std::string& name, std::string& function, int& line);
    void CompileAllSequences();
    int AllSequencesCompiled();
    // A status record from the instance this connection stands for: the mirror's state.
    int SetSequenceState(const std::string& name, int32_t running, int32_t debugState);
    // The channel list takes the given one's contents; a linked connection's channels are
    // then marked remote.
    virtual int SetChannelList(CChannelList& list);
    // Pass a channel's value to the running logging sets; nothing for a linked instance.
    virtual void LogConvertedData(const std::string& name, const CValue& value);
    virtual void LogUnconvertedData(const std::string& name, const CValue& value);

    // --- Objects of the lists by name (connection_edits.cpp) ---------------------------
    // Each forwards to the list of its kind and answers nonzero when the list changed.
    // Adding and duplicating refuse a taken name, renaming refuses a name another object
    // of the list has. All take the connection lock except the deletes of sequences, PID
    // loops and sets: deleting ends the object's threads, which must not wait under it.
    int AddSequence(const std::string& name);
    int DuplicateSequence(const std::string& source, const std::string& newName);
    int DeleteSequence(const std::string& name);
    int RenameSequence(const std::string& oldName, const std::string& newName);
    int AddPID(const std::string& name);
    int DuplicatePID(const std::string& source, const std::string& newName);
    int DeletePID(const std::string& name);
    int RenamePID(const std::string& oldName, const std::string& newName);
    int AddLogging(const std::string& name);
    int DuplicateLogging(const std::string& source, const std::string& newName);
    int DeleteLogging(const std::string& name);
    int RenameLogging(const std::string& oldName, const std::string& newName);
    int AddImport(const std::string& name);
    int DuplicateImport(const std::string& source, const std::string& newName);
    int DeleteImport(const std::string& name);
    int RenameImport(const std::string& oldName, const std::string& newName);
    int AddExport(const std::string& name);
    int DuplicateExport(const std::string& source, const std::string& newName);
    int DeleteExport(const std::string& name);
    int RenameExport(const std::string& oldName, const std::string& newName);
    int DeleteAlarm(const std::string& name);
    int RenameAlarm(const std::string& oldName, const std::string& newName);

    // --- List exchange: each copies through an archive and answers its result ----------
    int SetConversionList(CConversionList& list);
    int SetSequenceList(CSequenceList& list);
    int SetAlarmList(CAlarmList& list);
    int SetPIDList(CPIDList& list);
    int SetLoggingList(CLoggingList& list);
    int SetImportList(CImportList& list);
    int SetExportList(CExportList& list);
    // Takes the peer's settings and sets the received mark.
    int SetSettings(CCommandSettings& settings);
    int CopyChannelList(CChannelList& target);
    int CopyConversionList(CConversionList& target);
    int CopySequenceList(CSequenceList& target);
    int CopyAlarmList(CAlarmList& target);
    int CopyPIDList(CPIDList& target);
    int CopyLoggingList(CLoggingList& target);
    int CopyImportList(CImportList& target);
    int CopyExportList(CExportList& target);
    // Under the connection lock, the named set of the list is copied into the target
    // (settings and entries); 0 when there is none.
    int CopyLoggingSet(const std::string& name, CLogging& target);
    int CopyExportSet(const std::string& name, CLogging& target);

    void AddValueData(const CValueData& record, CValue& value);

    // --- Device look-ups (the document's device list, else the own one) --------------
    int FindDevice(const std::string& name, CDevice*& device);
    // A copy of the named device, owned by the caller; null when there is none.
    std::unique_ptr<CDevice> GetDeviceCopy(const std::string& name);
    int FindDeviceCommand(int32_t deviceId, const std::string& name, const CDeviceCommand*& command);
    uint32_t GetDeviceFlags(int32_t deviceId, int32_t ioType);

    // --- Small forwarders to one list ------------------------------------------------
    int CopyChannelByName(const std::string& name, CChannel& target);
    int HasChannel(const std::string& name);
    void ClearChannelHistory(const std::string& name);
    // Blanks the named channel's history between the two times; a subset after the name
    // ("Temp [0,5]") is cut off first.
    void RemoveChannelPoints(const std::string& name, double t1, double t2);
    // The named conversion applied to the input; 0 with the error text when it fails.
    int ApplyConversion(const std::string& conversion, CValue& input, CValue& converted, std::string& error);
    // The store's per-channel steps by name.
    int AverageByName(const std::string& name, double reading, double& result);
    int AverageArrayByName(const std::string& name, uint32_t count, float* readings);
    int GetChannelInfoByName(const std::string& name, std::string& conversion, uint32_t& broadcastInterval);
    // Adds n to the named channel's broadcast counter: the new count (0 when not found).
    int32_t AddBroadcastCount(const std::string& name, int32_t n);
    void ResetBroadcastCount(const std::string& name);

    // --- Script members (connection_members.cpp) ---------------------------------------
    // After the connection's name, the next segment names one of the lists ("Alarm",
    // "Sequence", "PID", "Logging", "Export", "Channel") or directly a sequence, a
    // sequence's script function or a channel; sequences and functions come first.
    //
    // The names completing a prefix: the alarm, sequence, PID-loop, conversion,
    // logging-set, export-set and channel lists' names in that order. No lock.
    void GetVariableNames(const std::string& prefix, std::vector<std::string>& list) override;
    void GetFunctionNames(const std::string& prefix, std::vector<std::string>& list) override;
    // The member's help text; nonzero when found. Takes the connection lock.
    int GetMemberHelp(CChannelSpecifier& spec, std::string& text) override;
    // Assignment to a list's member, a channel or a channel's setting; 0 (no message)
    // while not connected. Takes the connection lock.
    int SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    // Read or call of a member, under the connection lock. The error text may be null; a
    // script function prepared instead of run comes back in frame (not owned), for the
    // caller to run after it has released its locks. On a linked connection
    // "GetHistory(channel, start, end)" sends the peer a history request and answers 1.
    // Nonzero on success.
    virtual int RunFunction(CChannelSpecifier& spec, CValue& value, std::string* error, CSequenceFunction*& frame);

    // --- Receive listeners -------------------------------------------------------------
    // Listeners (comm monitors, item browsers) see every object this connection receives
    // or stores; they must not keep it. One pair per callback: registering a callback
    // again changes nothing.
    using ReceiveListener = void (*)(CBroadcastable* object, void* context);
    void AddReceiveListener(ReceiveListener listener, void* context);
    // Removes the first pair with that callback.
    void RemoveReceiveListener(ReceiveListener listener);
    // Under the connection lock: calls every listener, in registration order.
    void NotifyReceiveListeners(CBroadcastable* object);

protected:
    // The Local and virtual connections' set-up after the base construction.
    void SetIdentity(const std::string& name, const std::string& address, int32_t full);
    void SetLocalFlag(int32_t local) { m_bLocal = local; }
    void SetLastState(int32_t state) { m_nLastState = state; }
    // The document's device list when a document exists, else the own one.
    CDeviceList& Devices();
    // The save-with-history flag of the document being saved or read (0 without one).
    static int SaveWithHistory();

    // Runs an action on the sequence or PID-loop list under the connection lock, unless
    // the connection has no live link (then C1003, and 0).
    template <class Fn> int ControlAction(Fn fn);

    // Channel list in its plain or with-history form.
    void SerializeChannels(CArchive& ar, int withHistory);

private:
    CSectionLock m_lock;
    std::string m_strAddress;
    int32_t m_bFull = 1;
    std::unique_ptr<CChannelList> m_pChannels;
    std::unique_ptr<CConversionList> m_pConversions;
    std::unique_ptr<CSequenceList> m_pSequences;
    std::unique_ptr<CAlarmList> m_pAlarms;
    std::unique_ptr<CPIDList> m_pPIDs;
    std::unique_ptr<CLoggingList> m_pLogging;
    std::unique_ptr<CImportList> m_pImports;
    std::unique_ptr<CExportList> m_pExports;
    int32_t m_nLastState = 0;
    std::unique_ptr<CDeviceList> m_pDevices;
    std::vector<std::pair<ReceiveListener, void*>> m_listeners; // under the connection lock
    int32_t m_bLocal = 0;
    std::string m_strPassword; // presented to the peer's link server; never shown or logged
    std::unique_ptr<CCommandSettings> m_pSettings;
    std::atomic<int32_t> m_bLoading{1};
    // What one link thread touches: its run flag, its wake-up, its thread handle, the
    // client it made and the connection it applies objects to. The thread holds it too,
    // so a thread abandoned by Stop still finds it after the connection has gone; each
    // Start makes a new one, so an old thread never mixes with the new one.
    struct SLink;
    std::mutex m_linkLock;                           // a leaf lock, for the two below
    std::shared_ptr<SLink> m_pLink;
    std::vector<std::shared_ptr<SLink>> m_abandoned; // links whose thread outlived Stop
    std::shared_ptr<SLink> CurrentLink();
    std::shared_ptr<CLinkClient> Client();
    static uint32_t LinkThread(const std::shared_ptr<SLink>& link);
    static void WakeLinkThread(SLink& link);
};

// Under the document lock, the action on the Local connection; nothing without one.
void ActOnLocal(const std::function<void(CConnection&)>& action);
// A list that arrived as a command (or was handed to the Local connection): under the
// document lock it becomes the Local connection's list of its kind, then a copy goes to
// the broadcast engine for the instances linked to this one.
void ExecuteListOnLocal(CBroadcastable& list, const std::function<int(CConnection&)>& apply);
// A list received from the instance a connection stands for: under the document lock it
// becomes that connection's list of its kind.
void ApplyReceivedList(CConnection* connection, const std::function<int(CConnection&)>& apply);
// Whether a list whose tree parent is `owner` shows its node in the workspace tree: only
// under a connection, and not under the virtual-channel connection "V" (the conversion,
// sequence, PID, logging, export and import lists).
bool ShowsListNode(const CTreeItem* owner);
