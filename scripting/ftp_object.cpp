/*
 * Runs FTP transfers for scripts on top of libcurl, one at a time per object. Upload and Download
 * enter Run, which claims the object and calls Transfer; that copies the settings, opens the local
 * file and drives a curl multi handle until the transfer ends, times out or is aborted. libcurl
 * hands data to WriteDownload or asks ReadUpload for it, and both report progress and failures
 * through one SRun. Abort comes from another thread and reaches the loop only through m_cancel and
 * m_multi.
 */
#include "scripting/ftp_object.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/string_table.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "scripting/curl_session.h"

namespace {

// The largest piece handled between two progress updates, and in a download also between two
// checks for an abort.
constexpr size_t kBlockSize = 1024;
constexpr int kIdsInvalidParameter = 60930;

// The steps that can fail, with their code texts and messages.
struct SStep {
    const char* code;
    // String resource whose first "%1" takes the detail. Steps may share one, as FTP-1004 and
    // FTP-1005 do, so only the code text tells them apart.
    int messageId;
};
constexpr SStep kConnectTimedOut = {"FTP-1004: Failed in connect to the FTP server in a timely manner", 8311};
constexpr SStep kConnectFailed = {"FTP-1005: Failed in call to InternetConnect", 8311};
constexpr SStep kOpenRemote = {"FTP-1006: Failed in call to FtpOpenFile", 8307};
constexpr SStep kWriteLocal = {"FTP-1007: An exception occured while writing to the download file", 8324};
constexpr SStep kWriteRemote = {"FTP-1008: Failed in call to InternetWriteFile", 8324};
constexpr SStep kOpenDownload = {"FTP-1009: Failed to open the file to download into", 8331};
constexpr SStep kOpenUpload = {"FTP-1011: Failed to open the file to upload", 8333};
constexpr SStep kReadRemote = {"FTP-1012: Failed in call to InternetReadFile", 8314};
constexpr SStep kReadLocal = {"FTP-1013: An exception occured while reading the local file", 8314};

// These three texts go out whole, without a resource message or detail.
const char kBusy[] = "FTP-0000: FTP Transfer already in progress";
const char kUnknown[] = "FTP-0001: Unknown error in FTP transfer";
const char kAborted[] = "FTP-0002: FTP Transfer aborted";

// "<code text> - <message with %1 filled>".
std::string StepError(const SStep& step, const std::string& detail) {
    std::string message = LoadStringResource(step.messageId);
    const size_t at = message.find("%1");
    // Only the first "%1" is filled; a message without one drops the detail.
    if (at != std::string::npos) message.replace(at, 2, detail);
    return std::string(step.code) + " - " + message;
}

// The step a library result belongs to.
const SStep& StepOf(CURLcode result, bool download) {
    // Transfer asks this only after ruling out an abort, a recorded local error and its own
    // time-out, so the local steps here serve results that left no localError. Codes not listed
    // count as a broken data stream, whose step depends on the direction.
    switch (result) {
    case CURLE_OPERATION_TIMEDOUT:
        return kConnectTimedOut;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_LOGIN_DENIED:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_URL_MALFORMAT:
        return kConnectFailed;
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_UPLOAD_FAILED:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_COULDNT_SET_TYPE:
        return kOpenRemote;
    case CURLE_WRITE_ERROR:
        return kWriteLocal;
    case CURLE_READ_ERROR:
        return kReadLocal;
    default:
        return download ? kReadRemote : kWriteRemote;
    }
}

// One transfer's state, seen by the library's callbacks.
struct SRun {
    int fd = -1;
    // Both counters point into the CFTPObject, so scripts see each update while the transfer runs.
    double* done = nullptr;
    double* total = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    const std::function<void(double)>* hook = nullptr;
    // Set for downloads only; an upload's total is already known from the local file's size.
    CURL* curl = nullptr;
    bool aborted = false;
    std::string localError; // a failed local read or write, with its step
};

void AfterBlock(SRun& run, size_t n) {
    *run.done += static_cast<double>(n);
    // The server's size may not be known at the first block, so it is asked for again after each
    // block until it is positive. An unknown length comes back as -1 and is stored as 0.
    if (run.curl && *run.total <= 0) {
        curl_off_t length = -1;
        curl_easy_getinfo(run.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        *run.total = length > 0 ? static_cast<double>(length) : 0;
    }
    if (*run.hook) (*run.hook)(*run.done);
}

size_t WriteDownload(char* data, size_t size, size_t count, void* state) {
    auto& run = *static_cast<SRun*>(state);
    const size_t length = size * count;
    // Splits what the library delivers into blocks: 2500 bytes are written as 1024, 1024 and 452,
    // with an abort check before each and a progress update after each.
    for (size_t offset = 0; offset < length;) {
        if (run.cancel->load()) {
            run.aborted = true;
            // Returning fewer bytes than were delivered makes the library fail the transfer; the
            // flag or text set just before keeps the real cause for Transfer.
            return 0;
        }
        const size_t n = std::min(kBlockSize, length - offset);
        // write may take only part of a block, so the rest is retried from where it stopped. A
        // result of 0 sets no errno and is reported as a full disk.
        for (size_t written = 0; written < n;) {
            const ssize_t w = ::write(run.fd, data + offset + written, n - written);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                run.localError = StepError(kWriteLocal, std::strerror(w < 0 ? errno : ENOSPC));
                return 0;
            }
            written += static_cast<size_t>(w);
        }
        offset += n;
        AfterBlock(run, n);
    }
    return length;
}

size_t ReadUpload(char* buffer, size_t size, size_t count, void* state) {
    auto& run = *static_cast<SRun*>(state);
    if (run.cancel->load()) {
        run.aborted = true;
        return CURL_READFUNC_ABORT;
    }
    ssize_t n;
    do {
        // Hands over at most one block per call, even when the library offers a larger buffer.
        n = ::read(run.fd, buffer, std::min(kBlockSize, size * count));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        run.localError = StepError(kReadLocal, std::strerror(errno));
        return CURL_READFUNC_ABORT;
    }
    // A read of 0 is the end of the file: it is no block, and returning 0 tells the library that
    // the upload's data is complete.
    if (n > 0) AfterBlock(run, static_cast<size_t>(n));
    return static_cast<size_t>(n);
}

// A new file beside the target, made with the usual permissions; -1 and errno on failure.
int OpenBeside(const std::string& target, std::string& path) {
    static std::atomic<uint32_t> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The process id and the counter keep parallel transfers apart, in this process and in
        // others. Staying in the target's folder lets the later rename work within one file
        // system.
        path = target + ".part" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL refuses a name that already exists, so no existing file is overwritten. Only that
        // case tries the next number; other errors return at once with errno intact.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

} // namespace

struct SFtpMembers {
    static CFTPObject& Self(void* owner) { return *static_cast<CFTPObject*>(owner); }

    static int Run(void* owner, bool download, std::string& error) {
        CFTPObject& self = Self(owner);
        {
            // Testing and setting m_busy under one lock lets only one of two simultaneous calls
            // through. The lock is released before the transfer, since Abort needs it while the
            // transfer runs.
            std::lock_guard guard(self.m_lock);
            if (self.m_busy) return SetErrorText(kBusy, error);
            self.m_busy = true;
        }
        bool ok = false;
        try {
            ok = self.Transfer(download, error);
        } catch (...) {
            error = kUnknown;
        }
        std::lock_guard guard(self.m_lock);
        self.m_busy = false;
        return ok ? 1 : 0;
    }

    static int Upload(CChannelSpecifier&, CValue&, std::string& error, void* owner, int) {
        return Run(owner, false, error);
    }
    static int Download(CChannelSpecifier&, CValue&, std::string& error, void* owner, int) {
        return Run(owner, true, error);
    }
    static int Abort(CChannelSpecifier&, CValue&, std::string&, void* owner, int) {
        CFTPObject& self = Self(owner);
        // The flag is set before the wake, so the woken loop finds it. With no transfer running
        // this still returns 1, and the next Transfer clears the flag.
        self.m_cancel = true;
        std::lock_guard guard(self.m_lock);
        // Holding the lock keeps the handle alive during this call, because Transfer clears
        // m_multi under the same lock before destroying it.
        if (self.m_multi) curl_multi_wakeup(static_cast<CURLM*>(self.m_multi));
        return 1;
    }
};

CFTPObject::CFTPObject() {
    CkvObject::SetName("FTP");
    AddFunction("Upload", kNoMemberHelp, &SFtpMembers::Upload, this, 1, 0, 0, 1);
    AddFunction("Abort", kNoMemberHelp, &SFtpMembers::Abort, this, 1, 0, 0, 1);
    AddFunction("Download", kNoMemberHelp, &SFtpMembers::Download, this, 1, 0, 0, 1);
    // Variables are bound to the fields by address, and the kind must go with the field's type:
    // text for std::string, unsigned for uint32_t, double for double.
    AddVariable("strServer", kMemberText, &m_server, 1, 1, 1, 1);
    AddVariable("strRemoteFile", kMemberText, &m_remoteFile, 1, 1, 1, 1);
    AddVariable("strLocalFile", kMemberText, &m_localFile, 1, 1, 1, 1);
    AddVariable("strUserName", kMemberText, &m_userName, 1, 1, 1, 1);
    AddVariable("strPassword", kMemberText, &m_password, 1, 1, 1, 1);
    AddVariable("Port", kMemberUnsigned, &m_port, 1, 1, 1, 1);
    AddVariable("Timeout", kMemberUnsigned, &m_timeout, 1, 1, 1, 1);
    AddVariable("BytesTransfered", kMemberDouble, &m_bytesTransfered, 1, 1, 1, 1);
    AddVariable("BytesToTransfer", kMemberDouble, &m_bytesToTransfer, 1, 1, 1, 1);
}

CFTPObject::~CFTPObject() = default;

bool CFTPObject::Transfer(bool download, std::string& error) {
    m_cancel = false;
    // Working on copies keeps the transfer on the settings it started with if a script changes
    // them meanwhile.
    const std::string server = m_server, remote = m_remoteFile, local = m_localFile, user = m_userName,
                      password = m_password;
    const uint16_t port = static_cast<uint16_t>(m_port);
    const uint32_t timeout = m_timeout;
    m_bytesTransfered = 0;
    m_bytesToTransfer = 0;
    struct SIdle {
        CFTPObject& self;
        // Runs on every return, including the early refusals. Being declared first it is destroyed
        // last, so the counters show idle only after the local file has been closed.
        ~SIdle() { self.m_bytesTransfered = self.m_bytesToTransfer = -1; }
    } idle{*this};

    // Texts that could add a command to the dialogue are refused.
    const std::string invalid = LoadStringResource(kIdsInvalidParameter);
    if (server.empty() || HasLineBreak(server) || HasLineBreak(user) || HasLineBreak(password)) {
        error = StepError(kConnectFailed, invalid);
        return false;
    }
    if (remote.empty() || HasLineBreak(remote)) {
        error = StepError(kOpenRemote, invalid);
        return false;
    }

    // The local file.
    SRun run;
    std::string partPath;
    if (download) {
        run.fd = OpenBeside(local, partPath);
        if (run.fd < 0) {
            error = StepError(kOpenDownload, std::strerror(errno));
            return false;
        }
    } else {
        run.fd = ::open(local.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info{};
        // The opened descriptor is checked, not the path, so the size belongs to the file that is
        // read. Whatever opens but fails this check is reported with the EISDIR text.
        if (run.fd < 0 || ::fstat(run.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            error = StepError(kOpenUpload, std::strerror(run.fd < 0 ? errno : EISDIR));
            if (run.fd >= 0) ::close(run.fd);
            return false;
        }
        m_bytesToTransfer = static_cast<double>(info.st_size);
    }
    struct SLocal {
        SRun& run;
        const std::string& partPath;
        bool keep = false;
        // Cleans up on every way out: closes the descriptor unless it is already -1, and removes
        // an unfinished part file. For an upload partPath is empty, so the source is never
        // unlinked.
        ~SLocal() {
            if (run.fd >= 0) ::close(run.fd);
            if (!partPath.empty() && !keep) ::unlink(partPath.c_str());
        }
    } localFile{run, partPath};

    CCurlSession session;
    if (!session.IsValid()) {
        error = kUnknown;
        return false;
    }
    session.Prepare("ftp");
    CURL* curl = session.Handle();
    // A path beginning with "/" is absolute: "%2F" makes the library start at the root.
    const std::string path = remote[0] == '/' ? "%2F" + EncodeUrlPath(remote.substr(1)) : EncodeUrlPath(remote);
    const std::string url = "ftp://" + UrlHost(server) + ":" + std::to_string(port) + "/" + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Without a user name the password is not used either.
    if (!user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    }
    // Selects active mode with an address chosen by the library: the server connects back to this
    // machine for the data.
    curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(kBlockSize));
    run.done = &m_bytesTransfered;
    run.total = &m_bytesToTransfer;
    run.cancel = &m_cancel;
    run.hook = &m_blockHook;
    if (download) {
        run.curl = curl;
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteDownload);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &run);
    } else {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadUpload);
        curl_easy_setopt(curl, CURLOPT_READDATA, &run);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(m_bytesToTransfer));
    }

    // The transfer runs on a multi handle, so that Abort can wake its wait at once.
    CURLM* multi = curl_multi_init();
    if (!multi) {
        error = kUnknown;
        return false;
    }
    session.BeginRequest();
    curl_multi_add_handle(multi, curl);
    {
        // Published before the loop starts, so that an Abort from here on can wake the wait.
        std::lock_guard guard(m_lock);
        m_multi = multi;
    }
    // The time-out bounds reaching the server: the connection and the server's greeting.
    // A server that has greeted is there; it may take its time over a refused login (many
    // hold back that answer on purpose), and the library's own answer limit bounds that.
    const auto start = std::chrono::steady_clock::now();
    bool timedOut = false;
    int running = 1;
    while (running) {
        if (curl_multi_perform(multi, &running) != CURLM_OK || !running) break;
        // The callbacks notice an abort only when data moves; this check covers connecting, login
        // and a stalled server.
        if (m_cancel) {
            run.aborted = true;
            break;
        }
        long waitMs = 1000;
        // With a time-out of 3000 and 2400 ms gone, the wait is cut to 600 ms; at 3000 ms nothing
        // is left and the loop ends. Once the server has answered, the wait is a plain second
        // again.
        if (timeout > 0 && !session.HasAnswered()) {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            const long left = static_cast<long>(timeout) - static_cast<long>(elapsed.count());
            if (left <= 0) {
                timedOut = true;
                break;
            }
            waitMs = std::min(waitMs, left);
        }
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(waitMs), nullptr);
    }
    {
        // Must come before the cleanup below: Abort then either wakes a live handle or finds null.
        std::lock_guard guard(m_lock);
        m_multi = nullptr;
    }
    // Leaving the loop early produces no completion message, so this starting value keeps an
    // unfinished transfer from counting as CURLE_OK.
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE) result = message->data.result;
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);

    // The order matters: an abort or a local error also surfaces as a library failure, so the
    // specific causes are tested before the general result.
    if (run.aborted) {
        error = kAborted;
        return false;
    }
    if (!run.localError.empty()) {
        error = run.localError;
        return false;
    }
    if (timedOut) {
        error = StepError(kConnectTimedOut, std::strerror(ETIMEDOUT));
        return false;
    }
    if (result != CURLE_OK) {
        // A time-out is the silence of the server, not what it said last.
        error = StepError(StepOf(result, download), result == CURLE_OPERATION_TIMEDOUT
                                                        ? session.Message(result)
                                                        : session.ResponseOrMessage(result));
        return false;
    }
    if (download) {
        const int fd = run.fd;
        // Cleared before closing, so SLocal does not close the descriptor again. The close comes
        // before the rename because it can still report a failed write, and the target must then
        // stay untouched.
        run.fd = -1;
        if (::close(fd) != 0) {
            error = StepError(kWriteLocal, std::strerror(errno));
            return false;
        }
        struct stat info{};
        // An existing target passes its permission bits on to the new file; without one, the part
        // file keeps those it was created with.
        if (::stat(local.c_str(), &info) == 0) ::chmod(partPath.c_str(), info.st_mode & 07777);
        // Replaces the target in one step. If it fails, keep is still false and SLocal removes the
        // part file.
        if (::rename(partPath.c_str(), local.c_str()) != 0) {
            error = StepError(kOpenDownload, std::strerror(errno));
            return false;
        }
        localFile.keep = true;
    }
    return true;
}
