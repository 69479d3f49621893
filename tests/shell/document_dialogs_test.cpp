// The document's and the devices' dialogs as a user meets them: the settings dialog and
// the password change from the File menu, the Ethernet dialog's fields, the connections'
// menus in the workspace, the device selection and driver-version lists and the command
// parameter grid.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "devices/data_acquire.h"
#include "devices/device_command.h"
#include "devices/ui/command_param_grid.h"
#include "devices/ui/device_dialogs.h"
#include "devices/user_device.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/document_state.h"
#include "document/ui/document_settings_dlg.h"
#include "document/ui/new_connection_dlg.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"

namespace {

// Replaces a field's content through key events, as a user would. The ASSERT returns from this
// helper alone, so a missing control fails the test but the caller's next steps still run.
void Type(QWidget* dialog, int id, const QString& text) {
    auto* edit = FindControl<QLineEdit>(dialog, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->selectAll();
    // Deleting the selection first matters when text is empty: keyClicks then sends nothing, and
    // the old content would otherwise remain.
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Returns once the button's handler has run. If the handler opens a modal box, that is after the
// box has closed, so whatever answers the box has to be armed before this call.
void Click(QWidget* dialog, int id) {
    auto* button = FindControl<QPushButton>(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

// The text of the next message box of that name, which is closed.
std::shared_ptr<SModalDriver> ReadMessage(const QString& name, QString& text) {
    // The handler writes through a reference after ReadMessage has returned, so the caller's
    // QString must live until the box has been read. The casts are unchecked: name must belong to
    // a QMessageBox.
    return WhenModal(name, [&text](QWidget* box) {
        text = static_cast<QMessageBox*>(box)->text();
        // Accepting the box ends its loop, which lets the blocked click or command that opened it
        // go on.
        static_cast<QMessageBox*>(box)->accept();
    });
}

// Runs the step on the popup menu the next call opens, from inside its loop.
void OnNextPopup(std::function<void(QMenu*)> step) {
    // A zero timer fires on the next pass of an event loop, here the one the popup runs, so this
    // has to be called before the menu is opened. The step is moved into the closure because this
    // function returns before the timer fires.
    QTimer::singleShot(0, [step = std::move(step)] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            ADD_FAILURE() << "no popup menu";
            return;
        }
        // The step has to close the menu or choose an entry, or the call that opened the popup
        // would not return.
        step(menu);
    });
}

using DocumentDialogsTest = ShellTest;

// One dialog session with two attempts: the first OK fails on the second password row, the second
// OK passes after that row alone is corrected.
TEST_F(DocumentDialogsTest, TheSettingsDialogHoldsAWrongPasswordAndStoresWhenAllRowsPass) {
    m_document.m_strDocumentPassword = "doc";
    m_document.m_strFullPassword = "Full";
    m_document.m_nAutoPersist = 10;
    // Starts from a clean flag, so the last check shows that storing these settings does not mark
    // the document as modified.
    m_document.SetModifiedFlag(0);
    m_frame->show();
    QString message;
    // Declared outside the handler, which assigns it, so that the result can still be checked
    // after the dialog has closed.
    std::shared_ptr<SModalDriver> box;
    auto dialog = WhenModal("255", [&](QWidget* settings) {
        EXPECT_EQ(settings->windowTitle(), "Kelvara Document Settings");
        EXPECT_EQ(FindControl<QLineEdit>(settings, CDocumentSettingsDlg::kAutoPersist)->text(), "10");
        for (int id : {1028, 1027, 1255})
            EXPECT_EQ(FindControl<QLineEdit>(settings, id)->echoMode(), QLineEdit::Password);
        // isHidden() reports a widget that was itself hidden, while a false isVisible() could also
        // come from a parent that is not shown.
        EXPECT_TRUE(FindControl<QLineEdit>(settings, CDocumentSettingsDlg::kPasswordEdits[3][0])->isHidden())
            << "the switch row is not shown";
        Type(settings, CDocumentSettingsDlg::kAutoPersist, "30");
        // Typed without a trailing slash; the stored path is expected to end in "data/".
        Type(settings, CDocumentSettingsDlg::kPersistPath, QString::fromStdString(m_dir.Path() + "data"));
        Type(settings, CDocumentSettingsDlg::kPasswordEdits[0][0], "doc");
        Type(settings, CDocumentSettingsDlg::kPasswordEdits[1][0], "full"); // the wrong case
        ASSERT_TRUE(settings->grab().toImage().save(QString::fromStdString(ScreenshotFolder() + "/document_settings.png")));
        // Armed before the click, because the message box blocks inside it.
        box = ReadMessage("SettingsMessage", message);
        Click(settings, CDocumentSettingsDlg::kOK);
        EXPECT_TRUE(settings->isVisible()) << "a mismatch keeps the dialog open";
        EXPECT_EQ(FindControl<QLineEdit>(settings, CDocumentSettingsDlg::kAutoPersist)->text(), "30")
            << "with what was typed";
        EXPECT_EQ(m_document.m_nAutoPersist, 10u) << "and nothing stored";
        // The other fields keep what was typed before the refusal, so "doc" is still in the first
        // row and the second OK checks both passwords again.
        Type(settings, CDocumentSettingsDlg::kPasswordEdits[1][0], "Full");
        Click(settings, CDocumentSettingsDlg::kOK);
    });
    // The trigger runs the dialog's modal loop, so the handler above has finished when the checks
    // below start.
    m_frame->Command(CMainFrame::kDocumentSettings)->trigger();
    EXPECT_TRUE(dialog->load());
    EXPECT_TRUE(box->load());
    // The message names the second row: "doc" passed the first one, and "full" failed against
    // "Full" by case alone.
    EXPECT_EQ(message, "Old full connection password does not match");
    EXPECT_EQ(m_document.m_nAutoPersist, 30u);
    EXPECT_EQ(m_document.m_strDocumentPassword, "") << "the old password with nothing new removes it";
    EXPECT_EQ(m_document.m_strFullPassword, "");
    EXPECT_EQ(GetChannelPersistPath(), m_dir.Path() + "data/");
    EXPECT_EQ(m_document.IsModified(), 0);
}

// A refused round makes the command open its dialog again, so one trigger runs through three
// dialogs and three messages. The handlers form a chain in which each round arms the next.
TEST_F(DocumentDialogsTest, TheChangePasswordCommandAsksAgainUntilThePasswordsFit) {
    m_document.m_strDocumentPassword = "doc";
    m_document.SetModifiedFlag(0);
    m_frame->show();
    std::vector<QString> messages;
    // Each round: old, new, retype, then the message the command shows.
    const std::vector<std::array<QString, 3>> rounds = {{"Doc", "a", "a"}, {"doc", "a", "b"}, {"doc", "new ", "new "}};
    // A std::function, since the lambda has to call itself. The handlers capture i by value
    // because the call of round that armed them has returned by the time they run.
    std::function<void(size_t)> round = [&](size_t i) {
        // Ends the chain after the last round. No handler is armed for a fourth dialog, so the
        // command has to stop by itself after the success message.
        if (i >= rounds.size()) return;
        WhenModal("26076", [&, i](QWidget* dialog) {
            // The dialog of a later round must not carry over what was typed in the one before.
            for (int id : {1028, 1027, 1255})
                EXPECT_EQ(FindControl<QLineEdit>(dialog, id)->text(), "") << "empty at the start";
            Type(dialog, CDocPasswordDlg::kOld, rounds[i][0]);
            Type(dialog, CDocPasswordDlg::kNew, rounds[i][1]);
            Type(dialog, CDocPasswordDlg::kRetype, rounds[i][2]);
            WhenModal("PasswordMessage", [&, i](QWidget* box) {
                messages.push_back(static_cast<QMessageBox*>(box)->text());
                // The next round is armed while this box is still open, because the command goes
                // on to its next dialog as soon as the box is accepted.
                round(i + 1);
                static_cast<QMessageBox*>(box)->accept();
            });
            Click(dialog, CDocPasswordDlg::kOK);
        });
    };
    // The first handler must be waiting before the trigger, which does not return until the
    // command has ended.
    round(0);
    m_frame->Command(CMainFrame::kChangePassword)->trigger();
    // In order: "Doc" differs from "doc" by case, "a" and "b" differ from each other, and the
    // third round passes.
    EXPECT_EQ(messages, (std::vector<QString>{"Password did not match current password.  Please retry...",
                                              "Passwords did not match.  Please retry...", "Password changed!"}));
    // Typed as "new " with a trailing space in both fields; the stored password has lost it.
    EXPECT_EQ(m_document.m_strDocumentPassword, "new");
    EXPECT_EQ(m_document.IsModified(), 1);
}

// Sets the dialog's members, runs it with two refused saves and one good one, then reads the
// members back.
TEST_F(DocumentDialogsTest, TheEthernetDialogFollowsItsFlagsAndRefusesLettersInNumbers) {
    CEthernetConfigDlg dialog(m_frame.get());
    dialog.m_strName = "Port1";
    dialog.m_nPort = 502;
    dialog.m_nTimeout = 1000;
    // With both flags at 0 the name and address fields are expected to be disabled.
    dialog.m_bNameEditable = 0;
    dialog.m_bAddressEditable = 0;
    QString message;
    std::shared_ptr<SModalDriver> box;
    auto driver = WhenModal("28196", [&](QWidget* shown) {
        EXPECT_FALSE(FindControl<QLineEdit>(shown, CEthernetConfigDlg::kAddress)->isEnabled());
        EXPECT_EQ(FindControl<QLineEdit>(shown, CEthernetConfigDlg::kAddress)->text(), "");
        EXPECT_FALSE(FindControl<QLineEdit>(shown, CEthernetConfigDlg::kName)->isEnabled());
        // The field takes the letter; it is Save that refuses it with a message and leaves the
        // dialog open.
        Type(shown, CEthernetConfigDlg::kPort, "50x");
        box = ReadMessage("NumberMessage", message);
        Click(shown, CEthernetConfigDlg::kSave);
        EXPECT_TRUE(shown->isVisible()) << "letters keep the dialog open";
        // The port is made valid before the timeout is spoiled, so the second message can come
        // from the timeout alone.
        Type(shown, CEthernetConfigDlg::kPort, "503");
        Type(shown, CEthernetConfigDlg::kTimeout, "abc");
        QString second;
        auto again = ReadMessage("NumberMessage", second);
        Click(shown, CEthernetConfigDlg::kSave);
        // Checked before the handler ends, as the box's driver writes to the local variable
        // second.
        EXPECT_TRUE(again->load());
        EXPECT_TRUE(shown->isVisible());
        Type(shown, CEthernetConfigDlg::kTimeout, "2500");
        // Both numbers are valid now, so this Save ends exec() with Accepted and the members hold
        // 503 and 2500.
        Click(shown, CEthernetConfigDlg::kSave);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(box->load());
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(dialog.m_nPort, 503);
    EXPECT_EQ(dialog.m_nTimeout, 2500);
    // The disabled name field does not lose the name that was set before the dialog opened.
    EXPECT_EQ(dialog.m_strName, "Port1");
}

TEST_F(DocumentDialogsTest, TheConnectionMenusGreyWhatTheirNodeCannotDo) {
    m_frame->show();
    CConnectionList& list = m_document.GetConnectionList();
    // A virtual connection other than "V" (whose menu is the virtual channels') shows the
    // connection menu with Reset greyed.
    CConnection* v = nullptr;
    ASSERT_TRUE(list.AddConnection("Calc", "", 1, 1, ""));
    ASSERT_TRUE(list.FindConnection("Calc", v));
    struct SCase {
        CTreeItem* node;
        bool reset, remove;
    };
    // The list node allows neither reset nor delete, while the virtual connection "Calc" can be
    // deleted but not reset.
    for (const SCase& c : {SCase{&list, false, false}, SCase{v, false, true}}) {
        std::vector<std::pair<QString, bool>> items;
        // Armed again on each pass, since the timer behind it fires once.
        OnNextPopup([&](QMenu* menu) {
            EXPECT_EQ(menu->objectName(), "connectionMenu");
            for (QAction* action : menu->actions())
                items.emplace_back(action->text(), action->isEnabled());
            // Closing without a choice lets ShowContextMenu return; by then items holds the texts
            // and states compared below.
            menu->close();
        });
        c.node->ShowContextMenu(static_cast<QWidget*>(m_frame.get()), 100, 100);
        EXPECT_EQ(items, (std::vector<std::pair<QString, bool>>{
                             {"&Add Connection...", true}, {"&Reset Connection", c.reset}, {"&Delete Connection", c.remove}}));
    }

    // The list's Add Connection with a reserved and an invalid name.
    for (const auto& attempt :
         {std::pair<QString, QString>{"v", "Sorry, you cannot name a new connection 'Local' or 'V'.  These names are used by Kelvara"},
          std::pair<QString, QString>{"1abc", "The connection name:  '1abc'  is invalid.  The name must start with a "
                                              "letter, and only contain letters, numbers, or the underscore '_'.  "
                                              "Spaces are not allowed."}}) {
        // "v" in lower case is refused like the reserved 'V', so that comparison ignores case.
        // "1abc" fails because it starts with a digit.
        const QString& typed = attempt.first;
        const QString& expected = attempt.second;
        QString message;
        std::shared_ptr<SModalDriver> box;
        OnNextPopup([](QMenu* menu) {
            // Highlights the first entry, "&Add Connection...", which Return then triggers.
            menu->setActiveAction(menu->actions().front());
            QTest::keyClick(menu, Qt::Key_Return);
        });
        // The popup handler and this one are both armed before the menu opens; the alert's handler
        // is armed from inside the dialog, just before OK.
        auto dialog = WhenModal("158", [&](QWidget* shown) {
            EXPECT_EQ(FindControl<QLineEdit>(shown, CNewConnectionDlg::kPassword)->echoMode(),
                      QLineEdit::Password);
            Type(shown, CNewConnectionDlg::kName, typed);
            box = ReadMessage("AlertMessage", message);
            Click(shown, CNewConnectionDlg::kOK);
        });
        list.ShowContextMenu(static_cast<QWidget*>(m_frame.get()), 100, 100);
        EXPECT_TRUE(dialog->load());
        // box stays null if the dialog's handler never ran, so it is tested first. The wait lets
        // an alert that is still to come be read before message goes out of scope at the end of
        // the pass.
        ASSERT_TRUE(box && WaitUntil([&] { return box->load(); }));
        EXPECT_EQ(message, expected);
    }
    // Neither refused name was added: the list holds the two built-in names and "Calc".
    std::vector<std::string> names;
    list.GetConnectionNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"V", "Local", "Calc"}));
}

TEST_F(DocumentDialogsTest, TheDeviceSelectionListsNewEntriesAndUserDevicesSorted) {
    auto device = std::make_unique<CUserDevice>("Boiler", 31);
    // This flag decides whether a device is listed. "Hidden" is added below without it and must
    // not appear among the entries.
    device->SetUserMade(1);
    m_document.GetDataAcquire().GetDeviceList().AddDevice(std::move(device));
    m_document.GetDataAcquire().GetDeviceList().AddDevice(std::make_unique<CUserDevice>("Hidden", 32));
    // Created after the devices are added: the entries are read before exec(), so the dialog fills
    // its list on construction.
    CDeviceSelectDlg dialog(m_frame.get());
    QStringList entries;
    for (int i = 0; i < dialog.findChild<QListWidget*>("devices")->count(); ++i)
        entries << dialog.findChild<QListWidget*>("devices")->item(i)->text();
    EXPECT_EQ(entries, (QStringList{"Boiler", "New Serial (RS232/485) / Ethernet (TCP/IP) device", "New User Device"}));
    auto driver = WhenModal("deviceSelect", [&](QWidget* shown) {
        EXPECT_EQ(shown->windowTitle(), "Device Configuration:");
        // Row 0 is "Boiler", because the fixed "New ..." entries are sorted in with the devices.
        dialog.findChild<QListWidget*>("devices")->setCurrentRow(0);
        ASSERT_TRUE(shown->grab().toImage().save(QString::fromStdString(ScreenshotFolder() + "/device_select.png")));
        // The raw view button also closes the dialog with Accepted; m_bRaw tells the caller that
        // this button was used.
        QTest::mouseClick(shown->findChild<QPushButton*>("viewRaw"), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_strSelected, "Boiler");
    EXPECT_EQ(dialog.m_bRaw, 1);
}

// A horizontal dialog unit is a quarter of the base width. For 90 and 6: 90 plus a third is 120
// pixels, times 4 / 6 gives 80. For 100 and 7: 133 * 4 / 7 gives 76. A width of 1 rounds down to
// 0, and a base of 0 gives 0 instead of a division by zero.
TEST(DriverVersionsTest, TheTabStopIsTheWidestLinePlusAThirdInDialogUnits) {
    struct SCase {
        int widest, base, stop;
    };
    for (const SCase& c : {SCase{90, 6, 80}, SCase{100, 7, 76}, SCase{1, 6, 0}, SCase{90, 0, 0}})
        EXPECT_EQ(DriverVersionTabStop(c.widest, c.base), c.stop) << c.widest << " " << c.base;
}

TEST_F(DocumentDialogsTest, DriverVersionLinesAreSortedAndUnselectable) {
    CDriverVersionsDlg dialog({"Pump \t1.50", "Meter controller \t???"}, m_frame.get());
    // Fatal on a wrong count, because item(0) would be null for an empty list.
    ASSERT_EQ(dialog.findChild<QListWidget*>("versions")->count(), 2);
    EXPECT_EQ(dialog.findChild<QListWidget*>("versions")->item(0)->text(), "Meter controller \t???");
    EXPECT_EQ(dialog.findChild<QListWidget*>("versions")->selectionMode(), QAbstractItemView::NoSelection);
    // Measured in the list's own font, so the width is comparable with the tab stop the dialog
    // worked out.
    const QFontMetrics metrics(dialog.findChild<QListWidget*>("versions")->font());
    EXPECT_GT(dialog.TabStopPixels(), metrics.horizontalAdvance("Meter controller \t???"))
        << "the second column starts past the widest line";
}

// An empty field ends the list rather than being skipped: "a,b,,c" loses "c", and ",a" gives no
// entries although text follows the comma.
TEST(ParamChoicesTest, ChoicesEndAtTheFirstEmptyField) {
    struct SCase {
        const char* choices;
        std::vector<std::string> entries;
    };
    const SCase cases[] = {{"Low,High", {"Low", "High"}},      {"a,b,,c", {"a", "b"}}, {"a,b,", {"a", "b"}},
                           {"", {}},                           {",a", {}},             {"one", {"one"}}};
    for (const SCase& c : cases)
        EXPECT_EQ(SplitParamChoices(c.choices), c.entries) << c.choices;
}

// Fills four rows, one from a null parameter, and checks how the text flag and the choices decide
// the kind of cell. Cells are addressed as column, then row, with row -1 for the headings.
TEST_F(DocumentDialogsTest, TheParameterGridShowsDropListsTextAndNumbers) {
    CCommandParamGrid grid;
    grid.OnSetup();
    const auto param = [](const char* name, int text, const char* choices, const char* value, double number) {
        auto made = std::make_unique<CCommandParam>();
        made->m_strName = name;
        made->m_bText = text;
        made->m_strChoices = choices;
        made->m_strValue = value;
        made->m_dValue = number;
        return made;
    };
    // The empty field after "Slow" ends the choices, so "Off" does not reach the drop list.
    grid.Params().push_back(param("Mode", 1, "Fast,Slow,,Off", "Slow", 0));
    grid.Params().push_back(param("Label", 1, "", "tank", 0));
    // A null entry still takes up row 2, which puts "Gain" in row 3.
    grid.Params().push_back(nullptr);
    grid.Params().push_back(param("Gain", 0, "", "", 2.5));
    grid.FillGrid();
    ASSERT_EQ(grid.GetNumberRows(), 4);
    const CGridTable& table = grid.Table();
    EXPECT_EQ(table.Text(0, -1), "Prompt:");
    EXPECT_EQ(table.Text(1, -1), "Value:");
    EXPECT_EQ(table.Text(0, 0), "Mode:");
    EXPECT_EQ(table.Cell(1, 0)->cellType, kDropListCellType);
    EXPECT_EQ(table.Cell(1, 0)->choices, (std::vector<std::string>{"Fast", "Slow"}));
    EXPECT_EQ(table.Text(1, 0), "Slow");
    // A text parameter without choices gets a plain cell instead of a drop list.
    EXPECT_EQ(table.Cell(1, 1)->cellType, kNormalCellType);
    EXPECT_EQ(table.Text(1, 1), "tank");
    EXPECT_EQ(table.Text(0, 2), "") << "a row without a parameter stays empty";
    EXPECT_EQ(table.Cell(1, 3)->dataType, kGridNumber);
    // With the text flag at 0 the cell shows m_dValue, not the empty m_strValue.
    EXPECT_EQ(table.Text(1, 3), "2.5");
    EXPECT_FALSE(grid.OnEditStart(0, 1)) << "prompts are never edited";
}

} // namespace
