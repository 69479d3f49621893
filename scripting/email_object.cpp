/*
 * Gives scripts an object whose fields describe a mail and whose Send has a background thread
 * compose it and deliver it by SMTP through libcurl. For SMTP, Send raises a flag in a state block
 * that object and worker share; the worker clears the flag, copies the settings under the object's
 * lock and then works on the copy alone, so scripts may change fields during an exchange. Failures
 * are posted as alerts, since Send has already returned. The destructor sets a cut time, clears
 * the running flag, waits for the worker and then detaches the object.
 */
#include "scripting/email_object.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/alert.h"
#include "core/base64.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "core/thread_services.h"
#include "core/main_thread_calls.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "scripting/curl_session.h"

namespace {

constexpr int kIdsConnectFailed = 8097;   // "C1007 Could not connect to server!, Error: %d"
constexpr int kIdsSendFailed = 8098;      // "C1008 Could not send message! Response: %s"
constexpr int kIdsBadAuthentication = 8108;
constexpr int kIdsSendHelp = 60833;
constexpr int kIdsInvalidParameter = 60930;

// An exchange that stalls this long (no byte either way) gives up.
constexpr long kStallSeconds = 60;
// What the end gives the sends accepted before it: the exchange's own stall time-out.
std::atomic<uint32_t> g_endGraceMs{kStallSeconds * 1000};

// Steady time, so a change of the wall clock neither shortens nor stretches the grace at the end.
// The destructor's cut time and the checks against it must both use this clock.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The login methods and their names, by method code.
struct SLoginName {
    // SendOverSmtp tests for 2 and 3 by number, so a change of a code here must be made there too.
    int32_t method;
    const char* name;
};
constexpr SLoginName kLoginNames[] = {{0, "NoLogin"}, {2, "AuthLogin"}, {3, "LoginPlain"}};

// Looks at bytes, not characters: a UTF-8 letter outside ASCII has bytes of 0x80 and above and
// fails. Empty text passes.
bool IsAscii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// A header text in the declared character set: as it is when plain ASCII, else one
// encoded word.
std::string HeaderText(const std::string& text, const std::string& charset) {
    // Line breaks go first, because one inside a header text would end the field and start
    // another.
    const std::string clean = WithoutLineBreaks(text);
    if (IsAscii(clean)) return clean;
    // With charset utf-8, the two bytes C3 A9 (e with an acute accent) become "=?utf-8?B?w6k=?=".
    // The flag keeps line breaks out of the Base64 text, since an encoded word may not contain
    // any.
    return "=?" + charset + "?B?" + Base64Encode(clean.data(), clean.size(), kBase64NoCrLf) + "?=";
}

// A display name with its address, or the bare address.
std::string Mailbox(const std::string& name, const std::string& address, const std::string& charset) {
    const std::string cleanAddress = WithoutLineBreaks(address);
    // ParseAddresses copies the address into an empty name, so equal texts mean that no display
    // name was given.
    if (name.empty() || name == address) return cleanAddress;
    std::string shown = HeaderText(name, charset);
    // An encoded word stays outside quotes, because mail readers do not decode one inside a quoted
    // string. A plain name is quoted, so a comma or full stop in it does not break the address
    // syntax.
    if (shown.rfind("=?", 0) != 0) {
        std::string quoted = "\"";
        for (char c : shown) {
            // A quote or backslash gets a backslash before it: Ann "A" Lee becomes "Ann \"A\" Lee"
            // with the outer quotes added.
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        shown = quoted + "\"";
    }
    return shown + " <" + cleanAddress + ">";
}

// Joins the entries for a To or Cc header. The result is empty when no entry has an address, which
// ComposeMessage uses to leave out the Cc line.
std::string MailboxList(const std::vector<CEmailObject::SAddress>& list, const std::string& charset) {
    std::string text;
    for (const auto& entry : list) {
        // SendOverSmtp skips the same entries for the envelope, so the headers show no one without
        // an address.
        if (entry.address.empty()) continue;
        if (!text.empty()) text += ", ";
        text += Mailbox(entry.name, entry.address, charset);
    }
    return text;
}

// The text with every line ended by CR LF.
std::string WithCrLf(const std::string& text) {
    std::string out;
    // Room for the added CR bytes if lines average 32 characters or more; shorter lines only make
    // the string grow again.
    out.reserve(text.size() + text.size() / 32 + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // Skips the LF of a CR LF pair so that it counts as one line end. A lone CR or a lone
            // LF also gives one CR LF.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// The date as a mail header gives it, in local time.
std::string MailDate() {
    // Mail dates need the English names whatever the locale, so they come from these tables and
    // not from the C library's formatting.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t now = std::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // Minutes east of UTC. The sign is printed apart from the digits: -12600 seconds gives -210
    // minutes and "-0330", and -30 minutes still gives "-0030" although its hour part is zero.
    const long offset = local.tm_gmtoff / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday],
                  local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
    return text;
}

// Joins the time in seconds with a counter shared by the whole process, so two mails composed
// within the same second still get different boundaries.
std::string NewBoundary() {
    static std::atomic<uint32_t> counter{0};
    char text[64];
    std::snprintf(text, sizeof text, "=_Part_%lx_%u", static_cast<unsigned long>(std::time(nullptr)),
                  counter.fetch_add(1));
    return text;
}

// The paths of an attachment list that name existing files.
std::vector<std::string> ExistingAttachments(const std::string& list) {
    std::vector<std::string> paths;
    size_t start = 0;
    // The bound includes the size itself: after a trailing separator start equals the size, substr
    // gives an empty path, and the next start ends the loop. For "a.txt; b.txt" (12 characters)
    // start runs 0, 6, 13.
    while (start <= list.size()) {
        size_t end = list.find_first_of(",;", start);
        if (end == std::string::npos) end = list.size();
        const std::string path = TrimWhiteSpace(list.substr(start, end - start));
        struct stat info{};
        // Directories, empty entries and paths that cannot be examined are dropped without a
        // message. Both separators always split, so a path that contains a comma or semicolon is
        // looked up in pieces.
        if (!path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) paths.push_back(path);
        start = end + 1;
    }
    return paths;
}

// The file name of a path as a quoted header parameter may hold it.
std::string AttachmentName(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A quote or backslash would end or alter the quoted parameter, and a line break would end the
    // header line.
    std::erase_if(name, [](char c) { return c == '"' || c == '\\' || c == '\r' || c == '\n'; });
    return name;
}

// The reading position in a message that libcurl pulls piece by piece. The text is borrowed and
// must outlive the transfer.
struct SUpload {
    const std::string* text;
    size_t offset = 0;
};

// Called by libcurl for the next piece, at most size * count bytes. Once the offset reaches the
// end it returns 0, which tells libcurl that the upload is complete.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* data) {
    auto& upload = *static_cast<SUpload*>(data);
    const size_t n = std::min(size * count, upload.text->size() - upload.offset);
    std::copy_n(upload.text->data() + upload.offset, n, buffer);
    upload.offset += n;
    return n;
}

// Cuts the exchange once the end's time for it has passed.
int CutAfter(void* cutAtMs, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero answer makes libcurl stop with CURLE_ABORTED_BY_CALLBACK. The cut time starts at
    // INT64_MAX, so nothing is cut until the destructor stores a real one.
    return SteadyMs() < static_cast<std::atomic<int64_t>*>(cutAtMs)->load(std::memory_order_relaxed) ? 0 : 1;
}

// The alert for a mail the end dropped: its subject and envelope recipients.
std::string DroppedAtTheEnd(const CEmailObject::SSettings& s) {
    std::string recipients;
    for (const std::string* list : {&s.to, &s.cc, &s.bcc})
        for (const CEmailObject::SAddress& entry : CEmailObject::ParseAddresses(*list)) {
            if (entry.address.empty()) continue;
            if (!recipients.empty()) recipients += ", ";
            recipients += entry.address;
        }
    // Line breaks are taken out of the subject so that it stays within one line of the alert.
    return "The email \"" + WithoutLineBreaks(s.subject) + "\" to " + (recipients.empty() ? "nobody" : recipients) +
           " was not sent: the server had not taken it when the program ended";
}

// Picks the alert: these results mean no connection was made, so the system's error number is
// shown. For other failures the server's response or libcurl's message says more.
bool IsConnectFailure(CURLcode result) {
    return result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST ||
           result == CURLE_COULDNT_RESOLVE_PROXY;
}

} // namespace

// The script members' handlers.
struct SEmailMembers {
    static CEmailObject& Self(void* owner) { return *static_cast<CEmailObject*>(owner); }

    static int Send(CChannelSpecifier&, CValue&, std::string&, void* owner, int) {
        CEmailObject& self = Self(owner);
        if (self.m_mapi) {
            // The call captures nothing, so it can still run after this object is gone.
            QueueMainThreadCall([] { CEmailObject::SendThroughMapi(); });
            return 1;
        }
        self.StartWorker();
        return 1;
    }

    // Reads give the method's name; assignments take one of the three names.
    static int Authenticate(CChannelSpecifier&, CValue& value, std::string& error, void* owner, int assign) {
        CEmailObject& self = Self(owner);
        if (!assign) {
            for (const SLoginName& entry : kLoginNames)
                if (entry.method == self.m_loginMethod) value.SetString(entry.name);
            return 1;
        }
        const std::string text = value.GetString();
        for (const SLoginName& entry : kLoginNames) {
            if (IsSameName(text, entry.name)) {
                self.m_loginMethod = entry.method;
                return 1;
            }
        }
        // An unknown name leaves the earlier method in force.
        return SetErrorTextFromResource(kIdsBadAuthentication, error);
    }
};

// What the worker shares with the object.
struct CEmailObject::SWorkerState {
    // Cleared at the end: the worker leaves once no accepted send waits.
    std::atomic<int32_t> running{1};
    // A Send accepted and not composed yet; the Sends made meanwhile give this one.
    std::atomic<int32_t> sendWanted{0};
    // From the end, when an exchange still under way is cut (steady clock, ms).
    std::atomic<int64_t> cutAtMs{INT64_MAX};
    // Held while the worker copies the settings, so the destructor cannot finish in the middle of
    // that copy. The worker takes m_lock inside it; code that holds m_lock must therefore not take
    // this one.
    std::mutex ownerLock;
    CEmailObject* owner = nullptr; // null once the object goes (owner lock)
};

// Returns the previous grace so that a test can put it back. The destructor reads the value once,
// so a change affects objects destroyed afterwards.
uint32_t CEmailObject::SetEndGraceForTesting(uint32_t ms) {
    return g_endGraceMs.exchange(ms);
}

CEmailObject::CEmailObject() : m_state(std::make_shared<SWorkerState>()) {
    // No lock is needed yet: the worker is first created by StartWorker.
    m_state->owner = this;
    CkvObject::SetName("Email");
    AddFunction("Send", kIdsSendHelp, &SEmailMembers::Send, this, 1, 0, 0, 1);
    AddFunction("strAuthenticate", kNoMemberHelp, &SEmailMembers::Authenticate, this, 1, 1, 1, 1);
    AddFunction("Authenticate", kNoMemberHelp, &SEmailMembers::Authenticate, this, 1, 1, 1, 0);
    struct SText {
        const char* name;
        std::string* field;
    };
    // One table serves two registrations: "strHost" and "Host" both point at m_host, so a value
    // set under one name is read under the other. The pointers lead into this object, not into the
    // table, which may go when the constructor returns.
    const SText texts[] = {{"Host", &m_host},       {"UserName", &m_userName}, {"Password", &m_password},
                           {"Encoding", &m_encoding}, {"To", &m_to},         {"CC", &m_cc},
                           {"Subject", &m_subject}, {"File", &m_file},         {"ReplyAddress", &m_replyAddress},
                           {"ReplyName", &m_replyName}, {"BCC", &m_bcc},     {"Body", &m_body}};
    for (const SText& text : texts) AddVariable(std::string("str") + text.name, kMemberText, text.field, 1, 1, 1, 1);
    AddVariable("AutoDial", kMemberInt32, &m_autoDial, 1, 1, 1, 1);
    AddVariable("Mime", kMemberInt32, &m_mime, 1, 1, 1, 1);
    AddVariable("HTML", kMemberInt32, &m_html, 1, 1, 1, 1);
    AddVariable("MAPI", kMemberInt32, &m_mapi, 1, 1, 1, 1);
    AddVariable("Resolve", kMemberInt32, &m_resolve, 1, 1, 1, 1);
    AddVariable("Shared", kMemberInt32, &m_shared, 1, 1, 1, 1);
    AddVariable("Port", kMemberUnsigned, &m_port, 1, 1, 1, 1);
    for (const SText& text : texts) AddVariable(text.name, kMemberText, text.field, 1, 1, 0, 1);
}

CEmailObject::~CEmailObject() {
    const uint32_t grace = g_endGraceMs.load();
    // Stored before running is cleared with release order, so a worker that sees running at 0 also
    // sees the cut time. In the other order it could start its last exchange without a limit.
    m_state->cutAtMs.store(SteadyMs() + grace, std::memory_order_relaxed);
    m_state->running.store(0, std::memory_order_release);
    // The worker's sends end by the cut; it is then given the usual time to stop.
    if (const std::shared_ptr<CWorkerThread> worker = WakeThreadToStop(m_worker))
        AwaitThreadStop(worker, m_worker, StopThreadDeadline() + std::chrono::milliseconds(grace));
    {
        // Waits for a copy of the settings in progress. If the wait above gave up on the worker,
        // it finds null here later and leaves the object alone; the state block itself lives on
        // through the worker's own shared pointer.
        std::lock_guard guard(m_state->ownerLock);
        m_state->owner = nullptr;
    }
    m_worker.Clear();
}

int CEmailObject::SetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    std::lock_guard guard(m_lock);
    // An assignment to Authenticate answers as its handler does, so a wrong name fails it.
    const int index = spec.GetSegmentIndex();
    std::string segment;
    spec.GetNextSegment(segment);
    if (IsSameName(segment, "Authenticate") || IsSameName(segment, "strAuthenticate")) {
        if (SEmailMembers::Authenticate(spec, value, error, this, 1)) return 1;
        spec.SetSegmentIndex(index);
        return 0;
    }
    spec.SetSegmentIndex(index);
    return CExposer::SetMember(spec, value, error);
}

int CEmailObject::GetMember(CChannelSpecifier& spec, CValue& value, std::string& error) {
    // The same lock guards the other accessors and CopySettings, so a text field is never read
    // while another thread replaces it.
    std::lock_guard guard(m_lock);
    return CExposer::GetMember(spec, value, error);
}

int CEmailObject::SetMemberText(const std::string& name, const std::string& text) {
    std::lock_guard guard(m_lock);
    return CExposer::SetMemberText(name, text);
}

int CEmailObject::SetMemberNumber(const std::string& name, double number) {
    std::lock_guard guard(m_lock);
    return CExposer::SetMemberNumber(name, number);
}

int CEmailObject::GetMemberText(const std::string& name, std::string& text) {
    std::lock_guard guard(m_lock);
    return CExposer::GetMemberText(name, text);
}

CEmailObject::SSettings CEmailObject::CopySettings() const {
    // One lock over the whole copy keeps fields from different moments out of one mail, apart from
    // changes a script makes between its own assignments. Composing and sending then need no lock,
    // so a slow server does not block scripts.
    std::lock_guard guard(m_lock);
    SSettings s;
    s.host = m_host;
    s.userName = m_userName;
    s.password = m_password;
    s.encoding = m_encoding;
    s.to = m_to;
    s.cc = m_cc;
    s.subject = m_subject;
    s.file = m_file;
    s.replyAddress = m_replyAddress;
    s.replyName = m_replyName;
    s.bcc = m_bcc;
    s.body = m_body;
    s.loginMethod = m_loginMethod;
    s.mime = m_mime;
    s.html = m_html;
    s.port = m_port;
    return s;
}

// Splits at commas and semicolons. "Ann <a@b>; c@d" gives the pairs (Ann, a@b) and (c@d, c@d). An
// entry with "<" but no ">" keeps its name and gets an empty address, so callers must test the
// address before using it.
std::vector<CEmailObject::SAddress> CEmailObject::ParseAddresses(const std::string& list) {
    std::vector<SAddress> entries;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find_first_of(",;", start);
        if (end == std::string::npos) end = list.size();
        const std::string entry = list.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        SAddress pair;
        const size_t open = entry.find('<');
        if (open == std::string::npos) {
            pair.address = entry;
        } else {
            pair.name = entry.substr(0, open);
            const size_t close = entry.find('>', open);
            if (close != std::string::npos) pair.address = entry.substr(open + 1, close - open - 1);
        }
        pair.name = TrimWhiteSpace(WithoutLineBreaks(pair.name));
        pair.address = TrimWhiteSpace(WithoutLineBreaks(pair.address));
        if (pair.name.empty()) pair.name = pair.address;
        // Drops entries that hold only blanks or an empty pair of angle brackets.
        if (pair.name.empty() && pair.address.empty()) continue;
        entries.push_back(std::move(pair));
    }
    return entries;
}

// Builds the full message, headers and body, from the copied settings. Date and boundary come from
// the caller, so the same settings and files give the same text. Bcc appears in no header; those
// recipients are known only to the envelope that SendOverSmtp builds.
std::string CEmailObject::ComposeMessage(const SSettings& s, const std::string& date, const std::string& boundary) {
    std::string charset = WithoutLineBreaks(s.encoding);
    // The name is placed inside a quoted charset parameter, which either character would break.
    std::erase_if(charset, [](char c) { return c == '"' || c == '\\'; });
    const std::vector<std::string> attachments = s.file.empty() ? std::vector<std::string>{}
                                                                 : ExistingAttachments(s.file);
    // An attachment needs the multipart form, so an existing file forces it even when Mime is 0. A
    // list whose files are all missing does not.
    const bool mime = s.mime != 0 || !attachments.empty();
    const std::string from = s.replyName.empty() ? WithoutLineBreaks(s.replyAddress)
                                                 : Mailbox(s.replyName, s.replyAddress, charset);

    std::string text;
    text += "Date: " + date + "\r\n";
    text += "From: " + from + "\r\n";
    text += "Reply-To: " + from + "\r\n";
    text += "To: " + MailboxList(ParseAddresses(s.to), charset) + "\r\n";
    const std::string cc = MailboxList(ParseAddresses(s.cc), charset);
    if (!cc.empty()) text += "Cc: " + cc + "\r\n";
    if (!s.subject.empty()) text += "Subject: " + HeaderText(s.subject, charset) + "\r\n";
    text += "MIME-Version: 1.0\r\n";

    const std::string bodyType = std::string(s.html ? "text/html" : "text/plain") + "; charset=\"" + charset + "\"";
    const std::string body = WithCrLf(s.body);
    // Bytes of 0x80 and above may not be labelled 7bit. The body is sent as it stands in both
    // cases and only the label differs.
    const std::string bodyEncoding = IsAscii(body) ? "7bit" : "8bit";
    if (!mime) {
        text += "Content-Type: " + bodyType + "\r\n";
        text += "Content-Transfer-Encoding: " + bodyEncoding + "\r\n\r\n";
        text += body;
        return text;
    }
    text += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    // Text before the first boundary; readers that understand multipart messages do not show it.
    text += "This is a multi-part message in MIME format.\r\n";
    if (!s.body.empty()) {
        // The line break before the two hyphens belongs to the delimiter, not to the part before
        // it. The blank line after the part's headers starts its content.
        text += "\r\n--" + boundary + "\r\n";
        text += "Content-Type: " + bodyType + "\r\n";
        text += "Content-Transfer-Encoding: " + bodyEncoding + "\r\n\r\n";
        text += body;
        text += "\r\n";
    }
    for (const std::string& path : attachments) {
        std::ifstream in(path, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string name = AttachmentName(path);
        text += "\r\n--" + boundary + "\r\n";
        text += "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n";
        text += "Content-Transfer-Encoding: base64\r\n";
        text += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
        text += Base64Encode(content.data(), content.size());
        text += "\r\n";
    }
    // Two more hyphens after the boundary mark the end of the last part.
    text += "\r\n--" + boundary + "--\r\n";
    return text;
}

void CEmailObject::StartWorker() {
    // Set before the worker is created or woken, so the worker finds it whichever way it comes to
    // look. Several Sends before the worker takes the flag make one mail, with the settings as
    // they are when copied.
    m_state->sendWanted.store(1, std::memory_order_release);
    std::shared_ptr<CWorkerThread> worker;
    {
        // Keeps two Sends at once from creating two workers. The thread is resumed only after
        // m_worker holds it.
        std::lock_guard guard(m_workerLock);
        worker = m_worker.Get();
        if (!worker) {
            // The lambda holds the state block and not this object, which the thread may outlive.
            worker = CWorkerThread::Create([state = m_state] { return WorkerLoop(state); },
                                           THREAD_PRIORITY_BELOW_NORMAL, true);
            m_worker.Set(worker);
            worker->Resume();
        }
    }
    // The queued call does nothing itself; it serves to end the worker's alertable sleep.
    QueueApc(*worker, NoOpApc, 0);
}

uint32_t CEmailObject::WorkerLoop(const std::shared_ptr<SWorkerState>& state) {
    for (;;) {
        // Cleared before the settings are copied, so a Send during the exchange raises it anew and
        // gets a mail of its own. It is tested before running, so a Send accepted before the end
        // is still taken up.
        if (state->sendWanted.exchange(0, std::memory_order_acq_rel)) {
            try {
                SendOverSmtp(*state);
            } catch (...) {
                // An exception must not leave the thread function, as that would end the program.
                // The loop goes on, so later Sends still work.
                PostAlert("Unknown error trying to send email");
            }
            continue;
        }
        if (!state->running.load(std::memory_order_acquire)) break;
        SleepAlertable(kInfinite);
    }
    return 0;
}

void CEmailObject::SendOverSmtp(SWorkerState& state) {
    SSettings s;
    {
        // Keeps the object alive for the copy only; it is released before any network work, or the
        // destructor would wait here for the whole exchange.
        std::lock_guard guard(state.ownerLock);
        if (!state.owner) return;
        s = state.owner->CopySettings();
    }
    // A send may be taken up only after the grace has run out, for instance behind a slow one. It
    // is then reported instead of started.
    if (SteadyMs() >= state.cutAtMs.load(std::memory_order_relaxed)) {
        PostAlert(DroppedAtTheEnd(s));
        return;
    }
    const std::string message = ComposeMessage(s, MailDate(), NewBoundary());
    // "AutoDial": the system keeps its network up by itself; there is nothing to dial.
    CCurlSession session;
    if (!session.IsValid()) throw std::runtime_error("no transfer handle");
    const bool login = s.loginMethod == 2 || s.loginMethod == 3;
    // A line break in these values could split an SMTP command. User name and password are checked
    // only when a login will use them.
    if (s.host.empty() || HasLineBreak(s.host) || (login && (HasLineBreak(s.userName) || HasLineBreak(s.password)))) {
        PostAlert(FormatStringResource(kIdsSendFailed, {LoadStringResource(kIdsInvalidParameter)}));
        return;
    }
    session.Prepare("smtp");
    CURL* curl = session.Handle();
    // Only the low 16 bits of the port count: 65561 gives 25.
    const std::string url = "smtp://" + UrlHost(s.host) + ":" + std::to_string(s.port & 0xFFFF) + "/";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // An empty reply address gives "<>", the empty sender of SMTP.
    const std::string sender = "<" + WithoutLineBreaks(s.replyAddress) + ">";
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, sender.c_str());
    // The envelope takes To, Cc and Bcc alike. libcurl keeps a pointer to this list and does not
    // copy it, so it may be freed only after Perform.
    curl_slist* recipients = nullptr;
    for (const std::string* list : {&s.to, &s.cc, &s.bcc})
        for (const SAddress& entry : ParseAddresses(*list))
            if (!entry.address.empty()) recipients = curl_slist_append(recipients, entry.address.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    if (login) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, s.userName.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, s.password.c_str());
        // Ties libcurl to the chosen mechanism; otherwise it would pick one from those the server
        // offers.
        curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, s.loginMethod == 2 ? "AUTH=LOGIN" : "AUTH=PLAIN");
    }
    SUpload upload{&message};
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kStallSeconds);
    // Less than one byte a second for 60 seconds ends the transfer. The total time has no limit,
    // so a large mail on a slow but moving line gets through.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    // libcurl calls the progress function only when this option is 0; without it the end could not
    // cut an exchange.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CutAfter);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state.cutAtMs);

    const CURLcode result = session.Perform();
    curl_slist_free_all(recipients);
    if (result == CURLE_OK) return;
    // Tested first because the cut comes from this program, so neither the server's response nor a
    // system error would explain it.
    if (result == CURLE_ABORTED_BY_CALLBACK) PostAlert(DroppedAtTheEnd(s));
    else if (IsConnectFailure(result)) PostAlert(FormatStringResource(kIdsConnectFailed, {session.OsErrno()}));
    else PostAlert(FormatStringResource(kIdsSendFailed, {session.ResponseOrMessage(result)}));
}

// Posts two alerts and sends nothing. It uses no member of the object, which lets Send queue it
// for the main thread.
void CEmailObject::SendThroughMapi() {
    PostAlert("MapiError::Initialise, Mapi is not installed on this computer");
    PostAlert("Couldn't login to MAPI! Error:0");
}
