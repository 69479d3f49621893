// The page editor's selection in the main window's panes, as a user meets it: a click on a
// component in the page view fills the Properties and Event / Function panes, an edit in
// the Properties grid changes the component, and a click on empty page clears both; the
// page mode button of the Standard toolbar switches the page view into its edit mode.
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <memory>

#include "components/value_component.h"
#include "pages/page.h"
#include "pages/ui/control_view.h"
#include "pages/ui/properties_bar.h"
#include "pages/ui/property_grid.h"
#include "sequences/ui/event_code_bar.h"
#include "sequences/ui/sequence_edit_ctrl.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/shell_fixture.h"

namespace {

class SelectionPanesTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        m_view = m_frame->findChild<CControlView*>();
        ASSERT_NE(m_view, nullptr);
        ASSERT_FALSE(m_document.GetShownPages().empty());
        auto value = std::make_shared<CDisplayValueComponent>();
        value->m_rect = {100, 100, 260, 160};
        value->SetName("Tank_Level");
        value->DefineFunction("OnLButtonUp", "? \"clicked\"", 0);
        m_value = value.get();
        m_document.GetShownPages().front()->AddComponent(std::move(value));
        m_value->SetMemberText("strCaption", "Level");
        m_events = qobject_cast<CEventCodeBar*>(m_frame->Pane(CMainFrame::kEventPane)->widget());
        m_properties = qobject_cast<CPropertiesBar*>(m_frame->Pane(CMainFrame::kPropertiesPane)->widget());
        ASSERT_NE(m_events, nullptr);
        ASSERT_NE(m_properties, nullptr);
        // The user opens the Properties pane, which starts hidden.
        m_frame->Command(CMainFrame::kPropertiesPane)->trigger();
        ASSERT_TRUE(WaitUntil([&] { return m_properties->isVisible(); }));
    }

    QWidget* Viewport() const { return m_view->viewport(); }
    // The middle of the component as it is drawn now (a value sizes itself to its text).
    QPoint OnValue() const {
        const CRect r = m_value->m_rect;
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    CPropertyGrid* Grid() const { return m_properties->findChild<CPropertyGrid*>("grid"); }
    QTreeWidgetItem* Row(const char* name) const {
        const auto rows = Grid()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return rows.isEmpty() ? nullptr : rows.front();
    }
    std::string Member(const char* name) const {
        std::string text;
        m_value->GetMemberText(name, text);
        return text;
    }
    // Whether both panes are empty.
    bool PanesEmpty() const {
        return m_properties->Selection().empty() && Grid()->topLevelItemCount() == 0 &&
               m_properties->findChild<QLineEdit*>("name")->text().isEmpty() &&
               m_events->findChild<QComboBox*>("events")->count() == 0 && m_events->Current() == -1;
    }

    CControlView* m_view = nullptr;
    CDisplayValueComponent* m_value = nullptr;
    CEventCodeBar* m_events = nullptr;
    CPropertiesBar* m_properties = nullptr;
};

TEST_F(SelectionPanesTest, AClickedComponentFillsBothPanesAndAnEditInTheGridChangesIt) {
    EXPECT_TRUE(PanesEmpty());
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ControlModifier, OnValue());
    ASSERT_EQ(m_document.GetSelection().GetSize(), 1u);

    // The Properties pane: the component's name above its rows, valued from it.
    EXPECT_EQ(m_properties->Selection(), std::vector<CExposer*>{m_value});
    EXPECT_EQ(m_properties->findChild<QLineEdit*>("name")->text(), "Tank_Level");
    ASSERT_NE(Row("strCaption"), nullptr);
    EXPECT_EQ(Row("strCaption")->text(1), "Level");
    ASSERT_NE(Row("PositionLeft"), nullptr);
    EXPECT_EQ(Row("PositionLeft")->text(1), "100");
    // The Event / Function pane: the component's own event, its code in the editor.
    auto* events = m_events->findChild<QComboBox*>("events");
    EXPECT_EQ(events->currentText(), "OnLButtonUp");
    EXPECT_EQ(m_events->findChild<CSequenceEditCtrl*>("editor")->GetText(), "? \"clicked\"");
    EXPECT_EQ(m_events->findChild<QLineEdit*>("name")->text(), "Tank_Level");

    // A caption typed into the grid reaches the component.
    m_document.SetModifiedFlag(0);
    QTreeWidgetItem* caption = Row("strCaption");
    Grid()->scrollToItem(caption);
    const QRect cell = Grid()->visualItemRect(caption).adjusted(Grid()->columnWidth(0), 0, 0, 0);
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, cell.center());
    auto* editor = Grid()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "Pressure");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(WaitUntil([&] { return Member("strCaption") == "Pressure"; })) << Member("strCaption");
    EXPECT_TRUE(m_document.IsModified());

    // A click on empty page empties the selection, and with it both panes.
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(600, 400));
    EXPECT_TRUE(m_document.GetSelection().IsEmpty());
    EXPECT_TRUE(PanesEmpty());
}

TEST_F(SelectionPanesTest, ThePageModeButtonSwitchesToEditModeWhereAPlainClickSelects) {
    QAction* mode = m_frame->Command(CMainFrame::kPageMode);
    ASSERT_NE(mode, nullptr);
    QToolBar* standard = m_frame->Toolbar(CMainFrame::kStandardToolbar);
    ASSERT_TRUE(standard->actions().contains(mode)) << "a Standard toolbar button";
    auto* button = qobject_cast<QToolButton*>(standard->widgetForAction(mode));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(mode->isCheckable());
    EXPECT_FALSE(mode->isChecked());
    EXPECT_EQ(m_view->GetMode(), CControlView::kRunMode);

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(m_view->GetMode(), CControlView::kEditMode);
    EXPECT_TRUE(mode->isChecked());
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, OnValue());
    ASSERT_EQ(m_document.GetSelection().GetSize(), 1u);
    EXPECT_EQ(m_properties->findChild<QLineEdit*>("name")->text(), "Tank_Level");

    // The page view's own "Edit Mode" switches back; the button follows at the next tick.
    m_view->ToggleEditMode();
    EXPECT_EQ(m_view->GetMode(), CControlView::kRunMode);
    m_frame->UpdateCommandStates();
    EXPECT_FALSE(mode->isChecked());
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(m_view->GetMode(), CControlView::kRunMode);
    EXPECT_FALSE(mode->isChecked());

    // In the runtime layout the view keeps its mode, and so does the button.
    SetRuntimeMode(true);
    mode->trigger();
    EXPECT_EQ(m_view->GetMode(), CControlView::kRunMode);
    EXPECT_FALSE(mode->isChecked());
    SetRuntimeMode(false);
}

// The picture a reviewer looks at: the main window with a component selected and the
// Properties pane filled. On a virtual display with a window manager (tools/xvfb-shot) the
// whole screen is taken as well, the window in its frame.
TEST_F(SelectionPanesTest, APictureOfTheFilledPropertiesPane) {
    m_frame->resize(1180, 780);
    m_frame->move(0, 0); // the frame's corner, so that a window manager's title bar shows too
    m_frame->Pane(CMainFrame::kPropertiesPane)->raise();
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ControlModifier, OnValue());
    ASSERT_EQ(m_document.GetSelection().GetSize(), 1u);
    ASSERT_TRUE(WaitUntil([&] { return m_properties->isVisible() && Grid()->topLevelItemCount() > 0; }));
    m_view->viewport()->repaint();
    const QString folder = QString::fromStdString(ScreenshotFolder());
    const QImage window = m_frame->grab().toImage();
    ASSERT_TRUE(window.save(folder + "/properties_pane.png"));
    // The pane's name box shows the component's name, on the picture too.
    const QRect nameBox(m_properties->findChild<QLineEdit*>("name")->mapTo(m_frame.get(), QPoint(0, 0)),
                        m_properties->findChild<QLineEdit*>("name")->size());
    ASSERT_TRUE(window.rect().contains(nameBox));
    bool text = false;
    for (int x = nameBox.left() + 2; x < nameBox.right() - 2 && !text; ++x)
        text = window.pixelColor(x, nameBox.center().y()).lightness() < 100;
    EXPECT_TRUE(text) << "the name is drawn";
    if (QGuiApplication::platformName() == "xcb") {
        // The window manager (another process) frames the window: taken once the frame it
        // gives the window has a title bar on the screen, drawn in other colours than the
        // bare screen's.
        QImage screen;
        const bool framed = WaitUntil(
            [&] {
                const int titleHeight = m_frame->windowHandle()->frameMargins().top();
                if (titleHeight <= 0) return false;
                screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                const QPoint title = m_frame->mapToGlobal(QPoint(m_frame->width() / 2, -titleHeight / 2));
                const QPoint bare(screen.width() - 1, screen.height() - 1);
                return screen.rect().contains(title) && screen.pixel(title) != screen.pixel(bare);
            },
            std::chrono::seconds(10));
        ASSERT_TRUE(screen.save(folder + "/properties_pane_screen.png"));
        EXPECT_TRUE(framed) << "no window manager's title bar over the window";
    }
}

} // namespace
