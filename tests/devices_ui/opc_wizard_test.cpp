// The OPC set-up screens driven as a user drives them, over a synthetic OPC browse
// source: the wizard's server choice, the item browser's tags becoming channels, the
// write-back to the Local connection, the live values and output writes of the grids,
// the item browse dialog, and a picture of the wizard beside its item browser.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/data_store.h"
#include "channels/raw_data.h"
#include "core/object_registry.h"
#include "core/section_lock.h"
#include "devices/data_acquire.h"
#include "devices/device.h"
#include "devices/opc_browse_source.h"
#include "devices/timing_manager.h"
#include "devices/ui/opc_browsers.h"
#include "devices/ui/opc_tag_grids.h"
#include "devices/ui/opc_wizard.h"
#include "document/broadcaster.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "expr/value.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The server that most channels here belong to. It is the first one listed for the local host, so
// it is the first child of the first host in the server trees.
constexpr const char* kServer = "Sim.Server";

// Two hosts: the local one (empty name) with the simulation server, and another.
class CSyntheticOPC : public COPCBrowseSource {
public:
    std::vector<std::string> GetHosts() override { return hosts; }
    std::vector<std::string> GetServers(const std::string& host) override {
        if (host.empty()) return {kServer, "Sim.Quiet"};
        return {"Other.Server"};
    }
    std::vector<std::string> GetItems(const std::string&, const std::string& server) override {
        // Any other server has no items, so "Sim.Quiet" can be chosen but offers nothing.
        if (server != kServer) return {};
        return {"Random.Int1", "Random.Real4", "Random.Real8", "Valve.Open"};
    }
    int32_t AddHost(const std::string& host, int16_t first, int16_t second) override {
        added.push_back(host + "," + std::to_string(first) + "," + std::to_string(second));
        hosts.push_back(host);
        return 0;
    }
    // The local host comes first, and AddHost appends to this list, so the first tree entry stays
    // the local host.
    std::vector<std::string> hosts{"", "10.0.0.5"};
    std::vector<std::string> added;
};

// The OPC device: records the requests it is handed.
class CRecordingOPCDevice : public CDevice {
public:
    // The id 9 is also the one that the tests put on the readings they store for the OPC tags.
    CRecordingOPCDevice() : CDevice("OPC", 9) {}
    void AddRequest(int32_t, uint32_t, int32_t ioType, uint32_t channel, CValue* output, double interval,
                    CValue*, const std::string&, const std::string& name) override {
        // Requests may come from another thread than the one on which the test reads the list.
        std::lock_guard guard(lock);
        // A request without an output value is a read and is not recorded. A write becomes "name
        // type/channel=value @interval", with the six decimals of std::to_string, as in "Valve_Out
        // 1/2=42.000000 @-1.000000".
        if (output) writes.push_back(name + " " + std::to_string(ioType) + "/" + std::to_string(channel) + "=" +
                                     std::to_string(output->GetNumber()) + " @" + std::to_string(interval));
    }
    std::vector<std::string> Writes() {
        std::lock_guard guard(lock);
        return writes;
    }
    std::mutex lock;
    std::vector<std::string> writes;
};

template <class T> T* Child(QWidget* window, const char* name) {
    T* child = window->findChild<T*>(name);
    // ASSERT cannot be used in a function that returns a value, so a missing child is reported
    // here and returned as null.
    EXPECT_NE(child, nullptr) << name;
    return child;
}

QWidget* ItemBrowserWindow() { return FindTopLevelWindow(COPCItemBrowserWnd::kCaption); }

// Counts the visible windows with the browser's caption, to show that a second browse press does
// not open another one.
int VisibleItemBrowsers() {
    int count = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        count += window->isVisible() && window->windowTitle() == COPCItemBrowserWnd::kCaption;
    return count;
}

void SelectItem(QWidget* browser, const QString& text) {
    auto* list = Child<QListWidget>(browser, "Items");
    const auto found = list->findItems(text, Qt::MatchExactly);
    // The text must match exactly one item, otherwise the current item is left as it was.
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    list->setCurrentItem(found.front());
}

// Reads one column from top to bottom. In the tag grids column 0 is the tag, column 1 the channel
// name and column 2 the value.
std::vector<std::string> Rows(CDataGrid& grid, int column) {
    std::vector<std::string> rows;
    for (int row = 0; row < grid.GetNumberRows(); ++row)
        rows.push_back(grid.Table().Text(column, row));
    return rows;
}

// Each test gets a document and a synthetic browse source that is installed for the whole program.
// The wizard works on its own copy of the channels, so the tests look at two places: CopyChannel
// reads the wizard's copy and LocalHas the document's Local connection.
class OPCWizardTest : public testing::Test {
protected:
    OPCWizardTest() { TestApplication(); }
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        SetOPCBrowseSource(m_source);
    }
    void TearDown() override {
        // An observer set by a test refers to that test's local variables, so it is removed before
        // closing the document can broadcast again.
        CBroadcaster::SetSendObserver(nullptr);
        SetOPCBrowseSource(nullptr);
        m_doc.OnCloseDocument();
    }

    CConnection& Local() {
        CConnection* local = nullptr;
        EXPECT_TRUE(m_doc.GetConnectionList().FindConnection("Local", local));
        return *local;
    }
    void AddLocal(const std::string& name, int32_t ioType, uint32_t number, const std::string& specifier) {
        CChannel channel;
        opc_tags::MakeTagChannel(channel, name, ioType == 1, number, "", "", "");
        // MakeTagChannel only tells input from output, so the exact IOType and the specifier are
        // set afterwards. A test can thus store forms that the wizard would not write itself.
        channel.IOType = ioType;
        channel.strSpecifier = specifier;
        CSingleLock lock(&m_doc.GetConnectionList().GetLock(), true);
        ASSERT_TRUE(Local().GetChannelList().AddOrUpdateChannel(channel, "Local"));
    }
    // The OPC channels the wizard starts from: one input and one output of the
    // simulation server, and an input of another host with a higher number.
    void AddStartingChannels() {
        // A specifier reads "host;server;item". The blank in place of the host is deliberate, as
        // the wizard has to show it as an empty host.
        AddLocal("Real4_In", 6, 4, " ;Sim.Server;Random.Real4");
        AddLocal("Valve_Out", 1, 2, ";Sim.Server;Valve.Set");
        AddLocal("Far_In", 0, 20, "10.0.0.5;Other.Server;X");
    }
    bool LocalHas(const std::string& name) {
        CSingleLock lock(&m_doc.GetConnectionList().GetLock(), true);
        return Local().GetChannelList().ChannelExists(name) != 0;
    }
    // The pointer leads into the wizard's copy of the channels and is null when the name is not
    // there.
    CChannel* CopyChannel(COPCWizard& wizard, const std::string& name) {
        CChannel* channel = nullptr;
        return wizard.Channels().FindChannel(name, channel) ? channel : nullptr;
    }

    CTempDir m_dir;
    CObjectRegistry m_registry;
    CControlDoc m_doc;
    std::shared_ptr<CSyntheticOPC> m_source = std::make_shared<CSyntheticOPC>();
};

// Opens the wizard twice without a channel of the OPC device. The server browser has to come up
// both times, and is first dismissed and then used to choose a server.
TEST_F(OPCWizardTest, WithoutOPCChannelsTheServerBrowserComesFirst) {
    // Closed without a choice: no server, no rows.
    {
        COPCWizard wizard("Local");
        // OnInitDialog itself runs the server browser and waits for it, so the answer has to be
        // prepared beforehand.
        auto closed = WhenModal("opcServerBrowse", [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
        wizard.OnInitDialog();
        EXPECT_TRUE(closed->load());
        EXPECT_EQ(wizard.findChild<QLineEdit*>("server")->text(), "");
        // Row counts cannot be negative, so a sum of 0 means that both grids are empty.
        EXPECT_EQ(wizard.findChild<COPCInputTagGrid*>("inputTags")->GetNumberRows() + wizard.findChild<COPCOutputTagGrid*>("outputTags")->GetNumberRows(), 0);
    }
    // A double click on a server chooses it; "Add Host" asks for the host.
    AddLocal("Mock_In", 0, 1, ";Sim.Server;Random.Int1"); // not the OPC device's: no help
    {
        CSingleLock lock(&m_doc.GetConnectionList().GetLock(), true);
        CChannel* mock = nullptr;
        ASSERT_TRUE(Local().GetChannelList().FindChannel("Mock_In", mock));
        // Its specifier names the simulation server, but with another device's id the wizard must
        // pass it over and still ask.
        mock->DeviceId = 8;
    }
    COPCWizard wizard("Local");
    auto chosen = WhenModal("opcServerBrowse", [](QWidget* dialog) {
        // Prepared before "addHost" is pressed, as that click waits for the prompt to close.
        auto hostAsked = WhenModal("CNewValueDlg", [](QWidget* prompt) {
            prompt->findChild<QLineEdit*>("value")->setText("10.0.0.9");
            static_cast<QDialog*>(prompt)->accept();
        });
        QTest::mouseClick(Child<QPushButton>(dialog, "addHost"), Qt::LeftButton);
        auto* browser = Child<QTreeWidget>(dialog, "servers");
        // Fetched only after the host was added, so the pointer stays good even if adding a host
        // fills the tree anew.
        QTreeWidgetItem* server = browser->topLevelItem(0)->child(0);
        browser->setCurrentItem(server);
        QTest::mouseDClick(browser->viewport(), Qt::LeftButton, {}, browser->visualItemRect(server).center());
    });
    wizard.OnInitDialog();
    EXPECT_TRUE(chosen->load());
    EXPECT_EQ(wizard.findChild<QLineEdit*>("server")->text(), kServer);
    EXPECT_EQ(wizard.findChild<QLineEdit*>("host")->text(), "");
    // The host is handed on once, together with the two numbers that the dialog passes.
    EXPECT_EQ(m_source->added, std::vector<std::string>{"10.0.0.9,1,1"});
}

// Follows tags from the item browser into the wizard's copy, and from there into the document once
// the browser is closed. The document must stay unchanged until then.
TEST_F(OPCWizardTest, TagsAddedInTheItemBrowserBecomeChannelsWrittenBackAfterItCloses) {
    AddStartingChannels();
    // There are no timing groups at the start, so those found at the end were built by the
    // write-back.
    ASSERT_EQ(m_doc.GetTimingManager().GetGroupCount(), 0u);
    // Guards the list of broadcasts, since the observer runs on whichever thread sends.
    std::mutex sentLock;
    std::vector<std::string> sent; // the channel names of each list broadcast
    CBroadcaster::SetSendObserver([&](const CBroadcastable& object, int) {
        auto* list = dynamic_cast<const CChannelList*>(&object);
        // Other objects are broadcast as well, and only channel lists are of interest here.
        if (!list) return;
        std::string names;
        CChannel* channel = nullptr;
        // GetChannelAt is not const, hence the cast. The loop ends at the first index without a
        // channel, and the blank after each name lets the search below match a name's end.
        for (int i = 0; const_cast<CChannelList*>(list)->GetChannelAt(i, channel); ++i)
            names += channel->Name + " ";
        std::lock_guard guard(sentLock);
        sent.push_back(names);
    });

    COPCWizard wizard("Local");
    wizard.OnInitDialog();
    wizard.show();
    EXPECT_EQ(wizard.findChild<QLineEdit*>("server")->text(), kServer) << "from the first OPC channel";
    EXPECT_EQ(wizard.findChild<QLineEdit*>("host")->text(), "") << "its trailing blank removed";
    // "Far_In" is an input too, but it belongs to another server and is not shown.
    EXPECT_EQ(Rows(*wizard.findChild<COPCInputTagGrid*>("inputTags"), 0), std::vector<std::string>{"Random.Real4"});
    EXPECT_EQ(Rows(*wizard.findChild<COPCOutputTagGrid*>("outputTags"), 1), std::vector<std::string>{"Valve_Out"});

    QTest::mouseClick(Child<QPushButton>(&wizard, "browseInputs"), Qt::LeftButton);
    // The markers show the direction the tags go.
    EXPECT_TRUE(Child<QWidget>(&wizard, "inputMarker")->isVisible());
    EXPECT_FALSE(Child<QWidget>(&wizard, "outputMarker")->isVisible());
    QWidget* browser = ItemBrowserWindow();
    ASSERT_NE(browser, nullptr);
    // The browser opens with its bottom left corner on that of the wizard.
    EXPECT_EQ(browser->frameGeometry().bottomLeft(), wizard.frameGeometry().bottomLeft());
    EXPECT_FALSE(FindButton(browser, "&OK")->isVisible());
    EXPECT_FALSE(FindButton(browser, "&Help")->isVisible());
    QPushButton* add = FindButton(browser, "&Add Tag");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->objectName(), "apply");
    ASSERT_NE(FindButton(browser, "&Done"), nullptr);

    // Added twice: one row, one channel, numbered above every input tag.
    SelectItem(browser, "Random.Int1");
    QTest::mouseClick(add, Qt::LeftButton);
    QTest::mouseClick(add, Qt::LeftButton);
    // The channel name is the tag without its dot, with "_In" added for an input, so "Random.Int1"
    // becomes "RandomInt1_In". The second press finds the tag already there and changes nothing.
    EXPECT_EQ(Rows(*wizard.findChild<COPCInputTagGrid*>("inputTags"), 1), (std::vector<std::string>{"Real4_In", "RandomInt1_In"}));
    CChannel* added = CopyChannel(wizard, "RandomInt1_In");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->strSpecifier, ";Sim.Server;Random.Int1");
    EXPECT_EQ(added->IOType, 6);
    // The highest input number is the 20 of "Far_In", so the new channel gets 21. That channel
    // counts although the grid does not show it.
    EXPECT_EQ(added->Channel, 21u);
    EXPECT_EQ(added->Timing, 1.0);

    // Enter adds the selected item and leaves the browser open.
    SelectItem(browser, "Random.Real8");
    QTest::keyClick(browser->findChild<QListWidget*>("Items"), Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return wizard.findChild<COPCInputTagGrid*>("inputTags")->GetNumberRows() == 3; }));
    EXPECT_TRUE(browser->isVisible());

    // A second browse press only turns the direction and the marker.
    QTest::mouseClick(Child<QPushButton>(&wizard, "browseOutputs"), Qt::LeftButton);
    EXPECT_FALSE(Child<QWidget>(&wizard, "inputMarker")->isVisible());
    EXPECT_TRUE(Child<QWidget>(&wizard, "outputMarker")->isVisible());
    EXPECT_EQ(VisibleItemBrowsers(), 1);
    SelectItem(browser, "Valve.Open");
    QTest::mouseClick(add, Qt::LeftButton);
    // The same button now adds to the output grid, and the name ends in "_Out".
    EXPECT_EQ(Rows(*wizard.findChild<COPCOutputTagGrid*>("outputTags"), 1), (std::vector<std::string>{"Valve_Out", "ValveOpen_Out"}));
    EXPECT_FALSE(LocalHas("RandomInt1_In")) << "nothing is written back while the browser is open";

    // Closing the browser: the next timer step writes back, rebuilds the timing groups
    // and broadcasts the list.
    QTest::mouseClick(FindButton(browser, "&Done"), Qt::LeftButton);
    EXPECT_FALSE(Child<QWidget>(&wizard, "inputMarker")->isVisible());
    EXPECT_FALSE(Child<QWidget>(&wizard, "outputMarker")->isVisible());
    // The write-back happens in a timer step and not in the click, so it has to be waited for.
    ASSERT_TRUE(WaitUntil([&] { return LocalHas("RandomInt1_In"); }));
    EXPECT_TRUE(LocalHas("RandomReal8_In"));
    EXPECT_TRUE(LocalHas("ValveOpen_Out"));
    EXPECT_GT(m_doc.GetTimingManager().GetGroupCount(), 0u);
    std::lock_guard guard(sentLock);
    ASSERT_FALSE(sent.empty());
    // The last broadcast is the one that counts, as earlier ones may have been sent before the new
    // channels were written.
    EXPECT_NE(sent.back().find("RandomInt1_In "), std::string::npos) << sent.back();
}

// Works on the input grid directly: which cells can be edited, renaming, clearing, adding a tag
// twice and live values. It then closes and deletes the wizard and stores one more reading.
TEST_F(OPCWizardTest, TheGridsEditTheCopyAndClosingWritesBackAndStopsListening) {
    AddStartingChannels();
    // Created on the heap so that the test can delete it and carry on without it.
    auto* wizard = new COPCWizard("Local");
    wizard->OnInitDialog();
    wizard->show();
    // The grid belongs to the wizard, so this reference must not be used after the delete below.
    COPCInputTagGrid& input = *wizard->findChild<COPCInputTagGrid*>("inputTags");
    // Only the channel name may be edited in the input grid.
    for (const auto& [column, editable] : {std::pair{0, false}, std::pair{1, true}, std::pair{2, false}}) {
        input.GotoCell(column, 0);
        input.StartEdit();
        EXPECT_EQ(input.IsEditing(), editable) << "column " << column;
        input.EndEdit();
    }
    // A rename acts on the copy at once; a name cleared removes the channel, the row stays.
    input.GotoCell(1, 0);
    input.FinishInPlaceEdit("Level_In");
    EXPECT_NE(CopyChannel(*wizard, "Level_In"), nullptr);
    EXPECT_EQ(CopyChannel(*wizard, "Real4_In"), nullptr);
    // The tag is compared, not the channel name: "Random.Real4" already has its row as "Level_In".
    input.AddTag("Random.Real4", "Again_In");
    EXPECT_EQ(input.GetNumberRows(), 1) << "a tag already shown is not added, whatever its name";
    input.AddTag("Random.Int1", "Int_In");
    input.GotoCell(1, 1);
    input.FinishInPlaceEdit("");
    EXPECT_EQ(CopyChannel(*wizard, "Int_In"), nullptr);
    EXPECT_EQ(Rows(input, 1), (std::vector<std::string>{"Level_In", ""}));

    // Readings of the OPC device, stored by an acquisition thread, show at the next step.
    auto raw = std::make_unique<CRawData>();
    raw->SetDeviceId(9);
    // Device number 0, IOType 6 and channel 4 identify the tag first named "Real4_In". The rename
    // left its number alone, so the value shows in row 0.
    raw->AddValue(0, 6, 4, 3.25);
    // The store is handed the raw pointer and takes over the data. The join makes sure that the
    // reading is stored before the next check.
    std::thread([&] { StoreDataStore(raw.release(), 1); }).join();
    // Still empty, because the grid is refreshed by a timer and no event has been processed since
    // the reading was stored.
    EXPECT_EQ(input.Table().Text(2, 0), "");
    ASSERT_TRUE(WaitUntil([&] { return input.Table().Text(2, 0) == "3.25"; }));

    // "Close" writes back; once the wizard is gone, stored readings reach no listener.
    QTest::mouseClick(Child<QPushButton>(wizard, "close"), Qt::LeftButton);
    EXPECT_TRUE(LocalHas("Level_In"));
    EXPECT_FALSE(LocalHas("Real4_In"));
    delete wizard;
    auto later = std::make_unique<CRawData>();
    later->SetDeviceId(9);
    later->AddValue(0, 6, 4, 4.5);
    // Same device, type and channel as before, so a grid that was still listening would be reached
    // after its deletion.
    StoreDataStore(later.release(), 1);
}

// Puts a recording device in the document's device list, then types a value in the output grid and
// waits for the write to arrive.
TEST_F(OPCWizardTest, AValueTypedInTheOutputGridGoesToTheOPCDevice) {
    AddStartingChannels();
    auto device = std::make_unique<CRecordingOPCDevice>();
    // The list takes over the device, and this plain pointer is kept to read what it recorded.
    CRecordingOPCDevice* opc = device.get();
    m_doc.GetDataAcquire().GetDeviceList().AddDevice(std::move(device));
    COPCWizard wizard("Local");
    wizard.OnInitDialog();
    wizard.show();
    COPCOutputTagGrid& output = *wizard.findChild<COPCOutputTagGrid*>("outputTags");
    // Column 2 is the value, which can be edited in the output grid but not in the input grid.
    output.GotoCell(2, 0);
    output.StartEdit();
    ASSERT_TRUE(output.IsEditing());
    output.FinishInPlaceEdit("42");
    // The value need not have reached the device when the edit ends, so the test waits for the
    // first write.
    ASSERT_TRUE(WaitUntil([&] { return !opc->Writes().empty(); }));
    EXPECT_EQ(opc->Writes().front(), "Valve_Out 1/2=42.000000 @-1.000000");
}

// The item button depends on a server being selected in the tree. A server name set beforehand
// does not enable it.
TEST_F(OPCWizardTest, TheItemBrowseDialogOffersItemsOnlyOnceAServerIsChosen) {
    COPCItemBrowseDlg dialog;
    // Set before show, so that the boxes can take these texts when the dialog appears.
    dialog.m_strServer = "Old.Server";
    dialog.m_strItem = "Old.Item";
    dialog.show();
    auto* browse = Child<QPushButton>(&dialog, "browseForItem");
    EXPECT_FALSE(browse->isEnabled());
    EXPECT_EQ(Child<QLineEdit>(&dialog, "item")->text(), "Old.Item");
    auto* tree = Child<QTreeWidget>(&dialog, "servers");
    // Selecting the local host's first server fills the server box and enables the button.
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    EXPECT_TRUE(browse->isEnabled());
    EXPECT_EQ(Child<QLineEdit>(&dialog, "server")->text(), kServer);
    auto picked = WhenModal("OPCItemBrowse", [](QWidget* modal) {
        SelectItem(modal, "Valve.Open");
        static_cast<QDialog*>(modal)->accept();
    });
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_TRUE(picked->load());
    EXPECT_EQ(dialog.m_strItem, "Valve.Open");
    EXPECT_EQ(Child<QLineEdit>(&dialog, "item")->text(), "Valve.Open");
    // Without a browse source the button does nothing.
    SetOPCBrowseSource(nullptr);
    // No answer to a browser is prepared for this click. It has to return by itself with the item
    // unchanged.
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_EQ(dialog.m_strItem, "Valve.Open");
}

// Adds one input and one output tag, draws both windows into one picture and checks a few of its
// pixels and the row counts.
TEST_F(OPCWizardTest, PictureOfTheWizardBesideItsItemBrowser) {
    AddStartingChannels();
    COPCWizard wizard("Local");
    wizard.OnInitDialog();
    // The fixed size and position keep the picture's layout the same from run to run.
    wizard.resize(760, 420);
    wizard.move(40, 40);
    wizard.show();
    QTest::mouseClick(Child<QPushButton>(&wizard, "browseInputs"), Qt::LeftButton);
    QWidget* browser = ItemBrowserWindow();
    ASSERT_NE(browser, nullptr);
    SelectItem(browser, "Random.Int1");
    QTest::mouseClick(FindButton(browser, "&Add Tag"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(&wizard, "browseOutputs"), Qt::LeftButton);
    SelectItem(browser, "Valve.Open");
    QTest::mouseClick(FindButton(browser, "&Add Tag"), Qt::LeftButton);
    // Lets pending events be handled, so that the windows are up to date when they are grabbed.
    QTest::qWait(0);

    const QPixmap left = wizard.grab(), right = browser->grab();
    // Both windows side by side with a gap of 10 pixels, and as high as the higher one.
    QImage picture(left.width() + right.width() + 10, std::max(left.height(), right.height()),
                   QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, left);
        // Drawn from the bottom up, so the lower edges line up as they do on the screen.
        painter.drawPixmap(left.width() + 10, picture.height() - right.height(), right);
    }
    ASSERT_TRUE(picture.save(QString::fromStdString(ScreenshotFolder() + "/opc_wizard.png")));
    // The browser's selected item is drawn in the highlight colour, the gap stays white.
    auto* list = browser->findChild<QListWidget*>("Items");
    // The item's rectangle is relative to the list's viewport, so it is converted to the browser
    // window's coordinates, which are those of its grabbed picture.
    const QPoint selected = list->viewport()->mapTo(browser, list->visualItemRect(list->currentItem()).center());
    // The browser's offset in the picture is added to the point. The sample is taken 60 pixels to
    // the right of the row's centre, away from the item's text.
    const QColor seen = picture.pixelColor(left.width() + 10 + selected.x() + 60,
                                           picture.height() - right.height() + selected.y());
    // The differences in red, green and blue may add up to 30. Both the active and the inactive
    // colour are accepted, as it depends on the window system which window is active.
    const auto near = [&](QPalette::ColorGroup group) {
        const QColor expected = list->palette().color(group, QPalette::Highlight);
        return std::abs(seen.red() - expected.red()) + std::abs(seen.green() - expected.green()) +
                   std::abs(seen.blue() - expected.blue()) <= 30;
    };
    EXPECT_TRUE(near(QPalette::Active) || near(QPalette::Inactive)) << seen.name().toStdString();
    // 5 pixels past the wizard's right edge is the middle of the gap.
    EXPECT_EQ(picture.pixelColor(left.width() + 5, 5), QColor(Qt::white));
    // Each grid has one starting channel and one added tag.
    EXPECT_EQ(wizard.findChild<COPCInputTagGrid*>("inputTags")->GetNumberRows(), 2);
    EXPECT_EQ(wizard.findChild<COPCOutputTagGrid*>("outputTags")->GetNumberRows(), 2);
}

} // namespace
