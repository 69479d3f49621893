// The serial device's screens: the settings text of one port read and written by the
// plain class, the configuration page driven as a user drives it, and the monitor fed with
// readings of the serial device stored by an acquisition thread.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <mutex>
#include <thread>

#include "channels/raw_data.h"
#include "comm/ui/serial_monitor_dlg.h"
#include "comm/ui/serial_settings_text.h"
#include "comm/ui/serial_wizard_dlg.h"
#include "core/registry_settings.h"
#include "shell/controls/expression_edit.h"
#include "devices/device.h"
#include "expr/value.h"
#include "tests/devices_ui/device_setup_fixture.h"

namespace {

// Checks the text form of serial port settings and drives the two dialogs that use the serial
// device through their real widgets. The settings live in one block of lines in which a port has
// its own group, and the tests compare that block as text. For the dialogs a recording device is
// registered in place of a real one; it keeps what it is handed under a mutex. Modal dialogs block
// their caller, so a driver is registered with WhenModal before the call that opens the window.
// Results are then read back from the device, the registry and the local channels.
const std::string kPort3Defaults =
    "AUTOSTART\r\n3,Baud,9600\r\n3,ByteSize,8\r\n3,Parity,None\r\n3,FixedLength,0\r\n3,EOLChar,13\r\n"
    "3,FlowControl,1\r\n3,StopBits,1\r\n3,Used,1\r\n3,Timeout,20\r\n3,Custom,\r\n3,CTS,0\r\n3,DSRSens,0\r\n"
    "3,DSR,0\r\n3,DTRFlow,\r\n3,RTSFlow,\r\n";

// Apart from used, the settings stay as constructed, so the group in the result shows the class's
// own defaults.
std::string SaveUsed(const std::string& block, uint32_t port) {
    CSerialPortSettings settings;
    settings.used = 1;
    return settings.Save(block, port);
}

// Save takes the port's old group out of the block and appends the new one with an AUTOSTART line
// in front. A block with ports 1, 3 and 2 therefore comes back in the order 1, 2, 3 when port 3 is
// saved.
TEST(SerialSettingsText, PortGroupsAreRewrittenAtTheEnd) {
    struct SCase {
        const char* what;
        std::string block;
        uint32_t port;
        std::string after;
    };
    const std::string port1 = "1,Baud,300\r\n1,Used,0\r\n";
    // For port 0 the old AUTOSTART and 0,Baud lines both stay, so that expected text holds
    // AUTOSTART twice. For port 3 the old AUTOSTART goes together with the old group.
    const SCase cases[] = {
        {"the group of port 3 with the defaults", "", 3, kPort3Defaults},
        {"saved twice: one group and one AUTOSTART", kPort3Defaults, 3, kPort3Defaults},
        {"other ports keep order and content", port1 + kPort3Defaults + "2,Baud,600\r\n", 3,
         port1 + "2,Baud,600\r\n" + kPort3Defaults},
        {"lines without a port stay", "comment\r\n,x\r\n", 3, "comment\r\n,x\r\n" + kPort3Defaults},
        {"port 0 removes nothing", "AUTOSTART\r\n0,Baud,300\r\n", 0,
         "AUTOSTART\r\n0,Baud,300\r\n" + [] {
             // The expected group for port 0 is made from the port 3 text. AUTOSTART comes first,
             // so a line feed precedes each port line and at + 1 is the position of the port
             // digit.
             std::string group = kPort3Defaults;
             for (size_t at = group.find("\n3,"); at != std::string::npos; at = group.find("\n3,", at + 1))
                 group[at + 1] = '0';
             return group;
         }()},
    };
    for (const SCase& c : cases) EXPECT_EQ(SaveUsed(c.block, c.port), c.after) << c.what;
}

TEST(SerialSettingsText, ReadingAPort) {
    CSerialPortSettings settings;
    settings.baud = "1200"; // kept where the text has nothing
    settings.used = 1;
    // The final EOLChar line has no line feed, which leaves eolChar at its default 13 instead of
    // 10. The key is matched in any case, but the value keeps its spelling.
    settings.Load("4,baud,19200\r\n4,PaRiTy,Even\r\n4,Custom,my,lib.so\r\n4,Timeout,50\r\n4,Timeout,70\r\n"
                  "5,Baud,300\r\n04,StopBits,2\r\n4,Parser,In>1;Chan;Out\r\n4,Parser,a;b;c;d\r\n"
                  "4,Parser,a;;c\r\n4,Parser,x;y;\r\n4,EOLChar,10",
                  4);
    EXPECT_EQ(settings.baud, "19200") << "keys in any case";
    EXPECT_EQ(settings.parity, "Even");
    EXPECT_EQ(settings.custom, "my") << "a name with a comma is cut there";
    EXPECT_EQ(settings.timeout, 70u) << "a later line wins";
    EXPECT_EQ(settings.stopBits, "2") << "the port is read as a number";
    EXPECT_EQ(settings.used, 0u) << "cleared before reading";
    EXPECT_EQ(settings.eolChar, 13u) << "text after the last line feed is not read";
    // Four Parser lines give three rules: x;y; has an empty last field and is left out, while a;;c
    // is kept.
    ASSERT_EQ(settings.rules.size(), 3u);
    EXPECT_EQ(settings.rules[0], (CSerialPortSettings::Rule{"In>1", "Chan", "Out"}));
    EXPECT_EQ(settings.rules[1], (CSerialPortSettings::Rule{"a", "b", "c"})) << "a fourth field is dropped";
    EXPECT_EQ(settings.rules[2][1], " ") << "an empty middle field reads as a blank";

    struct SFlow {
        const char* value;
        const char* type;
        const char* rts;
    };
    // The FlowControl value decides what happens to the RTSFlow and CTS lines read before it. With
    // 2 they stand, giving Toggle and 1; with 0 or 1 the RTS mode becomes Enable or Handshake and
    // CTS is cleared.
    for (const SFlow& f : {SFlow{"0", "None", "Enable"}, SFlow{"1", "Hardware", "Handshake"}, SFlow{"2", "Manual", "Toggle"}}) {
        CSerialPortSettings flow;
        flow.Load(std::string("1,RTSFlow,Toggle\n1,CTS,1\n1,FlowControl,") + f.value + "\n", 1);
        EXPECT_EQ(flow.flowType, f.type) << f.value;
        EXPECT_EQ(flow.rtsControl, f.rts) << f.value;
        // Wrapping one side in std::string compares the characters; two plain const char pointers
        // would be compared by address.
        EXPECT_EQ(flow.ctsFlow, f.value == std::string("2") ? 1u : 0u) << f.value;
    }

    // Rules with an empty cell are not written; a ";" in a cell splits differently.
    CSerialPortSettings rules;
    rules.rules = {{"In", "", "1"}, {"a;b", "c", "d"}};
    // The second rule is written as a;b;c;d. Reading splits at every semicolon and keeps three
    // fields, so it comes back as a, b, c and the d is lost.
    const std::string block = rules.Save("", 2);
    EXPECT_EQ(block.find("2,Parser,In"), std::string::npos);
    CSerialPortSettings back;
    back.Load(block, 2);
    ASSERT_EQ(back.rules.size(), 1u);
    EXPECT_EQ(back.rules[0], (CSerialPortSettings::Rule{"a", "b", "c"}));
}

// A channel written as a number goes up by one and keeps its decimals, so 7.5 gives 8.5. A name,
// an empty text and a number with a leading zero come back unchanged.
TEST(SerialSettingsText, DuplicatedRuleChannel) {
    for (const auto& [channel, next] : std::vector<std::pair<std::string, std::string>>{
             {"7", "8"}, {"7.5", "8.5"}, {"Temp", "Temp"}, {"07", "07"}, {"", ""}})
        EXPECT_EQ(NextRuleChannel(channel), next) << channel;
}

TEST(SerialMonitorText, ShownTexts) {
    using serial_monitor::ShowText;
    struct SCase {
        std::string text;
        uint32_t channel;
        bool codes, hex;
        std::string shown;
    };
    // Control characters are shown as a backslash and three digits, decimal or hexadecimal:
    // carriage return is \013 or \00D. Channel 0 doubles a plain backslash and channel 1 does not.
    // With codes on, every character becomes a number, and an escape already in the text counts as
    // one character, so A\013B gives 065, 013, 066.
    const SCase cases[] = {
        {"A\\B", 0, false, false, "A\\\\B"},
        {"A\\B", 1, false, false, "A\\B"},
        {"x\r\n", 1, false, false, "x\\013\\010"},
        {"x\r", 1, false, true, "x\\00D"},
        {"A\\013B", 0, true, false, "\\065\\013\\066"},
        {"A", 0, true, true, "\\041"},
    };
    for (const SCase& c : cases) EXPECT_EQ(ShowText(c.text, c.channel, c.codes, c.hex), c.shown) << c.text;
}

// The serial device: the settings texts it is handed and the writes it is asked for.
class CRecordingSerial : public CDevice {
public:
    CRecordingSerial() : CDevice("Serial", serial_monitor::kDeviceId, {{"String", 9, kIOTypeTextFlag}, {"Value", 6, 0}}) {}
    // Records the text first and then lets the base class store it, which is what GetLoadedParams
    // later returns. The inner braces release the mutex before the base call, so base code never
    // runs while it is held.
    void SetLoadedParams(const std::string& text) override {
        {
            std::lock_guard guard(lock);
            handed.push_back(text);
        }
        CDevice::SetLoadedParams(text);
    }
    // Keeps requests that carry an output value, as number/ioType/channel followed by the text.
    // For a value that is not text just the word number is kept.
    void AddRequest(int32_t, uint32_t number, int32_t ioType, uint32_t channel, CValue* output, double,
                    CValue*, const std::string&, const std::string&) override {
        if (!output) return;
        std::lock_guard guard(lock);
        writes.push_back(std::to_string(number) + "/" + std::to_string(ioType) + "/" + std::to_string(channel) + " " +
                         (output->IsString() ? "text " + output->GetString() : "number"));
    }
    // Guards handed and writes. Tests take it too before they look at either list.
    std::mutex lock;
    std::vector<std::string> handed, writes;
};

class SerialDeviceTest : public DeviceSetupTest {
protected:
    // The base SetUp runs first, then the device is added to the registry that Devices() returns.
    // The raw pointer is taken before the move, because afterwards the unique_ptr is empty.
    void SetUp() override {
        DeviceSetupTest::SetUp();
        auto serial = std::make_unique<CRecordingSerial>();
        m_serial = serial.get();
        // The qualified call goes past the recording override, so handed starts empty although the
        // device already has a line for port 7.
        m_serial->CDevice::SetLoadedParams("7,Baud,300\r\n");
        Devices().AddDevice(std::move(serial));
        // With an empty port setting the wizard opens on port 1, which the first test relies on.
        SetRegistryNumber(1, CSerialWizardDlg::kPortSetting, "");
    }
    // Finds the button by its object name among the children of the dialog. The result is not
    // checked, so the id must exist.
    static void Click(QWidget* dialog, const char* id) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(id), Qt::LeftButton);
    }
    // Does not own the device; ownership went to the device registry in SetUp.
    CRecordingSerial* m_serial = nullptr;
};

TEST_F(SerialDeviceTest, PortSwitchingAndCopyingCommitThePortShown) {
    CSerialWizardDlg wizard("Local");
    ASSERT_TRUE(wizard.OnInitDialog());
    // Runs once the wizard is shown by exec() below. An ASSERT inside the lambda returns from the
    // lambda alone, not from the test.
    auto driver = WhenModal("serialWizard", [&](QWidget* page) {
        auto* portText = page->findChild<QLineEdit*>("portNumber");
        auto* used = page->findChild<QCheckBox*>("used");
        EXPECT_EQ(portText->text(), "1");
        EXPECT_FALSE(page->findChild<QWidget*>("rts")->isEnabled()) << "RTS only for manual flow control";
        used->setChecked(true);
        Click(page, "addRule"); // a rule
        // Conditions and values are typed in the expression boxes laid over their cells.
        CSerialConfigGrid* grid = wizard.findChild<CSerialConfigGrid*>("rules");
        // Cells are addressed column first: 0 is the condition, 1 the channel and 2 the value.
        grid->GotoCell(0, 0);
        grid->StartEdit();
        CExpressionEdit* condition = grid->CellEditor(0);
        ASSERT_TRUE(condition->isVisible());
        // The expression box is a separate widget over the cell, so the grid does not count itself
        // as editing, unlike for the channel column below.
        EXPECT_FALSE(grid->IsEditing());
        // Focus arrives through the event loop, so the test waits for it before it types.
        ASSERT_TRUE(WaitUntil([&] { return condition->hasFocus(); }));
        QTest::keyClicks(condition, "1<2");
        auto* eol = page->findChild<QLineEdit*>("eol");
        eol->setFocus(); // leaving the box commits it
        ASSERT_TRUE(WaitUntil([&] { return !condition->isVisible(); }));
        EXPECT_EQ(grid->Table().Text(0, 0), "1<2");
        grid->GotoCell(1, 0);
        grid->StartEdit();
        ASSERT_TRUE(grid->IsEditing()) << "the channel in the grid's own editor";
        grid->FinishInPlaceEdit("7");
        grid->GotoCell(2, 0);
        grid->StartEdit();
        ASSERT_TRUE(WaitUntil([&] { return grid->CellEditor(2)->hasFocus(); }));
        QTest::keyClicks(grid->CellEditor(2), "3");
        Click(page, "duplicateRule"); // duplicate: the open box commits first
        EXPECT_EQ(grid->Table().Text(2, 0), "3");
        // The copy sits in row 1 with the channel moved from 7 to 8, while condition and value are
        // the same.
        EXPECT_EQ(wizard.findChild<CSerialConfigGrid*>("rules")->Table().Text(1, 1), "8");
        SaveScreenshot(page, "serial_wizard_dlg.png");

        // The click on select does not return until the prompt is closed, so its driver has to be
        // in place first.
        auto select = WhenModal("CValuePromptDlg", [](QWidget* prompt) { TypeAndPressOk(prompt, "3"); });
        Click(page, "select");
        ASSERT_TRUE(select->done);
        EXPECT_EQ(portText->text(), "3");
        EXPECT_FALSE(used->isChecked()) << "a port without lines shows the values with use cleared";
        EXPECT_EQ(wizard.findChild<CSerialConfigGrid*>("rules")->GetNumberRows(), 0);

        // Port 3 is marked as used before copying, so both the saved port 3 and the new port 5
        // must show it.
        used->setChecked(true);
        auto copy = WhenModal("CValuePromptDlg", [](QWidget* prompt) { TypeAndPressOk(prompt, "5"); });
        Click(page, "copySettings");
        ASSERT_TRUE(copy->done);
        EXPECT_EQ(portText->text(), "5");
        EXPECT_TRUE(used->isChecked());
        Click(page, "close");
    });
    EXPECT_EQ(wizard.exec(), QDialog::Accepted);
    ASSERT_TRUE(driver->done);
    // The saved text is the serial device's parameter block.
    const auto device = Devices().FindByName(CSerialWizardDlg::kDeviceName);
    ASSERT_NE(device, nullptr);
    const std::string block = device->GetLoadedParams();
    // rfind with position 0 tests whether the block starts with this line. Port 7 was not opened
    // in the wizard, so its text must stay as it was.
    EXPECT_EQ(block.rfind("7,Baud,300\r\n", 0), 0u) << block;
    EXPECT_NE(block.find("1,Used,1\r\n"), std::string::npos);
    EXPECT_NE(block.find("1,Parser,1<2;7;3\r\n1,Parser,1<2;8;3\r\n"), std::string::npos) << block;
    EXPECT_NE(block.find("3,Used,1\r\n"), std::string::npos) << "port 3 saved before the copy";
    EXPECT_NE(block.find("5,Used,1\r\n"), std::string::npos) << "the copy carries port 3's values";
    // Three ports were saved, and each save must move the AUTOSTART line rather than add another.
    size_t autostarts = 0;
    for (size_t at = block.find("AUTOSTART"); at != std::string::npos; at = block.find("AUTOSTART", at + 1)) ++autostarts;
    EXPECT_EQ(autostarts, 1u);
    // The two positions are equal when the one AUTOSTART line is directly followed by the group of
    // port 5.
    EXPECT_EQ(block.find("AUTOSTART\r\n5,Baud,"), block.find("AUTOSTART")) << "just before the last port saved";
    std::lock_guard guard(m_serial->lock);
    ASSERT_FALSE(m_serial->handed.empty());
    EXPECT_EQ(m_serial->handed.back(), block) << "every save hands the whole text to the device";
    EXPECT_EQ(GetRegistryNumber(CSerialWizardDlg::kPortSetting, 1, ""), 5);
}

// An unknown connection makes OnInitDialog fail, and the run function then shows a message that
// names the missing device. The driver closes that box, otherwise the run function would not
// return.
TEST_F(SerialDeviceTest, WithoutTheSerialDeviceThePageDoesNotOpen) {
    CSerialWizardDlg wizard("NoSuchConnection");
    EXPECT_FALSE(wizard.OnInitDialog());
    QString shown;
    auto message = WhenModal("AlertMessage", [&](QWidget* box) {
        shown = static_cast<QMessageBox*>(box)->text();
        box->close();
    });
    RunSerialDeviceWizard("NoSuchConnection");
    ASSERT_TRUE(message->done);
    EXPECT_TRUE(shown.contains("\"Serial\"")) << shown.toStdString();
}

TEST_F(SerialDeviceTest, MonitorShowsTheReadingsAndSends) {
    // Device number, IO type and channel equal those of the value 2.5 stored below, which is how
    // its grid row gets the name Known.
    CChannel known;
    known.Name = "Known";
    known.DeviceId = serial_monitor::kDeviceId;
    known.DeviceNumber = 3;
    known.IOType = 6;
    known.Channel = 4;
    AddLocal(known);
    CSerialMonitorDialog monitor;
    monitor.m_strConnection = "Local";
    monitor.m_strPort = "3";
    monitor.m_bUsed = true;
    auto driver = WhenModal("serialMonitor", [&](QWidget* dialog) {
        EXPECT_EQ(FindControl<QTimer>(&monitor, CSerialMonitorDialog::kTimerId)->interval(), 250);
        // Channels 0 and 1 feed the line list as well as the grid, channel 2 the grid alone. The
        // reading of port 4 must appear in neither.
        auto raw = std::make_unique<CRawData>();
        raw->SetDeviceId(serial_monitor::kDeviceId);
        raw->AddString(3, 9, 0, "A\\B");
        raw->AddString(3, 9, 1, "A\\B");
        raw->AddString(3, 9, 2, "side");
        raw->AddValue(3, 6, 4, 2.5);
        raw->AddString(4, 9, 0, "other port");
        // Stores from another thread, as acquisition does. join() blocks the UI thread meanwhile,
        // so storing must not wait for the dialog. After release() the test no longer owns the
        // data.
        std::thread([&] { StoreDataStore(raw.release(), 1); }).join();
        QListWidget* lines = monitor.findChild<QListWidget*>("lines");
        // The dialog picks up the readings while the event loop runs, so the test polls for two
        // lines and four rows.
        ASSERT_TRUE(WaitUntil([&] { return lines->count() == 2 && monitor.findChild<CSerialValueGrid*>("values")->GetNumberRows() == 4; }))
            << lines->count() << " " << monitor.findChild<CSerialValueGrid*>("values")->GetNumberRows();
        EXPECT_EQ(lines->item(0)->text(), "A\\\\B");
        EXPECT_EQ(lines->item(0)->foreground().color(), QColor(80, 0, 0));
        EXPECT_EQ(lines->item(1)->text(), "A\\B");
        EXPECT_EQ(lines->item(1)->foreground().color(), QColor(0, 0, 80));
        CSerialValueGrid* grid = monitor.findChild<CSerialValueGrid*>("values");
        // The row order matters below: row 0 is the number on channel 4 and row 3 the text on
        // channel 2.
        std::vector<std::string> types;
        for (int row = 0; row < grid->GetNumberRows(); ++row) types.push_back(grid->Table().Text(0, row));
        EXPECT_EQ(types, (std::vector<std::string>{"NUMBER_004", "STRING_000", "STRING_001", "STRING_002"}))
            << "kept in the grid's sort order";
        EXPECT_EQ(grid->Table().Text(1, 0), "Known");
        EXPECT_EQ(grid->Table().Text(2, 0), "2.5");
        EXPECT_EQ(grid->Table().Text(2, 3), "side");
        SaveScreenshot(dialog, "serial_monitor_dlg.png");

        // The C++ literal holds a backslash and the letter r, not a carriage return, and the
        // device gets those same two characters.
        QTest::keyClicks(dialog->findChild<QLineEdit*>("output"), "AT\\r");
        Click(dialog, "send");
        // Names: a new one creates its channel, a cleared one deletes it.
        grid->GotoCell(1, 3);
        grid->StartEdit();
        grid->FinishInPlaceEdit("Side");
        grid->GotoCell(1, 0);
        grid->StartEdit();
        grid->FinishInPlaceEdit("");
        Click(dialog, "close");
    });
    EXPECT_EQ(monitor.exec(), QDialog::Accepted);
    ASSERT_TRUE(driver->done);
    {
        std::lock_guard guard(m_serial->lock);
        EXPECT_EQ(m_serial->writes, std::vector<std::string>{"3/9/1 text AT\\r"}) << "sent as typed";
    }
    CChannel channel;
    ASSERT_TRUE(LocalChannel("Side", channel));
    EXPECT_EQ(channel.DeviceId, serial_monitor::kDeviceId);
    EXPECT_EQ(channel.DeviceNumber, 3u);
    EXPECT_EQ(channel.IOType, 9);
    EXPECT_EQ(channel.Channel, 2u);
    EXPECT_FALSE(LocalChannel("Known", channel));
    // Once the window is gone, stored readings reach no listener.
    auto later = std::make_unique<CRawData>();
    later->SetDeviceId(serial_monitor::kDeviceId);
    later->AddString(3, 9, 0, "late");
    // Nothing is checked afterwards; the call just has to return normally with the dialog closed.
    StoreDataStore(later.release(), 1);
}

} // namespace
