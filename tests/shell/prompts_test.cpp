// The shared prompts and small dialogs as a user drives them: the value prompt's range
// and password mode, the macro dialog's table, the auto-sizing property sheet.
#include <QLabel>
#include <QDockWidget>
#include <QPainter>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include "shell/controls/macro_grid.h"
#include "core/main_thread_calls.h"
#include "shell/keyboard_bar.h"
#include "shell/macro_dlg.h"
#include "shell/new_value_dlg.h"
#include "shell/value_prompt_dlg.h"
#include "shell/prop_sheet_auto_size.h"
#include "shell/quick_sequence_expand_dlg.h"
#include "sequences/ui/sequence_edit_ctrl.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"

namespace {

// Shows the main frame before each test. A child widget does not count as visible while its window
// is hidden, and the keyboard pane test depends on the pane's visibility.
class PromptsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        m_frame->show();
    }
};

TEST_F(PromptsTest, ValuePromptChecksItsRangeOnOk) {
    // The limits are texts, and an empty one means there is no limit. An empty message marks an
    // input that is accepted.
    struct SCase {
        QString minimum, maximum, typed, message;
    };
    // Both limits are inclusive: 10 and 0 pass, 10.5 and -1 do not. Text that is no number gets
    // the message about the maximum. With a minimum but no maximum, even "letters" passes.
    const SCase cases[] = {
        {"0", "10", "10.5", "Value must be less than 10"},
        {"0", "10", "abc", "Value must be less than 10"},
        {"0", "10", "-1", "Value must be greater than 0"},
        {"0", "10", "10", ""},
        {"0", "10", "0", ""},
        {"0", "", "letters", ""},
        {"", "", "-1e9", ""},
    };
    for (const SCase& c : cases) {
        CNewValueDlg dialog(m_frame.get());
        dialog.SetRange(c.minimum, c.maximum);
        dialog.SetPromptText("Level:");
        QString shown;
        bool stillOpen = false;
        // Must be set up before exec(), which blocks until the handler has closed the dialog.
        auto driver = WhenModal("CNewValueDlg", [&](QWidget* modal) {
            EXPECT_EQ(modal->findChild<QLabel*>("prompt")->text(), "Level:");
            shown = TypeAndPressOk(modal, c.typed);
            stillOpen = modal->isVisible();
            // A refused value leaves the dialog open, and exec() would never return without this
            // reject.
            if (stillOpen) static_cast<QDialog*>(modal)->reject();
        });
        const int result = dialog.exec();
        EXPECT_TRUE(driver->done);
        EXPECT_EQ(shown, c.message) << c.typed.toStdString();
        EXPECT_EQ(result == QDialog::Accepted, c.message.isEmpty()) << c.typed.toStdString();
        EXPECT_EQ(stillOpen, !c.message.isEmpty()) << c.typed.toStdString();
        // The value comes back as the text that was typed, so "-1e9" is not rewritten as another
        // notation.
        if (result == QDialog::Accepted) EXPECT_EQ(dialog.Value(), c.typed);
    }
}

TEST_F(PromptsTest, PasswordModeShowsAsterisksAndAnswersInClear) {
    CNewValueDlg dialog(m_frame.get());
    dialog.SetCaption("Password");
    dialog.SetPasswordMode(true);
    QString shown;
    auto driver = WhenModal("CNewValueDlg", [&](QWidget* modal) {
        auto* edit = modal->findChild<QLineEdit*>("value");
        QTest::keyClicks(edit, "s3cret");
        // displayText() is what the user sees, while text() would give the password itself. The
        // six characters of "s3cret" show as six asterisks.
        shown = edit->displayText();
        QTest::keyClick(edit, Qt::Key_Return);
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.windowTitle(), "Password");
    // The dialog lives on after exec(), so its title, value and label can still be read here.
    EXPECT_EQ(shown, "******");
    EXPECT_EQ(dialog.Value(), "s3cret");
    // Without a prompt text the prompt keeps its own label.
    EXPECT_EQ(dialog.findChild<QLabel*>("prompt")->text(), "&New Value:");
}

TEST_F(PromptsTest, PromptsAreTitledWithWhatTheyAsk) {
    struct SCase {
        QString caption, prompt, title;
    };
    // A caption wins over the prompt. Without one the title is the prompt less its closing colon
    // and its mnemonic mark, and a doubled ampersand becomes a single one: "Salt && &Pepper:"
    // gives "Salt & Pepper".
    const SCase cases[] = {
        {"", "Enter Sequence Name:", "Enter Sequence Name"},
        {"", "Please Enter New Channel Name:", "Please Enter New Channel Name"},
        {"", "", "New Value"}, // the prompt's own "&New Value:"
        {"", "Salt && &Pepper:", "Salt & Pepper"},
        {"Password", "Please enter password for this file:", "Password"},
    };
    for (const SCase& c : cases) {
        CNewValueDlg dialog(c.caption, c.prompt, {}, false, m_frame.get());
        QString shown;
        auto driver = WhenModal("CNewValueDlg", [&](QWidget* modal) {
            shown = modal->windowTitle();
            static_cast<QDialog*>(modal)->reject();
        });
        dialog.exec();
        EXPECT_TRUE(driver->done);
        EXPECT_EQ(shown, c.title) << c.prompt.toStdString();
    }
    CValuePromptDlg number(m_frame.get());
    // The number prompt forms its title by the same rule. Just the colon at the end goes; the
    // comma and the brackets stay.
    number.SetPrompt("Auto save interval (secs), 0 to stop:");
    QString shown;
    auto driver = WhenModal("CValuePromptDlg", [&](QWidget* modal) {
        shown = modal->windowTitle();
        static_cast<QDialog*>(modal)->reject();
    });
    number.exec();
    EXPECT_EQ(shown, "Auto save interval (secs), 0 to stop");
}

TEST_F(PromptsTest, ValuePromptBringsTheKeyboardAboveItselfWhenTheWordAsks) {
    // The setting outlives the dialogs, so the value found here is put back at the end for the
    // tests that follow.
    const uint32_t saved = GetOnScreenKeyboard();
    // Of these three values 2 alone brings up the keyboard; 0 and 1 leave the prompt without one.
    for (const uint32_t word : {0u, 1u, 2u}) {
        SetOnScreenKeyboard(word);
        CNewValueDlg dialog(m_frame.get());
        dialog.SetPromptText("Tank level:");
        auto driver = WhenModal("CNewValueDlg", [&](QWidget* modal) {
            auto* shown = static_cast<CNewValueDlg*>(modal);
            auto* keyboard = shown->findChild<CKeyboardDlg*>("keyboard");
            EXPECT_EQ(keyboard != nullptr, word == 2u) << word;
            if (keyboard) {
                EXPECT_TRUE(keyboard->isVisible());
                // Checks the place where the prompt opened, then a second one 40 to the right and
                // 300 down, so the keyboard has to follow the move.
                for (const QPoint to : {shown->pos(), shown->pos() + QPoint(40, 300)}) {
                    shown->move(to);
                    // A move may take effect some time after the call, hence the wait.
                    // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the
                    // row where the prompt must begin: the two frames touch without a gap or an
                    // overlap.
                    ASSERT_TRUE(WaitUntil([&] {
                        return keyboard->frameGeometry().bottom() + 1 == shown->frameGeometry().top() &&
                               keyboard->frameGeometry().left() == shown->frameGeometry().left();
                    })) << to.x() << "," << to.y();
                }
                // The prompt with its keyboard above it, in one picture.
                const QImage top = keyboard->grab().toImage(), bottom = shown->grab().toImage();
                QImage both(std::max(top.width(), bottom.width()), top.height() + bottom.height(),
                            QImage::Format_ARGB32);
                // A new QImage has undefined pixels. The strip beside the narrower of the two
                // pictures would otherwise show them.
                both.fill(Qt::white);
                QPainter painter(&both);
                painter.drawImage(0, 0, top);
                painter.drawImage(0, top.height(), bottom);
                // Ends the painting before the image is saved.
                painter.end();
                EXPECT_TRUE(both.save(QString::fromStdString(ScreenshotFolder() + "/value_prompt_keyboard.png")));
            }
            shown->reject();
        });
        dialog.exec();
        EXPECT_TRUE(driver->done);
    }
    SetOnScreenKeyboard(saved);
}

TEST_F(PromptsTest, NumberPromptBringsTheKeyboardBelowItselfWhileThePaneShows) {
    QDockWidget* pane = m_frame->Pane(CMainFrame::kKeyboardPane);
    ASSERT_NE(pane, nullptr);
    // The pane's visibility decides whether this prompt brings a keyboard, whereas the text prompt
    // above goes by the on-screen keyboard setting.
    for (const bool paneShown : {false, true}) {
        pane->setVisible(paneShown);
        ASSERT_EQ(pane->isVisible(), paneShown);
        CValuePromptDlg dialog(m_frame.get());
        auto driver = WhenModal("CValuePromptDlg", [&](QWidget* modal) {
            auto* shown = static_cast<CValuePromptDlg*>(modal);
            auto* keyboard = shown->findChild<CKeyboardDlg*>("keyboard");
            EXPECT_EQ(keyboard != nullptr, paneShown);
            if (keyboard) {
                EXPECT_TRUE(keyboard->isVisible());
                // Taken before the first move, to check that following the prompt shifts the
                // keyboard without resizing it.
                const QSize size = keyboard->frameGeometry().size();
                for (const QPoint to : {shown->pos(), shown->pos() + QPoint(60, 120)}) {
                    shown->move(to);
                    ASSERT_TRUE(WaitUntil([&] {
                        // Here the keyboard hangs below: its top row is the one right after the
                        // prompt's last row.
                        return keyboard->frameGeometry().top() == shown->frameGeometry().bottom() + 1 &&
                               keyboard->frameGeometry().left() == shown->frameGeometry().left();
                    })) << to.x() << "," << to.y();
                    EXPECT_EQ(keyboard->frameGeometry().size(), size);
                }
            }
            shown->reject();
        });
        dialog.exec();
        EXPECT_TRUE(driver->done);
    }
}

TEST_F(PromptsTest, MacroDialogDropsRowsWithoutANameOnOk) {
    CMacroDlg dialog(m_frame.get());
    // Names and texts are parallel lists, given unsorted so that the grid's own order shows.
    dialog.Grid().m_names = {"TANK", "PUMP"};
    dialog.Grid().m_texts = {"Tank1", "Pump2"};
    auto driver = WhenModal("CMacroDlg", [&](QWidget* modal) {
        auto* grid = modal->findChild<CMacroGrid*>("macros");
        ASSERT_NE(grid, nullptr);
        // Sorted by name: PUMP, TANK. Add inserts above the current row (TANK).
        EXPECT_EQ(grid->Table().Text(0, 0), "PUMP");
        grid->GotoRow(1);
        QTest::mouseClick(modal->findChild<QPushButton*>("add"), Qt::LeftButton);
        EXPECT_EQ(grid->GetNumberRows(), 3);
        // The new empty row takes the place of TANK at row 1 and TANK moves down to row 2. Text()
        // and GotoCell() take the column first, so (0, 2) is the name in row 2.
        EXPECT_EQ(grid->GetCurrentRow(), 1);
        EXPECT_EQ(grid->Table().Text(0, 2), "TANK");
        // A text without a name, then Delete on PUMP.
        grid->GotoCell(1, 1);
        QTest::keyClicks(grid, "x");
        // Typing has opened an editor inside the cell, so Return goes to that line edit and not to
        // the grid.
        QTest::keyClick(grid->findChild<QLineEdit*>("CDataGridEdit"), Qt::Key_Return);
        // The edit must be closed before the current row changes for the removal.
        ASSERT_TRUE(WaitUntil([&] { return !grid->IsEditing(); }));
        // With PUMP removed, the nameless row with "x" moves to row 0 and TANK to row 1, which the
        // next GotoCell relies on.
        grid->GotoRow(0);
        QTest::mouseClick(modal->findChild<QPushButton*>("remove"), Qt::LeftButton);
        // An edit left open is stored by OK.
        grid->GotoCell(1, 1);
        // Typing into a cell replaces its content: "Tank1" becomes "T". No Return follows, so OK
        // has to store the open edit.
        QTest::keyClicks(grid, "T");
        QTest::mouseClick(modal->findChild<QPushButton*>("ok"), Qt::LeftButton);
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    // The row holding "x" has no name and is dropped although it has a text, and PUMP was removed
    // by hand, so TANK alone is left.
    EXPECT_EQ(dialog.Grid().m_names, (std::vector<std::string>{"TANK"}));
    EXPECT_EQ(dialog.Grid().m_texts, (std::vector<std::string>{"T"}));
}

TEST_F(PromptsTest, AutoSizeSheetGivesTheNewPageThePreviousPagesRectangle) {
    QWidget view;
    view.resize(500, 400);
    auto* sheet = new CPropSheetAutoSize(&view);
    // The origin is the sheet's top left corner within the view. The sheet fills the rest: 500 -
    // 10 = 490 wide and 400 - 20 = 380 high.
    sheet->m_originLeft = 10;
    sheet->m_originTop = 20;
    auto* first = new QWidget;
    auto* second = new QWidget;
    sheet->AddPage(first, "First");
    sheet->AddPage(second, "Second");
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(sheet->geometry(), QRect(10, 20, 490, 380));
    auto* tabControl = sheet->findChild<QTabWidget*>("tabs");
    // The tabs keep 2 free at the left and right and 6 above, 2 below: 490 - 4 = 486 and 380 - 8 =
    // 372.
    EXPECT_EQ(tabControl->geometry(), QRect(2, 6, 486, 372));
    // A copy of the first page's rectangle, which the second page must take over. Its right and
    // bottom edges lie 6 inside the sheet, at 484 and 374.
    const QRect page = first->geometry();
    EXPECT_EQ(page.right() + 1, 490 - 6);
    EXPECT_EQ(page.bottom() + 1, 380 - 6);

    QTabBar* tabs = tabControl->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_TRUE(WaitUntil([&] { return second->isVisible() && second->geometry() == page; }));
    EXPECT_FALSE(first->isVisible());

    // A resized view: the active page follows, and the next switch takes its rectangle.
    view.resize(600, 450);
    // Fits the sheet and its active page to the new view size: 600 - 10 = 590 wide, with the page
    // ending at 584. The first page is hidden at this point and gets the new rectangle when it is
    // selected again.
    sheet->ResizeToParent();
    const QRect larger = second->geometry();
    EXPECT_EQ(larger.right() + 1, 590 - 6);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    EXPECT_TRUE(WaitUntil([&] { return first->isVisible() && first->geometry() == larger; }));
}

TEST_F(PromptsTest, QuickSequenceDialogStartsWithoutUndoAndGivesItsTextBack) {
    CQuickSequenceExpandDlg dialog(m_frame.get());
    // Set before exec(), because the dialog fills its editor from this member and writes the
    // edited text back to it on OK.
    dialog.m_strText = "x = 1";
    auto driver = WhenModal("CQuickSequenceExpandDlg", [&](QWidget* modal) {
        auto* shown = static_cast<CQuickSequenceExpandDlg*>(modal);
        auto* editor = shown->findChild<CSequenceEditCtrl*>("sequence");
        EXPECT_EQ(editor->GetText(), "x = 1");
        // Loading the text must not count as an edit. Otherwise the first undo would empty the
        // editor, and an untouched text would be reported as modified.
        EXPECT_EQ(editor->SendScintilla(QsciScintillaBase::SCI_CANUNDO), 0);
        EXPECT_EQ(editor->SendScintilla(QsciScintillaBase::SCI_GETMODIFY), 0);
        EXPECT_EQ(editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), 0);
        EXPECT_TRUE(WaitUntil([&] { return editor->hasFocus(); }));
        // The editor grows with the dialog, keeping the placeholder's corner.
        const QPoint corner = shown->findChild<QWidget*>("sequencePlace")->pos();
        shown->resize(shown->width() + 50, shown->height() + 30);
        EXPECT_EQ(editor->geometry().topLeft(), corner);
        // The right and bottom margins both equal the left one, corner.x(). The top margin is the
        // placeholder's own and is not part of this rule.
        EXPECT_EQ(shown->width() - editor->geometry().right() - 1, corner.x());
        EXPECT_EQ(shown->height() - editor->geometry().bottom() - 1, corner.x());
        // The caret is at position 0, as checked above, so the typed text lands in front of "x =
        // 1".
        QTest::keyClicks(editor, "y = 2; ");
        QTest::mouseClick(shown->findChild<QPushButton*>("ok"), Qt::LeftButton);
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_strText, "y = 2; x = 1");
}

} // namespace
