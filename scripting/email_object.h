#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/exposer.h"
#include "platform/thread.h"

// "Email": scripts fill the members and call Send(), which returns at once. The mail goes
// out over SMTP on the object's worker thread (below normal priority, woken by APCs, so
// the Sends made while one send runs give one further send, composed from the members as
// they are when the worker wakes), or, with "MAPI" set, is handed to the GUI thread, where
// no Simple MAPI exists on this system and the send ends as a failed logon. Every outcome
// that is not a success is an alert; the script learns nothing.
//
// A send accepted before the end (the object goes with its document, when the program or
// a tool ends) still goes out: the one under way and the one asked for meanwhile get
// the exchange's stall time-out from the end to finish. One the server has not taken by
// then is cut, and an alert names its subject and recipients.
//
// The members are guarded by the object's lock: script reads and writes take it, and the
// worker copies the members under it when it composes. The worker shares its state with
// the object and reaches the members only through the owner lock (taken before the
// object's lock), under which the object says that it has gone.
class CEmailObject : public CExposer {
public:
    CEmailObject();
    // Lets the worker finish the sends accepted (see above) and waits for it.
    ~CEmailObject() override;
    CEmailObject(const CEmailObject&) = delete;
    CEmailObject& operator=(const CEmailObject&) = delete;

    // The script and native roads take the object's lock.
    int SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) override;
    int SetMemberText(const std::string& name, const std::string& text) override;
    int SetMemberNumber(const std::string& name, double number) override;
    int GetMemberText(const std::string& name, std::string& text) override;

    // The members a send uses, copied under the lock.
    struct SSettings {
        std::string host, userName, password, encoding, to, cc, subject, file, replyAddress, replyName, bcc,
            body;
        int32_t loginMethod = 0;
        int32_t mime = 0;
        int32_t html = 0;
        uint32_t port = 25;
    };
    SSettings CopySettings() const;

    // One entry of an address list: its display name and address.
    struct SAddress {
        std::string name;
        std::string address;
    };
    // An address list split at "," and ";": an entry is a bare address, or a display name
    // followed by the address in angle brackets ("<" with no ">" after it gives an empty
    // address). Blanks are trimmed; an empty name takes the address; empty entries are
    // skipped.
    static std::vector<SAddress> ParseAddresses(const std::string& list);

    // The message text as it goes to the server (header, body, attachments), with the
    // envelope's recipients. The date and the MIME boundary are given so that a test
    // can compare whole texts.
    static std::string ComposeMessage(const SSettings& settings, const std::string& date,
                                      const std::string& boundary);

    // Shortens the time the end gives sends still under way (tests only); answers the
    // time it replaced.
    static uint32_t SetEndGraceForTesting(uint32_t ms);

private:
    friend struct SEmailMembers;

    struct SWorkerState;
    void StartWorker();
    static uint32_t WorkerLoop(const std::shared_ptr<SWorkerState>& state);
    static void SendOverSmtp(SWorkerState& state);
    // The GUI thread's part of a MAPI send. The system has no Simple MAPI library, so the
    // send ends as on a computer without one; nothing of the object is needed.
    static void SendThroughMapi();

    // Recursive: a road may come back into another under it.
    mutable std::recursive_mutex m_lock;
    std::string m_host;
    std::string m_userName;
    std::string m_password;
    std::string m_encoding = "iso-8859-1";
    int32_t m_loginMethod = 0;
    int32_t m_autoDial = 0;
    int32_t m_mime = 0;
    std::string m_to;
    std::string m_cc;
    std::string m_subject;
    std::string m_file;
    std::string m_replyAddress;
    std::string m_replyName;
    std::string m_bcc;
    std::string m_body;
    int32_t m_html = 0;
    uint32_t m_port = 25;
    int32_t m_mapi = 0;
    int32_t m_shared = 0;
    int32_t m_resolve = 0;

    std::shared_ptr<SWorkerState> m_state;
    std::mutex m_workerLock; // makes the worker once
    CThreadHandle m_worker;
};
