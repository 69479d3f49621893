// The frame's middle area and status panes: views switched and asked before they are
// left, the page view back when the workspace hides, the safe-mode indicator.
#include <QAction>
#include <QDockWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <thread>

#include "core/command_line.h"
#include "core/main_thread_calls.h"
#include "document/document_access.h"
#include "document/document_state.h"
#include "shell/frame_timers.h"
#include "core/exposer.h"
#include "pages/ui/control_view.h"
#include "pages/ui/properties_bar.h"
#include "sequences/ui/event_code_bar.h"
#include "sequences/ui/sequence_edit_ctrl.h"
#include "shell/frame_view.h"
#include "tests/shell/shell_fixture.h"

namespace {

// A view that counts what the frame asks of it, and refuses to be left while told to.
class CCountingView : public CFrameView {
public:
    using CFrameView::CFrameView;
    bool CanLeaveView() override {
        ++m_asked;
        return m_mayLeave;
    }
    void StopRefreshTimer() override { ++m_timerStops; }
    void SetUpView() override { ++m_setUps; }
    void LoadView() override { ++m_loads; }

    bool m_mayLeave = true;
    int m_asked = 0;
    int m_timerStops = 0;
    int m_setUps = 0;
    int m_loads = 0;
};

constexpr int kChannelViewKind = 2;
constexpr int kConnectionViewKind = 3;
constexpr int kAlarmViewKind = 8;
constexpr int kAlarmGridKind = 9;
constexpr int kSequenceSummaryKind = 15;

// Registers counting views for the test kinds while it lives.
class CCountingViews {
public:
    CCountingView* operator[](int kind) { return m_created[kind]; }
    int Creations(int kind) { return m_creations[kind]; }

private:
    std::map<int, CCountingView*> m_created;
    std::map<int, int> m_creations;
    CStandInViews m_standIns{{kChannelViewKind, kConnectionViewKind, kAlarmViewKind, kAlarmGridKind,
                              kSequenceSummaryKind},
                             [this](int kind) -> CStandInViews::Factory {
                                 return [this, kind](CControlDoc&) {
                                     auto* view = new CCountingView;
                                     m_created[kind] = view;
                                     ++m_creations[kind];
                                     return view;
                                 };
                             }};
};

class FrameViewTest : public ShellTest {
protected:
    CCountingViews m_created;
};

TEST_F(FrameViewTest, ViewsLoadWhenTheirNamesChangeAndAreAskedBeforeTheyAreLeft) {
    m_frame->show();
    EXPECT_EQ(m_frame->ActiveView(), static_cast<QWidget*>(m_frame->findChild<CControlView*>()));
    struct SStep {
        int kind;
        const char* first;
        const char* second;
        int loads; // of the view of the kind, after the step
    };
    // The channel view compares both names, the connection view only the first.
    const SStep steps[] = {
        {kChannelViewKind, "Local", "Wave", 1}, {kChannelViewKind, "Local", "Wave", 1},
        {kChannelViewKind, "Local", "Slow", 2}, {kConnectionViewKind, "Local", "", 1},
        {kConnectionViewKind, "Local", "other", 1}, {kConnectionViewKind, "Plant", "", 2},
        {kChannelViewKind, "Local", "Slow", 3}, // not shown meanwhile: loads again
    };
    for (const SStep& step : steps) {
        SCOPED_TRACE(std::to_string(step.kind) + " " + step.first + " " + step.second);
        EXPECT_EQ(m_frame->SwitchView(step.kind, step.first, step.second), 1);
        CCountingView* view = m_created[step.kind];
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(m_frame->ActiveView(), static_cast<QWidget*>(view));
        EXPECT_EQ(view->m_loads, step.loads);
        EXPECT_EQ(view->m_setUps, 1) << "created once";
    }
    // A view with pending edits that are not given up stays, even for itself.
    CCountingView* channelView = m_created[kChannelViewKind];
    channelView->m_mayLeave = false;
    EXPECT_EQ(m_frame->SwitchView(CMainFrame::kPageViewKind), 0);
    EXPECT_EQ(m_frame->SwitchView(kChannelViewKind, "Local", "Noise"), 0);
    EXPECT_EQ(channelView->m_loads, 3);
    EXPECT_EQ(m_frame->ActiveView(), static_cast<QWidget*>(channelView));
    channelView->m_mayLeave = true;

    // Hiding the workspace with its View command brings the page view back.
    QAction* workspace = m_frame->Command(CMainFrame::kWorkspacePane);
    ASSERT_TRUE(workspace->isChecked());
    workspace->trigger();
    EXPECT_TRUE(m_frame->Pane(CMainFrame::kWorkspacePane)->isHidden());
    EXPECT_EQ(m_frame->ActiveView(), static_cast<QWidget*>(m_frame->findChild<CControlView*>()));
    EXPECT_TRUE(m_frame->findChild<CControlView*>()->isVisible());
}

TEST_F(FrameViewTest, TheRuntimeLayoutServesOnlyThePageViewAndTheAlarmTable) {
    m_frame->SwitchToRuntime();
    EXPECT_EQ(m_frame->SwitchView(kChannelViewKind, "Local", "Wave"), 1);
    EXPECT_EQ(m_created.Creations(kChannelViewKind), 0);
    EXPECT_EQ(m_frame->ActiveView(), static_cast<QWidget*>(m_frame->findChild<CControlView*>()));
    EXPECT_EQ(m_frame->SwitchView(kAlarmGridKind, "Local"), 1);
    ASSERT_NE(m_created[kAlarmGridKind], nullptr);
    EXPECT_EQ(m_frame->ActiveView(), static_cast<QWidget*>(m_created[kAlarmGridKind]));
    EXPECT_EQ(m_created[kAlarmGridKind]->m_loads, 1);
    ASSERT_TRUE(m_frame->SwitchToDevelopment());
    // Kinds without a view class change nothing either.
    EXPECT_EQ(m_frame->SwitchView(12, "Local", "Import"), 1);
    EXPECT_EQ(m_frame->ActiveView(), static_cast<QWidget*>(m_created[kAlarmGridKind]));
}

TEST_F(FrameViewTest, TheViewShownIsAskedBeforeEachRequestAndAnAlarmViewIsReloadedInPlace) {
    m_frame->show();
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    ASSERT_EQ(m_frame->SwitchView(kChannelViewKind, "Local", "Wave"), 1);
    CCountingView* channel = m_created[kChannelViewKind];
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->m_asked, 0);
    // The channel already shown: not loaded again, but its pending edits are settled.
    EXPECT_EQ(m_frame->SwitchView(kChannelViewKind, "Local", "Wave"), 1);
    EXPECT_EQ(channel->m_loads, 1);
    EXPECT_EQ(channel->m_asked, 1);

    // A second alarm reloads the one alarm view.
    ASSERT_EQ(m_frame->SwitchView(kAlarmViewKind, "Local", "High"), 1);
    CCountingView* alarm = m_created[kAlarmViewKind];
    EXPECT_EQ(channel->m_asked, 2);
    EXPECT_EQ(m_frame->SwitchView(kAlarmViewKind, "Local", "Low"), 1);
    EXPECT_EQ(m_created.Creations(kAlarmViewKind), 1);
    EXPECT_EQ(alarm->m_loads, 2);
    EXPECT_EQ(alarm->m_second, "Low");

    // A view that refuses keeps the area and the focus.
    alarm->m_mayLeave = false;
    EXPECT_EQ(m_frame->SwitchView(kAlarmGridKind, "Local"), 0);
    EXPECT_EQ(m_frame->ActiveView(), static_cast<QWidget*>(alarm));
    EXPECT_TRUE(alarm->hasFocus());
    EXPECT_EQ(m_created.Creations(kAlarmGridKind), 0);
    alarm->m_mayLeave = true;

    // A summary view is not asked: its refresh timer stops as it is left.
    ASSERT_EQ(m_frame->SwitchView(kSequenceSummaryKind, "Local", "Sequence"), 1);
    CCountingView* summary = m_created[kSequenceSummaryKind];
    summary->m_mayLeave = false;
    EXPECT_EQ(m_frame->SwitchView(CMainFrame::kPageViewKind), 1);
    EXPECT_EQ(summary->m_asked, 0);
    EXPECT_EQ(summary->m_timerStops, 1);
    EXPECT_EQ(m_frame->ActiveView(), static_cast<QWidget*>(m_frame->findChild<CControlView*>()));
}

// A frame on a document that is not (or no longer) the program's document.
TEST(FrameViewWithoutDocument, ASwitchThatWouldBeNeededAnswersZero) {
    TestApplication();
    CTempDir dir;
    CObjectRegistry registry;
    SetRuntimeMode(false);
    auto published = std::make_unique<CControlDoc>();
    CControlDoc orphan; // made while another document is the program's
    published.reset();
    CControlDoc* document = nullptr;
    ASSERT_FALSE(GetDocument(document));
    CCountingViews views;
    {
        CMainFrame frame(orphan, std::string());
        EXPECT_EQ(frame.SwitchView(kChannelViewKind, "Local", "Wave"), 0);
        EXPECT_EQ(views.Creations(kChannelViewKind), 0);
        EXPECT_EQ(frame.ActiveView(), static_cast<QWidget*>(frame.findChild<CControlView*>()));
        EXPECT_EQ(frame.SwitchView(CMainFrame::kPageViewKind), 1) << "the page view shows already";
    }
    orphan.OnCloseDocument();
}

TEST_F(ShellTest, TheIndicatorsAreRedWhileOnAndGreyWhileOffInTheDevelopmentLayoutOnly) {
    auto* safe = m_frame->findChild<QLabel*>("pane3");
    auto* alert = m_frame->findChild<QLabel*>("pane2");
    ASSERT_NE(safe, nullptr);
    const QString red = StatusIndicatorStyle(true), grey = StatusIndicatorStyle(false);
    EXPECT_NE(grey, red);
    EXPECT_EQ(safe->text(), "SAFE");
    EXPECT_EQ(safe->styleSheet(), grey) << "never the plain text colour, which reads as raised";
    EXPECT_EQ(alert->text(), "ALERT");
    EXPECT_EQ(alert->styleSheet(), grey);
    // Safe mode entered from a script thread shows at the next tick.
    std::thread script([&] { QueueMainThreadCall([&] { m_document.EnterSafeMode(); }); });
    script.join();
    m_frame->Tick(CMainFrame::kDdeTimer);
    EXPECT_TRUE(IsSafeMode());
    EXPECT_EQ(safe->styleSheet(), red);
    m_frame->SetAlertIndicator(true);
    m_frame->UpdateSafeModeIndicator();
    EXPECT_EQ(alert->styleSheet(), grey) << "the alert pane's colour is reset";

    std::thread leave([&] { m_document.LeaveSafeMode(); });
    leave.join();
    EXPECT_EQ(safe->styleSheet(), red) << "not before the GUI thread takes it";
    m_frame->Tick(CMainFrame::kDdeTimer);
    EXPECT_EQ(safe->styleSheet(), grey);

    // In the runtime layout nothing changes.
    SetRuntimeMode(true);
    SetSafeMode(true);
    m_frame->UpdateSafeModeIndicator();
    EXPECT_EQ(safe->styleSheet(), grey);
    SetSafeMode(false);
    SetRuntimeMode(false);
}

// A page component as the property panes see it: a name, a title and two scripts.
class CSelectedObject : public CExposer {
public:
    CSelectedObject(const std::string& name, const std::string& title) : m_title(title) { SetName(name); }
    void GetFunctionScripts(std::vector<std::string>& names, std::vector<std::string>& scripts) override {
        names = {"OnLButtonUp", "OnChange"};
        scripts = {"? 1", "? 2"};
    }
    std::string GetTitle() override { return m_title; }

private:
    std::string m_title;
};

TEST_F(ShellTest, TheSelectionReachesBothPropertyPanesAndAnEmptyOneClearsThem) {
    auto* events = qobject_cast<CEventCodeBar*>(m_frame->Pane(CMainFrame::kEventPane)->widget());
    auto* properties = qobject_cast<CPropertiesBar*>(m_frame->Pane(CMainFrame::kPropertiesPane)->widget());
    ASSERT_NE(events, nullptr);
    ASSERT_NE(properties, nullptr);
    CSelectedObject first("Button1", "OnChange"), second("Button2", "");
    m_frame->ShowSelectionProperties({&first, &second});
    QStringList names;
    for (int i = 0; i < events->findChild<QComboBox*>("events")->count(); ++i)
        names << events->findChild<QComboBox*>("events")->itemText(i);
    EXPECT_EQ(names, QStringList({"OnChange", "OnLButtonUp"})) << "sorted";
    EXPECT_EQ(events->findChild<QComboBox*>("events")->currentText(), "OnChange")
        << "the first object's title is chosen";
    EXPECT_EQ(events->Current(), 1);
    EXPECT_EQ(events->findChild<CSequenceEditCtrl*>("editor")->GetText(), "? 2");
    EXPECT_EQ(events->findChild<QLineEdit*>("name")->text(), "Button1");
    EXPECT_EQ(properties->findChild<QLineEdit*>("name")->text(), "Button1");
    EXPECT_EQ(properties->Selection().size(), 2u);

    m_frame->ShowSelectionProperties({});
    EXPECT_EQ(events->findChild<QComboBox*>("events")->count(), 0);
    EXPECT_EQ(events->Current(), -1);
    EXPECT_EQ(events->findChild<CSequenceEditCtrl*>("editor")->GetText(), "");
    EXPECT_EQ(events->findChild<QLineEdit*>("name")->text(), "");
    EXPECT_TRUE(properties->Selection().empty());
    EXPECT_EQ(properties->findChild<QLineEdit*>("name")->text(), "");
}

} // namespace
