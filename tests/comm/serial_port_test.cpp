// The serial port over socat pty pairs and a pty of the test's own: traffic both ways, the
// open failures and their alerts, the reopen of a line that comes back, the flow-control
// table and line settings as the tty keeps them, and the archive form.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "comm/comm_serial.h"
#include "comm/serial_line.h"
#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "core/registry_settings.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "platform/archive.h"
#include "platform/settings_store.h"
#include "platform/thread.h"
#include "scripting/class_table.h"
#include "tests/comm/port_test_support.h"
#include "tests/comm/socat_pair.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/kept_state.h"
#include "tests/support/temp_dir.h"

namespace {

std::string AccessAlert(int port) {
    return "Unable to initialize Com" + std::to_string(port) + ": Can't access port, probably in use by another app";
}

std::string MissingAlert(int port, const std::string& path) {
    return "Unable to initialize Com" + std::to_string(port) + ": No such device " + path;
}

// A pty whose far end the port opens; the test reads the line's settings through it.
struct SPty {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    std::string slave;
    SPty() {
        EXPECT_GE(master, 0);
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        slave = ptsname(master);
    }
    ~SPty() { close(master); }
    termios Settings() const {
        termios tio{};
        EXPECT_EQ(tcgetattr(master, &tio), 0); // a master reports its far end's settings
        return tio;
    }
};

class SerialPort : public testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        ASSERT_TRUE(m_pair.Start());
        SetCom(7, m_pair.EndA());
        SetCom(8, m_pair.EndB());
        DrainAlertQueue();
    }
    void TearDown() override { DrainAlertQueue(); }

    static void SetCom(uint32_t port, const std::string& path) {
        SetRegistryString(path, "COM" + std::to_string(port), "SerialPorts");
    }
    CCommSerial* Make(uint32_t port) {
        auto* serial = new CCommSerial;
        serial->Port = port;
        m_registry.RegisterObject(serial);
        return serial;
    }

    // The COM settings are machine settings, the process's: each case starts without any and
    // leaves them as it found them, once its ports are gone.
    CKeptFile m_machine{CSettingsStore::ConfigFolder() + "machine.conf"};
    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
    CSocatPair m_pair{m_dir.Path()};
};

TEST_F(SerialPort, BytesBothWaysThroughListenersAndRead) {
    CCommSerial* a = Make(7);
    CCommSerial* b = Make(8);
    ASSERT_EQ(a->InitComm(), 1);
    ASSERT_EQ(b->InitComm(), 1);
    a->SetTimeout(10000);
    b->SetTimeout(10000);
    SRecorder heard;
    b->AddListener(&SRecorder::Listen, heard.Owner());

    ASSERT_EQ(a->Write("hi\r", 0), 1);
    std::string out;
    ASSERT_EQ(b->ReadUntil(13, out), 1);
    EXPECT_EQ(out, "hi\r");
    ASSERT_TRUE(heard.AwaitCount(3));
    const std::vector<std::pair<std::string, int>> expected{{"h", 1}, {"i", 1}, {"\r", 1}};
    EXPECT_EQ(heard.Calls(), expected);

    // Every byte value survives the line both ways (raw mode: no translation, no echo).
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    ASSERT_EQ(b->Write(all, 0), 1);
    ASSERT_EQ(a->Read(256, out), 1);
    EXPECT_EQ(out, all);
    EXPECT_EQ(b->GetUnreadCount(), 0u) << "no echo of what b wrote";

    // InitComm restarts it; release stops it, while its threads wait.
    EXPECT_EQ(a->InitComm(), 1);
    ASSERT_EQ(b->Write("again", 0), 1);
    ASSERT_EQ(a->Read(5, out), 1);
    EXPECT_EQ(out, "again");
    m_registry.Release(a->GetId());
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{});
}

TEST_F(SerialPort, OpenFailuresAndTheirAlerts) {
    {
        SThreadCount threads;
        EXPECT_EQ(Make(0)->InitComm(), 0);
        EXPECT_EQ(threads.Made(), 0) << "Port 0 starts no threads";
    }
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{}) << "and raises no alert";

    // A missing device and one that a port holds fail the open, each with its own alert;
    // the threads start all the same, so that the read thread tries again.
    ASSERT_EQ(Make(7)->InitComm(), 1);
    SetCom(9, m_dir.Path() + "missing");
    SetCom(10, m_pair.EndA());
    const std::pair<uint32_t, std::string> failures[] = {{9, MissingAlert(9, m_dir.Path() + "missing")},
                                                         {10, AccessAlert(10)}};
    for (const auto& [com, alert] : failures) {
        SThreadCount threads;
        CCommSerial* port = Make(com);
        EXPECT_EQ(port->InitComm(), 0) << com;
        EXPECT_EQ(threads.Made(), 2) << com;
        m_registry.Release(port->GetId()); // stops the retries
        const std::vector<std::string> alerts = AlertTexts();
        ASSERT_FALSE(alerts.empty()) << com;
        EXPECT_EQ(std::set<std::string>(alerts.begin(), alerts.end()), std::set<std::string>{alert}) << com;
    }

    // Without a setting, COM n is the n-th serial device of the system.
    EXPECT_EQ(CCommSerial::DevicePath(12), "/dev/ttyS11");
}

TEST_F(SerialPort, TheReadThreadReopensALineThatComesBack) {
    CCommSerial* a = Make(7);
    ASSERT_EQ(a->InitComm(), 1);
    m_pair.Stop();
    // The line hung up: the read thread closes it and retries, alerting while it is away.
    ASSERT_TRUE(WaitForAlerts(1, std::chrono::seconds(10)));
    EXPECT_EQ(AlertTexts().front(), MissingAlert(7, m_pair.EndA()));

    ASSERT_TRUE(m_pair.Start());
    const int far = open(m_pair.EndB().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(far, 0);
    ASSERT_EQ(write(far, "back\r", 5), 5);
    close(far);
    a->SetTimeout(10000);
    std::string out;
    ASSERT_EQ(a->ReadUntil(13, out), 1);
    EXPECT_EQ(out, "back\r");
}

TEST_F(SerialPort, ALineMissingWhenItsDocumentLoadsOpensOnceItAppears) {
    CSocatPair later(m_dir.Path() + "later-");
    SetCom(12, later.EndA());
    CCommSerial stored;
    stored.Port = 12;
    CArchive store;
    stored.Serialize(store);
    CCommSerial* port = Make(0);
    CArchive load(store.TakeBytes());
    port->Serialize(load); // loading opens the port, as a document does
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{MissingAlert(12, later.EndA())});

    ASSERT_TRUE(later.Start());
    const int far = open(later.EndB().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(far, 0);
    ASSERT_EQ(write(far, "late\r", 5), 5);
    port->SetTimeout(10000);
    std::string out;
    ASSERT_EQ(port->ReadUntil(13, out), 1);
    EXPECT_EQ(out, "late\r");
    ASSERT_EQ(port->Write("back", 0), 1);
    char buffer[4] = {};
    ASSERT_EQ(read(far, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "back");
    close(far);
    m_registry.Release(port->GetId());
}

TEST_F(SerialPort, FlowControlRowsOnTermiosAndModemLines) {
    struct SRow {
        const char* flow;
        int32_t cts, dsr, dsrSens;
        uint32_t dtr, rts;
        SSerialLinePlan plan; // CRTSCTS, IXON, IXOFF, DTR, RTS, RS-485
    };
    const SRow rows[] = {
        // The fixed rows ignore the manual members.
        {"None", 1, 1, 1, 0, 2, {false, false, false, 1, 1, false}},
        {"hardware", 0, 0, 0, 0, 0, {true, false, false, 1, -1, false}},
        {"XON/XOFF", 1, 0, 0, 0, 0, {false, true, true, 1, 1, false}},
        // Manual: CTS output flow; DTR and RTS lowered.
        {"Manual", 1, 0, 0, 0, 0, {true, false, false, 0, 0, false}},
        // DSR flow and sensitivity have no counterpart; DTR handshake keeps DTR raised.
        {"Manual", 0, 1, 1, 2, 2, {true, false, false, 1, -1, false}},
        // Any other name is the manual row; only the low bits count; toggle is RS-485.
        {"anything", 2, 0, 0, 5, 7, {false, false, false, 1, -1, true}},
    };
    SPty pty;
    SetCom(11, pty.slave);
    CCommSerial* port = Make(11);
    for (const SRow& row : rows) {
        port->FlowControl = row.flow;
        port->CTS = row.cts;
        port->DSR = row.dsr;
        port->DSRSens = row.dsrSens;
        port->DTRControl = row.dtr;
        port->RTSControl = row.rts;
        const SSerialFlow flow = SelectSerialFlow(row.flow, row.cts, row.dsr, row.dsrSens, row.dtr, row.rts);
        EXPECT_EQ(PlanSerialLine(flow), row.plan) << row.flow << " " << row.dtr << " " << row.rts;
        // A pty keeps the termios flags; it has no modem lines, which do not fail the open.
        ASSERT_EQ(port->OpenPort(), 1) << row.flow;
        const termios tio = pty.Settings();
        EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, row.plan.hardwareFlow) << row.flow;
        EXPECT_EQ((tio.c_iflag & IXON) != 0, row.plan.xonOut) << row.flow;
        EXPECT_EQ((tio.c_iflag & IXOFF) != 0, row.plan.xonIn) << row.flow;
    }
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{});
}

TEST_F(SerialPort, LineSettingsApplyAtTheNextOpen) {
    SPty pty;
    SetCom(11, pty.slave);
    CCommSerial* port = Make(11);
    port->Baud = 250000; // not a standard rate
    port->ByteSize = 7;
    port->Parity = 3; // mark
    port->StopBits = 2;
    ASSERT_EQ(port->InitComm(), 1);
    termios tio = pty.Settings();
    uint32_t baud = 0;
    ASSERT_TRUE(ReadSerialLineBaud(pty.master, baud));
    EXPECT_EQ(baud, 250000u);
    // A pty forces eight data bits without parity bit, but keeps the kind of parity.
    EXPECT_EQ(tio.c_cflag & (PARODD | CMSPAR), static_cast<tcflag_t>(PARODD | CMSPAR));
    EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u) << "raw";

    // A member change waits for the next InitComm.
    port->Baud = 19200;
    port->Parity = 4; // space
    ASSERT_TRUE(ReadSerialLineBaud(pty.master, baud));
    EXPECT_EQ(baud, 250000u);
    ASSERT_EQ(port->InitComm(), 1);
    ASSERT_TRUE(ReadSerialLineBaud(pty.master, baud));
    EXPECT_EQ(baud, 19200u);
    EXPECT_EQ(pty.Settings().c_cflag & (PARODD | CMSPAR), static_cast<tcflag_t>(CMSPAR));
    double rate = 0;
    EXPECT_EQ(port->GetPortParameter(1, rate), 1);
    EXPECT_EQ(rate, 19200);

    // Bytes go both ways through the pty, and break requests a pty lacks still succeed.
    ASSERT_EQ(write(pty.master, "xy", 2), 2);
    port->SetTimeout(10000);
    std::string out;
    ASSERT_EQ(port->Read(2, out), 1);
    EXPECT_EQ(out, "xy");
    EXPECT_EQ(port->SetBreak(true), 1);
    EXPECT_EQ(port->SetBreak(false), 1);

    // Settings the line cannot take (released first, so that it lets go of the line).
    m_registry.Release(port->GetId());
    for (uint32_t CCommSerial::*member : {&CCommSerial::ByteSize, &CCommSerial::Parity, &CCommSerial::StopBits}) {
        CCommSerial* bad = Make(11);
        bad->*member = 9;
        EXPECT_EQ(bad->OpenPort(), 0);
        EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Unable to initialize Com11: Can't set port settings"});
    }
}

TEST_F(SerialPort, ArchiveFormParametersAndNew) {
    CCommSerial port;
    port.SetName("line");
    port.SetTimeout(300);
    port.Port = 0; // so that loading opens nothing
    port.Baud = 460800;
    port.ByteSize = 7;
    port.CTS = 1;
    port.DSR = 0;
    port.DSRSens = 1;
    port.DTRControl = 2;
    port.FlowControl = "Manual";
    port.Parity = 2;
    port.RTSControl = 3;
    port.StopBits = 1;
    CArchive store;
    port.Serialize(store);
    const Bytes bytes = store.TakeBytes();
    const Bytes expected = CBytes()
                               .U32(1).Text("line").U32(300)
                               .U32(1).U32(0).U32(460800).U32(7).U32(1).U32(0).U32(1).U32(2)
                               .Text("Manual").U32(2).U32(3).U32(1);
    EXPECT_EQ(bytes, expected);
    CCommSerial loaded;
    CArchive load(bytes);
    loaded.Serialize(load);
    EXPECT_EQ(loaded.GetName(), "line");
    EXPECT_EQ(loaded.Baud, 460800u);
    EXPECT_EQ(loaded.FlowControl, "Manual");
    EXPECT_EQ(loaded.StopBits, 1u);

    double value = -1;
    EXPECT_EQ(port.GetPortParameter(2, value), 1);
    EXPECT_EQ(value, 1.0);
    EXPECT_EQ(port.GetPortParameter(0, value), 1);
    EXPECT_EQ(value, 300);
    EXPECT_EQ(port.GetPortParameter(7, value), 0);
    EXPECT_EQ(port.Configure(1), 0);

    // new of the class gives a port with the constructor's defaults.
    uint64_t id = 0;
    ASSERT_EQ(NewObjectOfClass("CCommSerial", id), 1);
    {
        CObjectRef made(id);
        auto* serial = dynamic_cast<CCommSerial*>(made.Get());
        ASSERT_NE(serial, nullptr);
        EXPECT_EQ(serial->Port, 1u);
        EXPECT_EQ(serial->Baud, 9600u);
        EXPECT_EQ(serial->ByteSize, 8u);
        EXPECT_EQ(serial->FlowControl, "None");
        EXPECT_EQ(serial->DTRControl, 1u);
        EXPECT_EQ(serial->RTSControl, 1u);
        EXPECT_EQ(serial->GetTimeout(), 1000u);
        double baud = 0;
        EXPECT_EQ(serial->GetMemberNumber("Baud", baud), 1);
        EXPECT_EQ(baud, 9600);
    }
    m_registry.Release(id);
}

} // namespace
