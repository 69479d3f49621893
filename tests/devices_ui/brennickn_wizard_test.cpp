// The BD plug-in's configuration dialogs, reached as the program reaches them: through
// the host's configuration of the plug-in device, so that the accepted text is handed
// back to the plug-in.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "core/resource_text.h"
#include "platform/brennickud/brennickud_sim.h"
#include "plugins/brennickn/ui/device_list_dlg.h"
#include "tests/devices_ui/device_setup_fixture.h"

namespace {

namespace bd = brennickud_sim;

// Counts the lines that begin with the prefix. A last line without a line end counts too, while a
// closing line end adds no empty line. With "3,A\n33,B\n" the prefix "3," gives 1, because the
// comma keeps unit 33 out.
size_t CountLines(const std::string& text, const std::string& prefix) {
    size_t count = 0, start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return count;
}

// Holds the plug-in's device and drives its dialogs through Configure. The text that
// GetLoadedParams returns afterwards is the result that the tests check.
class BrennickNWizardTest : public DeviceSetupTest {
protected:
    void SetUp() override {
        bd::Reset();
        DeviceSetupTest::SetUp();
        m_device = Devices().FindByName("Brennick");
        ASSERT_NE(m_device, nullptr);
    }
    void TearDown() override {
        // The device is let go before the base class closes the document, so that this reference
        // does not outlive it.
        m_device.reset();
        DeviceSetupTest::TearDown();
    }
    // The host's configuration command with `act` on the unit list.
    int Configure(const std::function<void(QWidget*)>& act) {
        // Registered first, because Configure does not return until the unit list is closed. The
        // result is 1 when the list was closed with its button and 0 after Escape.
        auto driver = WhenModal("brennickDeviceList", act);
        const int changed = m_device->Configure();
        EXPECT_TRUE(driver->done);
        return changed;
    }
    static QListWidget* List(QWidget* dialog) { return dialog->findChild<QListWidget*>("devices"); }
    static void Click(QWidget* dialog, const char* id) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(id), Qt::LeftButton);
    }
    // Fills the add dialog; the message it showed, if any (then it is cancelled).
    static std::string Add(QWidget* list, const QString& number, const QString& address) {
        // Stays empty when no message appears, which is how the tests recognise an accepted entry.
        std::string shown;
        auto added = WhenModal("brennickAddDevice", [&](QWidget* add) {
            auto* numberEdit = add->findChild<QLineEdit*>("deviceNumber");
            // Selecting the whole box lets the typed number replace what the dialog put there.
            numberEdit->selectAll();
            QTest::keyClicks(numberEdit, number);
            QTest::keyClicks(add->findChild<QLineEdit*>("address"), address);
            // The watch for a message has to be set before OK is pressed, since a message box
            // would hold up that click.
            auto message = WhenModal("AlertMessage", [&](QWidget* box) {
                shown = static_cast<QMessageBox*>(box)->text().toStdString();
                box->close();
            });
            Click(add, "ok");
            // If no message came, the watch is withdrawn here so that it cannot catch a later one.
            message->Cancel();
            // A refused entry leaves the add dialog open, and it must be closed for the click on
            // "add" to return.
            if (add->isVisible()) static_cast<QDialog*>(add)->reject();
        });
        Click(list, "add");
        EXPECT_TRUE(added->done);
        return shown;
    }
    std::shared_ptr<CDevice> m_device;
};

// Tries two refused entries and one good one, then checks that the accepted text reaches the
// plug-in and that Escape discards a change.
TEST_F(BrennickNWizardTest, AddedUnitIsHandedBackToThePlugIn) {
    m_device->SetLoadedParams("");
    // Empties the driver log, so that the calls found after Configure come from the plug-in
    // reading its new text.
    bd::TakeLog();
    const int changed = Configure([](QWidget* dialog) {
        EXPECT_FALSE(dialog->findChild<QPushButton*>("configure")->isVisible()) << "no settings line yet";
        EXPECT_EQ(Add(dialog, "0", "10.0.0.7"), "Device Number must be greater than 0");
        EXPECT_EQ(Add(dialog, "3", ""), "You must specify an IP address");
        EXPECT_EQ(List(dialog)->count(), 0);
        EXPECT_EQ(Add(dialog, "3", "10.0.0.7  "), "");
        ASSERT_EQ(List(dialog)->count(), 1);
        // The address has lost its trailing blanks. The list separates the fields with tabs, while
        // the stored text below uses commas and ends the line.
        EXPECT_EQ(List(dialog)->item(0)->text(), "3\tBE9\tEthernet\t10.0.0.7");
        SaveScreenshot(dialog, "brennickn_device_list_dlg.png");
        Click(dialog, "close");
    });
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(m_device->GetLoadedParams(), "3,BE9,Ethernet,10.0.0.7\n");
    EXPECT_FALSE(bd::Log().empty()) << "the plug-in read the new text and started its driver";

    // Escape changes nothing.
    EXPECT_EQ(Configure([](QWidget* dialog) {
                  // Unit 4 does enter the list, but Escape drops it, so the stored text still
                  // holds unit 3 alone.
                  EXPECT_EQ(Add(dialog, "4", "10.0.0.8"), "");
                  QTest::keyClick(dialog, Qt::Key_Escape);
              }),
              0);
    EXPECT_EQ(m_device->GetLoadedParams(), "3,BE9,Ethernet,10.0.0.7\n");
}

// Loads two units with a few settings, passes each through its settings dialog and checks the
// complete text that is written back.
TEST_F(BrennickNWizardTest, UnitSettingsDialogsWriteEveryKeyInOrder) {
    m_device->SetLoadedParams("3,BE9,Ethernet,10.0.0.7\n4,B3,USB,FirstFound\n3,Mode0,10\n3,Mode1,9\n3,Bogus,1\n");
    std::string rangeShown, resolutionShown, mode0Shown, mode1Shown;
    const int changed = Configure([&](QWidget* dialog) {
        EXPECT_TRUE(dialog->findChild<QPushButton*>("configure")->isVisible()) << "a settings line is there";
        // A double click on a row configures its unit.
        auto be9 = WhenModal("be9Config", [&](QWidget* config) {
            rangeShown = config->findChild<QComboBox*>("range0")->currentText().toStdString();
            resolutionShown = config->findChild<QComboBox*>("resolution")->currentText().toStdString();
            mode0Shown = config->findChild<QComboBox*>("mode0")->currentText().toStdString();
            mode1Shown = config->findChild<QComboBox*>("mode1")->currentText().toStdString();
            auto* counter0 = config->findChild<QCheckBox*>("counter0Enable");
            // Clicks 8 pixels from the left edge, on the check mark's side of the box. The middle
            // of a wide check box can lie beyond its text, where a click has no effect.
            QTest::mouseClick(counter0, Qt::LeftButton, {}, QPoint(8, counter0->height() / 2));
            SaveScreenshot(config, "be9_config_dlg.png");
            Click(config, "ok");
        });
        QListWidget* list = List(dialog);
        QListWidgetItem* row = list->item(0);
        // The position is relative to the viewport, so the mouse events are sent there and not to
        // the list widget.
        const QPoint point = list->visualItemRect(row).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, point);
        EXPECT_TRUE(be9->done);
        auto b3 = WhenModal("b3Config", [](QWidget* config) { Click(config, "ok"); });
        // Unit 3's lines now come after unit 4's.
        list->setCurrentItem(list->findItems("4\tB3\tUSB\tFirstFound", Qt::MatchExactly).front());
        Click(dialog, "configure");
        EXPECT_TRUE(b3->done);
        Click(dialog, "close");
    });
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(rangeShown, "0 to +5.0 V");
    EXPECT_EQ(resolutionShown, "16");
    EXPECT_EQ(mode0Shown, "System timer low read (no FIO)") << "mode 10 in the list without the stop input";
    EXPECT_EQ(mode1Shown, "Timer stop input") << "mode 9 in the list with it";
    const std::string text = m_device->GetLoadedParams();
    // The device line is counted too, so unit 3 has 35 settings and unit 4 has 27. Few of them
    // were in the loaded text, as a dialog accepted with OK writes its untouched settings as well.
    EXPECT_EQ(CountLines(text, "3,"), 36u) << text;
    EXPECT_EQ(CountLines(text, "4,"), 28u) << text;
    for (const char* line : {"3,Counter0Enable,1\n", "3,Range0,103\n", "3,Resolution,16\n", "3,Mode0,10\n",
                             "3,Mode1,9\n", "4,FIOType0,0\n", "4,ClockConfig,10\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.find("Bogus"), std::string::npos) << "a key the dialog does not know goes";
    // The written order: the device line first, then the keys.
    EXPECT_EQ(text.find("3,BE9,Ethernet,10.0.0.7\n3,Counter0Enable,1\n3,Counter1Enable,0\n3,DAC0Enable,0\n"),
              0u) << text;
    EXPECT_NE(text.find("4,B3,USB,FirstFound\n4,Counter0Enable,0\n4,Counter1Enable,0\n4,TimerCount,0\n"
                        "4,DAC1Enable,0\n4,Mode0,0\n"),
              std::string::npos);

    // Adding number 3 again replaces its device line and drops its settings.
    EXPECT_EQ(Configure([](QWidget* dialog) {
                  EXPECT_EQ(Add(dialog, "3", "10.0.0.9"), "");
                  Click(dialog, "close");
              }),
              1);
    // The 36 lines of unit 3 shrink to its new device line.
    EXPECT_EQ(CountLines(m_device->GetLoadedParams(), "3,"), 1u);
    EXPECT_NE(m_device->GetLoadedParams().find("3,BE9,Ethernet,10.0.0.9\n"), std::string::npos);
}

// The plug-in's windows show the program's language-pack texts; what a list offers is
// stored in English all the same.
TEST_F(BrennickNWizardTest, ThePlugInsWindowsShowTheLanguagePacksTexts) {
    // Each entry names a dialog, the English text and the text shown in its place.
    SetResourceTexts({{CBrennickDeviceListDlg::kDialogId, "Close", "Schliessen"},
                      {CBrennickAddDeviceDlg::kDialogId, "Ethernet", "Netzwerk"}});
    m_device->SetLoadedParams("");
    QString close, interface;
    EXPECT_EQ(Configure([&](QWidget* dialog) {
                  close = dialog->findChild<QPushButton*>("close")->text();
                  auto added = WhenModal("brennickAddDevice", [&](QWidget* add) {
                      interface = add->findChild<QComboBox*>("interface")->currentText();
                      add->findChild<QLineEdit*>("deviceNumber")->setText("3");
                      add->findChild<QLineEdit*>("address")->setText("10.0.0.7");
                      Click(add, "ok");
                  });
                  Click(dialog, "add");
                  EXPECT_TRUE(added->done);
                  Click(dialog, "close");
              }),
              1);
    // The texts are shared by the whole program, so they are cleared again before the next test.
    SetResourceTexts({});
    EXPECT_EQ(close, "Schliessen");
    EXPECT_EQ(interface, "Netzwerk");
    // The list showed "Netzwerk", yet "Ethernet" is stored, so the text does not depend on the
    // language in use.
    EXPECT_NE(m_device->GetLoadedParams().find("3,BE9,Ethernet,10.0.0.7\n"), std::string::npos)
        << m_device->GetLoadedParams();
}

} // namespace

