// The edit boxes and the date and time component as an operator meets them in the page
// view and in a popup page window: clicks, typing, Enter, leaving, the Set button, the
// "OnKeyDown" event, and a picture of them being edited.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/colors.h"
#include "components/date_time_component.h"
#include "components/date_time_value.h"
#include "components/edit_box_component.h"
#include "components/progress_component.h"
#include "components/ui/component_date_time_ctrl.h"
#include "components/ui/component_edit.h"
#include "core/alert_queue.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "pages/page.h"
#include "pages/ui/control_view.h"
#include "pages/ui/popup_page_wnd.h"
#include "sequences/sequence.h"
#include "sequences/sequence_list.h"
#include "tests/components/component_fixture.h"
#include "tests/support/script_text.h"

namespace {

// The widgets need the application object to be a QApplication: it is made before any
// test of the program makes a plain GUI application.
class CWidgetApplication : public testing::Environment {
public:
    // An application that already exists is kept. The final 0 in setenv lets a platform chosen in
    // the environment win over "offscreen", and the variable has to be set before the QApplication
    // is constructed, which is when Qt picks its platform. QApplication keeps references to argc
    // and argv, so they are static and outlive this call.
    void SetUp() override {
        if (QCoreApplication::instance()) return;
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "test_components";
        static char* argv[] = {name, nullptr};
        static QApplication* application = new QApplication(argc, argv);
        (void)application;
    }
};
// The registration runs during static initialisation, before the tests start. GoogleTest takes
// ownership of the environment object, so nothing here deletes it.
testing::Environment* const g_widgets = testing::AddGlobalTestEnvironment(new CWidgetApplication);

// Read by the view's refresh thread while the test advances it.
std::atomic<double> g_now{1000};
double TestClock() { return g_now.load(); }

// Runs the event loop until the condition holds or the bound passes.
bool WaitUntil(const std::function<bool()>& condition) {
    // The bound uses the steady clock, not the test clock, which stands still unless a test
    // advances it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // processEvents returns once nothing is pending, so the loop keeps polling until the
        // condition holds or the time is up.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Shows a real page view on the first page of the document and drives it with simulated mouse and
// key events. The view draws by the test clock, so a test decides when a draw happens by calling
// Paint, and can look at the state before and after it.
class HostedEditorsTest : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        // The clock is replaced before the view exists and put back in TearDown after the view is
        // gone, so it does not change while the view's refresh thread may be reading it.
        CControlView::SetClockForTesting(&TestClock);
        m_view = std::make_unique<CControlView>(m_doc);
        m_view->resize(520, 300);
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        m_page = m_doc.GetShownPages().at(0);
        ASSERT_EQ(m_doc.GetConnectionList().GetGlobalVariables().DeclareVariable("Target", 0, 1, 0), 1);
        ASSERT_EQ(m_doc.GetConnectionList().GetGlobalVariables().DeclareVariable("Stamp", 0, 0, 0), 1);
        // Drops alerts left from the setup, so that Printed returns what the test itself caused.
        DrainAlertQueue();
    }
    void TearDown() override {
        // The popup shows the same page and its components, so it is closed before the view and
        // the document go away.
        m_page->ClosePopup();
        m_view.reset();
        CControlView::SetClockForTesting(nullptr);
        ComponentTest::TearDown();
    }

    // Makes a component, binds it to its target and puts it on the page. The date and time
    // component writes to the number Stamp, the edit boxes to the text variable Target. The page
    // and the caller share ownership, so a test can still inspect a component that it has
    // detached.
    template <class Kind> std::shared_ptr<Kind> Add(const CRect& rect) {
        auto component = std::make_shared<Kind>();
        component->m_rect = rect;
        component->SetChannel.SetText(std::is_same_v<Kind, CDateTimeComponent> ? "Stamp" : "Target");
        component->InitProperties();
        m_page->AddComponent(component);
        return component;
    }
    // Paints the whole view now, past the paint throttle.
    void Paint() {
        // The separate load and store lose no update, because the test thread is the only writer;
        // the refresh thread just reads.
        g_now.store(g_now.load() + 1);
        // repaint draws before it returns, unlike update, so the results can be checked on the
        // next line.
        m_view->viewport()->repaint();
    }
    // A click followed by a draw. A test that needs the state between the two calls mouseClick
    // directly.
    void Click(QPoint at) {
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        Paint();
    }
    static QWidget* Focused() { return QApplication::focusWidget(); }
    // Gives null while the box has no editor for the page view; the tests paint once before they
    // use it. The cast is unchecked and relies on edit boxes holding a CComponentEdit.
    static CComponentEdit* Editor(CEditBoxComponent& box) { return static_cast<CComponentEdit*>(box.m_viewControl.get()); }
    std::string Target() { return EvalScriptText("Target"); }
    // Adds a sequence with the event's name to the Local connection. A failed ASSERT leaves this
    // helper but not the test that called it.
    void AddEvent(const std::string& name, const std::string& source) {
        CConnection* local = nullptr;
        ASSERT_TRUE(m_doc.GetConnectionList().FindConnection("Local", local));
        ASSERT_TRUE(local->GetSequenceList().AddSequence(name));
        local->GetSequenceList().FindSequence(name)->SetSource(source);
    }
    // Reading empties the queue, so a call returns the alerts raised since the call before it.
    std::vector<std::string> Printed() {
        std::vector<std::string> texts;
        for (const SAlertEntry& alert : DrainAlertQueue()) texts.push_back(alert.text);
        return texts;
    }

    std::unique_ptr<CControlView> m_view;
    // Belongs to the document of the base fixture and is not released here.
    CPage* m_page = nullptr;
};

TEST_F(HostedEditorsTest, EnterInASingleLineBoxSubmitsWhatWasTyped) {
    auto box = Add<CSingleEditBoxComponent>({100, 40, 250, 56});
    box->DoOnCR = 1;
    Paint();
    ASSERT_NE(Editor(*box), nullptr);
    EXPECT_FALSE(Editor(*box)->Widget()->isVisible()) << "hidden until the box is clicked";

    Click({150, 48});
    QWidget* editor = Editor(*box)->Widget();
    ASSERT_EQ(Focused(), editor);
    EXPECT_TRUE(editor->isVisible());
    // The box is given by its edges and the geometry by its size: 250 - 100 = 150 wide and 56 - 40
    // = 16 high.
    EXPECT_EQ(editor->geometry(), QRect(100, 40, 150, 16));
    QTest::keyClicks(Focused(), "12.5");
    EXPECT_EQ(box->Contents(), "12.5") << "every change reaches the contents";
    EXPECT_EQ(Target(), "");
    // No draw follows the key, so Enter has to submit at once. Leaving the box, in contrast, waits
    // for the next draw.
    QTest::keyClick(Focused(), Qt::Key_Return);
    EXPECT_EQ(Target(), "12.5");
    EXPECT_EQ(Focused(), editor) << "the editor keeps the focus";
}

TEST_F(HostedEditorsTest, EnterWithoutTypingSubmitsOnlyWhenChangesDoNotMatter) {
    for (const int32_t onlyIfChanged : {1, 0}) {
        ASSERT_EQ(RunScriptText("Target = \"none\""), "ok");
        // The first box stays on the page, so the second gets a place of its own: the tops are 70
        // for the value 1 and 40 for the value 0.
        auto box = Add<CSingleEditBoxComponent>({100, 40 + 30 * onlyIfChanged, 250, 56 + 30 * onlyIfChanged});
        box->DoOnCR = 1;
        box->OnlyIfChanged = onlyIfChanged;
        box->SetContents("as it was");
        Paint();
        Click({120, box->m_rect.top + 8});
        ASSERT_EQ(Focused(), Editor(*box)->Widget());
        QTest::keyClick(Focused(), Qt::Key_Return);
        EXPECT_EQ(Target(), onlyIfChanged ? "none" : "as it was") << onlyIfChanged;
    }
}

TEST_F(HostedEditorsTest, AClickOutsideSubmitsAtTheNextDraw) {
    auto box = Add<CSingleEditBoxComponent>({100, 40, 250, 56});
    box->DoOnCR = 1;
    Paint();
    Click({150, 48});
    QTest::keyClicks(Focused(), "3");
    // Click would paint straight away and hide the moment this test is about, when the focus has
    // already gone to the view but nothing has been submitted.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, {400, 200});
    EXPECT_EQ(Focused(), m_view.get());
    EXPECT_EQ(Target(), "") << "nothing before the draw";
    Paint();
    EXPECT_EQ(Target(), "3");
    EXPECT_FALSE(Editor(*box)->Widget()->isVisible());
    // Once left, a second draw submits nothing more.
    ASSERT_EQ(RunScriptText("Target = \"\""), "ok");
    Paint();
    EXPECT_EQ(Target(), "");
}

TEST_F(HostedEditorsTest, EnterInAMultiLineBoxStartsALine) {
    auto box = Add<CEditBoxComponent>({100, 40, 250, 90});
    // DoOnCR is on, to show that it does not make Enter submit in a box of several lines.
    box->DoOnCR = 1;
    Paint();
    Click({150, 48});
    ASSERT_NE(qobject_cast<QPlainTextEdit*>(Focused()), nullptr);
    QTest::keyClicks(Focused(), "a");
    QTest::keyClick(Focused(), Qt::Key_Return);
    QTest::keyClicks(Focused(), "b");
    // The line break goes into the contents as "\r\n", whatever the widget uses inside.
    EXPECT_EQ(box->Contents(), "a\r\nb");
    EXPECT_EQ(Target(), "");
}

TEST_F(HostedEditorsTest, AReadOnlyBoxChangesNothing) {
    auto box = Add<CSingleEditBoxComponent>({100, 40, 250, 56});
    box->strExpression = "1";
    // Both triggers are on and unchanged contents count, so the read-only state is what must stop
    // each way of submitting.
    box->DoOnCR = 1;
    box->DoOnSet = 1;
    box->OnlyIfChanged = 0;
    box->strSetButtonCaption = "Set";
    box->SetContents("fixed");
    box->m_invalidBackColors = {new CColors(KvRgb(200, 200, 200), 0)};
    Paint();
    Click({150, 48});
    ASSERT_EQ(Focused(), Editor(*box)->Widget());
    // Read as a Qt property, which works without knowing which widget class the editor is.
    EXPECT_TRUE(Focused()->property("readOnly").toBool());
    EXPECT_EQ(Focused()->palette().color(QPalette::Base), QColor(200, 200, 200));
    QTest::keyClicks(Focused(), "x");
    QTest::keyClick(Focused(), Qt::Key_Return);
    EXPECT_EQ(box->Contents(), "fixed");
    const CRect button = box->m_setButtonRect;
    // Pressing the button also takes the operator out of the editor, so the paint that follows
    // gives a submit on leaving its chance as well.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, {button.left + 3, button.top + 3});
    Paint();
    m_doc.SubmitPage(m_page->GetName());
    // One check covers Enter, the Set button, leaving the box and submitting the page, as any of
    // them would have left "fixed" in Target.
    EXPECT_EQ(Target(), "");
}

TEST_F(HostedEditorsTest, EveryKeyRunsOnKeyDownFirstReadOnlyBoxesToo) {
    // The event prints the key code, then Shift and Ctrl as one digit each: "down 65 10" is the A
    // key with Shift held and Ctrl not.
    AddEvent("OnKeyDown", "? \"down \" + Key + \" \" + Shift + Ctrl");
    for (const char* readOnly : {"0", "1"}) {
        auto box = Add<CSingleEditBoxComponent>({100, 40, 250, 56});
        box->strExpression = readOnly;
        Paint();
        Click({150, 48});
        ASSERT_EQ(Focused(), Editor(*box)->Widget()) << readOnly;
        QTest::keyClick(Focused(), 'A', Qt::ShiftModifier);
        // The Shift key comes down first, with its own code.
        EXPECT_EQ(Printed(), (std::vector<std::string>{"down 16 10", "down 65 10"})) << readOnly;
        // The event ran for both boxes, but the letter reaches the contents of the editable one
        // alone.
        EXPECT_EQ(box->Contents(), readOnly[0] == '0' ? "A" : "");
        // The next turn puts its box in the same rectangle, so this one has to leave the page
        // first.
        m_page->DetachComponent(box.get());
    }
}

TEST_F(HostedEditorsTest, APickedDateWaitsForTheSetButton) {
    auto dt = Add<CDateTimeComponent>({60, 100, 360, 124});
    dt->Contents = 0;
    Paint();
    ASSERT_NE(dt->m_datePicker, nullptr);
    // The 1 is a marker: as long as Stamp still reads 1, nothing has been written.
    ASSERT_EQ(RunScriptText("Stamp = 1"), "ok");
    // A click on the date field gives it the focus; the calendar picks 5 June.
    Click({100, 112});
    auto* date = static_cast<CComponentDateTimeCtrl&>(*dt->m_datePicker).Widget();
    ASSERT_TRUE(dt->m_datePicker->HasFocus());
    EXPECT_TRUE(date->isVisible());
    QCalendarWidget* calendar = date->calendarWidget();
    ASSERT_NE(calendar, nullptr);
    calendar->setSelectedDate(QDate(2026, 6, 5));
    // Selecting a date in code does not emit activated, so the signal is emitted by hand to stand
    // for the operator's choice.
    emit calendar->activated(QDate(2026, 6, 5));
    EXPECT_EQ(date->date(), QDate(2026, 6, 5));
    // Dividing and multiplying by 86400 in whole numbers cuts off the time of day, so the dates
    // are compared at midnight and the time field does not matter.
    EXPECT_EQ(static_cast<int64_t>(dt->Contents) / 86400 * 86400, CombinePickerTimes(date->dateTime().toSecsSinceEpoch(), 0, false));
    EXPECT_EQ(EvalScriptText("Stamp"), "1") << "a pick alone writes nothing";

    Paint();
    const CRect button = dt->m_setButtonRect;
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, {button.left + 3, button.top + 3});
    EXPECT_EQ(std::stod(EvalScriptText("Stamp")), dt->Contents);

    // The marker is put back, because Stamp already holds the value that the submit is going to
    // write.
    ASSERT_EQ(RunScriptText("Stamp = 1"), "ok");
    dt->DoOnSet = 0;
    m_doc.SubmitPage(m_page->GetName());
    EXPECT_EQ(std::stod(EvalScriptText("Stamp")), dt->Contents) << "Submit writes whatever DoOnSet holds";
}

TEST_F(HostedEditorsTest, APopupWindowEditsThroughSecondEditors) {
    auto box = Add<CSingleEditBoxComponent>({20, 20, 170, 36});
    box->DoOnCR = 1;
    Paint();
    m_page->PopupModeless(-1, -1, -1, -1, 0);
    auto* window = dynamic_cast<CPopupPageWnd*>(m_page->GetOpenPopup());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    // The point lies within the box's own rectangle, 20 to 170 across and 20 to 36 down: the popup
    // uses the same positions as the page.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, {60, 28});
    ASSERT_NE(box->m_popupControl, nullptr);
    EXPECT_EQ(box->m_popupControl->Parent(), window);
    // The focus arrives through the event loop once the window is active. The keys go to whatever
    // has the focus, so typing earlier could miss this editor.
    ASSERT_TRUE(WaitUntil([&] { return box->m_popupControl->HasFocus(); }));
    QTest::keyClicks(Focused(), "7");
    QTest::keyClick(Focused(), Qt::Key_Return);
    EXPECT_EQ(Target(), "7");
    EXPECT_FALSE(Editor(*box)->Widget()->isVisible()) << "the page view's editor stays hidden";
}

TEST_F(HostedEditorsTest, APictureOfTheComponentsBeingEdited) {
    auto box = Add<CSingleEditBoxComponent>({110, 30, 260, 46});
    box->strCaption = "Setpoint";
    box->strUnits = "C";
    box->DoOnSet = 1;
    box->strSetButtonCaption = "Set";
    box->SetContents("21.5");
    auto password = Add<CPasswordEditBoxComponent>({110, 70, 260, 86});
    password->strCaption = "Password";
    password->strUnits.clear();
    password->SetContents("secret");
    auto dt = Add<CDateTimeComponent>({110, 110, 410, 134});
    dt->strCaption = "Start";
    // The first number is a whole number of days, 20609 times 86400, and 52200 seconds add
    // fourteen and a half hours.
    dt->Contents = 1780617600 + 52200;
    auto bar = std::make_shared<CProgressComponent>();
    bar->m_rect = {20, 160, 420, 190};
    bar->strExpression = "64";
    m_page->AddComponent(bar);
    auto smooth = std::make_shared<CProgressComponent>();
    smooth->m_rect = {450, 20, 480, 280};
    smooth->strExpression = "30";
    smooth->Smooth = 1;
    smooth->Vertical = 1;
    m_page->AddComponent(smooth);
    Paint();
    Click({150, 38});
    // End moves the caret behind the text, so the "0" is appended and gives "21.50" wherever the
    // click landed.
    QTest::keyClick(Focused(), Qt::Key_End);
    QTest::keyClicks(Focused(), "0");
    Paint();

    // The grab renders the child widgets too, so the open editor is part of the picture.
    const QImage image = m_view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(image.save(QString::fromStdString(ScreenshotFolder() + "/edit_boxes_page.png")));
    EXPECT_EQ(box->Contents(), "21.50");
    EXPECT_EQ(PixelAt(image, 22, 175), KvRgb(0, 0, 200)) << "the bar's first block";
    // The bar is 400 wide, and 64 percent of that ends at 20 + 256 = 276, well short of 410.
    EXPECT_EQ(PixelAt(image, 410, 175), KvRgb(212, 208, 200)) << "past 64 of 100";
    EXPECT_EQ(PixelAt(image, 465, 270), KvRgb(0, 0, 200)) << "the vertical bar from the bottom";
    // The vertical bar is 260 high and 30 percent is 78, so it is filled from 280 up to 202. The
    // point at 270 is inside and the one at 30 is not.
    EXPECT_EQ(PixelAt(image, 465, 30), KvRgb(212, 208, 200));
    EXPECT_EQ(PixelAt(image, box->m_setButtonRect.right - 3, box->m_setButtonRect.bottom - 3), KvRgb(160, 160, 160));
}

} // namespace
