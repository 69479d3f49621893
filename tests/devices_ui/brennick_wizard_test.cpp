// The B12 set-up screens against the simulated B12 driver: the wizard's name, gain,
// counter and output boxes on the Local channels, the unit choice, the live readings and
// the unit ID dialog, whose driver calls are read from the simulator's log.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>

#include "core/number_format.h"
#include "devices/timing_manager.h"
#include "devices/ui/brennick_ids_dlg.h"
#include "devices/ui/brennick_wizard_dlg.h"
#include "platform/brennickuw/brennickuw.h"
#include "platform/brennickuw/brennickuw_sim.h"
#include "tests/devices_ui/device_setup_fixture.h"

namespace {

namespace sim = brennickuw_sim;
// The channels the wizard creates must carry this id, and the unit 3 channel prepared further down
// carries it so that the wizard takes it as one of its own.
constexpr int32_t kB12Id = 4; // as the plug-in's device file declares it

// Keeps the log lines that begin with the prefix, in their order and with repeats. A match further
// along a line does not count, because rfind with position 0 tests the start alone.
std::vector<std::string> Calls(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<std::string> kept;
    for (const std::string& line : log)
        if (line.rfind(prefix, 0) == 0) kept.push_back(line);
    return kept;
}

// Types into a box and leaves it, as a user tabbing on does.
void TypeAndLeave(QWidget* dialog, const char* id, const QString& text) {
    auto* edit = dialog->findChild<QLineEdit*>(id);
    // A failed ASSERT returns from this helper only. The calling test goes on, with the failure
    // recorded under the box's id.
    ASSERT_NE(edit, nullptr) << id;
    edit->setFocus();
    // The old text is selected first, so typing replaces it instead of adding to it.
    edit->selectAll();
    // Typing an empty text would send no key at all and leave the old name standing, so the
    // selection is deleted instead.
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
    // Moving the focus is what ends the edit. No Enter is sent, so a dialog driven through this
    // helper needs a "unitId" box that can take the focus.
    dialog->findChild<QLineEdit*>("unitId")->setFocus();
}

// Each test starts from a reset simulator and a new document. The tests act inside RunWizard, and
// check the result in the wizard's boxes, in the Local connection's channels or in the simulator's
// state.
class BrennickWizardTest : public DeviceSetupTest {
protected:
    void SetUp() override {
        // The simulator is shared by the whole test program, so it is reset before the base class
        // opens a document. Otherwise settings left by an earlier test could still be in force.
        sim::Reset();
        DeviceSetupTest::SetUp();
    }
    // Runs the wizard with `act` once it shows.
    void RunWizard(const std::function<void(CBrennickWizardDlg&)>& act) {
        // The wizard lives on this stack frame until exec returns, which lets the callback and
        // `act` hold it by reference.
        CBrennickWizardDlg wizard("Local");
        // The callback has to be registered before exec, which blocks until the wizard is closed.
        auto driver = WhenModal("brennickWizard", [&](QWidget*) {
            // The opening steps run once the window is up.
            auto* readings = FindControl<QTimer>(&wizard, CBrennickWizardDlg::kReadingTimer);
            // The reading timer starts at the end of the opening steps. Acting sooner could meet
            // boxes that are not filled yet.
            ASSERT_TRUE(WaitUntil([&] { return readings->isActive(); }));
            act(wizard);
            // An `act` may have closed the wizard itself, in which case there is no button left to
            // press.
            if (wizard.isVisible())
                QTest::mouseClick(wizard.findChild<QPushButton*>("close"), Qt::LeftButton);
        });
        wizard.exec();
        // The checks sit inside the callback, so this makes sure that they were reached.
        ASSERT_TRUE(driver->done);
    }
};

// Follows one channel from creation through a rename to its deletion, then creates one channel for
// each kind of box. The number at the end of a box's name is the channel number, so "analogName5"
// gives channel 5.
TEST_F(BrennickWizardTest, NameBoxesCreateRenameAndDeleteTheirChannels) {
    CChannel channel;
    RunWizard([&](CBrennickWizardDlg& wizard) {
        EXPECT_EQ(FindControl<QTimer>(&wizard, CBrennickWizardDlg::kReadingTimer)->interval(), 200);
        TypeAndLeave(&wizard, "analogName5", "Temp"); // AI5
        ASSERT_TRUE(LocalChannel("Temp", channel));
        EXPECT_EQ(channel.DeviceId, kB12Id);
        EXPECT_EQ(channel.DeviceNumber, 0u);
        EXPECT_EQ(channel.IOType, 0);
        EXPECT_EQ(channel.Channel, 5u);
        EXPECT_EQ(channel.Timing, 1.0);
        // A new analog channel starts with a Timing of 1.0 and an Offset that depends on its
        // number: 0.0 for channel 0, 0.02 for channel 5 and 0.04 for channel 11. The comparison is
        // exact, without a tolerance.
        EXPECT_EQ(channel.Offset, 0.02);
        {
            // A rename keeps what the user set since.
            CSingleLock lock(&m_doc->GetConnectionList().GetLock(), true);
            // This points at the channel in the list itself, not at a copy, so it is used only
            // while the lock is held. The block ends before the next typing to give the lock back.
            CChannel* live = nullptr;
            ASSERT_TRUE(Local().GetChannelList().FindChannel("Temp", live));
            live->Timing = 5;
            live->Offset = 0.5;
        }
        TypeAndLeave(&wizard, "analogName5", "Temp2");
        EXPECT_FALSE(LocalChannel("Temp", channel));
        ASSERT_TRUE(LocalChannel("Temp2", channel));
        // A channel deleted and created anew would be back at a Timing of 1.0 and an Offset of
        // 0.02. The 5 and 0.5 set above show that the rename kept the channel's settings.
        EXPECT_EQ(channel.Timing, 5.0);
        EXPECT_EQ(channel.Offset, 0.5);
        EXPECT_EQ(channel.Channel, 5u);
        // Leaving the box empty deletes the channel. A count of 0 also shows that the rename left
        // no second channel behind.
        TypeAndLeave(&wizard, "analogName5", "");
        EXPECT_EQ(LocalCount(), 0u);

        // New channels take the table's offsets.
        struct SLine {
            const char* box;
            const char* name;
            int32_t ioType;
            uint32_t channel;
            double offset;
        };
        // The box decides the IOType: analog input 0, analog output 1, digital output 2, digital
        // input 3 and counter 4. For example "outputName19" must give IOType 2, channel 19 and an
        // offset of 0.0.
        for (const SLine& line : {SLine{"analogName0", "A0", 0, 0, 0.0}, SLine{"analogName11", "A11", 0, 11, 0.04},
                                  SLine{"analogOutName1", "Out1", 1, 1, 0.0}, SLine{"outputName19", "D15", 2, 19, 0.0},
                                  SLine{"inputName0", "Io0", 3, 0, 0.06}, SLine{"counterName", "Count", 4, 0, 0.08}}) {
            SCOPED_TRACE(line.name);
            TypeAndLeave(&wizard, line.box, line.name);
            ASSERT_TRUE(LocalChannel(line.name, channel));
            EXPECT_EQ(channel.IOType, line.ioType);
            EXPECT_EQ(channel.Channel, line.channel);
            EXPECT_EQ(channel.Offset, line.offset);
        }
    });
}

// Three wizards run one after the other on the same document. The first stores the choices, the
// second must show them again from the stored specifiers, and the third meets specifiers that it
// does not recognise.
TEST_F(BrennickWizardTest, GainAndCounterSpecifiersAreStoredAndShownAgain) {
    RunWizard([&](CBrennickWizardDlg& wizard) {
        TypeAndLeave(&wizard, "analogName9", "Diff"); // AI2-3 (9)
        auto* gain = wizard.findChild<QComboBox*>("gain9");
        EXPECT_EQ(gain->currentText(), "+/- 10V");
        gain->setCurrentIndex(gain->findText("+/- 2V"));
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal is sent by hand to make the wizard store the new range.
        emit gain->activated(gain->currentIndex());
        TypeAndLeave(&wizard, "counterName", "Count");
        // The box is checked for a new counter, so one click unchecks it, which is stored as "No".
        QTest::mouseClick(wizard.findChild<QCheckBox*>("counterReset"), Qt::LeftButton);
    });
    CChannel channel;
    ASSERT_TRUE(LocalChannel("Diff", channel));
    EXPECT_EQ(channel.strSpecifier, "Gain;Gain:+/- 2V");
    ASSERT_TRUE(LocalChannel("Count", channel));
    EXPECT_EQ(channel.strSpecifier, "Reset;Reset?:No");

    RunWizard([&](CBrennickWizardDlg& wizard) {
        // This is a new wizard object, so the range can only have come from the channel's
        // specifier.
        EXPECT_EQ(wizard.findChild<QComboBox*>("gain9")->currentText(), "+/- 2V");
        EXPECT_EQ(wizard.findChild<QLineEdit*>("analogName9")->text(), "Diff");
        EXPECT_FALSE(wizard.findChild<QCheckBox*>("counterReset")->isChecked());
    });
    // Any other stored specifier shows the default range and the reset box checked.
    {
        CSingleLock lock(&m_doc->GetConnectionList().GetLock(), true);
        CChannel* live = nullptr;
        ASSERT_TRUE(Local().GetChannelList().FindChannel("Diff", live));
        // Both texts differ only slightly from the stored form: here the leading "Gain;" is
        // missing, below "no" is in lower case. The wizard compares the whole text exactly, so
        // neither is taken.
        live->strSpecifier = "Gain:+/- 2V";
        ASSERT_TRUE(Local().GetChannelList().FindChannel("Count", live));
        live->strSpecifier = "Reset;Reset?:no";
    }
    RunWizard([&](CBrennickWizardDlg& wizard) {
        // The specifier still names +/- 2V, but as its form is not recognised the range falls back
        // to +/- 10V.
        EXPECT_EQ(wizard.findChild<QComboBox*>("gain9")->currentText(), "+/- 10V");
        EXPECT_TRUE(wizard.findChild<QCheckBox*>("counterReset")->isChecked());
    });
}

// Clicks the state box of one digital output, first without and then with a channel name, and
// follows the result to the simulated unit.
TEST_F(BrennickWizardTest, StateBoxesWriteTheirOutputs) {
    RunWizard([&](CBrennickWizardDlg& wizard) {
        auto* d3 = wizard.findChild<QCheckBox*>("outputState7"); // D3 is line 7
        // Without a name nothing is written.
        QTest::mouseClick(d3, Qt::LeftButton);
        // The second click brings the box back to unchecked, so the first click after the naming
        // switches the output on.
        QTest::mouseClick(d3, Qt::LeftButton);
        EXPECT_TRUE(Calls(sim::Log(), "DigitalIO").empty());
        TypeAndLeave(&wizard, "outputName7", "Lamp");
        // Emptying the log keeps earlier calls from being taken for the one that the next click
        // causes.
        sim::TakeLog();
        QTest::mouseClick(d3, Qt::LeftButton);
        ASSERT_TRUE(sim::WaitForCalls("DigitalIO", 1, std::chrono::seconds(20)));
        EXPECT_TRUE(WaitUntil([] { return (sim::Outputs(0).dStates & 0x8u) != 0; }));
        QTest::mouseClick(d3, Qt::LeftButton);
        EXPECT_TRUE(WaitUntil([] { return (sim::Outputs(0).dStates & 0x8u) == 0; }));
    });
}

// Changes the wizard from the unit it opens on to unit 3 and checks that the name boxes are filled
// anew from that unit's channels.
TEST_F(BrennickWizardTest, SelectRoundsTheUnitAndLoadsItsNames) {
    CChannel unit3;
    unit3.Name = "Unit3In";
    unit3.DeviceId = kB12Id;
    // IOType and Channel keep their defaults, which place this channel in the box "analogName0".
    unit3.DeviceNumber = 3;
    AddLocal(unit3);
    RunWizard([&](CBrennickWizardDlg& wizard) {
        EXPECT_EQ(wizard.findChild<QLineEdit*>("analogName0")->text(), "");
        // Registered before the click, because the click does not return until the prompt has been
        // closed.
        auto prompt = WhenModal("CValuePromptDlg", [](QWidget* p) {
            EXPECT_EQ(p->findChild<QLabel*>("prompt")->text(), "Enter new Device:");
            TypeAndPressOk(p, "2.6");
        });
        QTest::mouseClick(wizard.findChild<QPushButton*>("select"), Qt::LeftButton);
        ASSERT_TRUE(prompt->done);
        // 2.6 becomes 3, so the entry is rounded to the nearest unit. Truncation would give 2 and
        // leave "analogName0" empty.
        EXPECT_EQ(wizard.findChild<QLineEdit*>("unitId")->text(), "3");
        EXPECT_EQ(wizard.findChild<QLineEdit*>("analogName0")->text(), "Unit3In");
    });
}

// Checks the live readings first, then that the timing groups stand still from the opening of the
// unit ID dialog until a restart timer has run out.
TEST_F(BrennickWizardTest, ReadingsShowAndConfigureIdsStopsTheTimingMeanwhile) {
    sim::SetWaveform(0, {1.25, 0.0, 0});
    // Only bit 0 is set, so input 0 has to read "HI" and input 1 "Low".
    sim::SetIOPattern({0x1});
    RunWizard([&](CBrennickWizardDlg& wizard) {
        TypeAndLeave(&wizard, "analogName0", "Volts");
        TypeAndLeave(&wizard, "inputName0", "Io0");
        TypeAndLeave(&wizard, "inputName1", "Io1");
        auto* volts = wizard.findChild<QLineEdit*>("analogReading0");
        auto* io0 = wizard.findChild<QLineEdit*>("inputReading0");
        auto* io1 = wizard.findChild<QLineEdit*>("inputReading1");
        // The expected text is made with the program's own FormatNumber, so the check does not
        // depend on how 1.25 is written.
        ASSERT_TRUE(WaitUntil([&] { return volts->text() == QString::fromStdString(FormatNumber(1.25)); }))
            << volts->text().toStdString();
        ASSERT_TRUE(WaitUntil([&] { return io0->text() == "HI" && io1->text() == "Low"; }))
            << io0->text().toStdString() << " " << io1->text().toStdString();
        EXPECT_EQ(wizard.findChild<QLineEdit*>("analogReading1")->text(), "") << "no channel, no reading";
        SaveScreenshot(&wizard, "brennick_wizard_dlg.png");

        CTimingManager& timing = m_doc->GetTimingManager();
        const auto running = [&] {
            int count = 0;
            for (const auto& group : timing.GetGroups()) count += group->IsRunning() ? 1 : 0;
            return count;
        };
        // Without a running group at this point, the zero counts below would prove nothing.
        ASSERT_GT(running(), 0);
        // No count can be -1, so a dialog that never opened cannot pass for one that found 0
        // groups running.
        int whileOpen = -1;
        auto ids = WhenModal("CBrennickIDsDlg", [&](QWidget* dialog) {
            whileOpen = running();
            // Even a dialog that is cancelled leaves the timing stopped and the restart pending.
            static_cast<QDialog*>(dialog)->reject();
        });
        QTest::mouseClick(wizard.findChild<QPushButton*>("configureIds"), Qt::LeftButton);
        ASSERT_TRUE(ids->done);
        EXPECT_EQ(whileOpen, 0);
        EXPECT_EQ(running(), 0) << "still stopped after the dialog";
        EXPECT_TRUE(wizard.findChild<QTimer*>("ConfigureIDsRestart")->isActive());
        EXPECT_EQ(wizard.findChild<QTimer*>("ConfigureIDsRestart")->interval(), 3000);
        // The groups come back only when the 3000 ms timer fires, so this wait has to last longer
        // than that.
        EXPECT_TRUE(WaitUntil([&] { return running() > 0; }));
    });
}

// --- The unit ID dialog -----------------------------------------------------------------------

class BrennickIDsTest : public BrennickWizardTest {
protected:
    // Runs the dialog with `act` once its first refresh is done; the messages shown.
    std::vector<std::string> RunDialog(const std::function<void(CBrennickIDsDlg&)>& act,
                                       const std::function<void(CBrennickIDsDlg&)>& before = {}) {
        m_messages.clear();
        CBrennickIDsDlg dialog;
        // Runs ahead of exec, so that a driver replaced here is already in place for the first
        // refresh.
        if (before) before(dialog);
        // The closer has to be running before exec. A message box raised by the first refresh
        // would otherwise block with nobody to close it.
        CloseMessages(m_messages);
        auto driver = WhenModal("CBrennickIDsDlg", [&](QWidget*) { act(dialog); });
        dialog.exec();
        EXPECT_TRUE(driver->done);
        // Deletes the timer along with its owner, so nothing closes boxes or writes to the list
        // after the dialog is gone.
        m_closer.reset();
        // The caller gets a copy. The member is filled while the dialog runs, so an `act` can wait
        // for a message on it.
        return m_messages;
    }
    // Every message box is noted and closed while the dialog runs.
    void CloseMessages(std::vector<std::string>& messages) {
        m_closer = std::make_unique<QObject>();
        auto* closer = new QTimer(m_closer.get());
        QObject::connect(closer, &QTimer::timeout, [&messages] {
            // Only a window with this name is taken, which leaves the ID dialog itself open and
            // makes the cast to QMessageBox below valid.
            if (QWidget* box = ActiveModal("AlertMessage")) {
                messages.push_back(static_cast<QMessageBox*>(box)->text().toStdString());
                box->close();
            }
        });
        // The timer also fires in the event loop of a modal box, which is how a box gets closed
        // while the code that raised it is still waiting.
        closer->start(10);
    }
    static std::string ErrorText(int32_t code) {
        // One byte longer than the driver's text size and filled with zeros, so the text is
        // terminated even if the driver uses the full size.
        char text[BRENNICKUW_ERROR_TEXT_SIZE + 1] = {};
        GetErrorString(code, text);
        return text;
    }
    std::unique_ptr<QObject> m_closer;
    std::vector<std::string> m_messages;
};

// Edits the IDs of two units and reads from the log which of them are written. The grid is
// addressed by column, then row: column 0 holds the serial number, column 1 the ID, and row -1 is
// the heading.
TEST_F(BrennickIDsTest, StoreWritesChangedIdsOnly) {
    sim::AddUnit(200002, 0);
    const auto messages = RunDialog([](CBrennickIDsDlg& dialog) {
        CBrennickIDsGrid* grid = dialog.findChild<CBrennickIDsGrid*>("units");
        ASSERT_TRUE(WaitUntil([&] { return grid->GetNumberRows() == 2; }));
        EXPECT_EQ(grid->Table().Text(0, 0), "100001");
        EXPECT_EQ(grid->Table().Text(0, 1), "200002");
        EXPECT_EQ(grid->Table().Text(1, 1), "0");
        EXPECT_EQ(grid->Table().Text(0, -1), "Serial Number:");
        // The serial numbers cannot be edited in place.
        grid->GotoCell(0, 1);
        grid->StartEdit();
        EXPECT_FALSE(grid->IsEditing());
        grid->GotoCell(1, 1);
        grid->StartEdit();
        ASSERT_TRUE(grid->IsEditing());
        grid->FinishInPlaceEdit("2");
        sim::TakeLog();
        QTest::mouseClick(dialog.findChild<QPushButton*>("store"), Qt::LeftButton);
        // Only the second row was changed, so the first unit gets no call. A stored ID takes two
        // calls, LocalID and then ReEnum for the same serial number.
        EXPECT_EQ(sim::TakeLog(), (std::vector<std::string>{"LocalID(200002,2)", "ReEnum(200002)"}));
        // An ID typed with decimals is written truncated; OK stores, then closes.
        grid->GotoCell(1, 0);
        grid->StartEdit();
        grid->FinishInPlaceEdit("3.7");
        QTest::mouseClick(dialog.findChild<QPushButton*>("ok"), Qt::LeftButton);
        // 3.7 is cut to 3, where the wizard's unit prompt would round up. The second unit is
        // written again because its 2 is still compared with the 0 read at the last refresh, not
        // with what Store wrote.
        EXPECT_EQ(sim::TakeLog(), (std::vector<std::string>{"LocalID(100001,3)", "ReEnum(100001)",
                                                            "LocalID(200002,2)", "ReEnum(200002)"}))
            << "the stored IDs are those of the last refresh";
    });
    EXPECT_TRUE(messages.empty());
}

TEST_F(BrennickIDsTest, OkWithoutChangesCallsNothing) {
    RunDialog([](CBrennickIDsDlg& dialog) {
        ASSERT_TRUE(WaitUntil([&] { return dialog.findChild<CBrennickIDsGrid*>("units")->GetNumberRows() == 1; }));
        // Drops the calls of opening and listing, so that anything logged afterwards comes from
        // OK.
        sim::TakeLog();
        QTest::mouseClick(dialog.findChild<QPushButton*>("ok"), Qt::LeftButton);
        EXPECT_TRUE(sim::TakeLog().empty());
    });
}

// Makes ListAll and then LocalID fail once each, and checks that the dialog shows the driver's
// text and carries on.
TEST_F(BrennickIDsTest, DriverErrorsAreShownWithTheDriversText) {
    sim::Fail("ListAll", sim::kUnitNotFound);
    std::vector<std::string> rowsAfterError;
    auto messages = RunDialog([&](CBrennickIDsDlg& dialog) {
        ASSERT_TRUE(WaitUntil([&] { return !sim::Log().empty(); }));
        QTest::mouseClick(dialog.findChild<QPushButton*>("refresh"), Qt::LeftButton);
        ASSERT_EQ(dialog.findChild<CBrennickIDsGrid*>("units")->GetNumberRows(), 1) << "the refresh after the error lists the unit";
        dialog.findChild<CBrennickIDsGrid*>("units")->GotoCell(1, 0);
        dialog.findChild<CBrennickIDsGrid*>("units")->StartEdit();
        dialog.findChild<CBrennickIDsGrid*>("units")->FinishInPlaceEdit("5");
        // An error of LocalID is shown and the row goes on to ReEnum.
        sim::Fail("LocalID", sim::kBadChannels);
        sim::TakeLog();
        QTest::mouseClick(dialog.findChild<QPushButton*>("store"), Qt::LeftButton);
        EXPECT_EQ(Calls(sim::TakeLog(), "ReEnum"), std::vector<std::string>{"ReEnum(100001)"});
        // Rejected, because OK would store the changed row once more and add calls.
        static_cast<QDialog*>(&dialog)->reject();
    });
    // Exactly two messages in this order: the repeated refresh and the ReEnum after the failed
    // LocalID raise none.
    EXPECT_EQ(messages, (std::vector<std::string>{"Error with Brennick: " + ErrorText(sim::kUnitNotFound),
                                                  "Error with Brennick: " + ErrorText(sim::kBadChannels)}));
}

TEST_F(BrennickIDsTest, MissingLibraryNoUnitsAndTooManyUnits) {
    // No driver library in the installation folder: by absolute path, never the search path.
    std::filesystem::remove(GetInstallationFolder() + "brennickuw.so");
    auto messages = RunDialog([this](CBrennickIDsDlg& dialog) {
        ASSERT_TRUE(WaitUntil([&] { return !m_messages.empty(); }));
        QTest::mouseClick(dialog.findChild<QPushButton*>("store"), Qt::LeftButton); // no rows: nothing
        static_cast<QDialog*>(&dialog)->reject();
    });
    EXPECT_EQ(messages,
              std::vector<std::string>{"Could not find ListAll in Brennick driver, please reinstall Brennick software."});

    // Static, because the fake driver's function has no captures and so cannot reach an ordinary
    // local variable.
    static int32_t s_found = 0;
    SBrennickIdsDriver fake;
    fake.listAll = [](int32_t*, int32_t* serials, int32_t* ids, int32_t*, int32_t*, int32_t* found, int32_t*,
                      int32_t*) -> int32_t {
        // Fills at most 127 entries but reports the full count in `found`, so the dialog has to
        // limit the number of rows by itself.
        for (int i = 0; i < std::min(s_found, 127); ++i) {
            serials[i] = 1000 + i;
            ids[i] = i;
        }
        *found = s_found;
        return 0;
    };
    // The call succeeds with a count of 0, and that alone must bring up the message.
    s_found = 0;
    messages = RunDialog(
        [this](CBrennickIDsDlg& dialog) {
            ASSERT_TRUE(WaitUntil([&] { return !m_messages.empty(); }));
            static_cast<QDialog*>(&dialog)->reject();
        },
        [&](CBrennickIDsDlg& dialog) { dialog.findChild<CBrennickIDsGrid*>("units")->SetDriver(fake); });
    EXPECT_EQ(messages, std::vector<std::string>{"No Brennicks Found!"});

    s_found = 500;
    messages = RunDialog(
        [](CBrennickIDsDlg& dialog) {
            ASSERT_TRUE(WaitUntil([&] { return dialog.findChild<CBrennickIDsGrid*>("units")->GetNumberRows() == 127; }));
            EXPECT_EQ(dialog.findChild<CBrennickIDsGrid*>("units")->GetNumberRows(), 127) << "at most 127 units";
            // The last row is 126, whose serial number is 1000 + 126 = 1126. The units beyond it
            // are dropped without a message.
            EXPECT_EQ(dialog.findChild<CBrennickIDsGrid*>("units")->Table().Text(0, 126), "1126");
            static_cast<QDialog*>(&dialog)->reject();
        },
        [&](CBrennickIDsDlg& dialog) { dialog.findChild<CBrennickIDsGrid*>("units")->SetDriver(fake); });
    EXPECT_TRUE(messages.empty());
}

} // namespace
