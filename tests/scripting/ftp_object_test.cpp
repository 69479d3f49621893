// "FTP": uploads and downloads against a file-transfer server on loopback
// (tests/scripting/ftp_peer.py), the byte counters, failed steps, the time-out, a second
// transfer while one runs and Abort.
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "scripting/ftp_object.h"
#include "tests/scripting/document_call_fixture.h"
#include "tests/scripting/line_peer.h"
#include "tests/support/temp_dir.h"

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file, so tests that
// care about absence ask std::filesystem::exists instead.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Fills the buffer with a pattern that shows lost, repeated or swapped blocks. The i * 7 part runs
// through all 256 byte values, CR, LF and NUL among them, so a text-mode conversion would show
// too; i / 256 shifts each further run by one. Byte 0 is 0, byte 256 is 1 and byte 1024 is 4, so
// neighbouring 1024-byte blocks differ. The pattern repeats after 65536 bytes.
std::string Bytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

class FtpObjectTest : public CDocumentCallTest {
protected:
    FtpObjectTest() : m_peer(KV_FTP_PEER, {m_root.Path()}) {}

    // Sets a member of the FTP object through the document, by its full name "FTP.<name>". The
    // assertion ends this helper and marks the test failed, but the calling test runs on.
    void Assign(const std::string& name, const std::string& text) {
        CChannelSpecifier spec;
        spec.SetText("FTP." + name);
        CValue value;
        value.SetString(text);
        std::string error;
        ASSERT_TRUE(DocumentSetGlobalMember(m_doc, spec, value, error)) << name;
    }
    void Assign(const std::string& name, double number) {
        CChannelSpecifier spec;
        spec.SetText("FTP." + name);
        CValue value;
        value.SetNumber(number);
        std::string error;
        ASSERT_TRUE(DocumentSetGlobalMember(m_doc, spec, value, error)) << name;
    }
    // Points the object at the fixture's own server. An empty user also empties the password,
    // which is the anonymous case. Tests that need another port or password must assign it after
    // this call, or it is overwritten here.
    void Server(const std::string& user) {
        Assign("strServer", "127.0.0.1");
        Assign("Port", m_peer.Port());
        Assign("strUserName", user);
        Assign("strPassword", user.empty() ? "" : "secret");
    }
    // The local side lives in the settings directory, apart from the server's root, so a compared
    // file has really crossed the connection.
    std::string Local(const std::string& name) const { return m_settings.Path() + "/" + name; }

    // Must stay declared before m_peer: members are built in this order and the server is given
    // this path as it starts. Destruction runs the other way, so the server has ended before its
    // directory object goes.
    CTempDir m_root;
    CLinePeer m_peer;
};

TEST_F(FtpObjectTest, UploadsAndDownloadsBinaryFilesWithTheCounters) {
    const std::string bytes = Bytes(5000);
    WriteAll(Local("out.bin"), bytes);
    std::vector<std::pair<double, double>> progress; // (done, total) after each block
    // The hook reads BytesToTransfer from inside the transfer, because the counters are back at -1
    // once the call has returned.
    m_doc.GetFTPObject().SetBlockHookForTesting([&](double done) {
        double total = 0;
        m_doc.GetFTPObject().GetMemberNumber("BytesToTransfer", total);
        progress.emplace_back(done, total);
    });
    // An Abort while idle does not touch the next transfer.
    EXPECT_EQ(Call("FTP.Abort()"), "");
    Server("op");
    Assign("strLocalFile", Local("out.bin"));
    Assign("strRemoteFile", "sent file.bin");
    EXPECT_EQ(Call("FTP.Upload()"), "");
    EXPECT_EQ(ReadAll(m_root.Path() + "/sent file.bin"), bytes);
    // 5000 bytes go out as four blocks of 1024 and a last one of 904, so the hook sees 1024, 2048,
    // 3072, 4096 and 5000.
    ASSERT_EQ(progress.size(), 5u);
    EXPECT_EQ(progress.front(), std::make_pair(1024.0, 5000.0));
    EXPECT_EQ(progress.back(), std::make_pair(5000.0, 5000.0));
    EXPECT_EQ(Call("FTP.BytesTransfered"), "-1");
    EXPECT_EQ(Call("FTP.BytesToTransfer"), "-1");

    // Anonymous, and a path from the root.
    progress.clear();
    Server("");
    Assign("strRemoteFile", "/sent file.bin");
    Assign("strLocalFile", Local("in.bin"));
    EXPECT_EQ(Call("FTP.Download()"), "");
    EXPECT_EQ(ReadAll(Local("in.bin")), bytes);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(5000.0, 5000.0));
    // A download's blocks follow what arrives, so their count is not fixed as it is for the
    // upload; the check is just that no step after the first block adds more than 1024 bytes.
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i].first - progress[i - 1].first, 1024.0);
    EXPECT_EQ(Call("FTP.BytesTransfered"), "-1");
    EXPECT_EQ(Call("FTP.BytesToTransfer"), "-1");
}

TEST_F(FtpObjectTest, AMissingRemoteFileLeavesTheLocalSideAsItWas) {
    Server("op");
    Assign("strRemoteFile", "missing.bin");
    Assign("strLocalFile", Local("new.bin"));
    const std::string failed = Call("FTP.Download()");
    // rfind with start 0 matches at the very beginning or not at all, so this is a prefix test;
    // whatever follows the 550 is left open.
    EXPECT_EQ(failed.rfind("error: FTP-1006: Failed in call to FtpOpenFile - An error occurred while attempting "
                           "to open the remote file, Error:550",
                           0),
              0u)
        << failed;
    EXPECT_FALSE(std::filesystem::exists(Local("new.bin")));
    // The second round starts with an existing local file: a failed download must neither empty
    // nor replace it.
    WriteAll(Local("old.bin"), "keep");
    Assign("strLocalFile", Local("old.bin"));
    EXPECT_EQ(Call("FTP.Download()").rfind("error: FTP-1006", 0), 0u);
    EXPECT_EQ(ReadAll(Local("old.bin")), "keep");
    // No part file is left beside it.
    for (const auto& entry : std::filesystem::directory_iterator(m_settings.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
    // Texts that could add a command are refused.
    Assign("strRemoteFile", "x\r\nDELE y");
    // The assignment itself succeeds; the line break is refused when the transfer starts. The
    // message ends in the parameter error where the missing file above gave the server's 550.
    EXPECT_EQ(Call("FTP.Download()"),
              "error: FTP-1006: Failed in call to FtpOpenFile - An error occurred while attempting to open the "
              "remote file, Error:Invalid Parameter Specified");
}

TEST_F(FtpObjectTest, AServerOfferingTlsMustShowATrustedCertificate) {
    CLinePeer secure(KV_FTP_PEER, {m_root.Path(), "tls"});
    WriteAll(m_root.Path() + "/any.bin", "data");
    Server("op");
    // Has to follow Server(), which has just set the port of the fixture's plain server.
    Assign("Port", secure.Port());
    Assign("strRemoteFile", "any.bin");
    Assign("strLocalFile", Local("any.bin"));
    const std::string failed = Call("FTP.Download()");
    EXPECT_EQ(failed.rfind("error: FTP-", 0), 0u) << failed;
    EXPECT_NE(failed.find("SSL certificate problem"), std::string::npos) << failed;
    // The message is shown to the script's user, so the password must not appear in it.
    EXPECT_EQ(failed.find("secret"), std::string::npos) << failed;
    EXPECT_FALSE(std::filesystem::exists(Local("any.bin")));
}

TEST_F(FtpObjectTest, AServerThatNeverGreetsTimesOut) {
    // The connection itself succeeds here, so the time-out under test is the wait for the
    // greeting.
    const CSilentListener listener;
    Server("op");
    Assign("Port", listener.Port());
    Assign("Timeout", 3000);
    Assign("strRemoteFile", "any.bin");
    Assign("strLocalFile", Local("any.bin"));
    // The ending is built with strerror, so the expected text follows the C library in use.
    EXPECT_EQ(Call("FTP.Download()"), "error: FTP-1004: Failed in connect to the FTP server in a timely manner - An "
                                      "error occurred connecting to the server, Error:" +
                                          std::string(std::strerror(ETIMEDOUT)));
}

TEST_F(FtpObjectTest, ARefusedLoginGivesTheServersAnswerToIt) {
    // The server offers no TLS and refuses the probe for it; it holds back its refusal of
    // the password for as long as the default time-out.
    Server("op");
    // Replaces the "secret" that Server() has just assigned.
    Assign("strPassword", "wrong");
    Assign("strRemoteFile", "any.bin");
    Assign("strLocalFile", Local("any.bin"));
    EXPECT_EQ(Call("FTP.Download()"), "error: FTP-1005: Failed in call to InternetConnect - An error occurred "
                                      "connecting to the server, Error:530 Authentication failed.");
}

// Two threads take part: one runs the download and is held in its first block by the hook, while
// the test thread tries a second transfer, reads a counter and aborts. The flags inTransfer and
// goOn pass control between them, both guarded by lock.
TEST_F(FtpObjectTest, ASecondTransferIsRefusedAndAbortFailsTheRunningOne) {
    WriteAll(m_root.Path() + "/big.bin", Bytes(256 * 1024));
    std::mutex lock;
    std::condition_variable changed;
    bool inTransfer = false, goOn = false;
    // The first call reports that the transfer has begun and waits; later calls return at once
    // because inTransfer stays true. The wait gives up the mutex, so the test thread can set goOn,
    // and it is bounded so that a failing test cannot hold the transfer for good.
    m_doc.GetFTPObject().SetBlockHookForTesting([&](double) {
        std::unique_lock guard(lock);
        if (inTransfer) return;
        inTransfer = true;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(20), [&] { return goOn; });
    });
    Server("op");
    Assign("strRemoteFile", "big.bin");
    Assign("strLocalFile", Local("big.bin"));
    std::string result;
    std::thread transfer([&] { result = Call("FTP.Download()"); });
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return inTransfer; }));
    }
    EXPECT_EQ(Call("FTP.Upload()"), "error: FTP-0000: FTP Transfer already in progress");
    // 256 * 1024 bytes, readable from this thread while the other one is still inside the
    // transfer.
    EXPECT_EQ(Call("FTP.BytesToTransfer"), "262144");
    // Abort returns while the download is still held in the hook, so it does not wait for the
    // transfer to end. The download fails after it is let go.
    EXPECT_EQ(Call("FTP.Abort()"), "");
    {
        // Set under the mutex so that the change cannot fall between the hook's check of goOn and
        // its going to sleep, which would lose the wake-up.
        std::lock_guard guard(lock);
        goOn = true;
    }
    changed.notify_all();
    // The other thread writes result, so it may be read only after the join.
    transfer.join();
    EXPECT_EQ(result, "error: FTP-0002: FTP Transfer aborted");
    EXPECT_FALSE(std::filesystem::exists(Local("big.bin")));
}

} // namespace
