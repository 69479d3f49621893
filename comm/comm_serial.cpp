/*
 * Runs a port on a serial device, with settings frozen at open time. OpenPort copies the public
 * members under the open lock, and OpenLocked opens the line from that copy, so a later reopen
 * ignores members changed since. ReadPort and WritePort each take a use of the descriptor and open
 * the line on demand. A read that finds the line hung up closes it, and the next transfer opens it
 * again.
 */
#include "comm/comm_serial.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "comm/comm_windows.h"
#include "core/alert.h"
#include "core/registry_settings.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "platform/descriptor_wait.h"

KV_IMPLEMENT_DYNCREATE(CCommSerial, CCommBase)

namespace {

// A read waits this long for a byte; a write this long per byte, plus the constant.
constexpr uint32_t kReadWaitMs = 50;
constexpr uint32_t kWriteMsPerByte = 10;
constexpr uint32_t kWriteConstantMs = 10;
// The read thread's pause while the line cannot be opened.
constexpr uint32_t kRetryMs = 250;

std::string OpenAlert(uint32_t port, const std::string& what) {
    return "Unable to initialize Com" + std::to_string(port) + ": " + what;
}

CCommSerial& Serial(void* owner) { return *static_cast<CCommSerial*>(owner); }

} // namespace

CCommSerial::CCommSerial() {
    static const CExposerMembers members = CExposerMembers::Build(*this, [](auto& t, CCommSerial& c) {
        t.AddVariable("Baud", kMemberUnsigned, &c.Baud, 1, 1, 1, 1);
        t.AddVariable("ByteSize", kMemberUnsigned, &c.ByteSize, 1, 1, 1, 1);
        t.AddVariable("CTS", kMemberInt32, &c.CTS, 1, 1, 1, 1);
        t.AddVariable("DSR", kMemberInt32, &c.DSR, 1, 1, 1, 1);
        t.AddVariable("DSRSens", kMemberInt32, &c.DSRSens, 1, 1, 1, 1);
        t.AddVariable("DTRControl", kMemberUnsigned, &c.DTRControl, 1, 1, 1, 1);
        t.AddVariable("FlowControl", kMemberText, &c.FlowControl, 1, 1, 1, 1);
        t.AddVariable("Parity", kMemberUnsigned, &c.Parity, 1, 1, 1, 1);
        t.AddVariable("Port", kMemberUnsigned, &c.Port, 1, 1, 1, 1);
        t.AddVariable("RTSControl", kMemberUnsigned, &c.RTSControl, 1, 1, 1, 1);
        t.AddVariable("StopBits", kMemberUnsigned, &c.StopBits, 1, 1, 1, 1);
        t.AddFunction("SetCommBreak", kNoMemberHelp, &CCommSerial::ScriptSetBreak, &c, 1, 0, 0, 1);
        t.AddFunction("ClearCommBreak", kNoMemberHelp, &CCommSerial::ScriptClearBreak, &c, 1, 0, 0, 1);
    });
    UseClassMembers(members);
}

CCommSerial::~CCommSerial() {
    // The threads use m_line and this class's overrides, so they must end before either goes away.
    StopThreads();
    m_line.Close();
}

// A machine setting wins over the default; without one, port 3 gives /dev/ttyS2. The port must be
// at least 1, because 0 - 1 wraps in unsigned arithmetic; OpenLocked turns 0 away before it calls
// this.
std::string CCommSerial::DevicePath(uint32_t port) {
    const std::string set = GetRegistryString("COM" + std::to_string(port), "", "SerialPorts");
    if (!set.empty()) return set;
    return "/dev/ttyS" + std::to_string(port - 1);
}

// --- Opening ------------------------------------------------------------------------------

int CCommSerial::OpenPort() {
    std::lock_guard lock(m_openLock);
    m_nOpenPort = Port;
    m_settings.baud = Baud;
    m_settings.byteSize = ByteSize;
    m_settings.parity = Parity;
    m_settings.stopBits = StopBits;
    m_settings.flow = SelectSerialFlow(FlowControl, CTS, DSR, DSRSens, DTRControl, RTSControl);
    return OpenLocked();
}

int CCommSerial::OpenLocked() {
    if (m_nOpenPort == 0) return 0;
    // The old descriptor goes first, so a failed open leaves the port closed and the next transfer
    // tries again.
    m_line.Close();
    ESerialOpenFailure failure = ESerialOpenFailure::kNone;
    const std::string path = DevicePath(m_nOpenPort);
    const int fd = OpenSerialLine(path, m_settings, failure);
    switch (failure) {
    case ESerialOpenFailure::kNone:
        m_line.Set(fd, false);
        return 1;
    case ESerialOpenFailure::kMissing:
        PostAlert(OpenAlert(m_nOpenPort, "No such device " + path));
        return 0;
    case ESerialOpenFailure::kAccess:
        PostAlert(OpenAlert(m_nOpenPort, "Can't access port, probably in use by another app"));
        return 0;
    case ESerialOpenFailure::kReadSettings: return 0;
    case ESerialOpenFailure::kSettings:
        PostAlert(OpenAlert(m_nOpenPort, "Can't set port settings"));
        return 0;
    }
    return 0;
}

CPortDescriptor::CUse CCommSerial::UseOrReopen() {
    CPortDescriptor::CUse use = m_line.Use();
    if (use) return use;
    std::lock_guard lock(m_openLock);
    use = m_line.Use(); // the other thread may have opened it meanwhile
    if (!use && OpenLocked()) use = m_line.Use();
    return use;
}

void CCommSerial::ClosePort() {
    std::lock_guard lock(m_openLock);
    m_line.Close();
}

void CCommSerial::CloseHungUpLine(CPortDescriptor::CUse& use) {
    // The number must be read before Release, while the use still refers to the line that failed.
    const uint64_t generation = use.Generation();
    use.Release();
    std::lock_guard lock(m_openLock);
    // Only the line that hung up: a reopen on the other thread may have replaced it.
    m_line.CloseIfCurrent(generation);
}

// --- Transfers ----------------------------------------------------------------------------

int CCommSerial::ReadPort(uint8_t& byte) {
    CPortDescriptor::CUse use = UseOrReopen();
    if (!use) {
        SleepAlertable(kRetryMs); // a stop's APC ends it at once
        return 0;
    }
    // Allows one wait per call. With nothing to read, the first pass gets EAGAIN or 0 and waits up
    // to 50 ms; if the wait reports data, the second pass reads it, and if that pass is empty too,
    // the line counts as hung up. EINTR repeats the read without touching this flag.
    bool waited = false;
    for (;;) {
        const ssize_t n = read(use.Fd(), &byte, 1);
        if (n == 1) return 1;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) break; // the line is gone (EIO after a hang-up)
        // Nothing there. A line that reported itself ready and still gives nothing has
        // hung up.
        if (waited) break;
        const uint32_t wait = WaitForDescriptorAlertable(use.Fd(), kDescriptorReadable, kReadWaitMs);
        // A timeout or an interrupted wait says nothing against the line, which stays open for the
        // next call.
        if (wait != kWaitObject0) return 0;
        waited = true;
    }
    CloseHungUpLine(use);
    return 0;
}

int CCommSerial::WritePort(const std::string& text, uint16_t) {
    CPortDescriptor::CUse use = UseOrReopen();
    if (!use) return 0;
    // The clock starts once the line is open, so time spent reopening does not count. A 100-byte
    // text gets 10 * 100 + 10 = 1010 ms, and the constant leaves even an empty text 10 ms.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(uint64_t{kWriteMsPerByte} * text.size() + kWriteConstantMs);
    return WriteAllWithin(use, text, deadline) ? 1 : 0;
}

int CCommSerial::DiscardInput() { return 1; }

bool CCommSerial::RetriesOpen() {
    // The test uses the number taken by the last OpenPort, so a change to Port alone does not
    // start or stop the retries.
    std::lock_guard lock(m_openLock);
    return m_nOpenPort != 0;
}

int CCommSerial::SetBreak(bool on) {
    // This takes a plain use, not UseOrReopen, so asking for a break never opens a closed line.
    CPortDescriptor::CUse use = m_line.Use();
    if (use) SetSerialLineBreak(use.Fd(), on);
    return 1;
}

int CCommSerial::Configure(int flag) {
    CCommWindows* windows = GetCommWindowsOnGuiThread();
    std::string name;
    if (!windows || !windows->EditSerialPort(*this, flag != 0, name)) return 0;
    return FinishConfigure(name);
}

int CCommSerial::GetPortParameter(int code, double& value) {
    if (code == 1) {
        value = Baud;
        return 1;
    }
    if (code == 2) {
        value = 1.0;
        return 1;
    }
    return CCommBase::GetPortParameter(code, value);
}

// --- Archive and script members -------------------------------------------------------------

void CCommSerial::Serialize(CArchive& ar) {
    CCommBase::Serialize(ar);
    if (ar.IsStoring()) {
        // Both branches must list the fields in the same order, since only values are written,
        // without names.
        ar << int32_t{1} << Port << Baud << ByteSize << CTS << DSR << DSRSens << DTRControl << FlowControl << Parity
           << RTSControl << StopBits;
    } else {
        int32_t version = 0;
        ar >> version >> Port >> Baud >> ByteSize >> CTS >> DSR >> DSRSens >> DTRControl >> FlowControl >> Parity >>
            RTSControl >> StopBits;
        // Until here only the members hold the loaded values; InitComm, run after the last field
        // is read, applies them.
        InitComm();
    }
}

int CCommSerial::ScriptSetBreak(CChannelSpecifier&, CValue& value, std::string&, void* owner, int) {
    value.SetNumber(Serial(owner).SetBreak(true));
    return 1;
}

int CCommSerial::ScriptClearBreak(CChannelSpecifier&, CValue& value, std::string&, void* owner, int) {
    value.SetNumber(Serial(owner).SetBreak(false));
    return 1;
}
