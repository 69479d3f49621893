#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "alarms/pid_core.h"
#include "core/broadcastable.h"

class CGraphComponent;

// One PID control loop of the document: it reads a process value and a set point from two
// expressions, computes an output on a thread of its own, assigns the output to a named
// channel or variable, records an SP/PV/OV history, tunes its gains by a relay test, runs
// an optional event script on every pass and carries the graph of its view. Scripts reach
// it as PID.<name>.<member>.
//
// Everything the thread works on lives in the shared CPIDCore (Core()); its lock is the
// loop's own lock. Script reads and writes of the loop's settings take that lock, so a
// pass always sees a whole set of settings. Callers from other threads take the document,
// connection and list locks before they reach a loop.
class CPID : public CBroadcastable {
    KV_DECLARE_SERIAL(CPID)

public:
    // The archive version written.
    static constexpr uint32_t kArchiveVersion = 9;

    CPID();
    // Tells the thread to end; it finishes its pass on the shared state and ends by itself.
    ~CPID() override;

    // Version 9; versions 1 to 9 are read. Under the loop's lock. Reading never changes the
    // run state, the thread or the loop memory.
    void Serialize(CArchive& ar) override;

    // The name, kept with the state the thread reads. A changed name is noted by the list
    // the loop belongs to (its tree parent).
    void SetName(const std::string& name) override;
    std::string GetName() const override;

    // Places or refreshes its node under its list's: running or not.
    void UpdateTreeItem() override;
    // The loop's view, and its popup (menu 28590): only for a loop of a connection's list.
    void OpenView() override;
    void ShowContextMenu(void* window, int x, int y) override;

    // After a script wrote a member: the next pass compiles both expressions again.
    void OnMemberChanged() override;
    // Script reads and writes of settings run under the loop's lock; calls run without it.
    int SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;

    // Starts writing the output (the thread is made when there is none, then woken for an
    // immediate pass); "C1014 ..." when the thread cannot be made. Nothing while running.
    void Start();
    // Stops writing the output and ends an autotune; the thread goes on. Answers 0.
    int Stop();
    // Ends the thread and waits for it (used when the connection stops).
    void StopThread();
    void SendStatus();
    void SetHistoryLength(uint32_t n);
    // The graph of the loop's view: PV and SP on the left axis (SP range), the output on
    // the right axis (output range), all against time.
    void BuildDefaultGraph();

    void StartAutoTune(double height);
    void StopAutoTune();
    void AcceptAutoTune();

    // One pass at clock time `now`, as the thread runs it; the sleep that would follow,
    // in milliseconds.
    uint32_t RunPass(double now);

    CPIDCore& Core() { return *m_core; }
    CGraphComponent& GetGraph() { return *m_graph; }
    bool HasThread() const { return m_core->HasThread(); }

    // The mark of a list's merging read: the loop has not been read yet.
    int32_t GetStaleMark() const { return m_bStaleMark; }
    void SetStaleMark(int32_t stale) { m_bStaleMark = stale; }

private:
    static int HistoryMember(int which, CChannelSpecifier& spec, CValue& value, void* owner,
                             int isAssignment);
    static int StartAutoTuneMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                                   int isAssignment);
    static int StopAutoTuneMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                                  int isAssignment);
    // Whether the member the specifier names next is a handler (run without the lock).
    bool NamesHandler(CChannelSpecifier& spec) const;

    std::shared_ptr<CPIDCore> m_core;
    std::unique_ptr<CGraphComponent> m_graph;
    int32_t m_bStaleMark = 0;
};
