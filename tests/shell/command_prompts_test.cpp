// Commands' status-bar prompts and tooltips as a user meets them: highlighting an entry of a
// main menu or a context menu, or hovering a toolbar button, shows its prompt in the status
// bar's message pane; Quick Add Trace's keys over a focused graph; the toolbar's "How do
// I...?" box.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "graphs/graph_dialogs.h"
#include "pages/component.h"
#include "pages/page.h"
#include "pages/ui/control_view.h"
#include "shell/how_do_i_combo_button.h"
#include "tests/shell/shell_fixture.h"

namespace {

struct SPromptCase {
    int id;
    const char* prompt;
    const char* tooltip;
};

// The commands whose prompts the main frame carries.
constexpr SPromptCase kFramePrompts[] = {
    {3000, "Capture the data in the graph into virtual channels", "Capture Graph"},
    {3021, "Add a trace to the graph currently in focus", "Quick Add Trace"},
    {33038, "Do general statistical calculations on current graph", "General Statistics"},
    {33039, "Perform least squares curve fitting", "Curve Fitting"},
    {33040, "Perform interpolation calculations", "Interpolation"},
    {33041, "Perform convolution calculation", "Convolve"},
    {33042, "Perform correlation calculation", "Correlation"},
    {33043, "Perform FFT calculations with windowing", "FFT"},
    {33044, "Perform histogram calculation", "Histogram"},
    {33045, "Perform percentile / probability calculation", "Percentile"},
};

class CommandPromptsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        m_frame->show();
        m_frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
        m_view = m_frame->findChild<CControlView*>();
        ASSERT_NE(m_view, nullptr);
        m_page = m_document.GetShownPages().at(0);
    }
    void TearDown() override {
        SetQuickAddTraceRunner(nullptr);
        ShellTest::TearDown();
    }
    QString MessagePane() const { return m_frame->findChild<QLabel*>("pane0")->text(); }
    // Highlights the menu's entry as a user does with the arrow keys (the mouse's place in a
    // popup is not kept alike from case to case on this platform); false when no press of
    // Down reaches it.
    static bool Highlight(QMenu& menu, const QAction* entry) {
        for (qsizetype presses = 0; presses <= menu.actions().size(); ++presses) {
            if (menu.activeAction() == entry) return true;
            QTest::keyClick(&menu, Qt::Key_Down);
        }
        return menu.activeAction() == entry;
    }
    QMenu* TopMenu(const QString& title) const {
        for (QAction* entry : m_frame->menuBar()->actions())
            if (entry->text() == title) return entry->menu();
        return nullptr;
    }
    // A 2D graph on the shown page, focused by a click in it as a user focuses it.
    void FocusAGraph() {
        CComponent* graph = m_page->CreateComponent(4, 20, 20, 320, 220);
        ASSERT_NE(graph, nullptr);
        m_view->setFocus();
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, QPoint(170, 120));
        ASSERT_TRUE(WaitUntil([&] {
            SCommandState state;
            state.id = 3021;
            return m_document.OnUpdatePageCommand(state) && state.enabled;
        }));
    }

    CControlView* m_view = nullptr;
    CPage* m_page = nullptr;
};

TEST_F(CommandPromptsTest, EachCommandWithAPromptCarriesItAndItsTooltip) {
    for (const SPromptCase& entry : kFramePrompts) {
        QAction* command = m_frame->Command(entry.id);
        ASSERT_NE(command, nullptr) << entry.id;
        EXPECT_EQ(command->statusTip(), entry.prompt) << entry.id;
        EXPECT_EQ(command->toolTip(), entry.tooltip) << entry.id;
    }
    // The page view's gauge button.
    QAction* gauge = m_view->Command(32904);
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->statusTip(),
              "Add a gauge component to the current screen (click on the screen to place)");
    EXPECT_EQ(gauge->toolTip(), "Add Gauge Component");
    // A command without a prompt keeps its menu text as its tooltip and shows no prompt.
    EXPECT_TRUE(m_frame->Command(CMainFrame::kFileOpen)->statusTip().isEmpty());
}

TEST_F(CommandPromptsTest, AHighlightedEntryShowsItsPromptInTheMessagePaneAndCtrlShiftTAddsATrace) {
    FocusAGraph();
    QMenu* quick = TopMenu("&Quick");
    ASSERT_NE(quick, nullptr);
    QAction* addTrace = m_frame->Command(3021);
    // Opened from the menu bar, as a user opens it.
    QMenuBar* bar = m_frame->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(quick->menuAction()).center());
    ASSERT_TRUE(WaitUntil([&] { return quick->isVisible(); }));
    ASSERT_TRUE(addTrace->isEnabled());
    ASSERT_TRUE(Highlight(*quick, addTrace));
    EXPECT_TRUE(WaitUntil([&] { return MessagePane() == "Add a trace to the graph currently in focus"; }))
        << MessagePane().toStdString();
    // The rest of the status bar stays as it was: the prompt has its own pane.
    EXPECT_TRUE(m_frame->statusBar()->currentMessage().isEmpty());
    quick->close();

    int asked = 0;
    SetQuickAddTraceRunner([&](SQuickAddTrace&) {
        ++asked;
        return false;
    });
    m_view->setFocus();
    QTest::keyClick(m_view->viewport(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(WaitUntil([&] { return asked == 1; }));
}

// The graph's right-click menu shows the prompt of the entry highlighted in it in the
// message pane, as the main menus do, in its submenus too, and takes it away as it closes.
TEST_F(CommandPromptsTest, AnEntryHighlightedInAGraphsRightClickMenuShowsItsPromptInTheMessagePane) {
    FocusAGraph();
    struct SCase {
        const char* submenu; // the entry is in this submenu, or at the top
        int id;
        const char* prompt;
    };
    const SCase cases[] = {
        {nullptr, 3000, "Capture the data in the graph into virtual channels"},
        {"Anal&ysis", 33043, "Perform FFT calculations with windowing"},
        {"Anal&ysis", 33038, "Do general statistical calculations on current graph"},
    };
    // The pane's text once the case's entry is highlighted in the menu open now.
    const auto promptShown = [&](const SCase& c) -> std::string {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return "(no menu)";
        QMenu* holder = menu;
        if (c.submenu) {
            QAction* entry = nullptr;
            for (QAction* action : menu->actions())
                if (action->text() == c.submenu) entry = action;
            if (!entry || !Highlight(*menu, entry)) return "(no submenu)";
            QTest::keyClick(menu, Qt::Key_Right);
            if (!WaitUntil([&] { return entry->menu()->isVisible(); })) return "(submenu closed)";
            holder = entry->menu();
        }
        const QAction* command = FindControl<QAction>(holder, c.id);
        if (!command || !Highlight(*holder, command)) return "(no entry)";
        WaitUntil([&] { return MessagePane() == c.prompt; });
        return MessagePane().toStdString();
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.prompt);
        std::string shown;
        QTimer::singleShot(0, [&] {
            shown = promptShown(c);
            while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        });
        const QPoint at = m_view->viewport()->mapTo(m_frame.get(), QPoint(170, 120));
        QTest::mouseClick(m_frame->windowHandle(), Qt::RightButton, {}, at);
        EXPECT_EQ(shown, c.prompt);
        EXPECT_TRUE(WaitUntil([&] { return MessagePane().isEmpty(); })) << MessagePane().toStdString();
    }
}

TEST_F(CommandPromptsTest, TheHowDoIBoxShowsItsCaptionAgainWhenItsListCloses) {
    QToolBar* standard = m_frame->Toolbar(CMainFrame::kStandardToolbar);
    QAction* command = m_frame->Command(CHowDoIComboButton::kId);
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(standard->actions().contains(command));
    auto* box = qobject_cast<QComboBox*>(standard->widgetForAction(command));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 1);
    EXPECT_EQ(box->currentText(), "How do I...?");

    box->showPopup();
    EXPECT_GT(box->count(), 1);
    EXPECT_GE(box->view()->width(), CHowDoIComboButton::kDroppedWidth);
    box->hidePopup();
    EXPECT_EQ(box->count(), 1);
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(box->currentText(), "How do I...?");

    // White text on the dark grey field.
    const QImage picture = box->grab().toImage();
    const int middle = picture.height() / 2;
    EXPECT_EQ(picture.pixelColor(6, middle - picture.height() / 4 + 1).rgb() & 0xFFFFFF, 0x3C3C3Cu);
    bool white = false;
    for (int x = 5; x < picture.width() / 2 && !white; ++x)
        for (int y = 2; y < picture.height() - 2 && !white; ++y)
            white = qGray(picture.pixel(x, y)) > 200;
    EXPECT_TRUE(white) << "the caption is drawn white";
}

TEST_F(CommandPromptsTest, TheHowDoIBoxComesBackWithTheSavedToolbars) {
    QToolBar* own = m_frame->AddUserToolbar("Help");
    own->addAction(m_frame->Command(CHowDoIComboButton::kId));
    m_frame->CloseWithoutQuestion();
    m_frame.reset();
    m_frame = std::make_unique<CMainFrame>(m_document, std::string());
    m_frame->show();
    ASSERT_NE(m_frame->UserToolbar(0), nullptr);
    QAction* command = m_frame->Command(CHowDoIComboButton::kId);
    EXPECT_TRUE(m_frame->UserToolbar(0)->actions().contains(command));
    EXPECT_TRUE(m_frame->Toolbar(CMainFrame::kStandardToolbar)->actions().contains(command));
    auto* box = qobject_cast<QComboBox*>(m_frame->UserToolbar(0)->widgetForAction(command));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->currentText(), "How do I...?");
}

} // namespace
