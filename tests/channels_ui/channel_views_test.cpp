// The channel view with its five pages, the values page, the conversion table and the
// virtual channel view, driven as a user meets them.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <memory>
#include <string>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/conversion_list.h"
#include "channels/ui/channel_pages.h"
#include "channels/ui/channel_view.h"
#include "channels/ui/conversion_grid_view.h"
#include "channels/ui/value_prop.h"
#include "channels/ui/vchannel_view.h"
#include "channels/v_channel.h"
#include "components/ui/value_grid.h"
#include "devices/data_acquire.h"
#include "devices/device.h"
#include "devices/device_list.h"
#include "devices/timing_manager.h"
#include "document/broadcaster.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "expr/value.h"
#include "graphs/analysis/percentile_calc.h"
#include "graphs/graph_component.h"
#include "pages/ui/component_host_wnd.h"
#include "sequences/ui/sequence_prop.h"
#include "shell/controls/expression_edit.h"
#include "shell/prop_sheet_auto_size.h"
#include "tests/document/link_test_support.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/workspace_tree_fixture.h"
#include "tests/support/kvlink_process.h"

namespace {

constexpr int kMeter = 7, kOpc = 9;

// A view's table, found as its only grid of that kind.
CValueGrid* GridOf(const CValueProp& page) { return page.findChild<CValueGrid*>(); }
CConversionGrid* GridOf(const CConversionGridView& view) { return view.findChild<CConversionGrid*>(); }

// A device that keeps the numbers written to its channels.
class CRecordingDevice : public CDevice {
public:
    CRecordingDevice(std::vector<SIOType> types, std::vector<double>& written)
        : CDevice("Meter", kMeter, std::move(types)), m_written(written) {}
    void AddRequest(int32_t, uint32_t, int32_t, uint32_t, CValue* output, double, CValue* setValue,
                    const std::string&, const std::string&) override {
        if (CValue* value = setValue ? setValue : output) m_written.push_back(value->GetNumber());
    }

private:
    std::vector<double>& m_written;
};

// A linked instance's connection that keeps what it is given to send; its link may be down.
class CRecordingPeer : public CConnection {
public:
    CRecordingPeer() { SetName("Peer"); }
    int IsConnected() override { return connected; }
    void SendCommand(std::unique_ptr<CBroadcastable> object, int) override { sent.push_back(std::move(object)); }
    std::vector<std::unique_ptr<CBroadcastable>> sent;
    int connected = 1;
};

class ChannelViewsTest : public WorkspaceTreeTest {
protected:
    void SetUp() override {
        WorkspaceTreeTest::SetUp();
        CConnectionList& connections = m_document.GetConnectionList();
        ASSERT_TRUE(connections.FindConnection("Local", m_local));
        ASSERT_TRUE(connections.FindConnection("V", m_virtual));
        auto peer = std::make_unique<CRecordingPeer>();
        m_peer = peer.get();
        ASSERT_TRUE(connections.AddConnection(std::move(peer)));
        CDeviceList& devices = m_document.GetDataAcquire().GetDeviceList();
        devices.AddDevice(std::make_unique<CRecordingDevice>(
            std::vector<CDevice::SIOType>{{"Analog In", 0, 0x10},
                                          {"Relay", 3, 0x01},
                                          {"Trend", 4, 0x20},
                                          {"Setpoint", 6, 0x02}},
            m_written));
        devices.AddDevice(std::make_unique<CDevice>("OPC", kOpc, std::vector<CDevice::SIOType>{{"Item", 0, 0x10}}));
        devices.AddCommand(std::make_unique<CDeviceCommand>(kMeter, "Relay", "Reset"));
        m_local->GetConversionList().Add("Scale", "Value*2");
        // Only the lists the views send count: on a busy machine the document's own
        // periodic broadcasts may fall inside a test too.
        CBroadcaster::SetSendObserver([this](const CBroadcastable& object, int) {
            if (dynamic_cast<const CChannelList*>(&object) || dynamic_cast<const CConversionList*>(&object))
                ++m_broadcasts;
        });
        m_frame->resize(1000, 700);
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    }
    void TearDown() override {
        CBroadcaster::SetSendObserver(nullptr);
        WorkspaceTreeTest::TearDown();
    }

    CChannel& AddChannel(CConnection& connection, const std::string& name, int32_t ioType = 0,
                         int32_t device = kMeter) {
        CChannel channel;
        channel.Name = name;
        channel.DeviceId = device;
        channel.IOType = ioType;
        channel.strNotes = "first";
        connection.GetChannelList().AddOrUpdateChannel(channel, connection.GetName());
        return *Find(connection, name);
    }
    CChannel* Find(CConnection& connection, const std::string& name) {
        CChannel* channel = nullptr;
        connection.GetChannelList().FindChannel(name, channel);
        return channel;
    }
    static void Fill(CChannel& channel, int rows, double first = 0) {
        CValue history;
        // Row 0 is the newest.
        for (int i = 0; i < rows; ++i)
            history.SetNumberAt(first + i % 10, 1000.0 + rows - i, static_cast<uint32_t>(i), 0, 0);
        channel.SetHistory(history);
    }
    template <typename V>
    V* Show(const std::string& connection, const std::string& name) {
        EXPECT_EQ(m_frame->SwitchView(V::kViewKind, connection, name), 1);
        return qobject_cast<V*>(m_frame->ActiveView());
    }
    template <typename W> static W* Control(QWidget* parent, int id) { return FindControl<W>(parent, id); }
    // The view's page of that class.
    template <typename P> static P* Page(QWidget* view) { return view->findChild<P*>(); }
    // Leaves the view for the page view, answering the question with `answer` if asked;
    // whether it was asked.
    bool LeaveAnswering(QMessageBox::StandardButton answer) {
        auto asked = WhenModal("ApplyQuestion", [answer](QWidget* box) {
            static_cast<QMessageBox*>(box)->button(answer)->click();
        });
        m_frame->SwitchView(CMainFrame::kPageViewKind);
        asked->Cancel();
        return asked->done;
    }
    static void Type(QLineEdit* box, const QString& text) {
        box->selectAll();
        QTest::keyClicks(box, text);
    }
    static void Choose(QComboBox* box, const QString& text) {
        box->setCurrentIndex(box->findText(text));
        emit box->activated(box->currentIndex());
    }
    void Snap(QWidget& view, const char* name) {
        QCoreApplication::processEvents();
        ASSERT_TRUE(view.grab().save(QString::fromStdString(ScreenshotFolder() + "/" + name)));
    }
    bool IsShown(QWidget* view) { return m_frame->ActiveView() == view; }

    CConnection* m_local = nullptr;
    CConnection* m_virtual = nullptr;
    CRecordingPeer* m_peer = nullptr;
    std::vector<double> m_written;
    int m_broadcasts = 0;
};

// --- Channel view ------------------------------------------------------------------------------

TEST_F(ChannelViewsTest, TheViewShowsTheChannelOnItsFivePages) {
    CChannel& temp = AddChannel(*m_local, "Temp");
    temp.strConversion = "Scale";
    temp.Average = 4;
    temp.strEvent = "x = 1";
    Fill(temp, 30);
    auto* view = Show<CChannelView>("Local", "Temp");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Control<QLabel>(view, CChannelView::kChannelName)->text(), "Temp");
    auto* tabs = view->findChild<QTabWidget*>();
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) titles << tabs->tabText(i);
    EXPECT_EQ(titles, (QStringList{"Main", "Details", "Event", "Graph", "Table"}));
    QWidget* main = Page<CChannelMainProp>(view);
    EXPECT_EQ(Control<QComboBox>(main, CChannelMainProp::kDevice)->currentText(), "Meter");
    EXPECT_EQ(Control<QComboBox>(main, CChannelMainProp::kIOType)->currentText(), "Analog In");
    EXPECT_EQ(Control<QComboBox>(main, CChannelMainProp::kConversion)->currentText(), "Scale");
    EXPECT_TRUE(
        Control<QCheckBox>(Page<CChannelDetailsProp>(view), CChannelDetailsProp::kAverageOn)->isChecked());
    EXPECT_EQ(Control<QLineEdit>(Page<CChannelDetailsProp>(view), CChannelDetailsProp::kAverage)->text(),
              "4");
    EXPECT_EQ(GridOf(*view->ValuePage())->GetNumberRows(), 30);
    // The Graph page shows the view's own graph.
    EXPECT_NE(dynamic_cast<CGraphComponent*>(view->findChild<CComponentHostWnd*>()->GetComponent()), nullptr);
    for (QPushButton* button : view->findChildren<QPushButton*>())
        EXPECT_TRUE(button->isVisible()) << button->objectName().toStdString();
    const char* shots[] = {"channel_view_main.png", "channel_view_details.png", "channel_view_event.png",
                           "channel_view_graph.png", "channel_view_table.png"};
    for (int i = 0; i < 5; ++i) {
        tabs->setCurrentIndex(i);
        QCoreApplication::processEvents();
        Snap(*view, shots[i]);
    }
    // The Graph page draws the channel's one trace in its green.
    tabs->setCurrentIndex(3);
    QCoreApplication::processEvents();
    const QImage graph = view->findChild<CComponentHostWnd*>()->grab().toImage();
    int green = 0;
    for (int y = 0; y < graph.height(); ++y)
        for (int x = 0; x < graph.width(); ++x) {
            const QColor c = graph.pixelColor(x, y);
            if (c.red() < 40 && c.green() > 170 && c.blue() < 40) ++green;
        }
    EXPECT_GT(green, 20);
    EXPECT_FALSE(LeaveAnswering(QMessageBox::Yes)) << "nothing changed";
}

TEST_F(ChannelViewsTest, TheIOTypeSetsHistoryRowLimitAndTiming) {
    const struct {
        const char* ioType;
        const char* history;
        int32_t rowLimit;
        const char* timing;
        bool timingEnabled;
    } cases[] = {
        {"Trend", "120", 1, "1", true},
        {"Analog In", "3600", 0, "1", true},
        {"Setpoint", "3600", 0, "0", false},
        {"Relay", "3600", 0, "0", true},
    };
    CChannel& temp = AddChannel(*m_local, "Temp");
    temp.Offset = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ioType);
        auto* view = Show<CChannelView>("Local", "Temp");
        ASSERT_NE(view, nullptr);
        QWidget* main = Page<CChannelMainProp>(view);
        Choose(Control<QComboBox>(main, CChannelMainProp::kIOType), c.ioType);
        EXPECT_EQ(Control<QLineEdit>(main, CChannelMainProp::kHistory)->text(), c.history);
        EXPECT_EQ(view->ValuePage()->m_bRowLimit, c.rowLimit);
        EXPECT_EQ(Control<QLineEdit>(main, CChannelMainProp::kTiming)->text(), c.timing);
        EXPECT_EQ(Control<QLineEdit>(main, CChannelMainProp::kTiming)->isEnabled(), c.timingEnabled);
        EXPECT_EQ(Control<QLineEdit>(main, CChannelMainProp::kOffset)->isEnabled(), c.timingEnabled);
        LeaveAnswering(QMessageBox::No);
    }
}

TEST_F(ChannelViewsTest, UncheckingAverageLeavesACountOfZeroAndBrowseFollowsTheDevice) {
    CChannel& temp = AddChannel(*m_local, "Temp");
    temp.Average = 5;
    auto* view = Show<CChannelView>("Local", "Temp");
    ASSERT_NE(view, nullptr);
    QWidget* details = Page<CChannelDetailsProp>(view);
    view->findChild<QTabWidget*>("tabs")->setCurrentIndex(1);
    QCoreApplication::processEvents();
    QTest::mouseClick(Control<QCheckBox>(details, CChannelDetailsProp::kAverageOn), Qt::LeftButton);
    EXPECT_EQ(Control<QLineEdit>(details, CChannelDetailsProp::kAverage)->text(), "0");
    EXPECT_FALSE(Control<QLineEdit>(details, CChannelDetailsProp::kAverage)->isEnabled());
    ASSERT_TRUE(view->ApplyChannel(true));
    EXPECT_EQ(Find(*m_local, "Temp")->Average, 0u);

    // Browse: disabled without a command, the command label with one, the OPC browse
    // (with three empty texts) on "OPC".
    QWidget* main = Page<CChannelMainProp>(view);
    auto* browse = Control<QPushButton>(main, CChannelMainProp::kBrowse);
    auto* label = Control<QLabel>(main, CChannelMainProp::kNoteLabel);
    EXPECT_FALSE(browse->isEnabled());
    EXPECT_EQ(label->text(), "Quick Note:");
    Choose(Control<QComboBox>(main, CChannelMainProp::kIOType), "Relay");
    EXPECT_TRUE(browse->isEnabled());
    EXPECT_EQ(label->text(), "Channel Cmnd:");
    Choose(Control<QComboBox>(main, CChannelMainProp::kDevice), "OPC");
    EXPECT_EQ(label->text(), "OPC Specifier:");
    QStringList texts;
    auto opc = WhenModal("26060", [&](QWidget* dialog) {
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) texts << edit->text();
        static_cast<QDialog*>(dialog)->reject();
    });
    Page<CChannelMainProp>(view)->OnBrowse();
    EXPECT_TRUE(opc->done);
    for (const QString& text : texts) EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(LeaveAnswering(QMessageBox::No));
}

TEST_F(ChannelViewsTest, ApplyWritesOnlyChangesAndLeavingAsksOnce) {
    AddChannel(*m_local, "Temp");
    auto* view = Show<CChannelView>("Local", "Temp");
    ASSERT_NE(view, nullptr);
    const uint32_t rebuilds = m_document.GetTimingManager().GetRebuildCount();
    ASSERT_TRUE(view->ApplyChannel(true));
    EXPECT_EQ(m_broadcasts, 0);
    EXPECT_EQ(m_document.GetTimingManager().GetRebuildCount(), rebuilds);

    auto* notes = Control<QPlainTextEdit>(Page<CChannelDetailsProp>(view), CChannelDetailsProp::kNotes);
    notes->setPlainText("second");
    QTest::mouseClick(Control<QPushButton>(view, CChannelView::kApply), Qt::LeftButton);
    EXPECT_EQ(Find(*m_local, "Temp")->strNotes, "second");
    EXPECT_EQ(m_broadcasts, 1);
    EXPECT_GT(m_document.GetTimingManager().GetRebuildCount(), rebuilds);

    // An edit asks once; Cancel keeps the view and asks again next time.
    notes->setPlainText("third");
    EXPECT_TRUE(LeaveAnswering(QMessageBox::Cancel));
    EXPECT_TRUE(IsShown(view));
    EXPECT_TRUE(LeaveAnswering(QMessageBox::No));
    EXPECT_FALSE(IsShown(view));
    EXPECT_EQ(Find(*m_local, "Temp")->strNotes, "second");

    // After Discard leaving asks nothing.
    view = Show<CChannelView>("Local", "Temp");
    notes->setPlainText("fourth");
    QTest::mouseClick(Control<QPushButton>(view, CChannelView::kDiscard), Qt::LeftButton);
    EXPECT_FALSE(IsShown(view));
    EXPECT_EQ(Find(*m_local, "Temp")->strNotes, "second");
}

TEST_F(ChannelViewsTest, AChannelWithoutItsDeviceShowsItsOwnSettingsAndIsNotApplied) {
    AddChannel(*m_local, "Temp").strNotes = "shown before";
    CChannel& lost = AddChannel(*m_local, "Lost", 0, 4242);
    lost.strNotes = "lost notes";
    lost.DeviceNumber = 3;
    auto* view = Show<CChannelView>("Local", "Temp");
    ASSERT_NE(view, nullptr);
    view = Show<CChannelView>("Local", "Lost");
    QWidget* main = Page<CChannelMainProp>(view);
    // An unknown device lists none of its I/O types.
    EXPECT_EQ(Control<QComboBox>(main, CChannelMainProp::kIOType)->count(), 0);
    EXPECT_EQ(Control<QComboBox>(main, CChannelMainProp::kDevice)->currentIndex(), -1);
    EXPECT_EQ(Control<QLineEdit>(main, CChannelMainProp::kDeviceNumber)->text(), "3");
    EXPECT_EQ(
        Control<QPlainTextEdit>(Page<CChannelDetailsProp>(view), CChannelDetailsProp::kNotes)->toPlainText(),
        "lost notes");
    EXPECT_FALSE(LeaveAnswering(QMessageBox::Yes)) << "unchanged: nothing asked";

    view = Show<CChannelView>("Local", "Lost");
    Control<QPlainTextEdit>(Page<CChannelDetailsProp>(view), CChannelDetailsProp::kNotes)
        ->setPlainText("edited");
    QString shown;
    auto message = WhenModal("AlertMessage", [&](QWidget* box) {
        shown = static_cast<QMessageBox*>(box)->text();
        box->close();
    });
    EXPECT_TRUE(view->ApplyChannel(true));
    message->Cancel();
    EXPECT_TRUE(shown.contains("cannot be applied"));
    EXPECT_EQ(Find(*m_local, "Lost")->strNotes, "lost notes");
    EXPECT_EQ(m_broadcasts, 0);
}

TEST_F(ChannelViewsTest, ToggleWritesZeroOverOneAndOneOverAnythingElse) {
    const struct {
        double newest, written;
    } cases[] = {{1, 0}, {0, 1}, {5, 1}};
    CChannel& relay = AddChannel(*m_local, "Relay", 3);
    auto* view = Show<CChannelView>("Local", "Relay");
    ASSERT_NE(view, nullptr);
    for (const auto& c : cases) {
        Fill(relay, 1, c.newest);
        m_written.clear();
        QTest::mouseClick(Control<QPushButton>(view, CChannelView::kToggle), Qt::LeftButton);
        ASSERT_EQ(m_written.size(), 1u) << c.newest;
        EXPECT_EQ(m_written[0], c.written) << c.newest;
    }
    // Do Command writes 0, then says so once the write has returned.
    EXPECT_TRUE(Control<QPushButton>(view, CChannelView::kDoCommand)->isEnabled());
    m_written.clear();
    QString shown;
    auto message = WhenModal("AlertMessage", [&](QWidget* box) {
        shown = static_cast<QMessageBox*>(box)->text();
        EXPECT_EQ(m_written, std::vector<double>{0});
        box->close();
    });
    QTest::mouseClick(Control<QPushButton>(view, CChannelView::kDoCommand), Qt::LeftButton);
    message->Cancel();
    EXPECT_EQ(shown, "Command sent");
}

TEST_F(ChannelViewsTest, CaptureMakesAVirtualChannelWithTheSettingsAndHistory) {
    CChannel& temp = AddChannel(*m_local, "Temp");
    temp.strNotes = "source";
    Fill(temp, 12);
    CVChannel existing;
    existing.Name = "Taken";
    m_virtual->GetChannelList().AddOrUpdateChannel(existing, "V");
    auto* view = Show<CChannelView>("Local", "Temp");
    ASSERT_NE(view, nullptr);
    const struct {
        const char* name;
        const char* message;
    } cases[] = {{"Taken", "Channel name already exists."}, {"  ", "No channel name specified."}, {" Copy ", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString shown;
        auto prompt = WhenModal("CNewValueDlg", [&](QWidget* dialog) {
            Type(dialog->findChild<QLineEdit*>("value"), c.name);
            QTest::mouseClick(dialog->findChild<QPushButton*>("ok"), Qt::LeftButton);
        });
        auto message = WhenModal("AlertMessage", [&](QWidget* box) {
            shown = static_cast<QMessageBox*>(box)->text();
            box->close();
        });
        QTest::mouseClick(Control<QPushButton>(view, CChannelView::kCapture), Qt::LeftButton);
        prompt->Cancel();
        message->Cancel();
        EXPECT_TRUE(prompt->done);
        EXPECT_EQ(shown.toStdString(), c.message);
    }
    CChannel* copy = Find(*m_virtual, "Copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(dynamic_cast<CVChannel*>(copy), nullptr);
    EXPECT_EQ(copy->strNotes, "source");
    EXPECT_EQ(copy->History.GetNumRows(), 12u);
    EXPECT_EQ(dynamic_cast<CVChannel*>(Find(*m_virtual, "Taken"))->History.GetNumRows(), 0u);
}

// --- Values page -------------------------------------------------------------------------------

TEST_F(ChannelViewsTest, TheValuesPageReadsOnlyWhileVisibleAndLimitsTrendRows) {
    CChannel& trend = AddChannel(*m_local, "Trend", 4);
    trend.HistoryLength = 1000;
    Fill(trend, 500);
    auto* view = Show<CChannelView>("Local", "Trend");
    ASSERT_NE(view, nullptr);
    CValueProp& page = *view->ValuePage();
    EXPECT_EQ(GridOf(page)->GetNumberRows(), 500) << "the limit applies from the next refresh";
    ASSERT_FALSE(page.isVisible());
    Fill(trend, 7);
    page.OnTimer();
    EXPECT_EQ(GridOf(page)->GetNumberRows(), 500) << "a hidden page reads nothing";
    Fill(trend, 500);
    view->findChild<QTabWidget*>("tabs")->setCurrentIndex(4);
    QCoreApplication::processEvents();
    ASSERT_TRUE(page.isVisible());
    page.OnTimer();
    EXPECT_EQ(GridOf(page)->GetNumberRows(), 100);

    // A channel deleted meanwhile reads as nothing.
    ASSERT_TRUE(m_local->GetChannelList().RemoveChannel("Trend"));
    page.UpdateValues();
    EXPECT_EQ(GridOf(page)->GetNumberRows(), 0);
}

// --- Conversion table --------------------------------------------------------------------------

TEST_F(ChannelViewsTest, ConversionApplyKeepsDuplicatesDropsUnnamedRowsAndBroadcasts) {
    auto* view = Show<CConversionGridView>("Local", "");
    ASSERT_NE(view, nullptr);
    CConversionGrid& grid = *GridOf(*view);
    ASSERT_EQ(grid.GetNumberRows(), 1);
    EXPECT_EQ(grid.Table().Text(1, 0), "Value*2");
    EXPECT_TRUE(Control<QPushButton>(view, CConversionGridView::kApply)->isEnabled());
    QTest::mouseClick(Control<QPushButton>(view, CConversionGridView::kAdd), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>(view, CConversionGridView::kAdd), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>(view, CConversionGridView::kAdd), Qt::LeftButton);
    ASSERT_EQ(grid.GetNumberRows(), 4);
    const char* rows[][2] = {{"Temp", "Value+1"}, {"", "Value+2"}, {"TEMP", "Value+3"}, {"Scale", "Value*2"}};
    for (int row = 0; row < 4; ++row) {
        grid.Table().SetText(0, row, rows[row][0]);
        grid.Table().SetText(1, row, rows[row][1]);
    }
    Snap(*view, "conversion_table.png");
    QTest::mouseClick(Control<QPushButton>(view, CConversionGridView::kApply), Qt::LeftButton);
    EXPECT_FALSE(grid.Modified());
    std::vector<std::string> names;
    std::string name;
    for (int i = 0; m_local->GetConversionList().GetNameAt(name, i); ++i) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Temp", "TEMP", "Scale"}));
    EXPECT_EQ(m_broadcasts, 1);
    EXPECT_FALSE(LeaveAnswering(QMessageBox::Yes));
}

TEST_F(ChannelViewsTest, ConversionLeavingAsksUntilAnsweredAndALinkedTableIsReadOnly) {
    auto* view = Show<CConversionGridView>("Local", "");
    ASSERT_NE(view, nullptr);
    GridOf(*view)->Table().SetText(1, 0, "Value*3");
    GridOf(*view)->SetModified(true);
    EXPECT_TRUE(LeaveAnswering(QMessageBox::Cancel));
    EXPECT_TRUE(IsShown(view));
    EXPECT_TRUE(LeaveAnswering(QMessageBox::Yes));
    EXPECT_FALSE(IsShown(view));
    CConversion stored;
    ASSERT_TRUE(m_local->GetConversionList().CopyConversionByName("Scale", stored));
    EXPECT_EQ(stored.GetExpression(), "Value*3");

    m_peer->GetConversionList().Add("Far", "Value-1");
    view = Show<CConversionGridView>("Peer", "");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GridOf(*view)->Table().Text(0, 0), "Far");
    for (int id : {CConversionGridView::kAdd, CConversionGridView::kDelete, CConversionGridView::kApply})
        EXPECT_FALSE(Control<QPushButton>(view, id)->isEnabled());
    EXPECT_FALSE(GridOf(*view)->OnEditStart(1, 0));

    // A linked connection without its link keeps its list and says why.
    m_peer->connected = 0;
    GridOf(*view)->SetModified(true);
    QString shown;
    auto message = WhenModal("AlertMessage", [&](QWidget* box) {
        shown = static_cast<QMessageBox*>(box)->text();
        box->close();
    });
    EXPECT_FALSE(GridOf(*view)->ApplyTable());
    message->Cancel();
    EXPECT_EQ(shown, "You cannot apply changes until the Connection is reestablished.");
    EXPECT_TRUE(GridOf(*view)->Modified());
    EXPECT_TRUE(m_peer->sent.empty());
}

TEST_F(ChannelViewsTest, AFormulaTypedIntoAConversionCellStaysAsTyped) {
    auto* view = Show<CConversionGridView>("Local", "");
    ASSERT_NE(view, nullptr);
    CConversionGrid& grid = *GridOf(*view);
    auto* box = view->findChild<CExpressionEdit*>("expressionBox");
    ASSERT_NE(box, nullptr);
    // "Value" begins no entry of the list the letters open ("Variance" begins "Va"), so
    // neither the blank nor the operator after it may put an entry in its place.
    for (const char* formula : {"Value * 1.8 + 32", "Value*10", "Value "}) {
        grid.GotoCell(1, 0);
        grid.setFocus();
        ASSERT_TRUE(WaitUntil([&] { return grid.hasFocus(); }));
        QTest::keyClicks(&grid, QString(formula).left(1)); // the first key opens the formula box
        ASSERT_TRUE(box->isVisible()) << formula;
        ASSERT_TRUE(WaitUntil([&] { return box->hasFocus(); }));
        QTest::keyClicks(box, QString(formula).mid(1));
        EXPECT_EQ(box->GetText(), formula);
        EXPECT_FALSE(box->IsListShown()) << formula;
        QTest::keyClick(box, Qt::Key_Return); // ends the edit
        EXPECT_EQ(grid.Table().Text(1, 0), formula);
    }
}

// --- Virtual channel view ----------------------------------------------------------------------

TEST_F(ChannelViewsTest, VirtualChannelApplyKeepsValuesThatArrivedAfterLoading) {
    CVChannel sum;
    sum.Name = "Sum";
    sum.Expression = "1 + 2";
    sum.HistoryLength = 50;
    m_virtual->GetChannelList().AddOrUpdateChannel(sum, "V");
    auto* view = Show<CVChannelView>("V", "Sum");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Control<QLabel>(view, CVChannelView::kChannelName)->text(), "Sum");
    EXPECT_EQ(Page<CVChannelMainProp>(view)->ExpressionBox()->GetText(), "1 + 2");
    EXPECT_TRUE(Page<CVChannelMainProp>(view)->ExpressionBox()->isEnabled());
    Snap(*view, "vchannel_view.png");

    auto& live = dynamic_cast<CVChannel&>(*Find(*m_virtual, "Sum"));
    CValue arrived;
    arrived.SetNumber(7, 2000);
    live.SetHistory(arrived);
    Control<QPlainTextEdit>(Page<CVChannelMainProp>(view), CVChannelMainProp::kNotes)->setPlainText("noted");
    QTest::mouseClick(Control<QPushButton>(view, CVChannelView::kApply), Qt::LeftButton);
    EXPECT_EQ(live.strNotes, "noted");
    EXPECT_EQ(live.Expression, "1 + 2");
    EXPECT_EQ(live.HistoryLength, 50u);
    EXPECT_EQ(live.History.GetNumRows(), 1u);

    // Leaving after an edit: Cancel keeps the view and the edit, No drops it.
    Control<QLineEdit>(Page<CVChannelMainProp>(view), CVChannelMainProp::kNote)->setText("q");
    EXPECT_TRUE(LeaveAnswering(QMessageBox::Cancel));
    EXPECT_TRUE(IsShown(view));
    EXPECT_EQ(Control<QLineEdit>(Page<CVChannelMainProp>(view), CVChannelMainProp::kNote)->text(), "q");
    EXPECT_TRUE(LeaveAnswering(QMessageBox::No));
    EXPECT_EQ(live.strSpecifier, "");

    // Discard, then leaving, asks nothing.
    view = Show<CVChannelView>("V", "Sum");
    Control<QLineEdit>(Page<CVChannelMainProp>(view), CVChannelMainProp::kNote)->setText("q");
    QTest::mouseClick(Control<QPushButton>(view, CVChannelView::kDiscard), Qt::LeftButton);
    EXPECT_FALSE(IsShown(view));
    EXPECT_EQ(live.strSpecifier, "");
}

// Notes with "\r\n" line ends, as the analysis tools write them, show as lines; while the
// user leaves them alone they are no change and keep their bytes through an Apply.
TEST_F(ChannelViewsTest, NotesTheUserLeftAloneAreNoChange) {
    CPercentileCalc percentile;
    percentile.expression = "{2, 1}";
    percentile.valuesName = "PV";
    percentile.percentileName = "PP";
    percentile.createGraph = false;
    ASSERT_TRUE(percentile.Calculate({&m_document, nullptr}));
    CChannel& result = *Find(*m_virtual, "PV");
    const std::string notes = result.strNotes;
    ASSERT_NE(notes.find("\r\n"), std::string::npos);
    auto* view = Show<CVChannelView>("V", "PV");
    ASSERT_NE(view, nullptr);
    auto* box = Control<QPlainTextEdit>(Page<CVChannelMainProp>(view), CVChannelMainProp::kNotes);
    EXPECT_EQ(box->document()->blockCount(), 3);
    EXPECT_FALSE(LeaveAnswering(QMessageBox::Cancel));

    view = Show<CVChannelView>("V", "PV");
    Type(Control<QLineEdit>(Page<CVChannelMainProp>(view), CVChannelMainProp::kNote), "q");
    QTest::mouseClick(Control<QPushButton>(view, CVChannelView::kApply), Qt::LeftButton);
    EXPECT_EQ(result.strSpecifier, "q");
    EXPECT_EQ(result.strNotes, notes);
    // Typed into: the box's text, with its line ends.
    box->moveCursor(QTextCursor::End);
    QTest::keyClicks(box, "!");
    QTest::mouseClick(Control<QPushButton>(view, CVChannelView::kApply), Qt::LeftButton);
    EXPECT_EQ(result.strNotes, box->toPlainText().toStdString());
    EXPECT_EQ(result.strNotes.find('\r'), std::string::npos);
    EXPECT_FALSE(LeaveAnswering(QMessageBox::Cancel));

    // The channel view's notes alike.
    CChannel& temp = AddChannel(*m_local, "Temp");
    temp.strNotes = "first\r\nsecond";
    ASSERT_NE(Show<CChannelView>("Local", "Temp"), nullptr);
    EXPECT_FALSE(LeaveAnswering(QMessageBox::Cancel));
    EXPECT_EQ(temp.strNotes, "first\r\nsecond");
}

TEST_F(ChannelViewsTest, AVirtualDataChannelShowsItsExpressionGreyed) {
    CVChannel data;
    data.Name = "Data";
    data.Expression = "Wave";
    data.DataFlag = 1;
    m_virtual->GetChannelList().AddOrUpdateChannel(data, "V");
    auto& live = dynamic_cast<CVChannel&>(*Find(*m_virtual, "Data"));
    live.DataFlag = 1;
    auto* view = Show<CVChannelView>("V", "Data");
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(Page<CVChannelMainProp>(view)->ExpressionBox()->isEnabled());
}

// --- A linked instance -------------------------------------------------------------------------

TEST_F(ChannelViewsTest, ApplyReachesAProgramLinkedToThisInstance) {
    CBroadcaster::SetSendObserver(nullptr);
    AddChannel(*m_local, "Temp");
    link_test::CServedLinks served(m_document);
    CKvlink peer(KV_KVLINK, link_test::CServedLinks::JoinArguments());
    EXPECT_EQ(peer.ReadUntil("received CChannelList"), "received CChannelList Temp");
    auto* view = Show<CChannelView>("Local", "Temp");
    ASSERT_NE(view, nullptr);
    Control<QPlainTextEdit>(Page<CChannelDetailsProp>(view), CChannelDetailsProp::kNotes)
        ->setPlainText("linked");
    QTest::mouseClick(Control<QPushButton>(view, CChannelView::kApply), Qt::LeftButton);
    EXPECT_EQ(peer.ReadUntil("received CChannelList"), "received CChannelList Temp");

    auto* table = Show<CConversionGridView>("Local", "");
    ASSERT_NE(table, nullptr);
    GridOf(*table)->Table().SetText(1, 0, "Value*4");
    GridOf(*table)->SetModified(true);
    ASSERT_TRUE(GridOf(*table)->ApplyTable());
    EXPECT_EQ(peer.ReadUntil("received CConversionList"), "received CConversionList");
}

} // namespace
