// The Comm Monitor pane and a port's own monitor dialog, driven as a user does, on a
// loop-back port and on a serial port over a socat pty pair; the port settings dialogs.
#include <fcntl.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <thread>

#include "comm/comm_serial.h"
#include "comm/ui/comm_monitor_bar.h"
#include "comm/ui/comm_monitor_dialog.h"
#include "core/main_thread_calls.h"
#include "core/registry_settings.h"
#include "document/connection_list.h"
#include "scripting/variable_list.h"
#include "sequences/ui/sequence_edit_ctrl.h"
#include "sequences/sequence.h"
#include "tests/comm/port_test_support.h"
#include "tests/comm/socat_pair.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/support/alert_texts.h"
#include "tests/support/script_text.h"

namespace {

class CommMonitorTest : public ShellTest {
protected:
    void SetUp() override {
        // The pane reads the modes when the frame makes it.
        for (const char* mode : {"CommHexMode", "CommASCIICodeMode", "CommDisplayTimeMode", "CommNewLineMode"})
            SetRegistryNumber(0, mode, "");
        ShellTest::SetUp();
        m_port = AddLoopBackPort(m_registry, m_document, "Loop");
        // Scripts reach the port through a global variable of its name.
        CValue handle;
        // The variable holds the port's id, not a pointer to it.
        handle.SetObjectHandle(m_port->GetId());
        CVariableList& globals = m_document.GetConnectionList().GetGlobalVariables();
        globals.DeclareVariable("Loop", 0, 0, 0);
        globals.StoreVariableValue("Loop", handle);
        m_bar = qobject_cast<CCommMonitorBar*>(m_frame->Pane(CMainFrame::kCommMonitorPane)->widget());
    }

    // The pane's log after the frame's ticks, once it holds the text (or the bound passed).
    QString PaneLogOnce(const QString& wanted) {
        // The pane moves its queued entries into the log on the frame's title timer, so each round
        // of waiting fires that timer by hand. When the text never comes, the log is still
        // returned and the failing comparison shows what was there.
        WaitUntil([&] {
            m_frame->Tick(CMainFrame::kTitleTimer);
            return BarLog()->toPlainText().contains(wanted);
        });
        return BarLog()->toPlainText();
    }

    void Choose(const char* name) {
        // A new menu is built for each choice, so its ticks match the current state, and it is
        // gone after the action has run.
        std::unique_ptr<QMenu> menu = m_bar->BuildContextMenu();
        auto* action = menu->findChild<QAction*>(name);
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    }

    QTextEdit* BarLog() const { return m_bar->findChild<QTextEdit*>("log"); }
    CSequenceEditCtrl* SendLine() const { return m_bar->findChild<CSequenceEditCtrl*>("sendLine"); }

    // Return sends the line. Backslash escapes are typed as they stand and are turned into bytes
    // by the sending side.
    void Type(const QString& text) {
        QTest::keyClicks(SendLine(), text);
        QTest::keyClick(SendLine(), Qt::Key_Return);
    }

    CCommLoopBack* m_port = nullptr;
    CCommMonitorBar* m_bar = nullptr;
};

TEST_F(CommMonitorTest, ThePaneShowsTypedTextGoingOutAndComingBack) {
    EXPECT_EQ(BarLog()->toPlainText(), CCommMonitorBar::kPrompt);
    Choose("port1");
    EXPECT_EQ(m_bar->Caption(), "Comm Monitor - Loop");
    EXPECT_EQ(m_frame->Pane(CMainFrame::kCommMonitorPane)->windowTitle(), "Comm Monitor - Loop");
    // The keys typed are AB\x43\\013. The code \x43 becomes C and the double backslash one
    // backslash, so the port gets ABC\013 as seven plain characters.
    Type("AB\\x43\\\\013");
    // A real backslash is logged doubled, which tells it from a code such as \013 for a carriage
    // return. The log starts with a line holding a single space.
    EXPECT_EQ(PaneLogOnce("Rx: ABC\\\\013"), " \nTx: ABC\\\\013\nRx: ABC\\\\013");
    EXPECT_TRUE(SendLine()->GetText().empty());

    // The sent text in navy, the received in green.
    const QTextBlock tx = BarLog()->document()->findBlockByNumber(1);
    const QTextBlock rx = BarLog()->document()->findBlockByNumber(2);
    // Block 0 is the line with the single space, so the sent text is block 1 and the received text
    // block 2.
    EXPECT_EQ(tx.begin().fragment().charFormat().foreground().color(), QColor(0, 0, 128));
    EXPECT_EQ(rx.begin().fragment().charFormat().foreground().color(), QColor(0, 128, 0));

    // The checked port in the menu, and the typed line in the history.
    std::unique_ptr<QMenu> menu = m_bar->BuildContextMenu();
    EXPECT_TRUE(menu->findChild<QAction*>("port1")->isChecked());
    EXPECT_TRUE(menu->findChild<QAction*>("none")->isEnabled());
    // The history gives back the line as it was typed, escapes included, not the bytes that were
    // sent.
    QTest::keyClick(SendLine(), Qt::Key_Up);
    EXPECT_EQ(SendLine()->GetText(), "AB\\x43\\\\013");
    // Going down past the newest line ends at an empty one.
    QTest::keyClick(SendLine(), Qt::Key_Down);
    EXPECT_EQ(SendLine()->GetText(), "");

    QDockWidget* pane = m_frame->Pane(CMainFrame::kCommMonitorPane);
    // A floating pane takes its own size, free of the main window's layout. The wait below lets
    // the layout reach the bar before the picture is taken.
    pane->setFloating(true);
    pane->resize(600, 220);
    pane->show();
    ASSERT_TRUE(WaitUntil([&] { return m_bar->width() > 500; }));
    pane->grab().save(QString::fromStdString(ScreenshotFolder() + "/comm_monitor_pane.png"));
}

TEST_F(CommMonitorTest, PauseKeepsTrafficAndChoosingAnotherPortDropsIt) {
    SRecorder recorder;
    // A paused pane shows nothing that could be waited for, so a second listener on the port tells
    // when the traffic has arrived.
    ASSERT_EQ(m_port->AddListener(&SRecorder::Listen, recorder.Owner()), 1);
    Choose("port1");
    Choose("pause");
    ASSERT_TRUE(m_bar->BuildContextMenu()->findChild<QAction*>("pause")->isChecked());
    ASSERT_EQ(m_port->Write("hi", 0), 1);
    ASSERT_TRUE(recorder.AwaitCount(3)); // sent, then two bytes back; the pane hears them first
    // This tick gives the pane its chance to write; the log must still hold just its first line.
    m_frame->Tick(CMainFrame::kTitleTimer);
    EXPECT_EQ(BarLog()->toPlainText(), " ") << "paused: the entries stay queued";
    // The same action ends the pause, and the queued entries then appear in their order.
    Choose("pause");
    EXPECT_EQ(PaneLogOnce("Rx: hi"), " \nTx: hi\nRx: hi");

    // Traffic queued while paused is dropped by "None" and by choosing a port.
    for (const char* next : {"none", "port1"}) {
        Choose("pause");
        // The recorder never starts again from zero, so the wait counts from here: one call for
        // the write and one for each of the two bytes that come back.
        const size_t heard = recorder.Calls().size();
        ASSERT_EQ(m_port->Write("zz", 0), 1);
        ASSERT_TRUE(recorder.AwaitCount(heard + 3));
        Choose(next);
        // The pause ends before the tick, so anything left in the queue would now reach the log
        // and be found.
        Choose("pause");
        m_frame->Tick(CMainFrame::kTitleTimer);
        EXPECT_FALSE(BarLog()->toPlainText().contains("zz")) << next;
        if (std::string(next) == "none") {
            EXPECT_EQ(BarLog()->toPlainText(), CCommMonitorBar::kPrompt);
            EXPECT_EQ(m_bar->Caption(), "Comm Monitor");
        }
    }
    // The recorder is a local, so it has to be taken off the port before it goes out of scope;
    // otherwise the port would call into a dead object. The same function and owner as in
    // AddListener identify it.
    m_port->RemoveListener(&SRecorder::Listen, recorder.Owner());
}

TEST_F(CommMonitorTest, TheModesAreWrittenWhenToggledAndShapeLaterTraffic) {
    Choose("port1");
    Choose("codeMode");
    Choose("hexMode");
    // The default passed is the opposite of the expected value, here and after switching off, so a
    // missing registry entry cannot pass as a written one.
    EXPECT_EQ(GetRegistryNumber("CommASCIICodeMode", 0, ""), 1);
    EXPECT_EQ(GetRegistryNumber("CommHexMode", 0, ""), 1);
    Type("AB");
    // A is 0x41 and B is 0x42; with both modes on, printable characters are shown as codes too.
    EXPECT_EQ(PaneLogOnce("Rx: \\x41\\x42"), " \nTx: \\x41\\x42\nRx: \\x41\\x42");
    Choose("hexMode");
    EXPECT_EQ(GetRegistryNumber("CommHexMode", 1, ""), 0);
    std::unique_ptr<QMenu> menu = m_bar->BuildContextMenu();
    // Switching hex off leaves the code mode on: the two are kept apart.
    EXPECT_TRUE(menu->findChild<QAction*>("codeMode")->isChecked());
    EXPECT_FALSE(menu->findChild<QAction*>("hexMode")->isChecked());
}

TEST_F(CommMonitorTest, AWriteThePortDoesNotTakeSaysSoAndStillKeepsTheLine) {
    Choose("port1");
    // After this the port takes no more writes, which brings up the busy message.
    m_port->Retire();
    auto busy = WhenModal("BusyMessage", [](QWidget* box) {
        EXPECT_EQ(static_cast<QMessageBox*>(box)->text(), "Unable to send!  Port is busy.");
        static_cast<QDialog*>(box)->accept();
    });
    // The message box opens while Return is being handled, so its answer had to be set up before
    // typing.
    Type("lost");
    EXPECT_TRUE(busy->done);
    // A failed send still empties the line; the text is not lost, since the history gives it back.
    EXPECT_TRUE(SendLine()->GetText().empty());
    QTest::keyClick(SendLine(), Qt::Key_Up);
    EXPECT_EQ(SendLine()->GetText(), "lost");

    // With no port the line only goes into the history.
    Choose("none");
    // Steps from the recalled "lost" back to the empty line, so that "kept" is not added to its
    // end.
    QTest::keyClick(SendLine(), Qt::Key_Down);
    Type("kept");
    QTest::keyClick(SendLine(), Qt::Key_Up);
    EXPECT_EQ(SendLine()->GetText(), "kept");
}

CCommMonitorDialog* PortMonitor() {
    // A hidden dialog is still a top-level widget, so it is found too. The first match is
    // returned, which is enough while a test has just one such dialog, and null means none was
    // made.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<CCommMonitorDialog*>(widget)) return dialog;
    return nullptr;
}

TEST_F(CommMonitorTest, APortsDialogShowsItsTrafficAndKeepsListeningWhileHidden) {
    m_port->ShowMonitor();
    CCommMonitorDialog* dialog = PortMonitor();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Monitor: Loop");
    auto* output = dialog->findChild<QLineEdit*>("output");
    // The text typed is hi\r. The escape is sent as one byte, 13, and the log shows it as the
    // decimal code \013.
    output->setText("hi\\r");
    QTest::mouseClick(dialog->findChild<QPushButton*>("send"), Qt::LeftButton);
    // No frame tick is fired here: the dialog fills its log without the timer that the pane
    // depends on.
    ASSERT_TRUE(WaitUntil([&] { return dialog->findChild<QPlainTextEdit*>("log")->toPlainText().contains("Rx: hi\\013"); }));
    EXPECT_EQ(dialog->findChild<QPlainTextEdit*>("log")->toPlainText(), "\nTx: hi\\013\nRx: hi\\013");
    EXPECT_EQ(output->text(), "hi\\r") << "the output string stays";

    // "Close" hides; the dialog keeps listening and shows the meantime when shown again.
    QTest::mouseClick(dialog->findChild<QPushButton*>("close"), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    // Written while the dialog is hidden, to be found in its log once it is shown again.
    ASSERT_EQ(m_port->Write("later", 0), 1);
    std::string offThread;
    std::thread script([&] { offThread = EvalScriptText("Loop.Monitor()"); });
    // The script thread can be joined before the main thread does anything, so the call does not
    // wait for the dialog. It answers 1, and the showing is left for RunMainThreadCalls.
    script.join();
    EXPECT_EQ(offThread, "1");
    RunMainThreadCalls();
    EXPECT_EQ(PortMonitor(), dialog) << "made once";
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return dialog->findChild<QPlainTextEdit*>("log")->toPlainText().contains("Rx: later"); }));

    // The script's settings dialog opens on the GUI thread only.
    std::thread configure([&] { offThread = EvalScriptText("Loop.ConfigureComm()"); });
    configure.join();
    // Finding the text at position 0 makes this a "starts with" check.
    EXPECT_EQ(offThread.rfind("error: ", 0), 0u) << offThread;
    EXPECT_EQ(DrainedAlertsJoined(), "C1009 Dialog can only be displayed in main application thread.");

    dialog->grab().save(QString::fromStdString(ScreenshotFolder() + "/comm_monitor_dialog.png"));

    // The dialog goes with its port.
    QPointer<CCommMonitorDialog> watched(dialog);
    // The global variable still refers to the port, so it is emptied before the port leaves the
    // list and the deletion pass runs. The GUI objects are deleted after that, in a step of their
    // own on this thread.
    m_document.GetConnectionList().GetGlobalVariables().StoreVariableValue("Loop", CValue());
    m_document.GetDataAcquire().GetCommPorts().Remove("Loop");
    m_registry.RunDeletionPass();
    m_registry.DeleteGuiObjects();
    // A QPointer turns null when its object is deleted, so the end of the dialog can be seen
    // without touching it. The plain pointer must not be used from here on.
    EXPECT_TRUE(WaitUntil([&] { return watched.isNull(); }));
}

TEST_F(CommMonitorTest, BothMonitorsFollowASerialPortOverAPtyPair) {
    CSocatPair pair(m_dir.Path() + "pty-");
    ASSERT_TRUE(pair.Start());
    // The registry maps COM9 to one end of the pair, and Port 9 below selects it. The entry has to
    // be there before InitComm opens the port.
    SetRegistryString(pair.EndA(), "COM9", "SerialPorts");
    auto* serial = new CCommSerial;
    serial->SetName("Line");
    serial->Port = 9;
    // The registry takes the new port over here, so the test does not delete it.
    m_document.GetDataAcquire().GetCommPorts().Add("Line", m_registry.RegisterObject(serial));
    ASSERT_EQ(serial->InitComm(), 1);
    // The test plays the device at the other end of the pair. O_NOCTTY keeps the terminal from
    // becoming the controlling one of the test process.
    const int far = open(pair.EndB().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(far, 0);

    // The pane and the dialog listen to the same port at once, and each must get all the traffic.
    ASSERT_TRUE(m_bar->MonitorPort("Line"));
    serial->ShowMonitor();
    CCommMonitorDialog* dialog = PortMonitor();
    ASSERT_NE(dialog, nullptr);
    Type("ping\\n");
    char buffer[16] = {};
    ssize_t got = 0;
    while (got < 5) {
        // A read may return fewer bytes than asked for, so the loop goes on until the five bytes
        // of "ping" and its line feed are in. Each round reads behind what is already there and
        // asks for no more than the room left.
        const ssize_t n = read(far, buffer + got, sizeof buffer - static_cast<size_t>(got));
        ASSERT_GT(n, 0);
        got += n;
    }
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)), "ping\n");
    ASSERT_EQ(write(far, "pong", 4), 4);
    // The line feed is byte 10 and is shown as \010. The pane's log starts with a space before the
    // first line break, the dialog's with the break alone.
    EXPECT_EQ(PaneLogOnce("Rx: pong"), " \nTx: ping\\010\nRx: pong");
    ASSERT_TRUE(WaitUntil([&] { return dialog->findChild<QPlainTextEdit*>("log")->toPlainText().contains("Rx: pong"); }));
    EXPECT_EQ(dialog->findChild<QPlainTextEdit*>("log")->toPlainText(), "\nTx: ping\\010\nRx: pong");
    close(far);
}

} // namespace

namespace {

// Fills the serial dialog's fields and saves.
void SaveSerialDialog(QWidget* dialog, const QString& name) {
    auto* nameEdit = dialog->findChild<QLineEdit*>("Name");
    // Checked before the new name goes in, since it compares the state the dialog opened with.
    EXPECT_EQ(nameEdit->isEnabled(), nameEdit->text().isEmpty()) << "editable only for a new port";
    nameEdit->setText(name);
    dialog->findChild<QLineEdit*>("Port")->setText("0");
    // A combo box that cannot be edited ignores a text it does not list, so the checks on the
    // saved port also show that these choices exist.
    dialog->findChild<QComboBox*>("Baud")->setCurrentText("19200");
    dialog->findChild<QComboBox*>("Parity")->setCurrentText("Mark");
    dialog->findChild<QComboBox*>("RTSControl")->setCurrentText("Toggle");
    dialog->findChild<QComboBox*>("FlowControl")->setCurrentText("Xon/Xoff");
    dialog->findChild<QLineEdit*>("Timeout")->setText("250");
    dialog->findChild<QCheckBox*>("CTS")->setChecked(true);
    QTest::mouseClick(dialog->findChild<QPushButton*>("ok"), Qt::LeftButton);
}

TEST_F(CommMonitorTest, TheSerialSettingsDialogKeepsSettingsAndRestartsOnlyWithAName) {
    struct SCase {
        QString name;
        // What Configure should return for this name.
        int answer;
        std::string portName;
    };
    const SCase cases[] = {
        {"  ", 0, ""},           // saved with an empty name: 0, settings kept, no name
        {" COM Line ", 1, "COM Line"}, // trimmed, restarted
    };
    for (const SCase& c : cases) {
        // A new port for each case, so the defaults checked in the dialog are not those saved by
        // the case before.
        CCommSerial port;
        ASSERT_EQ(port.GetName(), "");
        auto shown = WhenModal("CSerialPortDlg", [&](QWidget* dialog) {
            // The defaults are read first, because SaveSerialDialog overwrites the fields and
            // closes the dialog.
            EXPECT_EQ(dialog->findChild<QComboBox*>("Baud")->currentText(), "9600");
            EXPECT_EQ(dialog->findChild<QComboBox*>("DTRControl")->currentText(), "Enable");
            EXPECT_EQ(dialog->findChild<QPushButton*>("ok")->text(), "&Save");
            SaveSerialDialog(dialog, c.name);
        });
        // The two cases differ in the answer and the name only; the settings below are stored in
        // both.
        EXPECT_EQ(port.Configure(1), c.answer) << c.name.toStdString();
        EXPECT_TRUE(shown->done);
        EXPECT_EQ(port.GetName(), c.portName);
        EXPECT_EQ(port.Baud, 19200u);
        // "Mark" and "Toggle" are both stored as the number 3, while the flow control is kept as
        // its text.
        EXPECT_EQ(port.Parity, 3u);
        EXPECT_EQ(port.RTSControl, 3u);
        EXPECT_EQ(port.FlowControl, "Xon/Xoff");
        EXPECT_EQ(port.GetTimeout(), 250u);
        EXPECT_EQ(port.CTS, 1);
        EXPECT_EQ(port.Port, 0u);
    }

    // Cancel changes nothing; the name cannot be changed with flag 0.
    CCommSerial port;
    port.SetName("Kept");
    auto cancelled = WhenModal("CSerialPortDlg", [](QWidget* dialog) {
        EXPECT_FALSE(dialog->findChild<QLineEdit*>("Name")->isEnabled());
        // Changed so that Cancel has something to discard; the port must still read 9600
        // afterwards.
        dialog->findChild<QComboBox*>("Baud")->setCurrentText("300");
        QTest::mouseClick(dialog->findChild<QPushButton*>("cancel"), Qt::LeftButton);
    });
    // Cancel gives 0, as saving with an empty name does, so the answer alone does not tell whether
    // settings were stored.
    EXPECT_EQ(port.Configure(0), 0);
    EXPECT_TRUE(cancelled->done);
    EXPECT_EQ(port.Baud, 9600u);
}

} // namespace
