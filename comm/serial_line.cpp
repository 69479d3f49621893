#include "comm/serial_line.h"

// The termios2 interface sets any rate (BOTHER); it comes from the kernel's headers, which
// cannot be mixed with the C library's <termios.h>, so this file uses ioctls only.
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "core/string_ops.h"

SSerialFlow SelectSerialFlow(const std::string& flowControl, int32_t cts, int32_t dsr, int32_t dsrSensitivity,
                             uint32_t dtrControl, uint32_t rtsControl) {
    SSerialFlow flow; // "None": DTR and RTS enabled, nothing else
    if (IsSameName(flowControl, "None")) return flow;
    if (IsSameName(flowControl, "Hardware")) {
        flow.rtsControl = 2;
        return flow;
    }
    if (IsSameName(flowControl, "Xon/Xoff")) {
        flow.xonXoffOut = flow.xonXoffIn = true;
        return flow;
    }
    flow.ctsOutFlow = (cts & 1) != 0;
    flow.dsrOutFlow = (dsr & 1) != 0;
    flow.dsrSensitivity = (dsrSensitivity & 1) != 0;
    flow.dtrControl = dtrControl & 3;
    flow.rtsControl = rtsControl & 3;
    return flow;
}

SSerialLinePlan PlanSerialLine(const SSerialFlow& flow) {
    SSerialLinePlan plan;
    plan.hardwareFlow = flow.ctsOutFlow || flow.rtsControl == 2;
    plan.xonOut = flow.xonXoffOut;
    plan.xonIn = flow.xonXoffIn;
    plan.dtr = flow.dtrControl == 0 ? 0 : 1;
    switch (flow.rtsControl) {
    case 0: plan.rts = 0; break;
    case 1: plan.rts = 1; break;
    default: plan.rts = -1; break;
    }
    plan.rs485 = flow.rtsControl == 3;
    return plan;
}

namespace {

// Fills the line settings into the tty's termios; false for a value out of range.
bool ApplySettings(const SSerialSettings& settings, const SSerialLinePlan& plan, termios2& tio) {
    if (settings.baud == 0) return false;
    // Raw bytes both ways: no line editing, echo, signals or translations.
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag |= CREAD | CLOCAL;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;

    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = settings.baud;
    tio.c_ospeed = settings.baud;

    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    if (settings.byteSize < 5 || settings.byteSize > 8) return false;
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | kSizes[settings.byteSize - 5];

    tio.c_cflag &= ~(PARENB | PARODD | CMSPAR);
    switch (settings.parity) {
    case 0: break;
    case 1: tio.c_cflag |= PARENB | PARODD; break;
    case 2: tio.c_cflag |= PARENB; break;
    case 3: tio.c_cflag |= PARENB | CMSPAR | PARODD; break; // mark
    case 4: tio.c_cflag |= PARENB | CMSPAR; break;          // space
    default: return false;
    }

    // One and a half stop bits is what a UART sends for two with five data bits.
    if (settings.stopBits > 2) return false;
    if (settings.stopBits == 0)
        tio.c_cflag &= ~CSTOPB;
    else
        tio.c_cflag |= CSTOPB;

    if (plan.hardwareFlow)
        tio.c_cflag |= CRTSCTS;
    else
        tio.c_cflag &= ~CRTSCTS;
    if (plan.xonOut) tio.c_iflag |= IXON;
    if (plan.xonIn) tio.c_iflag |= IXOFF;
    return true;
}

// Modem lines and RS-485 mode: best effort, a device without them (a pty) keeps going.
void ApplyLines(int fd, const SSerialLinePlan& plan) {
    const int dtr = TIOCM_DTR;
    ioctl(fd, plan.dtr ? TIOCMBIS : TIOCMBIC, &dtr);
    if (plan.rts >= 0) {
        const int rts = TIOCM_RTS;
        ioctl(fd, plan.rts ? TIOCMBIS : TIOCMBIC, &rts);
    }
    serial_rs485 rs485{};
    if (ioctl(fd, TIOCGRS485, &rs485) != 0) return;
    const bool enabled = (rs485.flags & SER_RS485_ENABLED) != 0;
    if (enabled == plan.rs485) return;
    if (plan.rs485) {
        rs485.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
        rs485.flags &= ~SER_RS485_RTS_AFTER_SEND;
    } else {
        rs485.flags &= ~SER_RS485_ENABLED;
    }
    ioctl(fd, TIOCSRS485, &rs485);
}

} // namespace

int OpenSerialLine(const std::string& path, const SSerialSettings& settings, ESerialOpenFailure& failure) {
    failure = ESerialOpenFailure::kAccess;
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENODEV || errno == ENXIO) failure = ESerialOpenFailure::kMissing;
        return -1;
    }
    auto fail = [&](ESerialOpenFailure step) {
        close(fd);
        failure = step;
        return -1;
    };
    // Another port (here or in another process) holding the device keeps it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(ESerialOpenFailure::kAccess);
    ioctl(fd, TIOCEXCL);

    termios2 tio{};
    if (ioctl(fd, TCGETS2, &tio) != 0) return fail(ESerialOpenFailure::kReadSettings);
    const SSerialLinePlan plan = PlanSerialLine(settings.flow);
    if (!ApplySettings(settings, plan, tio) || ioctl(fd, TCSETS2, &tio) != 0)
        return fail(ESerialOpenFailure::kSettings);
    ApplyLines(fd, plan);
    failure = ESerialOpenFailure::kNone;
    return fd;
}

bool ReadSerialLineBaud(int fd, uint32_t& baud) {
    termios2 tio{};
    if (ioctl(fd, TCGETS2, &tio) != 0) return false;
    baud = tio.c_ospeed;
    return true;
}

bool SetSerialLineBreak(int fd, bool on) { return ioctl(fd, on ? TIOCSBRK : TIOCCBRK) == 0; }
