// Adding a page from the workspace tree as a user does it: the page folder's menu, the
// page properties dialog with its colour button, and the messages for bad page names.
#include <QCheckBox>
#include <QColorDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "pages/page.h"
#include "pages/ui/page_properties_dlg.h"
#include "shell/controls/color_button.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/workspace_tree_fixture.h"

namespace {

// Runs the step on the window that the next modal loop shows (a menu or a dialog), from
// inside that loop.
void OnNextModal(std::function<void(QWidget*)> step) {
    // A zero timer runs its step only when an event loop next turns, so the step must be queued
    // before the call that opens the window: that call blocks, and its own loop then runs the
    // step.
    QTimer::singleShot(0, [step = std::move(step)] {
        // A menu is a popup and not a modal widget, so popups are asked for first. A menu open
        // over a dialog would also win here.
        QWidget* window = QApplication::activePopupWidget();
        if (!window) window = QApplication::activeModalWidget();
        if (!window) {
            ADD_FAILURE() << "no modal window";
            return;
        }
        step(window);
    });
}

// Presses OK with the name typed; the text of the message box that this shows (it is
// closed), when one is expected.
QString OkWithName(QWidget* dialog, const QString& name, bool expectMessage) {
    TypeInto(dialog, "name", name);
    QString message;
    // The answer to the message box is queued before OK is pressed, because the press does not
    // return while the box is open. By the return below, the text has been filled in; without an
    // expected message it stays empty.
    if (expectMessage)
        OnNextModal([&](QWidget* box) {
            auto* messageBox = qobject_cast<QMessageBox*>(box);
            ASSERT_NE(messageBox, nullptr);
            message = messageBox->text();
            messageBox->accept();
        });
    ClickButtonOf(dialog, "ok");
    return message;
}

// Picks the colour in the dialog the colour button opens, or cancels it.
void PickColor(CColorButton* button, const QColor& color, bool ok) {
    // The references captured here stay valid because the mouse click below returns only after the
    // colour dialog has closed.
    OnNextModal([&](QWidget* window) {
        auto* dialog = qobject_cast<QColorDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        dialog->setCurrentColor(color);
        ok ? dialog->accept() : dialog->reject();
    });
    QTest::mouseClick(button, Qt::LeftButton);
}

using AddPageTest = WorkspaceTreeTest;

TEST_F(AddPageTest, ThePageFolderMenuRefusesBadNamesAndAddsAValidPage) {
    m_frame->show();
    // The flag is cleared first so that the IsModified check at the end can only be met by what
    // the test does.
    m_document.SetModifiedFlag(0);
    const size_t pages = m_document.GetPageCount();
    QTreeWidgetItem* folder = Node({"PAGES:"});
    ASSERT_NE(folder, nullptr);
    QStringList enabled;
    std::vector<QString> messages;
    std::vector<bool> open; // the dialog after each OK
    OnNextModal([&](QWidget* window) {
        auto* menu = qobject_cast<QMenu*>(window);
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (action->isEnabled()) enabled << action->text();
        // Queued from inside the menu's step and before Return is pressed, so the nested step
        // meets the properties dialog that the menu action opens.
        OnNextModal([&](QWidget* dialog) {
            EXPECT_EQ(dialog->objectName(), "CPagePropertiesDlg");
            EXPECT_EQ(dialog->findChild<QLineEdit*>("interval")->text(), "1");
            EXPECT_EQ(dialog->findChild<CColorButton*>("color")->GetColor(), 0xFFFFFFu);
            // Both bad names are tried in one dialog: a refused name leaves it open for the next
            // attempt.
            for (const char* name : {"1abc", "a b"}) {
                messages.push_back(OkWithName(dialog, name, true));
                open.push_back(dialog->isVisible());
            }
            TypeInto(dialog, "speedKey", "P");
            TypeInto(dialog, "interval", "0.25");
            PickColor(dialog->findChild<CColorButton*>("color"), QColor(0x12, 0x34, 0x56), true);
            // The blanks around the name are dropped before it is judged, since the page is later
            // found as "Pump_Page", while the blank inside "a b" is refused.
            OkWithName(dialog, "  Pump_Page ", false);
            open.push_back(dialog->isVisible());
        });
        menu->setActiveAction(menu->actions().front());
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // This click returns after the menu and the dialog are done, so the checks below read what the
    // nested steps collected.
    ClickInWindow(folder, Qt::RightButton);

    EXPECT_EQ(enabled, QStringList({"&Add Page..."})) << "Page Properties and Delete Page are greyed";
    const QString rule = "' is invalid.  The Page name must start with a letter and only contain letters, numbers, "
                         "or the underscore '_'.  Spaces are not allowed.";
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "The Page name: '1abc" + rule);
    EXPECT_EQ(messages[1], "The Page name: 'a b" + rule);
    EXPECT_EQ(open, std::vector<bool>({true, true, false})) << "open after each bad name, closed by the good one";
    ASSERT_EQ(m_document.GetPageCount(), pages + 1);
    CPage* page = nullptr;
    int index = -1;
    ASSERT_TRUE(m_document.FindPage("Pump_Page", page, index));
    EXPECT_EQ(page->m_strSpeedKey, "P");
    // The dialog takes seconds and the page stores milliseconds: 0.25 becomes 250.
    EXPECT_EQ(page->m_nInterval, 250u);
    // Red 0x12 is the low byte, green 0x34 the middle and blue 0x56 the high one, which gives
    // 0x563412.
    EXPECT_EQ(page->m_nBackColor, 0x563412u) << "red in the low byte";
    EXPECT_NE(Node({"PAGES:", "Pump_Page"}), nullptr);
    EXPECT_TRUE(m_document.IsModified());
}

TEST_F(AddPageTest, TheColorButtonKeepsItsColorWhenThePickIsCancelled) {
    CColorButton button;
    button.resize(60, 20);
    button.show();
    // With red in the low byte, 0x0000FF is pure red, so a cancelled pick of green would show if
    // it leaked through.
    EXPECT_EQ(button.SetColor(0x0000FF), 0u);
    PickColor(&button, Qt::green, false);
    EXPECT_EQ(button.GetColor(), 0x0000FFu);
    PickColor(&button, QColor(0, 255, 0), true);
    EXPECT_EQ(button.GetColor(), 0x00FF00u);
    // What it shows: the colour inside a black frame.
    const QImage image = button.grab().toImage();
    // The button is 60 by 20, so (30, 10) is its centre and (0, 0) a corner of the frame.
    EXPECT_EQ(image.pixelColor(30, 10), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
}

TEST_F(AddPageTest, ThePropertiesDialogShowsTheRateInSecondsAndHidesTheCloudFlag) {
    // The fields are filled before exec, which shows them in the controls; after OK they hold the
    // edited values.
    CPagePropertiesDlg dialog;
    dialog.m_strName = "Main";
    dialog.m_nInterval = 500;
    dialog.m_bInitialPage = 1;
    OnNextModal([&](QWidget* window) {
        EXPECT_EQ(window, &dialog);
        EXPECT_EQ(window->findChild<QLineEdit*>("name")->text(), "Main");
        EXPECT_EQ(window->findChild<QLineEdit*>("interval")->text(), "0.5");
        EXPECT_TRUE(window->findChild<QCheckBox*>("initialPage")->isChecked());
        EXPECT_FALSE(window->findChild<QCheckBox*>("nubravaPage")->isVisible());
        EXPECT_EQ(window->windowTitle(), "Page Properties");
        TypeInto(window, "interval", "2");
        ClickButtonOf(window, "ok");
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    // The typed 2 seconds come back as 2000 milliseconds, while the name, which was not touched,
    // survives the round trip.
    EXPECT_EQ(dialog.m_nInterval, 2000u);
    EXPECT_EQ(dialog.m_strName, "Main");
}

} // namespace
