// The channel nodes' popups and views, the channel table view with its grid, and the
// Channel Parameters dialog, driven as a user drives them.
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QTabBar>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/ui/channel_grid.h"
#include "channels/ui/channel_grid_view.h"
#include "channels/ui/channel_params_dlg.h"
#include "channels/v_channel.h"
#include "core/registry_settings.h"
#include "devices/data_acquire.h"
#include "devices/device.h"
#include "devices/device_command.h"
#include "devices/device_list.h"
#include "devices/timing_manager.h"
#include "devices/ui/command_param_grid.h"
#include "devices/ui/opc_wizard.h"
#include "document/broadcaster.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "shell/alert_dlg.h"
#include "tests/document/link_test_support.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/workspace_tree_fixture.h"
#include "tests/support/kvlink_process.h"
#include "tests/support/temp_dir.h"

using namespace ChannelTable;

namespace {

// The view's channel table, found as its only grid.
CChannelGrid* GridOf(const CChannelGridView& view) { return view.findChild<CChannelGrid*>(); }

// A linked instance's connection that keeps what it is given to send.
class CRecordingPeer : public CConnection {
public:
    // The name is the key for everything else: the tree paths and ShowTable find this connection
    // as "Peer".
    CRecordingPeer() { SetName("Peer"); }
    // Reports a link at all times, though no other program is involved.
    int IsConnected() override { return 1; }
    // Takes over the object and keeps it, so that a test can check its type after the call. The
    // number that comes with it is ignored.
    void SendCommand(std::unique_ptr<CBroadcastable> object, int) override { sent.push_back(std::move(object)); }
    std::vector<std::unique_ptr<CBroadcastable>> sent;
};

// Device ids shared by the devices, the commands and the channels of these tests. A channel whose
// id matches neither is one with an unknown device.
constexpr int kMeter = 7, kOpc = 9;

// Adds to the tree fixture a linked connection, two devices and three commands. The I/O types of
// "Meter" carry different flags on purpose, as the tests of the edit rules depend on them; their
// numbers 0, 3, 4 and 5 are what AddChannel takes as `ioType`.
class ChannelWindowsTest : public WorkspaceTreeTest {
protected:
    void SetUp() override {
        WorkspaceTreeTest::SetUp();
        CConnectionList& connections = m_document.GetConnectionList();
        ASSERT_TRUE(connections.FindConnection("Local", m_local));
        ASSERT_TRUE(connections.FindConnection("V", m_virtual));
        auto peer = std::make_unique<CRecordingPeer>();
        // The connection list owns the peer after the move, so the plain pointer has to be taken
        // before it.
        m_peer = peer.get();
        ASSERT_TRUE(connections.AddConnection(std::move(peer)));
        CDeviceList& devices = Devices();
        // Each I/O type is a name, a number and its flags. In the edit rules test "Relay" with
        // 0x01 has no timing, and "Trend" with 0x20 and "Status" with 0x80 get history defaults of
        // their own.
        devices.AddDevice(std::make_unique<CDevice>(
            "Meter", kMeter,
            std::vector<CDevice::SIOType>{
                {"Analog In", 0, 0x10}, {"Relay", 3, 0x01}, {"Trend", 4, 0x20}, {"Status", 5, 0x80}}));
        devices.AddDevice(std::make_unique<CDevice>("OPC", kOpc, std::vector<CDevice::SIOType>{{"Item", 0, 0x10}}));
        auto setup = std::make_unique<CDeviceCommand>(kMeter, "Relay", "Setup");
        for (const char* name : {"Rate", "Mode"}) {
            auto* param = new CCommandParam;
            param->m_strName = name;
            // "Mode" is a text with choices and "Rate" a number without any, so the dialog test
            // sees both kinds of default: an empty text and 0.
            param->m_bText = std::string(name) == "Mode";
            param->m_strChoices = param->m_bText ? "Slow,Fast" : "";
            setup->m_params.push_back(param);
        }
        // The command is moved away here, so its parameters have to be complete by now.
        devices.AddCommand(std::move(setup));
        devices.AddCommand(std::make_unique<CDeviceCommand>(kMeter, "Relay", "Reset"));
        // Belongs to another I/O type than the two above: a dialog filtered on "Relay" must not
        // list it.
        devices.AddCommand(std::make_unique<CDeviceCommand>(kMeter, "Analog In", "Zero"));
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    }
    void TearDown() override {
        // The observers capture locals of the test by reference. This one is static, so left in
        // place it would write to variables that are gone as soon as a later test sends something.
        CBroadcaster::SetSendObserver(nullptr);
        // Puts back the setting that the tests reading message boxes change to 0.
        SetRegistryNumber(1, "All", "Alert");
        WorkspaceTreeTest::TearDown();
    }

    CDeviceList& Devices() { return m_document.GetDataAcquire().GetDeviceList(); }

    // With the defaults the channel is an "Analog In" of "Meter" in group "Main". Fields not set
    // here keep what CChannel starts with.
    void AddChannel(CConnection& connection, const std::string& name, const std::string& group = "Main",
                    int32_t ioType = 0, int32_t device = kMeter) {
        CChannel channel;
        channel.Name = name;
        channel.strGroup = group;
        channel.DeviceId = device;
        channel.IOType = ioType;
        connection.GetChannelList().AddOrUpdateChannel(channel, connection.GetName());
    }
    // Gives null for a name that is not in the list, so it serves to check both that a channel is
    // there and that it is gone.
    CChannel* Find(CConnection& connection, const std::string& name) {
        CChannel* channel = nullptr;
        connection.GetChannelList().FindChannel(name, channel);
        return channel;
    }
    // Channels added through the lists do not show in the tree by themselves here: all three
    // connections queue an update, and Flush comes before a test looks for nodes.
    void ShowTree() {
        for (CConnection* connection : {m_local, m_virtual, static_cast<CConnection*>(m_peer)})
            connection->QueueTreeUpdate();
        Flush();
    }

    // The channel table of the connection, shown with that tab asked for.
    CChannelGridView* ShowTable(const std::string& connection, const std::string& group) {
        // Null means that the switch was refused or another kind of view came up; callers assert
        // on it before they use the grid.
        if (m_frame->SwitchView(CChannelGridView::kViewKind, connection, group) != 1) return nullptr;
        return qobject_cast<CChannelGridView*>(m_frame->ActiveView());
    }
    static QStringList TabTexts(CChannelGridView& view) {
        QStringList texts;
        const auto* tabs = view.findChild<QTabBar*>("tabs");
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
        return texts;
    }
    // Rows are looked up by name because the table sorts its channels, so the order of adding says
    // nothing about the row. Gives -1 when no row has the name.
    static int RowOf(CChannelGrid& grid, const std::string& name) {
        for (int row = 0; row < grid.GetNumberRows(); ++row)
            if (grid.Table().Text(kName, row) == name) return row;
        return -1;
    }
    static void Press(QWidget& parent, int id) {
        QTest::mouseClick(FindControl<QPushButton>(&parent, id), Qt::LeftButton);
    }

    // The document owns the connections; these pointers only refer to them. After a document has
    // been reopened m_local must be looked up again.
    CConnection* m_local = nullptr;
    CConnection* m_virtual = nullptr;
    CRecordingPeer* m_peer = nullptr;
    CTempDir m_dir;
};

// --- Popups and views of the tree's nodes ------------------------------------------------------

TEST_F(ChannelWindowsTest, PopupsShowOnlyOnLocalAndVirtualNodes) {
    AddChannel(*m_local, "Temp1");
    AddChannel(*m_peer, "Far");
    CVChannel sum;
    sum.Name = "Sum";
    m_virtual->GetChannelList().AddOrUpdateChannel(sum, "V");
    ShowTree();
    // A node without a popup is expected to leave the name and both lists empty. The node of the
    // virtual connection is labelled "V:", while the connection itself is named "V".
    const struct {
        QStringList path;
        bool shows;
        QString name;
        QStringList enabled, greyed;
    } cases[] = {
        {{"CONNECTIONS:", "Local", "CHANNELS:", "Temp1"}, true, "channelMenu",
         {"addChannel", "clearHistory", "deleteChannel"}, {}},
        {{"CONNECTIONS:", "Peer", "CHANNELS:", "Far"}, false, {}, {}, {}},
        {{"CONNECTIONS:", "Local", "CHANNELS:"}, false, {}, {}, {}},
        {{"CONNECTIONS:", "V:", "CHANNELS:"}, true, "virtualChannelMenu", {"addVChannel"}, {"deleteChannel"}},
        {{"CONNECTIONS:", "V:"}, true, "virtualChannelMenu", {"addVChannel"}, {"deleteChannel"}},
        {{"CONNECTIONS:", "V:", "CHANNELS:", "Sum"}, true, "virtualChannelMenu", {"addVChannel", "deleteChannel"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.join("/").toStdString());
        // New for each path, so that nothing seen on the node before can stand in for a popup that
        // did not show.
        SPopupSeen seen;
        EXPECT_EQ(UseMenu(c.path, {}, &seen), c.shows);
        EXPECT_EQ(seen.name, c.name);
        EXPECT_EQ(seen.enabled, c.enabled);
        EXPECT_EQ(seen.greyed, c.greyed);
    }
}

TEST_F(ChannelWindowsTest, DeletingAChannelRebuildsTheTimingGroupsAndSendsTheList) {
    AddChannel(*m_local, "Temp1");
    AddChannel(*m_local, "Temp2");
    ShowTree();
    std::vector<size_t> sent;
    // Notes the size of each channel list as it is sent and passes over other objects. The cast
    // takes the const away because GetCount is called on a non-const list.
    CBroadcaster::SetSendObserver([&](const CBroadcastable& object, int) {
        if (auto* list = dynamic_cast<const CChannelList*>(&object)) sent.push_back(const_cast<CChannelList*>(list)->GetCount());
    });
    const uint32_t rebuilds = m_document.GetTimingManager().GetRebuildCount();
    QString question;
    bool noIsDefault = false;
    const auto answer = [&](QMessageBox::StandardButton button) {
        // `button` is captured by value: it is a parameter of this lambda, which has already
        // returned when the driver runs. The question and the default button go to locals of the
        // test, which are still alive then.
        return WhenModal("ConfirmDelete", [&, button](QWidget* window) {
            auto* box = qobject_cast<QMessageBox*>(window);
            question = box->text();
            noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
            box->button(button)->click();
        });
    };
    // No is tried first, as the channel must still be there for the second round.
    auto no = answer(QMessageBox::No);
    ASSERT_TRUE(UseMenu({"CONNECTIONS:", "Local", "CHANNELS:", "Temp1"}, "&Delete Channel"));
    no->Cancel();
    EXPECT_EQ(question, "Are you sure you want to DELETE the Temp1 channel?");
    EXPECT_TRUE(noIsDefault);
    EXPECT_NE(Find(*m_local, "Temp1"), nullptr);

    auto yes = answer(QMessageBox::Yes);
    ASSERT_TRUE(UseMenu({"CONNECTIONS:", "Local", "CHANNELS:", "Temp1"}, "&Delete Channel"));
    yes->Cancel();
    EXPECT_EQ(Find(*m_local, "Temp1"), nullptr);
    // Compared with the count from before, as the test asks for at least one rebuild and not for
    // an exact number.
    EXPECT_GT(m_document.GetTimingManager().GetRebuildCount(), rebuilds);
    // One entry of 1 says two things: the answer No sent nothing, and Yes sent a single list,
    // after the deletion, with Temp2 alone in it.
    EXPECT_EQ(sent, std::vector<size_t>{1});
    Flush();
    EXPECT_EQ(ChildTexts({"CONNECTIONS:", "Local", "CHANNELS:"}), QStringList{"Temp2"});
}

TEST_F(ChannelWindowsTest, ClearHistoryWithYesEmptiesTheHistory) {
    AddChannel(*m_local, "Temp1");
    ShowTree();
    CValue value;
    value.SetNumber(4.0, 100.0);
    m_local->GetChannelList().SetChannelHistory("Temp1", value);
    ASSERT_EQ(Find(*m_local, "Temp1")->GetHistoryCount(), 1u);
    // No comes before Yes because Yes empties the history that both rounds count. The driver waits
    // for the same box name as for a deletion; the text tells the two apart.
    for (auto button : {QMessageBox::No, QMessageBox::Yes}) {
        QString text;
        auto driver = WhenModal("ConfirmDelete", [&](QWidget* window) {
            text = qobject_cast<QMessageBox*>(window)->text();
            qobject_cast<QMessageBox*>(window)->button(button)->click();
        });
        ASSERT_TRUE(UseMenu({"CONNECTIONS:", "Local", "CHANNELS:", "Temp1"}, "&Clear History"));
        driver->Cancel();
        EXPECT_EQ(text, "Are you sure you want to CLEAR the HISTORY of the Temp1 channel?");
        EXPECT_EQ(Find(*m_local, "Temp1")->GetHistoryCount(), button == QMessageBox::Yes ? 0u : 1u);
    }
}

TEST_F(ChannelWindowsTest, AddingChecksTheNameWithEachMenusMessage) {
    AddChannel(*m_local, "Temp1");
    ShowTree();
    // Set to 0 so that the boxes show and can be read; TearDown puts it back to 1.
    SetRegistryNumber(0, "All", "Alert");
    // The message shows once the prompt has closed: each run watches for both.
    const auto add = [&](const QStringList& path, const QString& choice, const QString& typed, const QString& box,
                         QString* prompt = nullptr) {
        QString shown;
        auto message = WhenModal(box, [&](QWidget* window) {
            // Two kinds of box are read here: the alert dialog has its text in a label, the plain
            // message box gives it directly.
            if (auto* alert = qobject_cast<CAlertDlg*>(window)) shown = alert->findChild<QLabel*>("text")->text();
            else shown = qobject_cast<QMessageBox*>(window)->text();
            window->close();
        });
        // Two drivers wait at once. This one types the name and presses OK, and the one above then
        // meets the message, if there is one.
        auto dialog = WhenModal("CNewValueDlg", [&](QWidget* window) {
            if (prompt) *prompt = window->findChild<QLabel*>("prompt")->text();
            QTest::keyClicks(window->findChild<QLineEdit*>("value"), typed);
            QTest::mouseClick(window->findChild<QPushButton*>("ok"), Qt::LeftButton);
        });
        EXPECT_TRUE(UseMenu(path, choice));
        dialog->Cancel();
        message->Cancel();
        EXPECT_TRUE(dialog->done);
        // Stays empty when no message came, which is how the calls below see that a name was
        // accepted.
        return shown;
    };
    const QStringList temp1{"CONNECTIONS:", "Local", "CHANNELS:", "Temp1"};
    // Local: a plain message box.
    EXPECT_EQ(add(temp1, "&Add Channel...", "2abc", "AlertMessage"),
              "The Channel name: '2abc' is invalid.  The Channel name must start with a letter and only contain "
              "letters, numbers, or the underscore '_'.  Spaces are not allowed.");
    // Still only Temp1: the refused name was not added.
    EXPECT_EQ(m_local->GetChannelList().GetCount(), 1u);
    // Blanks around the name are cut off before the check, so "  Flow " is accepted and stored as
    // "Flow", while a blank inside a name is refused.
    EXPECT_EQ(add(temp1, "&Add Channel...", "  Flow ", "AlertMessage"), "");
    EXPECT_NE(Find(*m_local, "Flow"), nullptr);

    // "V": the alert keyed for names, then a virtual channel.
    QString prompt;
    EXPECT_EQ(add({"CONNECTIONS:", "V:", "CHANNELS:"}, "&Add VChannel...", "bad name", "CAlertDlg", &prompt),
              "The channel name: bad name is invalid.  The name must start with a letter, and only contain "
              "letters, numbers, or the underscore '_'.  Spaces are not allowed.");
    EXPECT_EQ(prompt, "Please enter new channel name:");
    EXPECT_EQ(add({"CONNECTIONS:", "V:"}, "&Add VChannel...", "Sum", "CAlertDlg", &prompt), "");
    // The two nodes of "V" lead to the same command but word the prompt differently, here with
    // capitals.
    EXPECT_EQ(prompt, "Please Enter New Channel Name:");
    // The cast proves the type: a plain channel under that name would give null.
    EXPECT_NE(dynamic_cast<CVChannel*>(Find(*m_virtual, "Sum")), nullptr);
    Flush();
    EXPECT_EQ(ChildTexts({"CONNECTIONS:", "V:", "CHANNELS:"}), QStringList{"Sum"});
}

TEST_F(ChannelWindowsTest, NodesOpenTheirViewsAndTheVirtualListOpensNone) {
    AddChannel(*m_local, "Temp1", "Main");
    AddChannel(*m_local, "Flow", "Pumps");
    CVChannel sum;
    sum.Name = "Sum";
    m_virtual->GetChannelList().AddOrUpdateChannel(sum, "V");
    ShowTree();
    std::vector<std::pair<std::string, std::string>> opened;
    // Puts plain frame views in place of three view kinds, so the test can read the two strings a
    // view was opened with, without the real views behind them.
    const CStandInViews standIns({2, 5, 7}, [](int) -> CStandInViews::Factory {
        return [](CControlDoc&) { return new CFrameView; };
    });
    // Gives an empty pair while another kind of view is active, which equals none of the expected
    // pairs.
    const auto shown = [&] {
        auto* view = qobject_cast<CFrameView*>(m_frame->ActiveView());
        return view ? std::pair{view->m_first, view->m_second} : std::pair<std::string, std::string>{};
    };
    const struct {
        QStringList path;
        std::pair<std::string, std::string> view;
    } cases[] = {
        {{"CONNECTIONS:", "Local", "CHANNELS:"}, {"Local", "All"}},
        {{"CONNECTIONS:", "Local", "CHANNELS:", "Pumps"}, {"Local", "Pumps"}},
        {{"CONNECTIONS:", "Local", "CHANNELS:", "Pumps", "Flow"}, {"Local", "Flow"}},
        {{"CONNECTIONS:", "Local", "CONVERSIONS:"}, {"Local", ""}},
        {{"CONNECTIONS:", "V:", "CHANNELS:", "Sum"}, {"V", "Sum"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.join("/").toStdString());
        // Back to the page view before each click, so that the expected view can only come from
        // this node and not from the one before.
        ASSERT_TRUE(m_frame->ShowPageView(true));
        QTreeWidgetItem* node = Node(c.path);
        ASSERT_NE(node, nullptr);
        Click(node);
        EXPECT_TRUE(WaitUntil([&] { return shown() == c.view; }));
    }
    // The list of "V" leaves the view as it is.
    ASSERT_TRUE(m_frame->ShowPageView(true));
    Click(Node({"CONNECTIONS:", "V:", "CHANNELS:"}));
    // Pending events are handled before the check, so that a view opened late would be noticed.
    // Waiting for a condition is no use where nothing is to happen.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(qobject_cast<CFrameView*>(m_frame->ActiveView()), nullptr);
}

// --- The channel table view ----------------------------------------------------------------------

TEST_F(ChannelWindowsTest, TabsFollowTheGroupsAndTheRequestedOne) {
    // "Main" and "main" count as one group, which gives a single tab without "All". An empty list
    // still gets "Main", even when "All" was asked for. With two groups "All" comes first, and a
    // name that is no tab selects it; new rows then go to "Pumps", the last group.
    const struct {
        std::vector<std::string> groups;
        std::string requested;
        QStringList tabs;
        QString selected;
        std::string newRowGroup;
    } cases[] = {
        {{"Main", "main"}, "Main", {"Main"}, "Main", "Main"},
        {{}, "All", {"Main"}, "Main", "Main"},
        {{"Main", "Pumps"}, "Pumps", {"All", "Main", "Pumps"}, "Pumps", "Pumps"},
        {{"Main", "Pumps"}, "Nowhere", {"All", "Main", "Pumps"}, "All", "Pumps"},
    };
    for (const auto& c : cases) {
        // Emptied so that the groups of this case alone decide the tabs.
        m_local->GetChannelList().ClearAll();
        for (size_t i = 0; i < c.groups.size(); ++i) AddChannel(*m_local, "C" + std::to_string(i), c.groups[i]);
        CChannelGridView* view = ShowTable("Local", c.requested);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(TabTexts(*view), c.tabs);
        const auto* tabs = view->findChild<QTabBar*>("tabs");
        EXPECT_EQ(tabs->tabText(tabs->currentIndex()), c.selected);
        EXPECT_EQ(GridOf(*view)->m_strNewRowGroup, c.newRowGroup);
        // The "Pumps" tab holds one channel. In the other cases the selected tab shows all of
        // them, also for "Main" and "main", where both channels are in the one group.
        EXPECT_EQ(GridOf(*view)->GetNumberRows(), c.selected == "Pumps" ? 1 : static_cast<int>(c.groups.size()));
        // Leaves the table, so that the next case opens it again with its own groups.
        ASSERT_TRUE(m_frame->ShowPageView(true));
    }
}

TEST_F(ChannelWindowsTest, ALinkedConnectionsTableIsReadOnlyAndNeverAsks) {
    AddChannel(*m_peer, "Far", "Main", 0);
    CChannelGridView* view = ShowTable("Peer", "Main");
    ASSERT_NE(view, nullptr);
    // The buttons that would change the list or the devices are greyed. Export only reads, so it
    // stays enabled for a linked connection.
    for (int id : {CChannelGridView::kAdd, CChannelGridView::kDuplicate, CChannelGridView::kDelete,
                   CChannelGridView::kApply, CChannelGridView::kDeviceConfig})
        EXPECT_FALSE(FindControl<QPushButton>(view, id)->isEnabled()) << id;
    EXPECT_TRUE(FindControl<QPushButton>(view, CChannelGridView::kExport)->isEnabled());
    CChannelGrid& grid = *GridOf(*view);
    ASSERT_EQ(grid.GetNumberRows(), 1);
    for (int column : {kName, kChannel, kGroup}) EXPECT_FALSE(grid.OnEditStart(column, 0)) << column;
    // A check box does not change either.
    grid.ToggleCheckBox(kBroadcast, 0);
    EXPECT_EQ(grid.Table().Text(kBroadcast, 0), "1");
    // Set by hand, since this table refuses edits. Without it leaving would have nothing to ask
    // about, and the check below would show nothing.
    grid.SetModified(true);
    auto question = WhenModal("ApplyQuestion", [](QWidget* box) { box->close(); });
    EXPECT_TRUE(view->CanLeaveView());
    question->Cancel();
    // The driver did not find a box. Had one come up, it would have closed it, so the test would
    // fail here and not hang.
    EXPECT_FALSE(question->done);
}

// The order of the cases matters: Cancel and No expect the stored number to be 0 still, and Yes,
// which writes 12, has to come last.
TEST_F(ChannelWindowsTest, LeavingAskAndCancelKeepsNoDropsYesApplies) {
    AddChannel(*m_local, "Temp1");
    const struct {
        QMessageBox::StandardButton button;
        bool leaves;
        const char* stored; // the live channel's Chn # afterwards
    } cases[] = {
        {QMessageBox::Cancel, false, "0"},
        {QMessageBox::No, true, "0"},
        {QMessageBox::Yes, true, "12"},
    };
    for (const auto& c : cases) {
        CChannelGridView* view = ShowTable("Local", "Main");
        ASSERT_NE(view, nullptr);
        CChannelGrid& grid = *GridOf(*view);
        // Goes through the cell editor as a user's edit does, which also marks the table as
        // modified.
        grid.GotoCell(kChannel, 0);
        grid.StartEdit();
        grid.FinishInPlaceEdit("12");
        EXPECT_TRUE(grid.Modified());
        auto question = WhenModal("ApplyQuestion", [&](QWidget* box) {
            qobject_cast<QMessageBox*>(box)->button(c.button)->click();
        });
        // Asking for another view brings up the question; the result tells whether the table was
        // left.
        EXPECT_EQ(m_frame->ShowPageView(true), c.leaves);
        question->Cancel();
        EXPECT_TRUE(question->done);
        // Once left, the view may be gone, so its pointer is only compared here and not used.
        EXPECT_EQ(m_frame->ActiveView() == view, !c.leaves);
        EXPECT_EQ(std::to_string(Find(*m_local, "Temp1")->Channel), c.stored);
        if (!c.leaves) {
            // After Cancel the table is still in view with its edit. Clearing the mark lets it be
            // left without a second question.
            grid.SetModified(false);
            ASSERT_TRUE(m_frame->ShowPageView(true));
        }
    }
}

TEST_F(ChannelWindowsTest, ApplyStoresTheRowsRebuildsTheTimingGroupsAndSendsTheList) {
    AddChannel(*m_local, "Temp1", "Main");
    AddChannel(*m_local, "Flow", "Pumps");
    // Set on the live channel only, to see that Apply does not lose what the table does not bring
    // back.
    Find(*m_local, "Temp1")->strNotes = "calibrated";
    std::vector<size_t> sent;
    CBroadcaster::SetSendObserver([&](const CBroadcastable& object, int) {
        if (auto* list = dynamic_cast<const CChannelList*>(&object)) sent.push_back(const_cast<CChannelList*>(list)->GetCount());
    });
    CChannelGridView* view = ShowTable("Local", "All");
    ASSERT_NE(view, nullptr);
    CChannelGrid& grid = *GridOf(*view);
    ASSERT_EQ(grid.GetNumberRows(), 2);
    // With "All", a row deleted from the table is a deleted channel; a row added goes in.
    grid.GotoRow(RowOf(grid, "Flow"));
    Press(*view, CChannelGridView::kDelete);
    grid.GotoRow(0);
    grid.Table().SetText(kTiming, 0, "2.5");
    // The copy counts up from the current row: Temp1 on channel 0 gives Temp2 on channel 1. With
    // Flow deleted just before, the table is back at two rows.
    Press(*view, CChannelGridView::kDuplicate);
    ASSERT_EQ(grid.GetNumberRows(), 2);
    EXPECT_EQ(grid.Table().Text(kName, 1), "Temp2");
    const uint32_t rebuilds = m_document.GetTimingManager().GetRebuildCount();
    // One Apply does three things here: it removes Flow, adds Temp2 and updates the timing of
    // Temp1.
    Press(*view, CChannelGridView::kApply);
    EXPECT_FALSE(grid.Modified());
    EXPECT_EQ(Find(*m_local, "Flow"), nullptr);
    ASSERT_NE(Find(*m_local, "Temp2"), nullptr);
    EXPECT_DOUBLE_EQ(Find(*m_local, "Temp1")->Timing, 2.5);
    EXPECT_EQ(Find(*m_local, "Temp1")->strNotes, "calibrated") << "notes come from the live channel";
    EXPECT_EQ(Find(*m_local, "Temp2")->Channel, 1u);
    EXPECT_GT(m_document.GetTimingManager().GetRebuildCount(), rebuilds);
    // One list of two channels was sent: Apply sends the finished list once and not each change.
    EXPECT_EQ(sent, std::vector<size_t>{2});
}

// The same steps as in the test before, but watched from a separate process that is joined over a
// real link.
TEST_F(ChannelWindowsTest, ApplyReachesAProgramLinkedToThisInstance) {
    AddChannel(*m_local, "Temp1");
    AddChannel(*m_local, "Flow");
    link_test::CServedLinks served(m_document);
    {
        // The inner scope ends this process before `served`, the side it is linked to, goes away.
        CKvlink peer(KV_KVLINK, link_test::CServedLinks::JoinArguments());
        // Linking brings the list as it stands; Apply then sends the table's list.
        EXPECT_EQ(peer.ReadUntil("received CChannelList"), "received CChannelList Temp1,Flow");
        CChannelGridView* view = ShowTable("Local", "All");
        ASSERT_NE(view, nullptr);
        CChannelGrid& grid = *GridOf(*view);
        grid.GotoRow(RowOf(grid, "Flow"));
        Press(*view, CChannelGridView::kDelete);
        grid.GotoRow(0);
        Press(*view, CChannelGridView::kDuplicate);
        Press(*view, CChannelGridView::kApply);
        // Flow is deleted and Temp1 duplicated, so the second list names Temp1 and Temp2. The
        // names come in the order of the list.
        EXPECT_EQ(peer.ReadUntil("received CChannelList"), "received CChannelList Temp1,Temp2");
    }
}

TEST_F(ChannelWindowsTest, ApplyOfALinkedConnectionsListGoesToItsSendCommand) {
    // The peer's own table is read-only; its grid still applies when told to.
    AddChannel(*m_peer, "Far");
    CChannelGridView* view = ShowTable("Peer", "Main");
    ASSERT_NE(view, nullptr);
    const uint32_t rebuilds = m_document.GetTimingManager().GetRebuildCount();
    // Called on the grid directly, as the Apply button of this view is disabled.
    ASSERT_TRUE(GridOf(*view)->ApplyTable());
    ASSERT_EQ(m_peer->sent.size(), 1u);
    EXPECT_NE(dynamic_cast<CChannelList*>(m_peer->sent[0].get()), nullptr);
    // Unchanged: the list went out to the linked connection, and the timing groups of this
    // instance do not depend on it.
    EXPECT_EQ(m_document.GetTimingManager().GetRebuildCount(), rebuilds);
}

TEST_F(ChannelWindowsTest, StoringShowsInvalidNamesRefusesUnknownDevicesAndKeepsUnknownIds) {
    SetRegistryNumber(0, "All", "Alert");
    AddChannel(*m_local, "Temp1");
    AddChannel(*m_local, "Lost", "Main", 9, 4242); // its device is in no list
    CChannelGridView* view = ShowTable("Local", "Main");
    ASSERT_NE(view, nullptr);
    CChannelGrid& grid = *GridOf(*view);
    const int lost = RowOf(grid, "Lost");
    ASSERT_GE(lost, 0);
    // A device that is not in the list has no name to show, so the cell holds its id as text.
    // Apply must turn that text back into the same id.
    EXPECT_EQ(grid.Table().Text(kDevice, lost), "4242");
    EXPECT_FALSE(grid.OnEditStart(kChannel, lost)) << "a row without a known device is not edited";

    // "2abc" is shown as invalid, and stored all the same; "Lost" keeps its id and type.
    grid.Table().SetText(kName, RowOf(grid, "Temp1"), "2abc");
    QStringList messages;
    // Makes a new driver for each step that may show a box. It keeps the text and closes the box.
    const auto collect = [&] {
        return WhenModal("AlertMessage", [&](QWidget* box) {
            messages << qobject_cast<QMessageBox*>(box)->text();
            box->close();
        });
    };
    auto message = collect();
    ASSERT_TRUE(grid.ApplyTable());
    message->Cancel();
    EXPECT_EQ(messages, QStringList{"The channel name: 2abc is invalid.  The name must start with a letter, and only "
                                    "contain letters, numbers, or the underscore '_'.  Spaces are not allowed."});
    ASSERT_NE(Find(*m_local, "2abc"), nullptr);
    ASSERT_NE(Find(*m_local, "Lost"), nullptr);
    // The id came back from the text "4242", and the I/O type 9 was kept although no device
    // explains it.
    EXPECT_EQ(Find(*m_local, "Lost")->DeviceId, 4242);
    EXPECT_EQ(Find(*m_local, "Lost")->IOType, 9);

    // A row naming no device (as an import can leave one) stops Apply; nothing changes.
    grid.AddRow(true);
    const int added = grid.GetNumberRows() - 1;
    grid.Table().SetText(kName, added, "Ghost");
    grid.Table().SetText(kDevice, added, "NoSuch");
    // A valid change in another row, made so that the test can see Apply stop as a whole: neither
    // "Ghost" nor "Renamed" may reach the list.
    grid.Table().SetText(kName, RowOf(grid, "2abc"), "Renamed");
    messages.clear();
    message = collect();
    EXPECT_FALSE(grid.ApplyTable());
    message->Cancel();
    ASSERT_EQ(messages.size(), 1);
    // The message has to name the row that stopped Apply, so that the user can find it.
    EXPECT_TRUE(messages[0].contains("Ghost")) << messages[0].toStdString();
    EXPECT_EQ(Find(*m_local, "Ghost"), nullptr);
    EXPECT_EQ(Find(*m_local, "Renamed"), nullptr);
    EXPECT_NE(Find(*m_local, "2abc"), nullptr);

    // Yes to the leave question keeps such a table in view, edits and all.
    grid.SetModified(true);
    // Two boxes follow each other here: the question, answered with Yes, and then the message of
    // the Apply that fails. Both drivers have to be armed before the switch.
    message = collect();
    auto question = WhenModal("ApplyQuestion", [](QWidget* box) {
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
    });
    EXPECT_FALSE(m_frame->ShowPageView(true));
    question->Cancel();
    message->Cancel();
    EXPECT_EQ(m_frame->ActiveView(), view);
    EXPECT_EQ(grid.Table().Text(kName, added), "Ghost");
    // Drops the edits, so that closing the window at the end of the test does not bring the
    // question up again.
    grid.SetModified(false);
}

TEST_F(ChannelWindowsTest, EditRulesFollowTheIOTypeOfTheRow) {
    AddChannel(*m_local, "In", "Main", 0);    // timed
    AddChannel(*m_local, "Out", "Main", 3);   // flag 0x01: untimed output
    CChannelGridView* view = ShowTable("Local", "Main");
    ASSERT_NE(view, nullptr);
    CChannelGrid& grid = *GridOf(*view);
    const int in = RowOf(grid, "In"), out = RowOf(grid, "Out");
    EXPECT_TRUE(grid.OnEditStart(kTiming, in));
    EXPECT_FALSE(grid.OnEditStart(kTiming, out));
    EXPECT_FALSE(grid.OnEditStart(kOffset, out));
    // With a history of 0 there are no values to average, so the averaging cell is not open for
    // editing.
    grid.Table().SetText(kHistory, in, "0");
    EXPECT_FALSE(grid.OnEditStart(kAverageOn, in));
    // Typing in number cells: digits, "." only in Timing and Offset.
    EXPECT_TRUE(grid.OnEditVerify(kTiming, in, '.'));
    EXPECT_FALSE(grid.OnEditVerify(kHistory, in, '.'));
    // A minus sign is refused, so a negative channel number cannot be typed.
    EXPECT_FALSE(grid.OnEditVerify(kChannel, in, '-'));
    // The name cell takes any of these keys. Names are checked later, when the table is applied.
    EXPECT_TRUE(grid.OnEditVerify(kName, in, '-'));

    // Choosing an I/O type sets the history default, the timing and the button.
    const struct {
        const char* ioType;
        const char* history;
        const char* timing;
        // Whether the quick note cell is a button. That follows the commands from SetUp: "Relay"
        // has Setup and Reset and "Analog In" has Zero, while "Trend" and "Status" have none.
        bool button;
    } cases[] = {
        {"Trend", "120", "1.00", false},
        {"Status", "1", "1.00", false},
        {"Relay", "3600", "", true},
        {"Analog In", "3600", "1.00", true},
    };
    const int list = grid.Table().Cell(kIOType, in)->choices.size();
    // The list offers the four I/O types of "Meter", the device of this row.
    EXPECT_EQ(list, 4);
    for (const auto& c : cases) {
        // Fetched anew in each round, as choosing an I/O type changes cells of this row. The
        // position in the list is what the notice below passes on.
        const auto& choices = grid.Table().Cell(kIOType, in)->choices;
        const long index = std::find(choices.begin(), choices.end(), c.ioType) - choices.begin();
        // Sends the notice that the drop list gives when an entry is picked, so the test runs the
        // same path as a user's choice. "Relay" empties the timing, and going on to "Analog In"
        // must bring 1.00 back.
        grid.OnCellTypeNotify(kDropListCellType, kIOType, in, kDropListSelected, index);
        EXPECT_EQ(grid.Table().Text(kIOType, in), c.ioType);
        EXPECT_EQ(grid.Table().Text(kHistory, in), c.history) << c.ioType;
        EXPECT_EQ(grid.Table().Text(kTiming, in), c.timing) << c.ioType;
        // A button cell is drawn by a cell type of its own, not the plain cells' one.
        EXPECT_EQ(grid.Table().Cell(kQuickNote, in)->cellType != grid.Table().ColumnDefault(kName)->cellType, c.button)
            << c.ioType;
    }
    // Turning averaging off empties the count.
    grid.Table().SetText(kHistory, in, "10");
    grid.Table().SetText(kAverageCount, in, "5");
    // Two toggles take the box through both states, so averaging is turned off once and the count
    // of 5 has to go.
    grid.ToggleCheckBox(kAverageOn, in);
    grid.ToggleCheckBox(kAverageOn, in);
    EXPECT_EQ(grid.Table().Text(kAverageCount, in), "");
}

// Keys as a user types them: each reaches the widget that has the focus (the grid, or its
// in-place editor once a key has opened one); "\t" is Tab.
void TypeKeys(const QString& keys) {
    for (const QChar key : keys) {
        // Asked again for each key, because the focus moves: the first key opens an editor and Tab
        // goes on to the next cell.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "no widget has the focus";
        if (key == '\t')
            QTest::keyClick(focus, Qt::Key_Tab);
        else
            QTest::keyClick(focus, key.toLatin1());
    }
}

TEST_F(ChannelWindowsTest, EachAddedRowTakesTypedKeysFromItsNameOn) {
    CChannelGridView* view = ShowTable("Local", "Main");
    ASSERT_NE(view, nullptr);
    CChannelGrid& grid = *GridOf(*view);
    // Only an active window has a focus widget, and TypeKeys sends its keys there.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    // The first row is filled as far as Conversion (Device and I/O Type keep their choices,
    // Timing and Offset the device's), which is then the current column.
    Press(*view, CChannelGridView::kAdd);
    // "First" goes into Name. Four tabs pass Device, the device number and I/O Type and reach
    // Channel, which takes the 3; three more pass Timing and Offset and end on Conversion.
    TypeKeys("First\t\t\t\t3\t\t\t");
    ASSERT_EQ(grid.GetCurrentCol(), kConversion);
    // The second row goes in above it and starts at its Name.
    Press(*view, CChannelGridView::kAdd);
    EXPECT_EQ(grid.GetCurrentCol(), kName);
    // "X" goes into Name, two tabs lead to the device number, which takes the 1, and the last tab
    // leaves that cell.
    TypeKeys("X\t\t1\t");
    ASSERT_EQ(grid.GetNumberRows(), 2);
    // Row 0 is the second row added, as it went in above the first. Its empty Channel and the "0"
    // under Persist in both rows show that no key landed in a cell further on.
    const struct {
        int row, column;
        const char* text;
    } cells[] = {
        {0, kName, "X"},      {0, kDeviceNumber, "1"}, {0, kChannel, ""}, {0, kPersist, "0"},
        {1, kName, "First"},  {1, kDeviceNumber, "0"}, {1, kChannel, "3"}, {1, kPersist, "0"},
    };
    for (const auto& c : cells)
        EXPECT_EQ(grid.Table().Text(c.column, c.row), c.text) << "row " << c.row << ", " << Heading(c.column);
}

// After Apply the table shows the order set-up shows, the document holds every channel in
// that order, and both keep it through a save and a reopening.
TEST_F(ChannelWindowsTest, ApplyLeavesTheTableAndTheDocumentInOneOrderThatASaveKeeps) {
    // The channel numbers 5, 2 and 3 are out of order on purpose, so that the order of adding
    // differs from the sorted one.
    const struct {
        const char* name;
        const char* group;
        uint32_t channel;
    } channels[] = {{"Temp1", "Main", 5}, {"Pump", "Pumps", 2}, {"Temp2", "Main", 3}};
    for (const auto& c : channels) {
        AddChannel(*m_local, c.name, c.group);
        Find(*m_local, c.name)->Channel = c.channel;
    }
    const auto shown = [](CChannelGrid& grid) {
        std::vector<std::string> names;
        for (int row = 0; row < grid.GetNumberRows(); ++row) names.push_back(grid.Table().Text(kName, row));
        return names;
    };
    // Reads the names in the order the document holds them, to compare with the order of the rows
    // from `shown`. The specifier is only there because the call fills both.
    const auto listed = [&] {
        std::vector<std::string> names;
        CChannelList& list = m_local->GetChannelList();
        for (size_t i = 0; i < list.GetCount(); ++i) {
            std::string name, specifier;
            list.GetChannelNameAndSpecifier(static_cast<int>(i), name, specifier);
            names.push_back(name);
        }
        return names;
    };

    CChannelGridView* view = ShowTable("Local", "Main");
    ASSERT_NE(view, nullptr);
    CChannelGrid& grid = *GridOf(*view);
    // Sorted by channel number: Temp2 on 3 comes before Temp1 on 5. Pump is in another group, so
    // this tab does not show it.
    ASSERT_EQ(shown(grid), (std::vector<std::string>{"Temp2", "Temp1"}));
    // A row added at the end that sorts first.
    Press(*view, CChannelGridView::kAdd);
    const int added = grid.GetNumberRows() - 1;
    // The device cells are copied from the first row, because a row that names no known device
    // would make Apply refuse the table.
    for (int column : {kDevice, kDeviceNumber, kIOType}) grid.Table().SetText(column, added, grid.Table().Text(column, 0));
    grid.Table().SetText(kName, added, "Added");
    grid.Table().SetText(kChannel, added, "1");
    Press(*view, CChannelGridView::kApply);
    // By channel number: Added 1, Pump 2, Temp2 3, Temp1 5. Pump takes its place in the list
    // though the applied tab did not show it, so applying one group keeps the channels of the
    // others.
    const std::vector<std::string> order = {"Added", "Pump", "Temp2", "Temp1"};
    EXPECT_EQ(shown(grid), (std::vector<std::string>{"Added", "Temp2", "Temp1"}));
    EXPECT_EQ(listed(), order);

    const std::string path = m_dir.Path() + "order.ctl";
    ASSERT_TRUE(m_document.OnSaveDocument(path));
    ASSERT_TRUE(m_document.OnOpenDocument(path));
    // Opening a document replaces what the old pointer referred to, so m_local is looked up again
    // before `listed` uses it. For the same reason the view is asked for again below.
    ASSERT_TRUE(m_document.GetConnectionList().FindConnection("Local", m_local));
    EXPECT_EQ(listed(), order);
    view = ShowTable("Local", "All");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(shown(*GridOf(*view)), order);
}

TEST_F(ChannelWindowsTest, ExportThenImportGivesTheSameCellsAndABlankLineIsAnEmptyRow) {
    SetRegistryNumber(0, "All", "Alert");
    AddChannel(*m_local, "Temp1", "Main", 4);
    AddChannel(*m_local, "Temp2", "Main", 0);
    Find(*m_local, "Temp2")->Average = 5;
    CChannelGridView* view = ShowTable("Local", "Main");
    ASSERT_NE(view, nullptr);
    CChannelGrid& grid = *GridOf(*view);
    std::vector<SChannelRow> before;
    // Copies of the rows, as the table itself is emptied before the import.
    for (int row = 0; row < grid.GetNumberRows(); ++row) before.push_back(grid.RowAt(row));
    const std::string path = m_dir.Path() + "table.txt";
    // Export ends with a message box, which has to be closed for the call to return; the check
    // below also proves that it came.
    auto done = WhenModal("AlertMessage", [](QWidget* box) { box->close(); });
    grid.ExportTo(path);
    done->Cancel();
    EXPECT_TRUE(done->done);

    // Emptied first, so that the rows compared below can only come from the file.
    grid.SetNumberRows(0);
    done = WhenModal("AlertMessage", [](QWidget* box) { box->close(); });
    grid.ImportFrom(path);
    done->Cancel();
    // ASSERT, because the loop after it indexes `before` with the rows of the table.
    ASSERT_EQ(grid.GetNumberRows(), static_cast<int>(before.size()));
    for (int row = 0; row < grid.GetNumberRows(); ++row) EXPECT_EQ(grid.RowAt(row).cells, before[row].cells) << row;
    // An import counts as an edit: it changes the table, and nothing reaches the channels until
    // Apply.
    EXPECT_TRUE(grid.Modified());

    // A blank line gives an empty row, which Apply passes over.
    { std::ofstream(path, std::ios::app) << "\n"; }
    done = WhenModal("AlertMessage", [](QWidget* box) { box->close(); });
    grid.ImportFrom(path);
    done->Cancel();
    // One more than before and not twice as many: an import replaces the rows and does not add to
    // them.
    ASSERT_EQ(grid.GetNumberRows(), static_cast<int>(before.size()) + 1);
    EXPECT_EQ(grid.RowAt(grid.GetNumberRows() - 1).cells, SChannelRow().cells);
    ASSERT_TRUE(grid.ApplyTable());
    // The empty row was passed over without a message, and the two channels are all there is.
    EXPECT_EQ(m_local->GetChannelList().GetCount(), 2u);
    // The average set on the live channel at the start has come through the export, both imports
    // and Apply.
    EXPECT_EQ(Find(*m_local, "Temp2")->Average, 5u);
}

TEST_F(ChannelWindowsTest, PicturesOfTheTableTheDialogAndThePrintedTable) {
    for (int i = 1; i <= 3; ++i) AddChannel(*m_local, "Temp" + std::to_string(i), "Main", i == 3 ? 4 : 0);
    AddChannel(*m_local, "Valve", "Pumps", 3);
    CChannelGridView* view = ShowTable("Local", "All");
    ASSERT_NE(view, nullptr);
    // Pending layout and paint events are handled before the picture is taken.
    QCoreApplication::processEvents();
    const QImage table = m_frame->grab().toImage();
    ASSERT_TRUE(table.save(QString::fromStdString(ScreenshotFolder() + "/channel_table.png")));
    EXPECT_EQ(TabTexts(*view), (QStringList{"All", "Main", "Pumps"}));
    // Cells are white and the heading row is not (probed in the first column: the columns
    // fit their contents, so later ones may lie past the window's edge).
    const QRect first = GridOf(*view)->visualRect(GridOf(*view)->model()->index(0, kName));
    // A point three quarters across the first cell, at half its height. It is mapped to the frame
    // because the picture is of the whole frame.
    const QPoint at = GridOf(*view)->viewport()->mapTo(m_frame.get(), first.center() + QPoint(first.width() / 4, 0));
    EXPECT_EQ(table.pixelColor(at), QColor(Qt::white));
    // Goes up by the height of the cell and 2 pixels. From the middle of a cell 20 high that is 22
    // up, which lies 12 above the row and so in the heading.
    EXPECT_NE(table.pixelColor(at - QPoint(0, first.height() + 2)), QColor(Qt::white));

    // Shown without exec, since only a picture is wanted. The note, the filter and the device are
    // set before it is shown, in the same order as before exec in the next test.
    CChannelParamsDlg dialog(m_frame.get());
    dialog.m_strParamText = "Setup;Rate:10;Mode:Fast";
    dialog.m_strCommandFilter = "Relay";
    dialog.m_nDeviceId = kMeter;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_TRUE(dialog.grab().save(QString::fromStdString(ScreenshotFolder() + "/channel_params.png")));
    dialog.hide();

    const std::string pdf = m_dir.Path() + "table.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    view->Print(printer);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // Without an ending: pdftoppm adds ".png" to this name itself, and the picture is loaded under
    // the full name.
    const std::string png = ScreenshotFolder() + "/channel_table_print";
    ASSERT_EQ(std::system(("pdftoppm -r 100 -png -singlefile " + pdf + " " + png).c_str()), 0);
    QImage page(QString::fromStdString(png + ".png"));
    ASSERT_FALSE(page.isNull());
    // Ink in the band of the heading and the five rows (the table spans the page's
    // width), paper below it.
    const auto inked = [&](int top, int bottom) {
        // Counts the dark pixels of the band, those in the lower half of the lightness range from
        // 0 to 255.
        int dark = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < page.width(); ++x) dark += page.pixelColor(x, y).lightness() < 128;
        return dark;
    };
    // A twelfth of the page height, which is 100 pixels on a page of 1200. The heading has to lie
    // in it.
    const int band = page.height() / 12;
    EXPECT_GT(inked(0, band), 0);
    EXPECT_EQ(inked(page.height() / 2, page.height()), 0);
    // Left and right start crossed over, so a page without ink gives a negative width and fails.
    // Each column is probed on two lines of the band, at a half and at a quarter of its height.
    int left = page.width(), right = 0;
    for (int x = 0; x < page.width(); ++x)
        if (page.pixelColor(x, band / 2).lightness() < 128 || page.pixelColor(x, band / 4).lightness() < 128) {
            left = std::min(left, x);
            right = std::max(right, x);
        }
    EXPECT_GT(right - left, page.width() * 3 / 4);
}

// --- The Channel Parameters dialog ---------------------------------------------------------------

TEST_F(ChannelWindowsTest, TheParametersDialogReadsTheQuickNote) {
    // A note is the command followed by its "name:value" parts. "Speed" is no parameter of Setup
    // and is dropped, and the missing Rate becomes 0. An empty note still chooses Setup, though
    // Reset is first in the list, and an empty Mode is left out of the result. "Trend" has no
    // commands, so everything stays empty.
    const struct {
        const char* note;
        const char* filter;
        QStringList list;
        QString chosen;
        QStringList values; // the grid's rows: label=value
        std::string result;
    } cases[] = {
        {"Setup;Rate:10;Mode:Fast", "Relay", {"Reset", "Setup"}, "Setup", {"Rate:=10", "Mode:=Fast"},
         "Setup;Rate:10;Mode:Fast"},
        {"Setup;Speed:3;Mode:Slow", "Relay", {"Reset", "Setup"}, "Setup", {"Rate:=0", "Mode:=Slow"},
         "Setup;Rate:0;Mode:Slow"},
        {"", "Relay", {"Reset", "Setup"}, "Setup", {"Rate:=0", "Mode:="}, "Setup;Rate:0"},
        {"", "Trend", {}, "", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note + std::string(" / ") + c.filter);
        CChannelParamsDlg dialog(m_frame.get());
        dialog.m_strParamText = c.note;
        dialog.m_strCommandFilter = c.filter;
        dialog.m_nDeviceId = kMeter;
        // Filled by the driver while the dialog is open and compared after it has closed.
        QStringList list, values;
        QString chosen;
        std::string result;
        auto driver = WhenModal("channelParameters", [&](QWidget* window) {
            auto* shown = qobject_cast<CChannelParamsDlg*>(window);
            for (int i = 0; i < FindControl<QComboBox>(shown, CChannelParamsDlg::kCommandList)->count(); ++i)
                list << FindControl<QComboBox>(shown, CChannelParamsDlg::kCommandList)->itemText(i);
            chosen = FindControl<QComboBox>(shown, CChannelParamsDlg::kCommandList)->currentText();
            // The label of a row brings its own colon, so a value of 10 for Rate reads "Rate:=10".
            for (const auto& [label, value] : shown->ParamRows())
                values << QString::fromStdString(label + "=" + value);
            // This press ends exec as accepted. Without it the test would stay in the modal loop.
            QTest::mouseClick(FindControl<QPushButton>(window, 1), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        driver->Cancel();
        EXPECT_EQ(list, c.list);
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(values, c.values);
        // Asked after the dialog has closed, so the text has to survive it. It is built from the
        // rows and not copied from the note, as the second case shows.
        EXPECT_EQ(dialog.ResultText(), c.result);
    }
}

} // namespace
