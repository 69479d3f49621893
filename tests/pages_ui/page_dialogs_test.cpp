// The pages' dialogs as a user meets them: a page's tree menu with its properties dialog
// and delete question, the page select dialog and "New User Component" saving a component.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "pages/component.h"
#include "pages/page.h"
#include "pages/ui/page_select_dlg.h"
#include "shell/controls/color_button.h"
#include "platform/install_folder.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/workspace_tree_fixture.h"

namespace {

// Saves the window's picture and answers it.
QImage SaveScreenshot(QWidget* window, const char* file) {
    const QImage picture = window->grab().toImage();
    // EXPECT is used because gtest's ASSERT macros need a function returning void; after a failed
    // save the picture is still returned for the colour checks.
    EXPECT_TRUE(picture.save(QString::fromStdString(ScreenshotFolder() + "/" + file)));
    return picture;
}

// The picture's colour at the point of the child widget, within a small tolerance.
void ExpectColorAt(const QImage& picture, QWidget* child, QPoint at, const QColor& color) {
    // The point goes from the child to its window and then to physical pixels: a child at (30,
    // 40), the point (5, 5) and a ratio of 2 give pixel (70, 90).
    const QColor seen = picture.pixelColor(child->mapTo(child->window(), at) * picture.devicePixelRatio());
    // The differences of the three channels are summed, so (250, 251, 252) against white gives 5 +
    // 4 + 3 = 12 and just passes.
    EXPECT_LE(std::abs(seen.red() - color.red()) + std::abs(seen.green() - color.green()) +
                  std::abs(seen.blue() - color.blue()),
              12)
        << seen.name().toStdString() << " where " << color.name().toStdString() << " was expected";
}

// The text of the message box of that name that the step shows (closed at once); empty
// when none showed.
QString MessageOf(const QString& name, const std::function<void()>& step) {
    QString text;
    // The callback has to be in place before the step runs, because a modal box keeps the step
    // from returning until something closes it.
    auto box = WhenModal(name, [&](QWidget* window) {
        // A window of another type is neither read nor closed here, and the text stays empty.
        if (auto* message = qobject_cast<QMessageBox*>(window)) {
            text = message->text();
            message->accept();
        }
    });
    step();
    // The callback writes to a local variable, so it must not be left waiting for a later window
    // once this function returns.
    box->Cancel();
    return text;
}

using PageDialogsTest = WorkspaceTreeTest;

TEST_F(PageDialogsTest, APageNodesPropertiesRefuseABadNameWithTheDialogOpen) {
    m_frame->show();
    // With the flag cleared here, the modified state checked at the end has to come from the
    // dialog's changes.
    m_document.SetModifiedFlag(0);
    CPage* page = m_document.GetPage(1);
    bool openAfterBadName = false;
    QString message;
    // These steps run while UseMenu below is held up by the open dialog; what is needed afterwards
    // is carried out in the captured variables.
    auto driver = WhenModal("CPagePropertiesDlg", [&](QWidget* dialog) {
        EXPECT_EQ(dialog->findChild<QLineEdit*>("name")->text(), "Page_1");
        EXPECT_EQ(dialog->findChild<QLineEdit*>("interval")->text(), "0.5");
        const QImage picture = SaveScreenshot(dialog, "page_properties_dlg.png");
        auto* color = dialog->findChild<CColorButton*>("color");
        ExpectColorAt(picture, color, color->rect().center(), Qt::white);
        ExpectColorAt(picture, color, QPoint(0, 0), Qt::black);
        TypeInto(dialog, "name", "1a");
        // The click on OK opens a message box above the dialog. MessageOf closes that box, which
        // lets the click return with the dialog still waiting for a better name.
        message = MessageOf("", [&] { ClickButtonOf(dialog, "ok"); });
        // Read before the second OK, which closes the dialog for good.
        openAfterBadName = dialog->isVisible();
        TypeInto(dialog, "name", "Boiler");
        TypeInto(dialog, "interval", "2");
        ClickButtonOf(dialog, "ok");
    });
    SPopupSeen seen;
    ASSERT_TRUE(UseMenu({"PAGES:", "Page_1"}, "&Page Properties...", &seen));
    // Without this check a dialog that never appeared would skip the expectations inside the
    // callback unnoticed.
    ASSERT_TRUE(driver->done);
    EXPECT_EQ(seen.name, "pageMenu");
    EXPECT_EQ(seen.enabled, QStringList({"addPage", "pageProperties", "deletePage"}));
    EXPECT_EQ(message, "The Page name: '1a' is invalid.  The Page name must start with a letter and only contain "
                       "letters, numbers, or the underscore '_'.  Spaces are not allowed.");
    EXPECT_TRUE(openAfterBadName);
    EXPECT_EQ(page->GetName(), "Boiler");
    // The dialog shows the interval divided by a thousand: 2 typed is stored as 2000.
    EXPECT_EQ(page->m_nInterval, 2000u);
    EXPECT_EQ(m_document.GetPageNameList(), "Boiler");
    EXPECT_TRUE(m_document.IsModified());
    Flush();
    EXPECT_NE(Node({"PAGES:", "Boiler"}), nullptr);
}

TEST_F(PageDialogsTest, DeletePageAsksWithNoAsTheDefault) {
    m_frame->show();
    const size_t pages = m_document.GetPageCount();
    // No has to come first: it leaves Page_3 in the tree for the second round, in which Yes
    // removes it.
    for (const bool yes : {false, true}) {
        QString question;
        auto driver = WhenModal("ConfirmQuestion", [&](QWidget* window) {
            auto* box = static_cast<QMessageBox*>(window);
            question = box->windowTitle() + ": " + box->text();
            // With No as the default button, pressing Enter without reading the question deletes
            // nothing.
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
            QTest::mouseClick(box->button(yes ? QMessageBox::Yes : QMessageBox::No), Qt::LeftButton);
        });
        ASSERT_TRUE(UseMenu({"PAGES:", "Page_3"}, "&Delete Page"));
        ASSERT_TRUE(driver->done);
        EXPECT_EQ(question, "Confirm: Are you sure you want to DELETE the Page_3 page?");
        EXPECT_EQ(m_document.GetPageCount(), yes ? pages - 1 : pages);
    }
    Flush();
    EXPECT_EQ(Node({"PAGES:", "Page_3"}), nullptr);
}

TEST_F(PageDialogsTest, PageSelectOffersTheNamesWithTheFirstSelected) {
    m_frame->show();
    // Row 0 accepts the selection the dialog opens with; row 2 presses Down twice and must come
    // back with "Scratch".
    for (const int row : {0, 2}) {
        CPageSelectDlg dialog(m_frame.get());
        dialog.m_names = {"Page_0", "Page_1", "Scratch"};
        auto driver = WhenModal("160", [&](QWidget* window) {
            auto* list = window->findChild<QListWidget*>("pages");
            EXPECT_EQ(list->currentRow(), 0);
            EXPECT_EQ(list->count(), 3);
            if (row == 0) {
                const QImage picture = SaveScreenshot(window, "page_select_dlg.png");
                // Item rectangles are relative to the list's viewport, so the colour lookup has to
                // start from the viewport and not from the list with its frame.
                QWidget* rows = list->viewport();
                const QRect first = list->visualItemRect(list->item(0)), second = list->visualItemRect(list->item(1));
                // The probe sits four pixels from the right end of the row, away from the short
                // name at its left, so it meets plain background.
                ExpectColorAt(picture, rows, QPoint(first.right() - 4, first.center().y()),
                              list->palette().color(QPalette::Active, QPalette::Highlight));
                ExpectColorAt(picture, rows, QPoint(second.right() - 4, second.center().y()),
                              list->palette().color(QPalette::Base));
            }
            for (int i = 0; i < row; ++i)
                QTest::keyClick(list, Qt::Key_Down);
            ClickButtonOf(window, "ok");
        });
        ASSERT_EQ(dialog.exec(), QDialog::Accepted);
        ASSERT_TRUE(driver->done);
        EXPECT_EQ(dialog.m_strSelected, dialog.m_names[row]);
    }
}

TEST_F(PageDialogsTest, NewUserComponentSavesTheSelectedComponentUnderTheTypedNames) {
    m_frame->show();
    auto component = std::make_shared<CComponent>();
    component->SetName("Tank1");
    // The raw pointer is taken before the shared pointer is moved away; the page then keeps the
    // component alive for the selection and the checks below.
    CComponent* tank = component.get();
    m_document.GetShownPages().at(0)->AddComponent(std::move(component));
    m_document.GetSelection().Add(tank);
    QString shownName;
    auto driver = WhenModal("302", [&](QWidget* dialog) {
        shownName = dialog->findChild<QLineEdit*>("componentName")->text();
        TypeInto(dialog, "componentName", "Tank");
        TypeInto(dialog, "category", "Process");
        SaveScreenshot(dialog, "new_user_component_dlg.png");
        ClickButtonOf(dialog, "ok");
    });
    const std::string savedFolder = GetInstallationFolder();
    // The component file is written below the installation folder, so that folder points to the
    // test's temporary one during the save and is put back afterwards.
    SetInstallationFolder(m_dir.Path());
    // Two modal windows follow each other in this call: the driver above answers the name dialog,
    // then MessageOf reads and closes the alert.
    const QString message = MessageOf("AlertMessage", [&] { m_document.OnCreateUserComponent(); });
    ASSERT_TRUE(driver->done);
    EXPECT_EQ(shownName, "Tank1");
    EXPECT_EQ(message, "Component Created");
    // The file name joins the typed name and category with an underscore.
    EXPECT_TRUE(std::filesystem::exists(m_dir.Path() + "Tank_Process.kvc"));
    SetInstallationFolder(savedFolder);
    // The typed name belongs to the saved copy; the component on the page keeps its own.
    EXPECT_EQ(tank->GetName(), "Tank1");
    ASSERT_EQ(m_document.GetUserComponentCount(), 1u);
    EXPECT_EQ(m_document.GetUserComponentName(0), "Tank");
}

} // namespace
