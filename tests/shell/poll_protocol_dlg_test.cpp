// The user device and protocol editor and its "New I/O Type" dialog, driven as a user
// does, and the Configure of user devices and protocols writing a file the reader takes
// back.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <deque>
#include <chrono>
#include <thread>
#include <mutex>
#include <condition_variable>
#include <filesystem>

#include "comm/device_file_reader.h"
#include "comm/protocol_list.h"
#include "comm/ui/poll_protocol_dlg.h"
#include "comm/user_poll_protocol.h"
#include "devices/device_command.h"
#include "devices/user_device.h"
#include "sequences/ui/sequence_edit_ctrl.h"
#include "shell/new_value_dlg.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"

namespace {

// The two dialogs' controls, found by their names.
QListWidget* List(const QWidget& dialog) { return dialog.findChild<QListWidget*>("IOTypesAndFunctions"); }
// The finders return null when the dialog has no child of that type and name. The tests use the
// result unchecked, so a renamed control makes them crash instead of reporting a failed
// expectation.
CSequenceEditCtrl* Editor(const QWidget& dialog) { return dialog.findChild<CSequenceEditCtrl*>("ScriptEditor"); }
QLabel* ItemLabel(const QWidget& dialog) { return dialog.findChild<QLabel*>("ItemLabel"); }
QRadioButton* PublicButton(const QWidget& dialog) { return dialog.findChild<QRadioButton*>("Public"); }
QRadioButton* PrivateButton(const QWidget& dialog) { return dialog.findChild<QRadioButton*>("Private"); }
QLineEdit* FileNameEdit(const QWidget& dialog) { return dialog.findChild<QLineEdit*>("FileName"); }
QLineEdit* NameEdit(const QWidget& dialog) { return dialog.findChild<QLineEdit*>("IOTypeName"); }
QLineEdit* NumberEdit(const QWidget& dialog) { return dialog.findChild<QLineEdit*>("IOTypeNumber"); }

// Reads the rows from top to bottom, so comparing the result with a list checks the order shown as
// well as the texts.
std::vector<std::string> Entries(QListWidget* list) {
    std::vector<std::string> entries;
    for (int i = 0; i < list->count(); ++i)
        entries.push_back(list->item(i)->text().toStdString());
    return entries;
}

// Selects an entry by a real click. The whole text must match, so an I/O type is named as in
// "Temp- 0, Input - Numeric". The click goes to the viewport because visualItemRect() answers in
// its coordinates. The ASSERT leaves just this helper: the calling test goes on after a failure
// here.
void ClickEntry(QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
}

// Compares the raw button text, in which the ampersand of a mnemonic still stands: callers ask for
// "&Add I/O Type", not "Add I/O Type". Null means that no button has the text.
QPushButton* Button(QWidget* dialog, const QString& text) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

// Records its messages and answers its two questions from queues.
class CScriptedEditor : public CPollProtocolDlg {
public:
    // Pairs of the message text and the key passed with it, in the order they were raised.
    std::vector<std::pair<std::string, std::string>> messages;
    // Answers to AskFunctionName, taken from the front. An empty queue answers like a user who
    // cancels, so a test that queues nothing tests the cancelled path.
    std::deque<std::string> functionNames;
    struct SIOTypeAnswer {
        std::string name;
        int32_t number;
        bool output, isString;
    };
    std::deque<SIOTypeAnswer> ioTypes;
    // Keeps -1 until AskIOType is called, which tells "never asked" apart from a proposed code of
    // 0.
    int32_t proposed = -1;
    std::vector<int32_t> used;

protected:
    void ShowMessage(const std::string& text, const std::string& key) override { messages.emplace_back(text, key); }
    bool AskFunctionName(std::string& name) override {
        if (functionNames.empty()) return false;
        name = functionNames.front();
        functionNames.pop_front();
        return true;
    }
    // The number comes in as the dialog's proposal and goes out as the user's answer, so it has to
    // be copied to proposed before it is overwritten. Both recordings come before the check for an
    // empty queue, so a cancelled question is recorded too.
    bool AskIOType(std::string& name, int32_t& number, bool& output, bool& isString,
                   const std::vector<int32_t>& inUse) override {
        proposed = number;
        used = inUse;
        if (ioTypes.empty()) return false;
        name = ioTypes.front().name;
        number = ioTypes.front().number;
        output = ioTypes.front().output;
        isString = ioTypes.front().isString;
        ioTypes.pop_front();
        return true;
    }
};

// Takes the dialog's refusals into a list, where a test can compare their wording and count. The
// rest of CNewIOTypeDlg runs as it is.
class CRecordingNewIOType : public CNewIOTypeDlg {
public:
    using CNewIOTypeDlg::CNewIOTypeDlg;
    std::vector<std::string> messages;

protected:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
};

class PollProtocolDlgTest : public ShellTest {
protected:
    // A user device's contents: I/O types of codes 0 and 5, a public and a private function.
    static void FillDevice(CPollProtocolDlg& dialog) {
        dialog.m_form.caption = "User Device Configuration";
        dialog.m_form.nameLabel = "Device Name:";
        dialog.m_form.name = "Pump";
        dialog.m_form.fileName = "/tmp/pump.dds";
        // The io lists run in parallel, as do the function lists below: one index describes one
        // entry. Index 1 is Level with code 5, flags 0x43 and "return 2". An entry added to one
        // list needs its counterpart in the others.
        dialog.m_form.ioNames = {"Temp", "Level"};
        dialog.m_form.ioCodes = {0, 5};
        // The list shows 0x10 as "Input - Numeric" and 0x43 as "Output - String".
        dialog.m_form.ioFlags = {0x10, 0x43};
        dialog.m_form.ioScripts = {"return 1", "return 2"};
        dialog.m_form.functionNames = {"Alpha", "Beta"};
        dialog.m_form.functionTexts = {"a = 1", "b = 2"};
        // 0 marks a public function and 1 a private one, so Alpha starts public and Beta private.
        dialog.m_form.functionPrivate = {0, 1};
        dialog.m_form.onLoad = "load()";
    }
};

TEST_F(PollProtocolDlgTest, DeviceListShowsTwoEventsAndKindsOfIOTypes) {
    CScriptedEditor dialog;
    FillDevice(dialog);
    dialog.show();
    // The rows are in alphabetical order, with functions, events and I/O types mixed. A row number
    // therefore says nothing about the index in the form's lists: Temp has index 0 and stands in
    // the last row.
    EXPECT_EQ(Entries(List(dialog)), (std::vector<std::string>{"Alpha", "Beta", "Level- 5, Output - String",
                                                               "On Load", "On Unload", "Temp- 0, Input - Numeric"}));
    EXPECT_EQ(dialog.windowTitle(), "User Device Configuration");
    // Selection 0 names the first I/O type, which the first show puts in the editor.
    EXPECT_EQ(dialog.m_nSelection, 0);
    EXPECT_EQ(List(dialog)->currentItem()->text(), "Temp- 0, Input - Numeric");
    EXPECT_EQ(Editor(dialog)->GetText(), "return 1");
    EXPECT_EQ(ItemLabel(dialog)->text(), "I/O Type: Temp, 0, Input - Numeric");
    // The choice between public and private belongs to functions, so it is hidden while an I/O
    // type is selected.
    EXPECT_TRUE(PublicButton(dialog)->isHidden());

    ClickEntry(List(dialog), "On Load");
    // Events have negative selection numbers, -1 for On Load and -4 for On Send, while I/O types
    // use their index from 0 up.
    EXPECT_EQ(dialog.m_nSelection, -1);
    EXPECT_EQ(Editor(dialog)->GetText(), "load()");
    EXPECT_EQ(ItemLabel(dialog)->text(), "On Load");

    // Beyond the table the first show falls back on OnLoad.
    CScriptedEditor other;
    FillDevice(other);
    // Two I/O types have the indexes 0 and 1, so 2 is the first value past the end.
    other.m_nSelection = 2;
    other.show();
    EXPECT_EQ(other.m_nSelection, -1);
    EXPECT_EQ(List(other)->currentItem()->text(), "On Load");
    EXPECT_EQ(Editor(other)->GetText(), "load()");
}

TEST_F(PollProtocolDlgTest, ProtocolListShowsFourEvents) {
    CScriptedEditor dialog;
    // FillDevice leaves these two labels unset, and its list has neither entry. Here both are set
    // and both events appear.
    dialog.m_form.onReceiveLabel = "On Receive";
    dialog.m_form.onSendLabel = "On Send";
    dialog.m_form.onSend = "send()";
    dialog.show();
    EXPECT_EQ(Entries(List(dialog)), (std::vector<std::string>{"On Load", "On Receive", "On Send", "On Unload"}));
    ClickEntry(List(dialog), "On Send");
    EXPECT_EQ(dialog.m_nSelection, -4);
    EXPECT_EQ(Editor(dialog)->GetText(), "send()");
}

TEST_F(PollProtocolDlgTest, SwitchingFunctionsKeepsTextAndMark) {
    CScriptedEditor dialog;
    FillDevice(dialog);
    dialog.show();
    ClickEntry(List(dialog), "Alpha");
    EXPECT_EQ(ItemLabel(dialog)->text(), "Alpha, Public");
    EXPECT_TRUE(PublicButton(dialog)->isChecked());
    EXPECT_FALSE(PublicButton(dialog)->isHidden());
    // The caret stands at the start of a freshly loaded text, so "a = 1" becomes "xa = 1".
    QTest::keyClicks(Editor(dialog), "x");
    QTest::mouseClick(PrivateButton(dialog), Qt::LeftButton);

    // Leaving Alpha is what stores its text and its mark. The click on Alpha further down does the
    // same for Beta, which is why the marks end up as 1 and 0 after starting as 0 and 1.
    ClickEntry(List(dialog), "Beta");
    EXPECT_EQ(ItemLabel(dialog)->text(), "Beta, Private");
    EXPECT_EQ(Editor(dialog)->GetText(), "b = 2");
    QTest::mouseClick(PublicButton(dialog), Qt::LeftButton);

    ClickEntry(List(dialog), "Alpha");
    EXPECT_EQ(ItemLabel(dialog)->text(), "Alpha, Private");
    EXPECT_TRUE(PrivateButton(dialog)->isChecked());
    EXPECT_EQ(Editor(dialog)->GetText(), "xa = 1");
    // The undo history starts again with each item.
    EXPECT_EQ(Editor(dialog)->SendScintilla(CSequenceEditCtrl::SCI_CANUNDO), 0);
    EXPECT_EQ(dialog.m_form.functionPrivate, (std::vector<uint8_t>{1, 0}));
}

TEST_F(PollProtocolDlgTest, AddIOTypeProposesNextCodeAndSetsFlags) {
    CScriptedEditor dialog;
    FillDevice(dialog);
    // The answer differs from the proposal on purpose: the user's 2 has to win over the proposed
    // 6.
    dialog.ioTypes.push_back({"Flow", 2, true, true});
    dialog.show();
    QTest::keyClicks(Editor(dialog), "y"); // saved before the new type is asked for
    QTest::mouseClick(Button(&dialog, "&Add I/O Type"), Qt::LeftButton);
    // With the codes 0 and 5 in use the proposal is 6, past the highest one. The gap from 1 to 4
    // is not offered.
    EXPECT_EQ(dialog.proposed, 6);
    EXPECT_EQ(dialog.used, (std::vector<int32_t>{0, 5}));
    // Asking for a new type stores the open item first. Otherwise the typed "y" would be lost when
    // the editor switches to the new, empty script.
    EXPECT_EQ(dialog.m_form.ioScripts[0], "yreturn 1");
    // Output and string were both answered with true, which gives the same flags as Level in
    // FillDevice.
    EXPECT_EQ(dialog.m_form.ioFlags.back(), 0x43u);
    EXPECT_EQ(dialog.m_form.ioScripts.back(), "");
    EXPECT_EQ(List(dialog)->currentItem()->text(), "Flow- 2, Output - String");
    EXPECT_EQ(ItemLabel(dialog)->text(), "I/O Type: Flow, 2, Output - String");
    // The new type is appended, so its index is 2 after Temp and Level, whatever row the sorted
    // list gives it.
    EXPECT_EQ(dialog.m_nSelection, 2);
    QTest::keyClicks(Editor(dialog), "z");
    // Selecting another entry stores the "z" in the new type's script, which shows that the editor
    // was already bound to the new entry.
    ClickEntry(List(dialog), "On Unload");
    EXPECT_EQ(dialog.m_form.ioScripts.back(), "z");

    // Cancelled: nothing added.
    QTest::mouseClick(Button(&dialog, "&Add I/O Type"), Qt::LeftButton);
    // The one queued answer is used up, so AskIOType returned false and the count stays at Temp,
    // Level and Flow.
    EXPECT_EQ(dialog.m_form.ioNames.size(), 3u);
}

TEST_F(PollProtocolDlgTest, TheFunctionNamePromptCarriesTheNameListTag) {
    // The plain dialog is needed here: CScriptedEditor answers AskFunctionName itself, so no
    // prompt would open.
    CPollProtocolDlg dialog;
    FillDevice(dialog);
    dialog.show();
    QString topic;
    // Set up before the click, because the click does not return while the prompt is open. The
    // handler reads the topic and then rejects the prompt, which lets the click finish.
    auto prompt = WhenModal("CNewValueDlg", [&](QWidget* ask) {
        topic = static_cast<CNewValueDlg*>(ask)->HelpTopic();
        static_cast<QDialog*>(ask)->reject();
    });
    QTest::mouseClick(Button(&dialog, "&Add Function"), Qt::LeftButton);
    EXPECT_TRUE(prompt->done);
    EXPECT_EQ(topic, "KelvaraNames");
    EXPECT_EQ(dialog.m_form.functionNames.size(), 2u) << "cancelled: nothing added";
}

TEST_F(PollProtocolDlgTest, AddFunctionAsksAgainAfterAnInvalidName) {
    CScriptedEditor dialog;
    FillDevice(dialog);
    // The first name starts with a digit and is refused. The second is valid once its surrounding
    // spaces are removed, so one click on the button uses up both answers.
    dialog.functionNames = {"9bad", "  Gamma "};
    dialog.show();
    QTest::mouseClick(Button(&dialog, "&Add Function"), Qt::LeftButton);
    // An ASSERT, since the next lines read messages[0].
    ASSERT_EQ(dialog.messages.size(), 1u);
    EXPECT_EQ(dialog.messages[0].first,
              "The function name: '9bad' is invalid.  The function name must start with a letter and only contain "
              "letters, numbers, or the underscore '_'.  Spaces are not allowed.");
    EXPECT_EQ(dialog.messages[0].second, "KelvaraNames");
    EXPECT_EQ(dialog.m_form.functionNames.back(), "Gamma");
    // A new function starts out public.
    EXPECT_EQ(dialog.m_form.functionPrivate.back(), 0);
    EXPECT_EQ(ItemLabel(dialog)->text(), "Gamma, Public");
    EXPECT_EQ(List(dialog)->currentItem()->text(), "Gamma");

    // An empty answer adds nothing.
    dialog.functionNames = {"   "};
    QTest::mouseClick(Button(&dialog, "&Add Function"), Qt::LeftButton);
    // The answer of three spaces is empty after trimming, so the functions are still Alpha, Beta
    // and Gamma.
    EXPECT_EQ(dialog.m_form.functionNames.size(), 3u);
}

TEST_F(PollProtocolDlgTest, OkChecksTheFileExtension) {
    // The cases show that the ending is compared without regard to case, that a device may also be
    // given a .ddp name, and that "dds" without its dot is refused.
    struct SCase {
        const char* file;
        bool accepted;
    } cases[] = {{"pump.DDS", true}, {"/x/proto.ddp", true}, {"pump.txt", false}, {"dds", false}};
    for (const SCase& c : cases) {
        CScriptedEditor dialog;
        FillDevice(dialog);
        dialog.show();
        // FillDevice has put "/tmp/pump.dds" in the field. Without clearing it, the typed name
        // would be joined to that path.
        FileNameEdit(dialog)->clear();
        QTest::keyClicks(FileNameEdit(dialog), c.file);
        QTest::mouseClick(Button(&dialog, "OK"), Qt::LeftButton);
        // A refused OK leaves the dialog open with its result unset, while an accepted one closes
        // it without any message.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.file;
        EXPECT_EQ(dialog.isVisible(), !c.accepted) << c.file;
        EXPECT_EQ(dialog.messages.empty(), c.accepted) << c.file;
        if (!c.accepted)
            EXPECT_EQ(dialog.messages[0].first, "The file name must end in .ddp for protocols and .dds for devices "
                                                "and should include the path to your Kelvara directory");
    }
}

TEST_F(PollProtocolDlgTest, NewIOTypeRefusesDashAndUsedNumber) {
    // Each refused case breaks one rule: "Temp-1" comes with the free number 7, and the used
    // number 5 comes with a valid name. An empty name is accepted by this dialog.
    struct SCase {
        const char* name;
        const char* number;
        const char* message; // null: accepted
    } cases[] = {
        {"Temp-1", "7", "The I/O type cannot have a dash."},
        {"Flow", "5", "The I/O type number must be unique.  The number specified has already been used for this "
                      "protocol."},
        {"Flow", "6", nullptr},
        {"", "6", nullptr},
    };
    for (const SCase& c : cases) {
        CRecordingNewIOType dialog;
        // The number set before the show is the proposal that the field starts with. The used
        // codes are what the uniqueness check on OK compares with.
        dialog.m_nNumber = 6;
        dialog.m_usedCodes = {0, 5};
        dialog.show();
        EXPECT_EQ(NumberEdit(dialog)->text(), "6");
        QTest::keyClicks(NameEdit(dialog), c.name);
        NumberEdit(dialog)->clear();
        // The field drops the letter: typing "6a" leaves "6", as the accepted cases confirm
        // through m_nNumber.
        QTest::keyClicks(NumberEdit(dialog), QString(c.number) + "a"); // digits only
        for (QRadioButton* radio : dialog.findChildren<QRadioButton*>())
            if (radio->text() == "String") QTest::mouseClick(radio, Qt::LeftButton);
        for (QRadioButton* radio : dialog.findChildren<QRadioButton*>())
            if (radio->text() == "Output") QTest::mouseClick(radio, Qt::LeftButton);
        QTest::mouseClick(Button(&dialog, "OK"), Qt::LeftButton);
        if (c.message) {
            EXPECT_TRUE(dialog.isVisible()) << c.name;
            // Comparing the whole list also checks that the refusal raised a single message.
            EXPECT_EQ(dialog.messages, std::vector<std::string>{c.message});
        } else {
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.name;
            EXPECT_TRUE(dialog.messages.empty());
            EXPECT_EQ(dialog.m_strName, c.name);
            EXPECT_EQ(dialog.m_nNumber, 6);
            // 1 stands for the second choice in each pair, Output here and String in the next
            // line, as clicked above.
            EXPECT_EQ(dialog.m_nOutput, 1);
            EXPECT_EQ(dialog.m_nString, 1);
        }
    }
}

// Types at the end of the editor's text.
void TypeAtEnd(CSequenceEditCtrl* editor, const QString& text) {
    // A loaded text has its caret at the start. Without this move, typing "1" into "a = 1" would
    // give "1a = 1" instead of "a = 11".
    editor->SendScintilla(CSequenceEditCtrl::SCI_DOCUMENTEND);
    QTest::keyClicks(editor, text);
}

TEST_F(PollProtocolDlgTest, ConfigureWritesDeviceTheReaderTakesBack) {
    const std::string path = m_dir.Path() + "pump.dds";
    CUserDevice device("Pump", 7);
    device.SetFilePath(path);
    device.AddIOTypeScript("Temp", 0, 0x10, "return 1");
    device.AddFunction("Alpha", "a = 1", 0);

    // The handler plays the user while Configure below is blocked in the modal editor, so it must
    // be in place before that call.
    auto editor = WhenModal("PollProtocolDlg", [&](QWidget* window) {
        auto* dialog = static_cast<CPollProtocolDlg*>(window);
        EXPECT_EQ(dialog->windowTitle(), "User Device Configuration");
        EXPECT_EQ(Entries(List(*dialog)),
                  (std::vector<std::string>{"Alpha", "On Load", "On Unload", "Temp- 0, Input - Numeric"}));
        ClickEntry(List(*dialog), "Alpha");
        TypeAtEnd(Editor(*dialog), "1");
        QTest::mouseClick(PrivateButton(*dialog), Qt::LeftButton);
        // Selecting Temp stores Alpha's new text and mark. The edit of Temp itself is still open
        // when OK is clicked, so the test covers both ways an edit gets stored.
        ClickEntry(List(*dialog), "Temp- 0, Input - Numeric");
        TypeAtEnd(Editor(*dialog), "0");
        dialog->grab().save(QString::fromStdString(ScreenshotFolder() + "/user_device_editor.png"));
        QTest::mouseClick(Button(dialog, "OK"), Qt::LeftButton);
    });
    // Configure returns 1 after OK and 0 after Cancel.
    EXPECT_EQ(device.Configure(), 1);
    EXPECT_TRUE(editor->done);
    ASSERT_EQ(device.GetFunctions().size(), 1u);
    EXPECT_EQ(device.GetFunctions()[0].text, "a = 11");
    EXPECT_EQ(device.GetFunctions()[0].isPrivate, 1);

    std::vector<std::unique_ptr<CDevice>> devices;
    std::vector<std::unique_ptr<CDeviceCommand>> commands;
    // Reads the file into fresh objects, so the checks below depend on what was written and not on
    // the device still in memory.
    ASSERT_TRUE(ReadUserDeviceFile(path, devices, commands));
    ASSERT_EQ(devices.size(), 1u);
    // The list keeps ownership; this pointer is valid as long as devices is.
    auto* read = dynamic_cast<CUserDevice*>(devices[0].get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetName(), "Pump");
    // "return 1" with the typed "0" gives "return 10". The text read from the file ends in a line
    // break that the text in memory does not have.
    EXPECT_EQ(read->GetIOTypeScripts(), std::vector<std::string>{"return 10\n"});
    ASSERT_EQ(read->GetFunctions().size(), 1u);
    EXPECT_EQ(read->GetFunctions()[0].text, "a = 11\n");
    EXPECT_EQ(read->GetFunctions()[0].isPrivate, 1);
}

TEST_F(PollProtocolDlgTest, StoringWaitsForARunningRequestWithTheWindowPainting) {
    const std::string path = m_dir.Path() + "slow.dds";
    CUserDevice device("Slow", 7);
    device.SetFilePath(path);
    device.AddFunction("Alpha", "a = 1", 0);

    // A request in progress holds the event lock until the GUI thread has run a timer, or
    // for at most ten seconds.
    std::mutex mutex;
    // The mutex guards held and guiTicked, and each change of either is announced through this
    // condition variable.
    std::condition_variable changed;
    bool held = false, guiTicked = false;
    std::thread request;
    auto editor = WhenModal("PollProtocolDlg", [&](QWidget* window) {
        auto* dialog = static_cast<CPollProtocolDlg*>(window);
        ClickEntry(List(*dialog), "Alpha");
        TypeAtEnd(Editor(*dialog), "2");
        // The thread starts after the clicks and the typing, so those run without anyone holding
        // the event lock.
        request = std::thread([&] {
            // Held until the lambda returns. The wait below gives up the mutex while it sleeps,
            // but not this lock, so storing has to wait for the whole time.
            const auto lock = device.LockEvents();
            std::unique_lock guard(mutex);
            held = true;
            changed.notify_all();
            changed.wait_for(guard, std::chrono::seconds(10), [&] { return guiTicked; });
        });
        {
            std::unique_lock guard(mutex);
            // OK must not be clicked before the thread has the event lock. Otherwise the store
            // could be over before there is anything to wait for, and the test would prove
            // nothing.
            changed.wait(guard, [&] { return held; });
        }
        // The timer can fire once the GUI thread processes events again. If storing blocked that
        // thread outright, guiTicked would stay false while the request sat out its ten seconds.
        QTimer::singleShot(0, [&] {
            std::lock_guard guard(mutex);
            guiTicked = true;
            changed.notify_all();
        });
        QTest::mouseClick(Button(dialog, "OK"), Qt::LeftButton);
    });
    EXPECT_EQ(device.Configure(), 1);
    // A thread must be joined before its object is destroyed. It also uses the test's local
    // variables by reference, so it may not outlive them.
    request.join();
    EXPECT_TRUE(editor->done);
    EXPECT_TRUE(guiTicked) << "the GUI thread ran its timer while the store waited";
    ASSERT_EQ(device.GetFunctions().size(), 1u);
    EXPECT_EQ(device.GetFunctions()[0].text, "a = 12");
}

TEST_F(PollProtocolDlgTest, ConfigureWritesProtocolWithAddedParts) {
    const std::string path = m_dir.Path() + "lines.ddp";
    CUserPollProtocal protocol("Lines");
    protocol.SetFilePath(path);
    protocol.AddFunction("Poll", "p = 1", 0);

    auto editor = WhenModal("PollProtocolDlg", [&](QWidget* window) {
        auto* dialog = static_cast<CPollProtocolDlg*>(window);
        EXPECT_EQ(dialog->windowTitle(), "Protocol Configuration");
        ClickEntry(List(*dialog), "On Receive");
        TypeAtEnd(Editor(*dialog), "r = strIn");
        // A real "New I/O Type" dialog this time.
        auto newType = WhenModal("NewIOTypeDlg", [](QWidget* ask) {
            // This second modal dialog opens from inside the handler of the first. The click on
            // "&Add I/O Type" returns when it has closed.
            auto* typeDialog = static_cast<CNewIOTypeDlg*>(ask);
            // The protocol has no I/O types yet, so the proposal starts at 0.
            EXPECT_EQ(NumberEdit(*typeDialog)->text(), "0");
            QTest::keyClicks(NameEdit(*typeDialog), "Flow");
            QTest::mouseClick(Button(ask, "OK"), Qt::LeftButton);
        });
        QTest::mouseClick(Button(dialog, "&Add I/O Type"), Qt::LeftButton);
        EXPECT_TRUE(newType->done);
        // The added type is selected with an empty script, so the typed text becomes all of it.
        TypeAtEnd(Editor(*dialog), "return 3");
        QTest::mouseClick(Button(dialog, "OK"), Qt::LeftButton);
    });
    std::string settings, second;
    EXPECT_EQ(protocol.Configure(nullptr, settings, second), 1);
    EXPECT_TRUE(editor->done);
    EXPECT_EQ(protocol.GetEventText("OnReceive"), "r = strIn");

    CProtocolList list;
    ASSERT_TRUE(ReadUserProtocolFile(path, list));
    // The list hands out shared pointers to the base class. A protocol of another kind would give
    // null here and stop the test.
    auto read = std::dynamic_pointer_cast<CUserPollProtocal>(list.Find("Lines"));
    ASSERT_NE(read, nullptr);
    // The reader keeps the line break that closes each block.
    EXPECT_EQ(read->GetEventText("OnReceive"), "r = strIn\n");
    EXPECT_EQ(read->GetIOTypeScripts(), std::vector<std::string>{"return 3\n"});
    EXPECT_EQ(read->GetIOTypeCode("Flow"), 0);
    // The handler touched neither pair of radio buttons, so the flags are those of the default
    // choice, a numeric input.
    EXPECT_EQ(read->GetIOTypeFlagsByName("Flow"), 0x10u);
    ASSERT_EQ(read->GetFunctions().size(), 1u);
    EXPECT_EQ(read->GetFunctions()[0].text, "p = 1\n");
}

TEST_F(PollProtocolDlgTest, CancelChangesNothing) {
    const std::string path = m_dir.Path() + "pump.dds";
    CUserDevice device("Pump", 7);
    device.SetFilePath(path);
    device.AddFunction("Alpha", "a = 1", 0);
    auto editor = WhenModal("PollProtocolDlg", [&](QWidget* window) {
        auto* dialog = static_cast<CPollProtocolDlg*>(window);
        ClickEntry(List(*dialog), "Alpha");
        TypeAtEnd(Editor(*dialog), "1");
        QTest::mouseClick(Button(dialog, "Cancel"), Qt::LeftButton);
    });
    // The typed "1" is in the editor when Cancel is clicked. It may reach neither the function's
    // text nor the disk.
    EXPECT_EQ(device.Configure(), 0);
    EXPECT_TRUE(editor->done);
    EXPECT_EQ(device.GetFunctions()[0].text, "a = 1");
    // No file was there before the dialog opened, so its absence shows that cancelling writes
    // nothing.
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
