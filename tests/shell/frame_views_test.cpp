// The frame's middle area and status panes: views switched and asked before they are
// left, the page view back when the workspace hides, the safe-mode indicator.
#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <thread>

#include "core/command_line.h"
#include "core/main_thread_calls.h"
#include "document/document_state.h"
#include "pages/ui/control_view.h"
#include "shell/frame_view.h"
#include "tests/shell/shell_fixture.h"

namespace {

// A view that counts its loads and refuses to be left while told to.
class CCountingView : public CFrameView {
public:
    using CFrameView::CFrameView;
    bool CanLeaveView() override { return m_mayLeave; }
    void SetUpView() override { ++m_setUps; }
    void LoadView() override { ++m_loads; }

    bool m_mayLeave = true;
    int m_setUps = 0;
    int m_loads = 0;
};

constexpr int kChannelViewKind = 2;
constexpr int kConnectionViewKind = 3;

class FrameViewTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        for (int kind : {kChannelViewKind, kConnectionViewKind})
            CMainFrame::RegisterViewClass(kind, [this, kind](CControlDoc&) {
                auto* view = new CCountingView;
                m_created[kind] = view;
                return view;
            });
    }

    void TearDown() override {
        for (int kind : {kChannelViewKind, kConnectionViewKind})
            CMainFrame::RegisterViewClass(kind, {});
        ShellTest::TearDown();
    }

    std::map<int, CCountingView*> m_created;
};

TEST_F(FrameViewTest, ViewsLoadWhenTheirNamesChangeAndAreAskedBeforeTheyAreLeft) {
    m_frame->show();
    EXPECT_EQ(m_frame->ActiveView(), static_cast<QWidget*>(m_frame->View()));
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
    EXPECT_EQ(m_frame->ActiveView(), static_cast<QWidget*>(m_frame->View()));
    EXPECT_TRUE(m_frame->View()->isVisible());
}

TEST_F(FrameViewTest, TheRuntimeLayoutServesOnlyThePageViewAndTheAlarmTable) {
    m_frame->SwitchToRuntime();
    EXPECT_EQ(m_frame->SwitchView(kChannelViewKind, "Local", "Wave"), 1);
    EXPECT_EQ(m_created.count(kChannelViewKind), 0u);
    EXPECT_EQ(m_frame->ActiveView(), static_cast<QWidget*>(m_frame->View()));
    ASSERT_TRUE(m_frame->SwitchToDevelopment());
    // Kinds without a view class change nothing either.
    EXPECT_EQ(m_frame->SwitchView(12, "Local", "Import"), 1);
    EXPECT_EQ(m_frame->ActiveView(), static_cast<QWidget*>(m_frame->View()));
}

TEST_F(ShellTest, TheSafeIndicatorTurnsRedInSafeModeInTheDevelopmentLayoutOnly) {
    auto* safe = m_frame->findChild<QLabel*>("pane3");
    auto* alert = m_frame->findChild<QLabel*>("pane2");
    ASSERT_NE(safe, nullptr);
    EXPECT_EQ(safe->text(), "SAFE");
    EXPECT_EQ(safe->styleSheet(), "");
    // Safe mode entered from a script thread shows at the next tick.
    std::thread script([&] { QueueMainThreadCall([&] { m_document.EnterSafeMode(); }); });
    script.join();
    m_frame->Tick(CMainFrame::kDdeTimer);
    EXPECT_TRUE(IsSafeMode());
    EXPECT_EQ(safe->styleSheet(), "color: rgb(200, 0, 0);");
    m_frame->SetAlertIndicator(true);
    m_frame->UpdateSafeModeIndicator();
    EXPECT_EQ(alert->styleSheet(), "") << "the alert pane's colour is reset";

    std::thread leave([&] { m_document.LeaveSafeMode(); });
    leave.join();
    EXPECT_EQ(safe->styleSheet(), "color: rgb(200, 0, 0);") << "not before the GUI thread takes it";
    m_frame->Tick(CMainFrame::kDdeTimer);
    EXPECT_EQ(safe->styleSheet(), "");

    // In the runtime layout nothing changes.
    SetRuntimeMode(true);
    SetSafeMode(true);
    m_frame->UpdateSafeModeIndicator();
    EXPECT_EQ(safe->styleSheet(), "");
    SetSafeMode(false);
    SetRuntimeMode(false);
}

} // namespace
