// The board wizard: the board-line edits on the settings text, and the dialogs driven as a
// user drives them until "Close" hands the text to the board device.
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "devices/device.h"
#include "devices/ui/acces_board_lines.h"
#include "devices/ui/acces_wizard_dlg.h"
#include "tests/devices_ui/device_setup_fixture.h"

namespace {

using namespace acces_lines;

// Checks the board settings kept as text, one line per board in the form "number,model
// id,BASE,address", first through the functions that edit and list it, then through the wizard
// built on them. The edit functions take a text and return the changed one. The wizard works on
// its own copy, which reaches the device only through "Close". As a modal dialog blocks its
// caller, the tests register a WhenModal handler before each step that opens one.
TEST(AccesBoardLines, ModelTableNamesAndIds) {
    EXPECT_EQ(AccesModelId("PCIDIO-48/48J/48H"), 3168);
    EXPECT_EQ(AccesModelId("pcidio-48/48j/48h"), 0) << "names compare exactly";
    EXPECT_EQ(AccesModelId("PC104AIO16_16"), 1);
    EXPECT_EQ(AccesModelName(0xECAA), "PCI-A12-16A");
    // An unknown id gives an empty name, which is why a board line with id 9999 is still listed
    // further down, with its model column blank.
    EXPECT_EQ(AccesModelName(4242), "");
    std::vector<std::string> names;
    AccesModelNames(names);
    ASSERT_EQ(names.size(), 16u) << "the last model is known but not offered";
    EXPECT_EQ(names.front(), "PCI-AI12-16");
    EXPECT_EQ(names.back(), "PCIDA12_16V");
}

// AddBoard first drops every line of the number, even "1,extra", and appends the new board at the
// end, so board 1 ends up after board 2. A model without an id leaves just the removal.
// SetDeviceNumber changes only the first field, so even "1,x,y,z" is renumbered. Fractions are
// rounded: 768.6 becomes 769 and 4.4 becomes 4.
TEST(AccesBoardLines, EditsOfTheText) {
    struct SCase {
        const char* what;
        std::string before;
        std::function<std::string(const std::string&)> edit;
        std::string after;
    };
    const SCase cases[] = {
        {"add to an empty text", "", [](const std::string& t) { return AddBoard(t, "PCIDIO-48/48J/48H", 1, 0); },
         "1,3168,BASE,0\n"},
        {"add replaces the number's lines", "1,3168,BASE,0\n2,3528,BASE,0\n1,extra\n",
         [](const std::string& t) { return AddBoard(t, "PCIIIRO8", 1, 768); }, "2,3528,BASE,0\n1,3840,BASE,768\n"},
        {"an unknown model only removes", "1,3168,BASE,0\n", [](const std::string& t) { return AddBoard(t, "", 1, 0); },
         ""},
        {"base address rounded", "1,3168,BASE,0\n", [](const std::string& t) { return SetBaseAddress(t, 1, 768.6); },
         "1,3168,BASE,769\n"},
        {"keyword upper-cased on rewrite", "2,3168,base,16\n",
         [](const std::string& t) { return SetBaseAddress(t, 2, 32); }, "2,3168,BASE,32\n"},
        {"device number with one line feed", "1,3168,BASE,0\n",
         [](const std::string& t) { return SetDeviceNumber(t, 1, 3); }, "3,3168,BASE,0\n"},
        {"device number of every line of it", "1,3168,BASE,0\n1,x,y,z\n2,3168,BASE,0\n",
         [](const std::string& t) { return SetDeviceNumber(t, 1, 4.4); }, "4,3168,BASE,0\n4,x,y,z\n2,3168,BASE,0\n"},
        {"delete", "1,3168,BASE,0\n2,3168,BASE,0\n", [](const std::string& t) { return RemoveDeviceNumber(t, 2); },
         "1,3168,BASE,0\n"},
    };
    for (const SCase& c : cases) EXPECT_EQ(c.edit(c.before), c.after) << c.what;
}

TEST(AccesBoardLines, ListedLines) {
    // Board 5 is missing from the result because its line lacks the closing line feed. "base" in
    // lower case is accepted, and the columns are joined by tabs.
    EXPECT_EQ(ListEntries("1,3168,BASE,0\n2,3168,base,16\n3,9999,BASE,0\n4,3168,OTHER,0\n\nnocomma\n5,3168,BASE,7"),
              (std::vector<std::string>{"1\tPCIDIO-48/48J/48H\t0", "2\tPCIDIO-48/48J/48H\t16", "3\t\t0"}))
        << "other keywords, empty lines and text after the last line feed are not listed";
    // The reverse of the listing: the number becomes an integer, while the base address stays
    // text.
    const SBoardEntry entry = SplitEntry("2\tPCIDIO-48/48J/48H\t16");
    EXPECT_EQ(entry.number, 2);
    EXPECT_EQ(entry.model, "PCIDIO-48/48J/48H");
    EXPECT_EQ(entry.base, "16");
}

class AccesWizardTest : public DeviceSetupTest {};

TEST_F(AccesWizardTest, AddedBoardReachesTheDeviceOnClose) {
    // The wizard finds its device by this name. The raw pointer is kept because the list takes
    // ownership, and the test later reads the stored settings through it.
    auto board = std::make_unique<CDevice>(CAccesWizardDlg::kDeviceName, 77);
    CDevice* device = board.get();
    device->CDevice::SetLoadedParams("2,3528,BASE,16\n");
    Devices().AddDevice(std::move(board));
    // Cleared after the setup, so that the flag checked at the end can only come from the steps
    // that follow.
    m_doc->SetModifiedFlag(0);

    CAccesWizardDlg wizard("Local");
    ASSERT_EQ(wizard.findChild<QListWidget*>("devices")->count(), 1);
    EXPECT_EQ(wizard.findChild<QListWidget*>("devices")->item(0)->text(), "2\tPCI-IDIO-16\t16");
    auto added = WhenModal("accesAddDevice", [](QWidget* add) {
        auto* models = add->findChild<QListWidget*>("models");
        models->setCurrentItem(models->findItems("PCIDIO-48/48J/48H", Qt::MatchExactly).front());
        auto* number = add->findChild<QLineEdit*>("deviceNumber");
        // Selecting everything first makes the typed "1" replace the field's content; otherwise it
        // would be added to what is there.
        number->selectAll();
        QTest::keyClicks(number, "1");
        QTest::mouseClick(add->findChild<QPushButton*>("ok"), Qt::LeftButton);
    });
    auto shown = WhenModal("accesWizard", [&](QWidget* dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton*>("addDevice"), Qt::LeftButton);
        SaveScreenshot(dialog, "acces_wizard_dlg.png");
        // Escape leaves the device as it was.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(wizard.exec(), QDialog::Rejected);
    // The checks inside a handler count only if it ran, so both flags are required before going
    // on.
    ASSERT_TRUE(shown->done && added->done);
    // Escape leaves the device alone but does not discard the wizard's own text. The second run
    // below uses the same wizard object and continues with both boards.
    EXPECT_EQ(wizard.Text(), "2,3528,BASE,16\n1,3168,BASE,0\n");
    EXPECT_EQ(device->GetLoadedParams(), "2,3528,BASE,16\n");
    ASSERT_EQ(wizard.findChild<QListWidget*>("devices")->count(), 2);
    EXPECT_EQ(wizard.findChild<QListWidget*>("devices")->item(0)->text(), "1\tPCIDIO-48/48J/48H\t0") << "sorted by text";

    // The selected board's device number through the value prompt, then "Close".
    auto renumbered = WhenModal("accesWizard", [&](QWidget* dialog) {
        // Row 0 is board 1, since the list is sorted while the text keeps board 2 first. The
        // renumbered line therefore stays second in the stored text.
        wizard.findChild<QListWidget*>("devices")->setCurrentRow(0);
        auto prompt = WhenModal("CValuePromptDlg", [](QWidget* p) { TypeAndPressOk(p, "5"); });
        QTest::mouseClick(dialog->findChild<QPushButton*>("setDeviceNumber"), Qt::LeftButton);
        EXPECT_TRUE(prompt->done);
        QTest::mouseClick(dialog->findChild<QPushButton*>("close"), Qt::LeftButton);
    });
    EXPECT_EQ(wizard.exec(), QDialog::Accepted);
    ASSERT_TRUE(renumbered->done);
    EXPECT_EQ(device->GetLoadedParams(), "2,3528,BASE,16\n5,3168,BASE,0\n");
    EXPECT_EQ(m_doc->IsModified(), 1);
}

TEST_F(AccesWizardTest, WithoutTheDeviceCloseStoresNothingAndStays) {
    m_doc->SetModifiedFlag(0);
    CAccesWizardDlg wizard("Local");
    EXPECT_EQ(wizard.findChild<QListWidget*>("devices")->count(), 0);
    bool stillOpen = false;
    auto shown = WhenModal("accesWizard", [&](QWidget* dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton*>("close"), Qt::LeftButton);
        // Visibility is read before the reject, which would hide the dialog. The reject itself is
        // needed because "Close" leaves the dialog open, and exec would otherwise not return.
        stillOpen = dialog->isVisible();
        static_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_EQ(wizard.exec(), QDialog::Rejected);
    ASSERT_TRUE(shown->done);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(m_doc->IsModified(), 0);
}

} // namespace
