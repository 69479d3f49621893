#pragma once
#include <cstdint>

#include "core/broadcastable.h"

// A remote command with an operation code: save the data files, reboot or shut down the
// machine, save the document; operation 8 ends a group read on the thread that queued it.
class CCommandGeneric : public CBroadcastable {
    KV_DECLARE_SERIAL(CCommandGeneric)

public:
    static constexpr int32_t kSaveData = 1;
    static constexpr int32_t kReboot = 4;
    static constexpr int32_t kShutdown = 6;
    static constexpr int32_t kSaveDocument = 7;
    static constexpr int32_t kEndGroupRead = 8;

    CCommandGeneric();
    explicit CCommandGeneric(int32_t operation);
    // A command queued for one thread (its id, queue flag set).
    CCommandGeneric(int32_t operation, int32_t flag, uint32_t threadId);
    ~CCommandGeneric() override;

    // Version 1 (skipped when reading) and the operation; the flag word is not archived.
    void Serialize(CArchive& ar) override;
    // The operation on this instance (see the constants); an unknown one does nothing.
    void Execute() override;
    // On the queueing thread: operation 8 ends the acquisition's group read.
    void ExecutePending() override;

    int32_t GetOperation() const { return m_nOperation; }
    int32_t GetFlag() const { return m_nFlag; }

private:
    int32_t m_nOperation = 0;
    int32_t m_nFlag = 0;
};

// Restarts or powers off this machine after the logs are on disk. When the system
// refuses, an alert says so and the program runs on; when it agrees, "User Reboot" or
// "User Shutdown" is shown and the main window is asked to close.
void RebootComputer();
void ShutdownComputer();
