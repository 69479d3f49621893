// The "Ethernet / Serial Device" dialog, driven as a user does: ticks, the OK checks, a
// port deleted, and a new comm device made from the Comm Monitor pane.
#include <QDockWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <fstream>
#include <sstream>

#include "comm/comm_device.h"
#include "comm/protocol_list.h"
#include "comm/ui/comm_device_dlg.h"
#include "comm/ui/comm_monitor_bar.h"
#include "core/registry_settings.h"
#include "devices/device_list.h"
#include "tests/comm/port_test_support.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"

namespace {

class CommDeviceDlgTest : public ShellTest {
protected:
    void SetUp() override {
        // The base class set-up comes first, because the ports and the protocol go into its
        // registry and document.
        ShellTest::SetUp();
        AddLoopBackPort(m_registry, m_document, "Loop");
        AddLoopBackPort(m_registry, m_document, "Bench");
        m_document.GetDataAcquire().GetProtocols().Add({"Lines", "", 0, nullptr});
        // The invalid-name message goes to the alert box, which stays shut here.
        m_allAlerts = GetRegistryNumber("All", 1, "Alert");
        // The value comes first when writing, but the key comes first when reading. The old number
        // is taken before it is overwritten, so TearDown can put it back.
        SetRegistryNumber(1, "All", "Alert");
    }
    void TearDown() override {
        // Later tests in the same process meet the setting as it was.
        SetRegistryNumber(m_allAlerts, "All", "Alert");
        ShellTest::TearDown();
    }
    int m_allAlerts = 1;
};

// Records its messages instead of showing them.
class CRecordingDeviceDlg : public CCommDeviceDlg {
public:
    using CCommDeviceDlg::CCommDeviceDlg;
    // Messages are kept in order of arrival, so a test can check which choice was refused first as
    // well as what was said.
    std::vector<std::string> messages;

protected:
    void ShowMessage(const QString& text) override { messages.push_back(text.toStdString()); }
};

void ClickItem(QListWidget* list, const QString& text) {
    // The text must match exactly one item, so a missing or doubled name fails here instead of
    // clicking the wrong row.
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    const QRect place = list->visualItemRect(found[0]);
    // A real click on the viewport is used, since the item's rectangle is in viewport coordinates
    // and the dialog's own click handling has to run. Setting the tick directly would bypass it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
}

// All ticked items are returned, so a result with one name also shows that the other ticks are
// off.
std::vector<std::string> Ticked(QListWidget* list) {
    std::vector<std::string> ticked;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) ticked.push_back(list->item(i)->text().toStdString());
    return ticked;
}

TEST_F(CommDeviceDlgTest, ThePollTemplateIsTheFixture) {
    // Binary mode keeps the line ends as stored, so the comparison is byte for byte. A file that
    // cannot be opened reads as an empty string and fails against any template with text in it.
    std::ifstream file(KV_FIXTURE_DIR "comm/poll_template.txt", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    EXPECT_EQ(CCommDeviceDlg::PollTemplate(), bytes.str());
}

TEST_F(CommDeviceDlgTest, TicksFollowClicksAndOkChecksTheChoices) {
    CRecordingDeviceDlg dialog(m_document, m_frame.get());
    // The name is set before exec, and the dialog opens with that port ticked.
    dialog.m_strPort = "Bench";
    auto driven = WhenModal("commDevice", [&](QWidget*) {
        auto* ports = dialog.findChild<QListWidget*>("ports");
        auto* protocols = dialog.findChild<QListWidget*>("protocols");
        EXPECT_EQ(Ticked(ports), std::vector<std::string>{"Bench"});
        // The ports work as a single choice: ticking "Loop" takes the tick from "Bench".
        ClickItem(ports, "Loop");
        EXPECT_EQ(Ticked(ports), std::vector<std::string>{"Loop"});
        EXPECT_EQ(dialog.m_strPort, "Loop") << "the port name follows the click";
        QPushButton* ok = dialog.findChild<QPushButton*>("ok");
        // With a port chosen, the protocol is the first check to fail, and one click gives one
        // message, not a list of all that is missing.
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(dialog.messages, std::vector<std::string>{"You must select a protocol for your device"});
        ClickItem(protocols, "Lines");
        EXPECT_EQ(dialog.m_strProtocol, "") << "the protocol name waits for the next save";
        auto* name = dialog.findChild<QLineEdit*>("name");
        // Refused are an empty name, one that starts with a digit and one with a space. "Pump_1"
        // below shows that digits and an underscore are fine after the first letter.
        for (const char* refused : {"", "1abc", "a b"}) {
            name->setText(refused);
            QTest::mouseClick(ok, Qt::LeftButton);
            // A visible dialog means OK was refused; had a name been accepted, exec would end and
            // the later steps would have nothing to act on.
            EXPECT_TRUE(dialog.isVisible()) << refused;
        }
        EXPECT_EQ(dialog.messages.size(), 1u) << "the name goes to the alert box";
        name->setText("Pump_1");
        dialog.grab().save(QString::fromStdString(ScreenshotFolder() + "/comm_device_dialog.png"));
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    // exec returns only after the last OK click in the steps above. The choices are then read from
    // the dialog's members, which outlive its window.
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(driven->done);
    EXPECT_EQ(dialog.m_strDevice, "Pump_1");
    EXPECT_EQ(dialog.m_strPort, "Loop");
    // Empty right after the click and filled now: the protocol is taken over on saving, unlike the
    // port, which followed its click.
    EXPECT_EQ(dialog.m_strProtocol, "Lines");

    // Without a port chosen the port comes first; the port buttons check their name.
    CRecordingDeviceDlg empty(m_document, m_frame.get());
    auto refused = WhenModal("commDevice", [&](QWidget*) {
        for (const char* button : {"configurePort", "monitor", "deletePort"})
            QTest::mouseClick(empty.findChild<QPushButton*>(button), Qt::LeftButton);
        // This button needs a protocol and not a port, so it has its own message.
        QTest::mouseClick(empty.findChild<QPushButton*>("configureProtocol"), Qt::LeftButton);
        // Neither a port nor a protocol is chosen, yet just the port message comes, which fixes
        // the order of the OK checks.
        QTest::mouseClick(empty.findChild<QPushButton*>("ok"), Qt::LeftButton);
        // A refused OK leaves the dialog open, so it has to be closed here for exec to return.
        empty.reject();
    });
    EXPECT_EQ(empty.exec(), QDialog::Rejected);
    // Five clicks give five messages, in the order of the clicks.
    EXPECT_EQ(empty.messages,
              (std::vector<std::string>{"Please select a port to configure.", "Please select a port to monitor.",
                                        "Please select a port to delete.", "Please select a protocol to configure.",
                                        "You must select a port for your device"}));
}

TEST_F(CommDeviceDlgTest, DeletingAPortAsksAndKeepsTheChosenName) {
    CRecordingDeviceDlg dialog(m_document, m_frame.get());
    dialog.m_strPort = "Loop";
    auto driven = WhenModal("commDevice", [&](QWidget*) {
        // The confirmation opens inside the click on the delete button, and that click returns
        // only when it is answered. Its steps are therefore set up first, nested in those of the
        // outer dialog.
        auto confirm = WhenModal("Confirm", [](QWidget* box) {
            EXPECT_EQ(static_cast<QMessageBox*>(box)->text(),
                      "Are you sure you wish to delete this communications connection?");
            static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
        });
        QTest::mouseClick(dialog.findChild<QPushButton*>("deletePort"), Qt::LeftButton);
        EXPECT_TRUE(confirm->done);
        // SetUp made two ports, so one is left in the list.
        EXPECT_EQ(dialog.findChild<QListWidget*>("ports")->count(), 1);
        dialog.reject();
    });
    dialog.exec();
    EXPECT_TRUE(driven->done);
    uint64_t id = 0;
    EXPECT_FALSE(m_document.GetDataAcquire().GetCommPorts().FindId("Loop", id));
    // The port is gone from the document, but the dialog still holds its name.
    EXPECT_EQ(dialog.m_strPort, "Loop");
}

TEST_F(CommDeviceDlgTest, ThePanesNewCommDeviceAddsTheConfiguredDevice) {
    auto* bar = qobject_cast<CCommMonitorBar*>(m_frame->Pane(CMainFrame::kCommMonitorPane)->widget());
    // Counts are compared with this number, so devices already in the document do not matter.
    const size_t before = m_document.GetDataAcquire().GetDeviceList().GetCount();
    // The cancelled round comes first. After an accepted one the list would hold one device more,
    // and the cancelled round could no longer be compared with the same starting count.
    for (const bool accept : {false, true}) {
        auto driven = WhenModal("commDevice", [&](QWidget* dialog) {
            dialog->findChild<QLineEdit*>("name")->setText("Meter");
            // Both rounds make the same choices, so the way the dialog is closed is the only
            // difference.
            ClickItem(dialog->findChild<QListWidget*>("ports"), "Bench");
            ClickItem(dialog->findChild<QListWidget*>("protocols"), "Lines");
            if (accept)
                QTest::mouseClick(dialog->findChild<QPushButton*>("ok"), Qt::LeftButton);
            else
                static_cast<QDialog*>(dialog)->reject();
        });
        // Cleared in each round, because set-up or the round before may have marked the document
        // as changed.
        m_document.SetModifiedFlag(0);
        std::unique_ptr<QMenu> menu = bar->BuildContextMenu();
        // The trigger runs the whole dialog and returns after it has closed; the menu is held by
        // the local pointer until then.
        menu->findChild<QAction*>("newDevice")->trigger();
        EXPECT_TRUE(driven->done);
        EXPECT_EQ(m_document.GetDataAcquire().GetDeviceList().GetCount(), before + (accept ? 1 : 0)) << accept;
        EXPECT_EQ(m_document.IsModified(), accept ? 1 : 0);
    }
    // The pointer is null both when no device has the name and when it is of another class, so one
    // check covers the two.
    auto device = std::dynamic_pointer_cast<CCommDevice>(m_document.GetDataAcquire().GetDeviceList().FindByName("Meter"));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetPortName(), "Bench");
    EXPECT_EQ(device->GetProtocolName(), "Lines");
    uint64_t bench = 0;
    m_document.GetDataAcquire().GetCommPorts().FindId("Bench", bench);
    // The device knows its port by name and by id; equal ids show that the name was really
    // resolved to the port.
    EXPECT_EQ(device->GetPortId(), bench) << "attached to its port";
}

} // namespace
