// The dialogs scripts ask for, as the user answers them: shown on the GUI thread while a
// script thread waits, or at once when the GUI thread itself asks.
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <atomic>
#include <thread>

#include "core/main_thread_calls.h"
#include "core/registry_settings.h"
#include "sequences/sequence.h"
#include "platform/thread.h"
#include "shell/alert_dlg.h"
#include "shell/new_value_dlg.h"
#include "tests/shell/dialog_driver.h"
#include "tests/support/script_text.h"

namespace {

class ScriptDialogsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        m_frame->show();
    }

    // Evaluates on a thread of its own, as a sequence does, while the GUI thread's timers
    // run; answers the result once the thread has it.
    std::string EvalOnScriptThread(const std::string& text, std::atomic<bool>* finished = nullptr) {
        std::atomic<bool> done{false};
        std::string result;
        std::thread script([&] {
            result = EvalScriptText(text);
            done = true;
        });
        EXPECT_TRUE(WaitUntil([&] { return done.load(); }));
        script.join();
        if (finished) *finished = true;
        return result;
    }
};

TEST_F(ScriptDialogsTest, AMessageBoxAnswersWithTheButtonAndTheSequenceWaitsForIt) {
    for (const auto& choice : {std::pair{QMessageBox::Yes, "Yes"}, std::pair{QMessageBox::No, "No"}}) {
        const QMessageBox::StandardButton button = choice.first;
        const char* const answer = choice.second;
        std::atomic<bool> finished{false};
        bool waited = false;
        QStringList buttons;
        auto driver = WhenModal("ScriptMessageBox", [&](QWidget* modal) {
            auto* box = static_cast<QMessageBox*>(modal);
            waited = !finished.load();
            for (QAbstractButton* b : box->buttons()) buttons << b->text().remove('&');
            QTest::mouseClick(box->button(button), Qt::LeftButton);
        });
        EXPECT_EQ(EvalOnScriptThread("System.MessageBox(\"Go on?\", \"yesno\")", &finished), answer);
        EXPECT_TRUE(driver->load());
        EXPECT_TRUE(waited);
        buttons.sort();
        EXPECT_EQ(buttons, QStringList({"No", "Yes"}));
    }
}

TEST_F(ScriptDialogsTest, MessageBoxTypes) {
    EXPECT_EQ(EvalScriptText("System.MessageBox(\"x\", \"Maybe\")"), "error: C1016 Invalid MessageBox type specified.");
    // "Help" goes to the alert box under the help key.
    SetRegistryNumber(0, "All", "Alert");
    QString text;
    auto driver = WhenModal("CAlertDlg", [&](QWidget* modal) {
        text = modal->findChild<QLabel*>("text")->text();
        static_cast<CAlertDlg*>(modal)->accept();
    });
    EXPECT_EQ(EvalScriptText("System.MessageBox(\"Tank low\", \"Help\", \"TankKey\")"), "OK");
    EXPECT_EQ(text, "Tank low");
    SetRegistryNumber(1, "TankKey", "Alert");
    EXPECT_EQ(EvalScriptText("System.MessageBox(\"Tank low\", \"Help\", \"TankKey\")"), "OK") << "silenced: no box";
    SetRegistryNumber(1, "All", "Alert");
}

TEST_F(ScriptDialogsTest, TheColourDialogAnswersAWindowsColourValue) {
    auto choose = WhenModal("ColorSelectDialog", [](QWidget* modal) {
        auto* dialog = static_cast<QColorDialog*>(modal);
        dialog->setCurrentColor(QColor(0, 0, 255));
        dialog->accept();
    });
    EXPECT_EQ(EvalOnScriptThread("System.ColorSelectDialog(255)"), "16711680");
    auto cancel = WhenModal("ColorSelectDialog", [](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(EvalScriptText("System.ColorSelectDialog()"), "");
}

TEST_F(ScriptDialogsTest, TheEntryDialogChecksItsRange) {
    QStringList messages;
    auto entry = WhenModal("CNewValueDlg", [&](QWidget* modal) {
        auto* dialog = static_cast<CNewValueDlg*>(modal);
        auto* edit = dialog->findChild<QLineEdit*>("value");
        EXPECT_EQ(dialog->windowTitle(), "Level");
        EXPECT_EQ(edit->text(), "5");
        for (const char* typed : {"10.5", "abc", "-1", "10"}) {
            auto message = WhenModal("AlertMessage", [&](QWidget* box) {
                messages << static_cast<QMessageBox*>(box)->text();
                box->close();
            });
            edit->setText(typed);
            QTest::keyClick(edit, Qt::Key_Return);
            message->Cancel();
        }
    });
    EXPECT_EQ(EvalScriptText("System.EntryDialog(\"Tank level?\", 10, 0, 5, \"\", \"Level\")"), "10");
    EXPECT_EQ(messages, QStringList({"Value must be less than 10", "Value must be less than 10",
                                     "Value must be greater than 0"}));
    auto cancel = WhenModal("CNewValueDlg", [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_EQ(EvalOnScriptThread("System.EntryDialog(\"Tank level?\")"), "");
}

void WakeUp(uintptr_t) {}

TEST_F(ScriptDialogsTest, AScriptThreadAskedToStopStopsWaitingAndTheLateAnswerIsHarmless) {
    // Every tick of the frame runs the queued calls: one that came while the waits below
    // pump events would open the box inside them, where nothing answers it. So the ticks
    // stop here, and the one below is the test's own.
    StopFrameTicks({CMainFrame::kStatusPeriod, CMainFrame::kTitlePeriod, CMainFrame::kDdePeriod});
    RunMainThreadCalls(); // what showing the frame left
    std::shared_ptr<CThreadRecord> record;
    std::atomic<bool> asking{false}, done{false};
    std::string result = "none";
    std::thread script([&] {
        record = CurrentThreadRecord();
        asking = true;
        result = EvalScriptText("System.MessageBox(\"Never answered in time\", \"OKCancel\")");
        done = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return asking.load(); }));
    // The box has not shown yet (no tick has run): the stop request ends the wait.
    ASSERT_TRUE(WaitUntil([&] { return GetMainThreadCallCount() == 1; }));
    QueueApc(record, WakeUp, 0);
    script.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(result, "error: ");
    // The queued call still runs; its answer goes to the shared request only.
    auto late = WhenModal("ScriptMessageBox", [](QWidget* modal) { static_cast<QMessageBox*>(modal)->reject(); });
    m_frame->Tick(CMainFrame::kDdeTimer);
    EXPECT_TRUE(late->load());
}

} // namespace
