// The connection view as a user meets it: for the instance itself, the virtual channels
// and a link to a peer served by a link server in this process, which records what the
// view sends it (its reboot commands and settings).
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <memory>
#include <mutex>

#include "core/registry_settings.h"
#include "core/section_lock.h"
#include "document/command_generic.h"
#include "document/command_settings.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/link_server.h"
#include "document/ui/connection_view.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/document/link_test_support.h"

namespace {

using V = CConnectionView;

// Drives the connection view inside a real frame and document, finding controls by number and
// comparing their texts with what the connection should show. The fixture switches the frame to a
// named connection and types into its history field; leaving for the page view is what triggers
// the question about unsaved edits. Question boxes block the click or switch that opens them, so
// each answer has to be armed before that action. For the linked case, CPeer runs a link server in
// the same process, greets clients with settings and records what comes back, so the tests can
// check both the screen and the traffic.
QString Line(QWidget* view, int id) {
    return FindControl<QLabel>(view, id)->text();
}
QWidget* Control(QWidget* view, int id) {
    return FindControl<QWidget>(view, id);
}

// Answers the next question box of that name with the button.
std::shared_ptr<SModalDriver> Answer(const QString& name, QMessageBox::StandardButton button) {
    // The cast is unchecked, so the name must belong to a QMessageBox that offers this button. The
    // returned flag tells whether the box came up.
    return WhenModal(name, [button](QWidget* box) { QTest::mouseClick(static_cast<QMessageBox*>(box)->button(button), Qt::LeftButton); });
}

class ConnectionViewTest : public ShellTest {
protected:
    // Gives null when the active view is of another kind. The expectation only records that, so
    // callers assert on the result before using it.
    CConnectionView* Show(const std::string& name) {
        m_frame->show();
        m_frame->SwitchView(V::kViewKind, name, {});
        auto* view = qobject_cast<CConnectionView*>(m_frame->ActiveView());
        EXPECT_NE(view, nullptr);
        return view;
    }
    // Null for an unknown name; the tests dereference the result directly, so they pass only names
    // that exist.
    CConnection* Find(const std::string& name) {
        CConnection* connection = nullptr;
        return m_document.GetConnectionList().FindConnection(name, connection) ? connection : nullptr;
    }
    // Works through key events because QLineEdit emits textEdited for typing but not for setText,
    // and selects first so that the new text replaces the old instead of joining it.
    void TypeHistory(CConnectionView* view, const QString& text) {
        auto* edit = FindControl<QLineEdit>(view, V::kHistory);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    void Shoot(CConnectionView* view, const std::string& file) {
        ASSERT_TRUE(view->grab().toImage().save(QString::fromStdString(ScreenshotFolder() + "/" + file)));
    }
};

TEST_F(ConnectionViewTest, LocalAndVirtualShowTheirOwnButtonsAndLines) {
    struct SCase {
        const char* name;
        const char* address;
        const char* full;
        std::vector<int> shown, hidden;
        const char* status;
    };
    // Each row lists what shows and what is hidden, so a control wrongly left over from the other
    // kind of connection fails too.
    const SCase cases[] = {
        {"Local", "Local", "Yes", {V::kDeviceVersions, V::kApply, V::kDiscard, V::kHistory, V::kHistoryLabel},
         {V::kReset, V::kReboot, V::kShutdown, V::kCapture}, "Connected"},
        {"V", "Static", "N/A", {},
         {V::kDeviceVersions, V::kApply, V::kDiscard, V::kHistory, V::kHistoryLabel, V::kReset, V::kReboot,
          V::kShutdown, V::kCapture},
         ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CConnectionView* view = Show(c.name);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(Line(view, V::kName), c.name);
        EXPECT_EQ(Line(view, V::kAddress), c.address);
        EXPECT_EQ(Line(view, V::kFull), c.full);
        for (int id : c.shown)
            EXPECT_FALSE(Control(view, id)->isHidden()) << id;
        // isHidden reads the control's own state; isVisible would also be false whenever a parent
        // is not shown.
        for (int id : c.hidden)
            EXPECT_TRUE(Control(view, id)->isHidden()) << id;
        EXPECT_EQ(Line(view, V::kStatus1), c.status);
        for (int id : {V::kStatus2, V::kStatus3, V::kStatus4})
            EXPECT_EQ(Line(view, id), "") << "no link client, no counts";
        EXPECT_TRUE(view->findChild<QTimer*>("statusTimer")->isActive());
        // Asked for again while it shows, it is not left: it keeps refreshing.
        EXPECT_EQ(Show(c.name), view);
        EXPECT_TRUE(view->findChild<QTimer*>("statusTimer")->isActive());
        if (std::string(c.name) == "Local") Shoot(view, "connection_view_local.png");
    }
}

TEST_F(ConnectionViewTest, AChangedHistoryLengthAsksOnLeavingAndTheDefaultBoxMovesTheDefault) {
    CConnectionView* view = Show("Local");
    ASSERT_NE(view, nullptr);
    // The view was opened before this change, so it is loaded again to make 100 the unedited value
    // in the field.
    Find("Local")->SetHistoryLength(100);
    view->LoadConnection();
    // Leaving unchanged asks nothing.
    auto unasked = WhenModal("ApplyQuestion", [](QWidget* box) { static_cast<QDialog*>(box)->reject(); });
    ASSERT_TRUE(m_frame->ShowPageView(true));
    // Withdrawn before the loop below, whose boxes carry the same name and need other answers.
    unasked->Cancel();
    EXPECT_FALSE(unasked->load());

    struct SStep {
        QMessageBox::StandardButton answer;
        bool leaves;
        uint32_t length;
    };
    // Yes comes last because it stores 250; typing 250 after that would change nothing and raise
    // no question. Cancel and No both leave 100 stored, but only No leaves the view.
    for (const SStep& step : {SStep{QMessageBox::Cancel, false, 100}, SStep{QMessageBox::No, true, 100},
                              SStep{QMessageBox::Yes, true, 250}}) {
        // A view that stayed is read afresh; a view left is shown again.
        if (m_frame->ActiveView() == view)
            view->LoadConnection();
        else
            view = Show("Local");
        TypeHistory(view, "250");
        auto asked = Answer("ApplyQuestion", step.answer);
        m_frame->ShowPageView(true);
        EXPECT_TRUE(asked->load());
        EXPECT_EQ(m_frame->ActiveView() != view, step.leaves) << step.answer;
        // Reads the timer through the old pointer even when the view was left, so a left view must
        // still exist here.
        EXPECT_EQ(view->findChild<QTimer*>("statusTimer")->isActive(), !step.leaves)
            << "a view that stays keeps refreshing";
        EXPECT_EQ(Find("Local")->GetHistoryLength(), step.length);
    }

    view = Show("Local");
    auto* box = FindControl<QCheckBox>(view, V::kDefault);
    ASSERT_TRUE(box->isChecked());
    // Clicks near the left edge, on the check mark itself: QCheckBox reacts only over its mark and
    // label, and the middle of a wide box may miss both.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    // Clearing the box hands the default to the other connection; the second click takes it back.
    EXPECT_EQ(m_document.GetConnectionList().GetDefaultConnectionName(), "V");
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    EXPECT_EQ(m_document.GetConnectionList().GetDefaultConnectionName(), "Local");
}

// The peer: a full link server that greets each client with its settings and keeps what
// arrives.
class CPeer {
public:
    // The callback captures this object, so a peer must stay at one address while its server
    // lives.
    explicit CPeer(uint16_t base)
        : m_server(std::make_unique<CLinkServer>(base, static_cast<uint16_t>(base + 1),
                                                 [this] { Greet(); }, "pw")) {}
    // The commands and settings received so far, in order.
    std::vector<std::string> Take() {
        std::unique_ptr<CBroadcastable> object;
        // The null test lets this be called after Drop.
        while (m_server && m_server->Receive(object)) {
            // Any command other than a reboot is kept as "generic", so a stray one spoils the
            // exact comparison in the test.
            if (auto* command = dynamic_cast<CCommandGeneric*>(object.get()))
                m_received.push_back(command->GetOperation() == CCommandGeneric::kReboot ? "reboot" : "generic");
            if (auto* settings = dynamic_cast<CCommandSettings*>(object.get()))
                m_received.push_back("settings " + std::to_string(settings->GetMaxHistoryLength()));
        }
        // Returns everything since the start and clears nothing, so repeated polling sees the list
        // grow.
        return m_received;
    }
    // Destroying the server ends the link, while the record stays readable.
    void Drop() { m_server.reset(); }

private:
    void Greet() {
        auto settings = std::make_unique<CCommandSettings>();
        // 500 is the value the linked test waits to see in the history field, as proof that the
        // greeting was applied.
        settings->SetMaxHistoryLength(500);
        m_server->SendToAll(std::move(settings), 0);
    }
    std::unique_ptr<CLinkServer> m_server;
    std::vector<std::string> m_received;
};

TEST_F(ConnectionViewTest, ALinkedPeerIsRebootedAfterTwoYesesAndGetsNewSettings) {
    const uint16_t base = link_test::FreePortBase();
    // Set before the connection is added, since the ports are picked at run time and AddConnection
    // is not given them.
    SetRegistryNumber(base, "LinkPortBase", "");
    CPeer peer(base);
    ASSERT_TRUE(m_document.GetConnectionList().AddConnection("Peer", "127.0.0.1", 1, 0, "pw"));
    CConnectionView* view = Show("Peer");
    ASSERT_NE(view, nullptr);
    auto* reboot = FindControl<QPushButton>(view, V::kReboot);
    auto* history = FindControl<QLineEdit>(view, V::kHistory);
    // A packet counted has been read, not yet applied: the view is loaded again until the
    // peer's settings show.
    ASSERT_TRUE(WaitUntil([&] {
        // Steps the view by hand instead of waiting for its timer.
        view->OnTimer();
        if (Line(view, V::kStatus1) != "Connected" || !reboot->isEnabled() ||
            Line(view, V::kStatus3) == "0 Packets Received")
            return false;
        view->LoadConnection();
        return history->text() == "500";
    })) << Line(view, V::kStatus1).toStdString() << ", history " << history->text().toStdString();
    for (int id : {V::kReset, V::kReboot, V::kShutdown})
        EXPECT_FALSE(Control(view, id)->isHidden()) << id;
    EXPECT_TRUE(Line(view, V::kStatus2).endsWith(" Packets Sent"));
    EXPECT_TRUE(Line(view, V::kStatus4).startsWith("Last packet received at "));
    Shoot(view, "connection_view_linked.png");

    // No at either question sends nothing; Yes twice sends one reboot.
    auto first = Answer("RebootQuestion", QMessageBox::No);
    // Only the first box is armed: after No, the second must not open.
    QTest::mouseClick(reboot, Qt::LeftButton);
    EXPECT_TRUE(first->load());
    first = Answer("RebootQuestion", QMessageBox::Yes);
    // Both answers are armed before the one click, because the second box opens while that click
    // is still being handled.
    auto second = Answer("RebootQuestionAgain", QMessageBox::No);
    QTest::mouseClick(reboot, Qt::LeftButton);
    EXPECT_TRUE(second->load());
    first = Answer("RebootQuestion", QMessageBox::Yes);
    second = Answer("RebootQuestionAgain", QMessageBox::Yes);
    QTest::mouseClick(reboot, Qt::LeftButton);
    EXPECT_TRUE(second->load());
    // A changed history length applied on leaving reaches the peer after the reboot.
    TypeHistory(view, "750");
    auto apply = Answer("ApplyQuestion", QMessageBox::Yes);
    m_frame->ShowPageView(true);
    EXPECT_TRUE(apply->load());
    std::vector<std::string> received;
    // Waits for two or more, so a surplus message ends the wait and then fails the comparison
    // below. A reboot sent after either No would appear there as an additional "reboot" entry.
    EXPECT_TRUE(WaitUntil([&] { return (received = peer.Take()).size() >= 2; }));
    EXPECT_EQ(received, (std::vector<std::string>{"reboot", "settings 750"}));

    // Once the link drops the next step says so and Reboot is off.
    view = Show("Peer");
    // The view learns of the loss with some delay, hence the polling.
    peer.Drop();
    EXPECT_TRUE(WaitUntil([&] {
        view->OnTimer();
        return Line(view, V::kStatus1) == "NOT Connected";
    }));
    EXPECT_FALSE(reboot->isEnabled());
    EXPECT_FALSE(Control(view, V::kDeviceVersions)->isEnabled());
    EXPECT_EQ(Line(view, V::kStatus2), "");
    // Moves the setting off this test's own ports for whatever reads it next.
    SetRegistryNumber(2345, "LinkPortBase", "");
}

} // namespace
