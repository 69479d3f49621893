#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/exposer.h"

// "FTP": copies one file between the local disk and an FTP server. Upload() and Download()
// run the whole transfer on the calling thread, in binary and active mode, in blocks of
// 1024 bytes; while one runs, other threads read "BytesTransfered" and "BytesToTransfer"
// (both -1 when idle, the total 0 when unknown) and may call Abort(), which wakes the
// transfer at once and fails it. A second transfer while one runs fails with FTP-0000.
//
// A download goes to a new file beside the target, renamed over it on success, so a failed
// download leaves the target as it was.
//
// "Timeout" (milliseconds, 0 for none) bounds reaching the server: the connection and its
// greeting. The login's answers that follow are bounded by the transfer library's answer
// limit, so a server that holds back its refusal of a login is still heard: that refusal
// is FTP-1005 with the server's answer.
class CFTPObject : public CExposer {
public:
    CFTPObject();
    ~CFTPObject() override;
    CFTPObject(const CFTPObject&) = delete;
    CFTPObject& operator=(const CFTPObject&) = delete;

    // Test seam: called on the transferring thread after each block with the bytes done.
    void SetBlockHookForTesting(std::function<void(double)> hook) { m_blockHook = std::move(hook); }

private:
    friend struct SFtpMembers;

    // Runs one transfer; false with the error text.
    bool Transfer(bool download, std::string& error);

    std::string m_server;
    std::string m_remoteFile;
    std::string m_localFile;
    std::string m_userName;
    std::string m_password;
    uint32_t m_port = 21;
    uint32_t m_timeout = 3000;
    double m_bytesTransfered = -1;
    double m_bytesToTransfer = -1;

    std::mutex m_lock; // guards m_busy and m_multi
    bool m_busy = false;
    // The running transfer's multi handle (null when idle): Abort wakes it.
    void* m_multi = nullptr;
    std::atomic<bool> m_cancel{false};
    std::function<void(double)> m_blockHook;
};
