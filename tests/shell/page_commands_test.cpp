// The page view's editing commands as an application author meets them: keys, the two
// context menus, the clipboard, the grid prompt and the development-mode gate.
#include <QDropEvent>
#include <QImage>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "components/display_image_component.h"
#include "core/command_line.h"
#include "core/registry_settings.h"
#include "pages/component.h"
#include "pages/page.h"
#include "pages/ui/component_tracker.h"
#include "pages/ui/control_view.h"
#include "pages/ui/page_commands.h"
#include "platform/archive.h"
#include "platform/install_folder.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/shell_fixture.h"

namespace {

using namespace page_commands;

// Acts on the next popup menu of that object name once it shows, from the menu's own loop.
class CPopupWatcher : public QObject {
public:
    CPopupWatcher(const QString& name, std::function<void(QMenu*)> act)
        : QObject(qApp), m_name(name), m_act(std::move(act)) {
        // The menu does not exist yet when the watcher is made, so the filter goes on the
        // application, which sees the events of the widgets before they do.
        qApp->installEventFilter(this);
    }
    // The filter is taken off while the members still exist, so no event reaches a half-destroyed
    // watcher.
    ~CPopupWatcher() override { qApp->removeEventFilter(this); }
    bool Acted() const { return m_acted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        // Matching the Show event and the object name picks the menu; m_acted keeps a second popup
        // of that name from being worked too.
        if (!m_acted && menu && event->type() == QEvent::Show && menu->objectName() == m_name) {
            m_acted = true;
            // The Show event comes before the menu's loop is running, so the action is put off to
            // the loop's first turn. With the menu as context, the call is dropped if the menu
            // goes first, and the copied function does not depend on the watcher.
            QTimer::singleShot(0, menu, [menu, act = m_act] { act(menu); });
        }
        // The event is passed on, as the menu still has to handle its own showing.
        return false;
    }

private:
    QString m_name;
    std::function<void(QMenu*)> m_act;
    bool m_acted = false;
};

// The action of that id in the menu or its submenus, or null.
QAction* FindEntry(const QMenu& menu, int id) {
    for (QAction* action : menu.actions()) {
        // An entry is compared before its submenu is searched, and the search goes down depth
        // first, so the first match in menu order wins.
        if (ControlIdOf(action) == id) return action;
        if (action->menu())
            if (QAction* found = FindEntry(*action->menu(), id)) return found;
    }
    return nullptr;
}

// Each test starts with a shown, active main window, the focus on the page view and a cleared
// clipboard. Components are placed directly on the page, then commands are run by key, by menu or
// by id, and the outcome is read back through Rects, the selection and the clipboard.
class PageCommandsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        m_frame->show();
        m_frame->activateWindow();
        // Key clicks turn into commands through shortcuts, which need the window to be active;
        // going on without that would make the tests fail for no visible reason.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
        m_view = m_frame->findChild<CControlView*>();
        m_page = m_document.GetShownPages().at(0);
        m_view->setFocus();
        // The clipboard outlives the fixture, so what an earlier test copied would otherwise
        // decide whether paste is enabled.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override {
        SetRuntimeMode(false);
        // The grid size is static and is also stored in the settings, so it would carry over into
        // later tests.
        CComponentTracker::SetGridSize(1);
        ShellTest::TearDown();
    }

    // The rectangle gives edges, not a size: {10, 20, 50, 60} is 40 by 40. The page owns the
    // component; the pointer returned is borrowed.
    CComponent* Place(CRect rect) {
        CComponent* component = m_page->CreateComponent(0, rect.left, rect.top, rect.right, rect.bottom);
        EXPECT_NE(component, nullptr);
        return component;
    }
    // The rectangles come in the page's own order, so a pasted or duplicated component is found
    // behind the ones that were there before.
    std::vector<CRect> Rects() const {
        std::vector<CRect> rects;
        for (const auto& component : m_page->GetComponents()) rects.push_back(component->m_rect);
        return rects;
    }
    QWidget* Viewport() { return m_view->viewport(); }
    bool Checked(int id) {
        // The check marks are brought up to date here first, so the answer does not depend on when
        // the view last refreshed them.
        m_view->UpdateCommandStates();
        return m_view->Command(id)->isChecked();
    }
    // A right click at the viewport point; `act` works the menu of that name that opens.
    void RightClick(QPoint at, const char* menuName, std::function<void(QMenu*)> act) {
        CPopupWatcher watcher(menuName, std::move(act));
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, Viewport()->mapToGlobal(at));
        // The menu's loop runs inside this call, so by the time it returns the menu has been
        // worked and closed, and the watcher on the stack has lived long enough.
        QApplication::sendEvent(Viewport(), &event);
        EXPECT_TRUE(watcher.Acted()) << menuName;
    }
    // Chooses the entry as a user does: a click on it, in its submenu when it has one.
    static void Choose(QMenu* menu, int id) {
        QAction* action = FindEntry(*menu, id);
        ASSERT_NE(action, nullptr) << id;
        ASSERT_TRUE(action->isEnabled()) << id;
        // An entry of the menu itself gets a real click at its place. One in a submenu is
        // triggered directly, since the submenu is not open; that does not close the popup, so it
        // is closed by hand to end its loop.
        if (menu->actions().contains(action)) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
        action->trigger();
        menu->close();
    }
    QByteArray ClipboardComponents() {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        // An empty array stands both for no clipboard data and for data without the component
        // format.
        return data ? data->data(CControlView::kClipboardFormat) : QByteArray();
    }

    CControlView* m_view = nullptr;
    CPage* m_page = nullptr;
};

TEST_F(PageCommandsTest, CtrlDigitsArmDisarmAndReplaceThePendingType) {
    // The command ids whose check marks show pending types 1 and 4, armed by Ctrl+1 and Ctrl+4.
    constexpr int kValue = 32775, kGraph = 32782;
    QTest::keyClick(m_view, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(m_view->PendingComponentType(), 1);
    EXPECT_TRUE(Checked(kValue));
    // The same digit a second time disarms the type.
    QTest::keyClick(m_view, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(m_view->PendingComponentType(), 0);
    EXPECT_FALSE(Checked(kValue));

    QTest::keyClick(m_view, Qt::Key_1, Qt::ControlModifier);
    QTest::keyClick(m_view, Qt::Key_4, Qt::ControlModifier);
    // One type is pending at a time: the new digit takes over without the old one being disarmed
    // first.
    EXPECT_EQ(m_view->PendingComponentType(), 4);
    EXPECT_FALSE(Checked(kValue));
    EXPECT_TRUE(Checked(kGraph));
}

TEST_F(PageCommandsTest, TheGridPromptKeepsOneToAThousandTruncated) {
    // The rows run in order and share one grid, so a refused entry keeps what the row before it
    // left: nan ends at 1000. The range is checked before the fraction is cut: 1.9 becomes 1, but
    // 1000.5 is refused although it would cut down to 1000.
    const struct {
        const char* typed;
        const char* message; // "" for none
        int grid;
        const char* menuText;
    } cases[] = {
        {"0.5", "Grid spacing must be >= 1", 1, "Grid... (currently 1 pixel)"},
        {"1.9", "", 1, "Grid... (currently 1 pixel)"},
        {"1000", "", 1000, "Grid... (currently 1000 pixels)"},
        {"1000.5", "Grid spacing must be <= 1000", 1000, "Grid... (currently 1000 pixels)"},
        {"nan", "Grid spacing must be >= 1", 1000, "Grid... (currently 1000 pixels)"},
        {"7", "", 7, "Grid... (currently 7 pixels)"},
    };
    // A grid of 1, stored, whatever earlier runs left in the settings.
    CComponentTracker::SetGridSize(1);
    for (const auto& c : cases) {
        // Fresh for each row, so a row without a message leaves shown empty, which matches "".
        QString prompt, shown;
        // Both dialogs are armed before the command runs, since it does not return until the
        // prompt, and the alert a refused value brings, are closed.
        auto typing = WhenModal("CValuePromptDlg", [&](QWidget* dialog) {
            prompt = dialog->findChild<QLabel*>("prompt")->text();
            auto* edit = dialog->findChild<QLineEdit*>("value");
            // Typing then replaces the value already in the field instead of adding to it.
            edit->selectAll();
            QTest::keyClicks(edit, c.typed);
            QTest::mouseClick(dialog->findChild<QPushButton*>("ok"), Qt::LeftButton);
        });
        auto message = WhenModal("AlertMessage", [&](QWidget* box) {
            shown = static_cast<QMessageBox*>(box)->text();
            box->close();
        });
        m_view->RunCommand(kGrid);
        // A row without a message leaves this one still waiting; cancelled, it cannot catch a box
        // of a later row with references to variables that are gone.
        message->Cancel();
        EXPECT_TRUE(typing->load()) << c.typed;
        EXPECT_EQ(prompt, "Please enter new grid size (in pixels):");
        EXPECT_EQ(shown.toStdString(), c.message) << c.typed;
        EXPECT_EQ(CComponentTracker::GetGridSize(), c.grid) << c.typed;
        // The fallback of 0 lies outside the allowed grid, so a setting that was never stored
        // fails the check.
        EXPECT_EQ(GetRegistryNumber("GridSize", 0, ""), c.grid) << c.typed;
        m_view->UpdateCommandStates();
        EXPECT_EQ(m_view->Command(kGrid)->text().toStdString(), c.menuText) << c.typed;
        // A grid of 1 counts as no grid and is shown unchecked.
        EXPECT_EQ(m_view->Command(kGrid)->isChecked(), c.grid > 1) << c.typed;
    }
}

TEST_F(PageCommandsTest, ACopyWithNothingSelectedPutsAnEmptySelectionOnTheClipboard) {
    Place({10, 10, 50, 50});
    QGuiApplication::clipboard()->setText("older");
    // The command writes to the clipboard even without a selection. Two zero bytes differ from the
    // empty array that ClipboardComponents gives when the format is missing.
    m_view->RunCommand(kCopy);
    // The array of no components: a count of zero.
    EXPECT_EQ(ClipboardComponents(), QByteArray("\0\0", 2));
    EXPECT_EQ(m_page->GetComponents().size(), 1u);
}

TEST_F(PageCommandsTest, CutAndPasteGoThroughTheClipboard) {
    Place({10, 20, 50, 60});
    Place({100, 40, 130, 90});
    QTest::keyClick(m_view, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(m_document.GetSelection().GetSize(), 2u);
    // SetUp cleared the clipboard, so there is nothing to paste until the cut below.
    EXPECT_FALSE(m_view->Command(kPaste)->isEnabled());
    QTest::keyClick(m_view, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(m_page->GetComponents().empty());
    EXPECT_FALSE(ClipboardComponents().isEmpty());
    // The test does not refresh the command states itself here, unlike in Checked: the cut alone
    // has to enable paste.
    EXPECT_TRUE(m_view->Command(kPaste)->isEnabled());

    // Ctrl+V puts them back where they were cut, selected.
    QTest::keyClick(m_view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Rects(), (std::vector<CRect>{{10, 20, 50, 60}, {100, 40, 130, 90}}));
    EXPECT_EQ(m_document.GetSelection().GetSize(), 2u);

    // The page menu's paste puts the corner of their union at the right click.
    RightClick({300, 200}, "pageViewMenu", [](QMenu* menu) { Choose(menu, kPasteAtPoint); });
    ASSERT_EQ(m_page->GetComponents().size(), 4u);
    // The cut rectangles span {10, 20, 130, 90}, so its corner moves from (10, 20) to (300, 200)
    // and both copies shift by 290 and 180. The second goes from {100, 40, 130, 90} to {390, 220,
    // 420, 270}, which keeps their distance. The clipboard still held the pair after the first
    // paste.
    EXPECT_EQ(Rects()[2], CRect(300, 200, 340, 240));
    EXPECT_EQ(Rects()[3], CRect(390, 220, 420, 270));
}

TEST_F(PageCommandsTest, PastingWithoutComponentsOnTheClipboardSaysSo) {
    // The clipboard is not empty, but it lacks both the component format and a picture.
    QGuiApplication::clipboard()->setText("just text");
    QString shown;
    auto message = WhenModal("AlertMessage", [&](QWidget* box) {
        shown = static_cast<QMessageBox*>(box)->text();
        box->close();
    });
    m_view->RunCommand(kPaste);
    // If no box came up, the wait ends here, and the comparison below then fails on an empty text.
    message->Cancel();
    EXPECT_EQ(shown, "Failed to get Clipboard data!");
    EXPECT_TRUE(m_page->GetComponents().empty());
}

TEST_F(PageCommandsTest, APictureOnTheClipboardPastesASymbolAndNoComponents) {
    Place({10, 20, 50, 60});
    m_view->RunCommand(kSelectAll);
    m_view->RunCommand(kCopy);
    auto* data = new QMimeData;
    // The bytes are read while the copy is still on the clipboard; setMimeData below replaces it.
    // The new data then offers components and a picture at once.
    data->setData(CControlView::kClipboardFormat, ClipboardComponents());
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    data->setImageData(picture);
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    m_view->RunCommand(kPaste);
    // The placed component and the symbol: pasting the components as well would have made three.
    ASSERT_EQ(m_page->GetComponents().size(), 2u);
    // The Edit menu's paste puts the symbol, of the picture's size, at 10, 10.
    auto* symbol = dynamic_cast<CDisplayImageComponent*>(m_page->GetComponents()[1].get());
    ASSERT_NE(symbol, nullptr);
    // The picture is 4 by 4, so the edges are 10 + 4 = 14.
    EXPECT_EQ(symbol->m_rect, CRect(10, 10, 14, 14));
    EXPECT_EQ(symbol->m_imageStates.size(), 1u);
}

TEST_F(PageCommandsTest, TheDateAndTimeCommandMakesItsComponentAtTheRightClick) {
    RightClick({120, 80}, "pageViewMenu", [](QMenu* menu) { Choose(menu, 33215); });
    ASSERT_EQ(m_page->GetComponents().size(), 1u);
    // The click gives the upper left corner; the component is 330 wide and 24 high, so it reaches
    // to 450 and 104.
    EXPECT_EQ(Rects()[0], CRect(120, 80, 450, 104));
    ASSERT_EQ(m_document.GetSelection().GetSize(), 1u);
    // The new component is the whole selection, ready for the next command.
    EXPECT_EQ(m_document.GetSelection()[0]->m_rect, CRect(120, 80, 450, 104));
    EXPECT_TRUE(m_document.IsModified());
}

TEST_F(PageCommandsTest, ARightClickOverTheSelectionOpensTheComponentMenu) {
    // The first rectangle contains the point (30, 30) of the right click, which makes it a click
    // on the selection rather than on empty page.
    Place({10, 10, 60, 60});
    Place({200, 10, 260, 60});
    m_view->RunCommand(kSelectAll);
    // "Align Right" from the component menu: the second lines up with the first.
    RightClick({30, 30}, "componentMenu", [](QMenu* menu) { Choose(menu, kAlignRight); });
    // The second component's right edge goes from 260 to the first one's 60, a shift of -200. Its
    // width of 60 stays, so its left edge lands at 0.
    EXPECT_EQ(Rects()[1], CRect(0, 10, 60, 60));
}

// What a development command could change.
struct SPageState {
    std::vector<CRect> rects;
    // The selection is compared by its size alone; which components are in it is not recorded.
    size_t selected;
    int pending;
    int modified;
    int mode;
    int grid;
    bool locked;
    QByteArray clipboard;
    // The comparison goes through the members one by one, so a field added to this struct is
    // compared without further changes.
    bool operator==(const SPageState&) const = default;
};

TEST_F(PageCommandsTest, DevelopmentCommandsDoNothingInRuntimeMode) {
    Place({10, 10, 60, 60});
    Place({200, 10, 260, 60});
    Place({100, 100, 120, 140});
    m_view->RunCommand(kSelectAll);
    m_view->RunCommand(kCopy);
    // The selection now has two components while the page and the clipboard have three, so
    // selecting all or copying again would show up as a change.
    m_document.GetSelection().RemoveAt(2);
    // Placing the components may have marked the document; from 0, a command that marks it again
    // is noticed.
    m_document.SetModifiedFlag(0);
    // Runtime mode comes after the preparations, since the commands used there are to take effect.
    SetRuntimeMode(true);
    // The context point over empty space (no menu opens in runtime mode).
    QContextMenuEvent aim(QContextMenuEvent::Mouse, {400, 300}, Viewport()->mapToGlobal(QPoint(400, 300)));
    // Sent directly, because RightClick expects a menu to open and would fail here. The point is
    // given so that commands placing something at the click have a place to use.
    QApplication::sendEvent(Viewport(), &aim);

    std::vector<int> ids;
    // The ids come from the command tables themselves, so a development command added to a table
    // is covered here too.
    for (const SCommand& command : Commands())
        if (command.development) ids.push_back(command.id);
    for (const SPendingType& pending : PendingTypes()) ids.push_back(pending.id);
    for (const SCreation& creation : Creations()) ids.push_back(creation.id);
    for (const SInstrument& instrument : Instruments()) ids.push_back(instrument.id);
    // User components have ids of their own outside these tables, so the first of them is added by
    // hand.
    ids.push_back(kFirstUserComponent);

    const auto state = [&] {
        return SPageState{Rects(),  m_document.GetSelection().GetSize(), m_view->PendingComponentType(),
                          m_document.IsModified(), m_view->GetMode(), CComponentTracker::GetGridSize(),
                          m_view->IsMovementLocked(), ClipboardComponents()};
    };
    const SPageState before = state();
    for (const int id : ids) {
        m_view->RunCommand(id);
        // Compared after each command, so a failure names the id that caused it instead of a later
        // one.
        EXPECT_TRUE(state() == before) << id;
    }
    // The same keys do nothing either.
    QTest::keyClick(m_view, Qt::Key_D, Qt::ControlModifier);
    // In development mode, Ctrl+D duplicates the selection and Shift+Delete removes it, as the
    // next test shows, so either one would change the rectangles.
    QTest::keyClick(m_view, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_TRUE(state() == before);
}

TEST_F(PageCommandsTest, KeysRunTheirCommandsInDevelopmentMode) {
    Place({10, 10, 60, 60});
    QTest::keyClick(m_view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_view, Qt::Key_D, Qt::ControlModifier);
    // The copy lies 16 pixels lower and is selected alone.
    EXPECT_EQ(Rects(), (std::vector<CRect>{{10, 10, 60, 60}, {10, 26, 60, 76}}));
    ASSERT_EQ(m_document.GetSelection().GetSize(), 1u);
    // The selection is the copy alone, so the original stays on the page.
    QTest::keyClick(m_view, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(Rects(), (std::vector<CRect>{{10, 10, 60, 60}}));
}

TEST_F(PageCommandsTest, ChangePageMovesTheSelectionToThePageChosen) {
    // The pointer is kept to show at the end that the very same object changed pages, not a copy
    // of it.
    CComponent* moved = Place({10, 10, 60, 60});
    Place({100, 10, 160, 60});
    m_document.AddPage("Second", "", 500, 0xFFFFFF, 0);
    // The other component stays unselected and must remain on the first page.
    m_document.GetSelection().Add(moved);
    QStringList offered;
    auto choosing = WhenModal("160", [&](QWidget* dialog) {
        auto* list = dialog->findChild<QListWidget*>("pages");
        for (int i = 0; i < list->count(); ++i)
            offered << list->item(i)->text();
        // The added page is last in the list, so the last row chooses it.
        list->setCurrentRow(list->count() - 1);
        QTest::mouseClick(dialog->findChild<QPushButton*>("ok"), Qt::LeftButton);
    });
    // The key click returns after the dialog has closed, so the choice had to be armed before it.
    QTest::keyClick(m_view, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    choosing->Cancel();
    ASSERT_TRUE(choosing->load());
    EXPECT_EQ(offered.last(), "Second");
    EXPECT_EQ(Rects(), (std::vector<CRect>{{100, 10, 160, 60}}));
    CPage* second = nullptr;
    int index = -1;
    // FindPage hands back the page through its second argument; without a hit, second would still
    // be null when it is used below.
    ASSERT_TRUE(m_document.FindPage("Second", second, index));
    ASSERT_EQ(second->GetComponents().size(), 1u);
    EXPECT_EQ(second->GetComponents()[0].get(), moved);
}

TEST_F(PageCommandsTest, TheGlobalLockIsCheckedWhileOn) {
    // The command is a toggle: the first run locks movement and the second releases it.
    m_view->RunCommand(kGlobalLock);
    EXPECT_TRUE(m_view->IsMovementLocked());
    EXPECT_TRUE(Checked(kGlobalLock));
    m_view->RunCommand(kGlobalLock);
    EXPECT_FALSE(m_view->IsMovementLocked());
    EXPECT_FALSE(Checked(kGlobalLock));
}

TEST_F(PageCommandsTest, ThePageMenuOffersUserComponentsByGroupAndPlacesACopyAtTheClick) {
    CTempDir folder;
    const std::string saved = GetInstallationFolder();
    SetInstallationFolder(folder.Path());
    // Files load in name order: Fan, Gate, Lamp, Pump.
    const struct {
        // The table is not in load order. Ids follow the load order instead, counted from 50000:
        // Fan 50000, Gate 50001, Lamp 50002, Pump 50003.
        const char* file;
        const char* name;
        const char* group;
        int32_t width;
    } files[] = {{"Lamp.kvc", "Lamp", "", 30},
                 {"Fan_Motors.kvc", "Fan", "Motors", 40},
                 {"Gate_Valves.kvc", "Gate", "Valves", 50},
                 {"Pump_motors.kvc", "Pump", "motors", 60}};
    for (const auto& f : files) {
        CComponent component;
        component.SetName(f.name);
        component.m_strCategory = f.group;
        // The height is 20 for all of them and the widths differ, so the rectangle placed at the
        // end tells which component was used.
        component.m_rect = {5, 5, 5 + f.width, 25};
        auto archive = CArchive::OpenFile(folder.Path() + f.file, CArchive::store);
        archive->WriteObject(&component);
        // Closed before the folder is loaded, so the files are complete when they are read.
        archive->Close();
    }
    m_document.LoadUserComponents();
    // Put back before the first ASSERT, so a failing check cannot leave later tests with the
    // temporary folder.
    SetInstallationFolder(saved);
    ASSERT_EQ(m_document.GetUserComponentCount(), 4u);

    std::vector<std::string> entries;
    RightClick({150, 120}, "pageViewMenu", [&](QMenu* menu) {
        // The picture is taken in the callback, while the menu is still open.
        menu->grab().save(QString::fromStdString(ScreenshotFolder() + "/page_menu_user_components.png"));
        // After the page's own entries: a separator, Lamp, then the groups as first seen.
        const QList<QAction*> actions = menu->actions();
        // The last four entries are the separator, Lamp and the submenus Motors and Valves.
        const qsizetype first = actions.size() - 4;
        ASSERT_TRUE(actions[first]->isSeparator());
        for (qsizetype i = first + 1; i < actions.size(); ++i) {
            QAction* action = actions[i];
            std::string entry = action->text().toStdString();
            // A submenu becomes one string with its members behind its name, as in "Motors
            // Fan=50000 Pump=50003". Pump's group "motors" joins the "Motors" that Fan brought
            // first, so case does not matter and the first spelling is shown.
            if (action->menu())
                for (QAction* member : action->menu()->actions())
                    entry += " " + member->text().toStdString() + "=" + std::to_string(ControlIdOf(member));
            else
                entry += "=" + std::to_string(ControlIdOf(action));
            entries.push_back(entry);
        }
        // Pump sits in the Motors submenu, so Choose triggers it directly and closes the menu.
        Choose(menu, 50003);
    });
    EXPECT_EQ(entries, (std::vector<std::string>{"Lamp=50002", "Motors Fan=50000 Pump=50003", "Valves Gate=50001"}));
    ASSERT_EQ(m_page->GetComponents().size(), 1u);
    EXPECT_EQ(m_page->GetComponents()[0]->GetName(), "Pump");
    // Pump is 60 by 20, so from the click at (150, 120) it reaches to (210, 140); its stored
    // corner at (5, 5) plays no part.
    EXPECT_EQ(Rects()[0], CRect(150, 120, 210, 140));
}

TEST_F(PageCommandsTest, UserComponentsWithAGroupGoIntoOneSubmenuPerGroup) {
    QMenu menu;
    menu.addAction("first");
    // An id is 50000 plus the position in this list, whatever the group: E is fifth and gets
    // 50004, although it is shown second.
    AppendUserComponents(menu, {{"A", ""}, {"B", "Pumps"}, {"C", "Valves"}, {"D", "PUMPS"}, {"E", ""}});
    const QList<QAction*> entries = menu.actions();
    // The entry already there, the separator, A and E without a group, then the submenus Pumps and
    // Valves.
    ASSERT_EQ(entries.size(), 6);
    EXPECT_TRUE(entries[1]->isSeparator());
    const auto describe = [](QAction* action) {
        return action->text().toStdString() + " " + std::to_string(ControlIdOf(action));
    };
    EXPECT_EQ(describe(entries[2]), "A 50000");
    EXPECT_EQ(describe(entries[3]), "E 50004");
    ASSERT_TRUE(entries[4]->menu() && entries[5]->menu());
    EXPECT_EQ(entries[4]->text(), "Pumps");
    EXPECT_EQ(entries[5]->text(), "Valves");
    const QList<QAction*> pumps = entries[4]->menu()->actions();
    // "PUMPS" joins the group first written as "Pumps" and makes no submenu of its own.
    ASSERT_EQ(pumps.size(), 2);
    EXPECT_EQ(describe(pumps[0]), "B 50001");
    EXPECT_EQ(describe(pumps[1]), "D 50003");
    EXPECT_EQ(describe(entries[5]->menu()->actions().at(0)), "C 50002");

    QMenu none;
    // With no user components the menu stays as it was, without even a separator.
    AppendUserComponents(none, {});
    EXPECT_TRUE(none.actions().isEmpty());
}

} // namespace

// --- Pictures become symbols -----------------------------------------------------------------------

TEST_F(PageCommandsTest, ADroppedPictureBecomesASymbolOfItsSizeAtTheDropPoint) {
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(Qt::green);
    // The drag events hold a pointer to this data and do not own it, so it has to outlive both of
    // them.
    QMimeData dropped;
    dropped.setImageData(picture);
    QDragEnterEvent enter(QPoint(30, 40), Qt::CopyAction, &dropped, Qt::LeftButton, {});
    // The enter event comes first, as in a real drag, where a widget that refuses it is not sent
    // the drop.
    QApplication::sendEvent(Viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(30, 40), Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QApplication::sendEvent(Viewport(), &drop);
    ASSERT_EQ(m_page->GetComponents().size(), 1u);
    auto* symbol = dynamic_cast<CDisplayImageComponent*>(m_page->GetComponents()[0].get());
    ASSERT_NE(symbol, nullptr);
    // The drop point is the upper left corner: 30 + 120 = 150 and 40 + 80 = 120.
    EXPECT_EQ(symbol->m_rect, CRect(30, 40, 150, 120));

    // Text is no picture.
    QMimeData text;
    text.setText("words");
    QDragEnterEvent refused(QPoint(30, 40), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(Viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}
