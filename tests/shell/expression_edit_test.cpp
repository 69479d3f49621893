// The expression box as users meet it: its colours and validation backgrounds, the
// completion sources, the typing rules that open the list, Enter and focus in dialogs and
// grids, breakpoint marks reported to the document, and the expanded editor.
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list.h"
#include "document/connection_list.h"
#include "platform/critical_section.h"
#include "shell/control_id.h"
#include "shell/controls/color_button.h"
#include "shell/controls/data_grid.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/expression_formater.h"
#include "shell/editor/popup_wnd.h"
#include "shell/expression_expand_dlg.h"
#include "shell/preference_values.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/support/channel_with_value.h"

namespace {

// Drives a live expression box in a shown dialog and compares what it paints, offers, reports and
// commits with tables of expected outcomes. The fixture builds the dialog and the box but leaves
// the box unattached, so a test can set members such as handlers or flags before Attach
// initializes, formats, shows and focuses it. From there the tests act through text, marks, key
// strokes, focus changes or events, and read the outcome from the box, the grid, the document or
// the dialog. The program preferences are shared by the whole process, so they are saved at the
// start and put back at the end.
class ExpressionEditTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The whole preferences struct is copied because the validation test writes syntaxColor
        // into the live one; TearDown copies it back so the change does not reach later tests.
        m_saved = ProgramPreferences();
        CConnection* local = nullptr;
        ASSERT_TRUE(m_document.GetConnectionList().FindConnection("Local", local));
        // Tank reads 4.5, which is where the expected "9.000" for Tank * 2 and "5.500" for Tank +
        // 1 come from.
        AddChannelWithValue(*local, "Local", "Tank", 4.5);
        m_dialog = std::make_unique<QDialog>(m_frame.get());
        m_dialog->setObjectName("ExpressionDialog");
        // The dialog owns the box as its Qt child, so m_box is a plain pointer that is valid only
        // until m_dialog is reset.
        m_box = new CExpressionEdit(m_dialog.get());
        auto* layout = new QVBoxLayout(m_dialog.get());
        layout->addWidget(m_box);
    }
    void TearDown() override {
        // The dialog goes before the base fixture cleans up. It is a child of m_frame, so a frame
        // destroyed first would delete it and leave this unique_ptr pointing at freed memory.
        m_dialog.reset();
        ProgramPreferences() = m_saved;
        ShellTest::TearDown();
    }
    // Attaches the box as owners do, with the members already set.
    void Attach() {
        m_box->Initialize(false);
        m_box->SetFormater(&m_formater);
        m_dialog->resize(300, 120);
        m_dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get()));
        // Focus is asked for after the dialog is on screen, because Qt delivers keyboard focus
        // only within an active window.
        m_box->setFocus();
    }
    // Paints the box and answers the background it chose.
    uint32_t Painted(const std::string& text) {
        m_box->SetText(text.c_str());
        // repaint() paints at once, where update() would only queue it, so the background read on
        // the next line belongs to the text just set.
        m_box->viewport()->repaint();
        return m_box->GetBackground();
    }
    uint32_t Color(SPreferenceValues::EColor which) const { return ProgramPreferences().colors[which]; }

    SPreferenceValues m_saved{};
    CExpressionFormater m_formater;
    std::unique_ptr<QDialog> m_dialog;
    CExpressionEdit* m_box = nullptr;
};

TEST_F(ExpressionEditTest, NumberLiteralsWithUnitsAndHexLettersAreOneNumber) {
    Attach();
    const uint32_t number = Color(SPreferenceValues::kNumber);
    for (const char* text : {"1h30m", "0x1F"}) {
        m_box->SetText(text);
        // Each character is checked by itself, so a literal split at a letter, such as the "h" at
        // index 1 of "1h30m" or the "x" of "0x1F", fails with its position named.
        for (int i = 0; i < static_cast<int>(std::strlen(text)); ++i) {
            const SCharFormat format = m_box->GetRichText().GetCharFormat(i);
            EXPECT_EQ(format.color, number) << text << " at " << i;
            EXPECT_TRUE(format.bold) << text << " at " << i;
        }
    }
}

TEST_F(ExpressionEditTest, ValidationPaintsTheBackgroundAndReportsTheResult) {
    std::vector<std::string> results;
    // Set before Attach, since owners fill in the members first; the handler only collects, and
    // the loop below judges the texts.
    m_box->m_resultHandler = [&](const std::string& text, void*) { results.push_back(text); };
    Attach();
    struct SCase {
        int syntaxColor;
        const char* text;
        SPreferenceValues::EColor background;
        const char* result; // null: no result reported
    };
    // The last two rows repeat "1+1" and "1+" with syntaxColor 0: the background stays generic,
    // yet the result or the error is still reported. So colouring and evaluation are separate.
    const SCase cases[] = {
        {1, "", SPreferenceValues::kGenericBk, nullptr},
        {1, "Time", SPreferenceValues::kGenericBk, nullptr},
        {1, "1+1", SPreferenceValues::kNumberBk, "2.000"},
        {1, "Tank * 2", SPreferenceValues::kNumberBk, "9.000"},
        {1, "\"ab\"", SPreferenceValues::kStringBk, "ab"},
        {1, "1+", SPreferenceValues::kInvalidBk, ""},
        {1, "NoSuchName + 1", SPreferenceValues::kInvalidBk, ""},
        {0, "1+1", SPreferenceValues::kGenericBk, "2.000"},
        {0, "1+", SPreferenceValues::kGenericBk, ""},
    };
    for (const SCase& c : cases) {
        ProgramPreferences().syntaxColor = c.syntaxColor;
        // Without this, a report from the row before would fail the rows that expect none, or
        // satisfy one whose own report never came.
        results.clear();
        EXPECT_EQ(Painted(c.text), Color(c.background)) << c.text << " syntax " << c.syntaxColor;
        if (!c.result) {
            EXPECT_TRUE(results.empty()) << c.text;
            continue;
        }
        // This must stop the test rather than just note a failure, because back() on an empty
        // vector is undefined. Only the last report counts, so several for one text are accepted.
        ASSERT_FALSE(results.empty()) << c.text;
        // An empty expected string stands for "some error text": it must not be empty, but its
        // wording is left open.
        if (*c.result)
            EXPECT_EQ(results.back(), c.result) << c.text;
        else
            EXPECT_FALSE(results.back().empty()) << c.text << ": an error text";
    }

    // Screenshots of the four backgrounds.
    ProgramPreferences().syntaxColor = 1;
    // The table above ended with syntaxColor 0, under which all four pictures would come out
    // generic, so it is switched on again first.
    const std::pair<const char*, const char*> shots[] = {
        {"", "generic"}, {"1+1", "number"}, {"\"ab\"", "string"}, {"1+", "invalid"}};
    for (const auto& [text, name] : shots) {
        Painted(text);
        const QImage picture = m_box->grab().toImage();
        ASSERT_TRUE(picture.save(QString::fromStdString(ScreenshotFolder() + "/expression_" + name + ".png")));
        // The sample is taken 8 pixels from the right edge at half height, beyond the reach of
        // these short texts, so it hits background and not a letter.
        const QColor corner = picture.pixelColor(picture.width() - 8, picture.height() / 2);
        EXPECT_EQ(CColorButton::FromQColor(corner), m_box->GetBackground()) << name;
    }
}

TEST_F(ExpressionEditTest, CompletionSourcesByBit) {
    Attach();
    struct SCase {
        int sources;
        const char* name;
        int kind, group;
    };
    // The own-words source has nothing to offer until the owner supplies words; kind 7 is given
    // here so that the table can recognise it in Image().
    m_box->m_ownWords = {"Mine"};
    m_box->m_nOwnWordKind = 7;
    // Each row switches on a single source and names one entry it must offer. The loop then also
    // checks that the names in the other four rows are absent, so a source that ignores its bit is
    // caught.
    const SCase cases[] = {
        {CExpressionEdit::kListVariables, "Tank", 3, 3},
        {CExpressionEdit::kListConnections, "Local", 1, 1},
        {CExpressionEdit::kListFunctions, "Sin", 4, 0},
        {CExpressionEdit::kListOwnWords, "Mine", 7, 3},
        {CExpressionEdit::kListValue, "Value", 2, 3},
    };
    for (const SCase& c : cases) {
        m_box->m_nCompletionSources = c.sources;
        std::vector<CQRListItem> items;
        m_box->AddListItems(CQRWordContext{}, items, 0);
        bool found = false;
        for (const CQRListItem& item : items)
            if (item.m_strText == c.name) {
                found = true;
                EXPECT_EQ(item.Image(), c.kind) << c.name;
                EXPECT_EQ(item.ColorSelector(), c.group) << c.name;
            }
        EXPECT_TRUE(found) << c.name << " with sources " << c.sources;
        // The other sources' names are not there.
        for (const SCase& other : cases)
            if (other.sources != c.sources)
                for (const CQRListItem& item : items)
                    EXPECT_NE(item.m_strText, other.name) << "sources " << c.sources;
    }
    // A typed scope leaves out connections and "Value".
    m_box->m_nCompletionSources = CExpressionEdit::kListConnections | CExpressionEdit::kListValue;
    // A fresh list is used, so that an empty result can only mean that nothing was added for the
    // scope "Local".
    std::vector<CQRListItem> items;
    CQRWordContext scoped;
    scoped.m_strObject = "Local";
    m_box->AddListItems(scoped, items, 0);
    EXPECT_TRUE(items.empty());
}

TEST_F(ExpressionEditTest, ALetterOpensTheListOnlyAfterASeparatorOutsideStrings) {
    Attach();
    struct SCase {
        const char* before;
        const char* typed;
        bool listed;
    };
    // In "12" followed by "h" the letter continues a number, as in "1h30m", so no list opens. The
    // fourth row has an open quote, so the space before "T" is still inside the string; the fifth
    // closes the quote and the list opens again.
    const SCase cases[] = {
        {"", "T", true},
        {"1 + ", "T", true},
        {"12", "h", false},
        {"\"ab ", "T", false},
        {"\"ab\" + ", "T", true},
    };
    for (const SCase& c : cases) {
        // A list left open by the previous row would make IsListShown true whatever this row does.
        m_box->HideAutoComplete();
        m_box->SetText(c.before);
        m_box->SetCaretPos(0, static_cast<int>(std::strlen(c.before)));
        QTest::keyClicks(m_box, c.typed);
        EXPECT_EQ(m_box->IsListShown(), c.listed) << c.before << "|" << c.typed;
    }
    // The letters typed pick the entry they begin.
    m_box->HideAutoComplete();
    m_box->SetText("");
    QTest::keyClicks(m_box, "Tank");
    ASSERT_TRUE(m_box->IsListShown());
    ASSERT_NE(m_box->GetListBox()->currentItem(), nullptr);
    EXPECT_EQ(m_box->GetListBox()->currentItem()->text(), "Tank");
    // Picking the entry in the list does not insert it: the box holds just the four typed letters.
    EXPECT_EQ(m_box->GetText(), "Tank");
    m_box->HideAutoComplete();
}

TEST_F(ExpressionEditTest, EnterInASingleLineBoxSubmitsTheDialog) {
    m_box->m_bSingleLine = true;
    std::vector<int> notified;
    m_box->m_notifyHandler = [&](int key, int, void*) { notified.push_back(key); };
    Attach();
    // With Enter as text the key reaches the box's own handling and the dialog stays.
    m_box->m_bEnterIsText = true;
    QTest::keyClick(m_box, Qt::Key_Return);
    EXPECT_TRUE(m_dialog->isVisible());
    // 13 is the carriage return code, and comparing the whole vector also proves that Enter was
    // notified exactly once.
    EXPECT_EQ(notified, std::vector<int>{13});

    m_box->m_bEnterIsText = false;
    m_box->SetText("1+2");
    std::string taken;
    // The text is read inside the accepted signal, the moment an owner would fetch it, which shows
    // that Enter has not altered or cleared it by then.
    QObject::connect(m_dialog.get(), &QDialog::accepted, m_dialog.get(), [&] { taken = m_box->GetText(); });
    QTest::keyClick(m_box, Qt::Key_Return);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_EQ(taken, "1+2");
}

TEST_F(ExpressionEditTest, LeavingAnInGridBoxCommitsOnceAndMovesOn) {
    CDataGrid grid(m_dialog.get());
    grid.OnSetup();
    grid.SetNumberCols(3);
    grid.SetNumberRows(2);
    // Column 1 of row 0 is read-only, so a forward move from column 0 has to land on column 2.
    grid.Table().Cell(1, 0)->readOnly = true;
    m_dialog->layout()->addWidget(&grid);
    auto* other = new QPushButton("elsewhere", m_dialog.get());
    m_dialog->layout()->addWidget(other);
    m_box->m_pOwningGrid = &grid;
    Attach();

    struct SCase {
        int column, row;
        bool shift;
        int nextColumn, nextRow;
    };
    // With Shift the move runs backwards and wraps too: from column 0 of row 1 it goes to column 2
    // of row 0. At either end of the grid the current cell stays where it is, but the text is
    // still committed.
    const SCase cases[] = {
        {0, 0, false, 2, 0}, // over the read-only cell
        {2, 0, false, 0, 1}, // on to the next row
        {2, 1, false, 2, 1}, // the last cell stays
        {0, 0, true, 0, 0},  // backwards from the first cell stays
        {0, 1, true, 2, 0},
    };
    for (const SCase& c : cases) {
        grid.GotoCell(c.column, c.row);
        // Clears the committed marker that the previous round left in the box, so the typed "1" is
        // the entire text.
        m_box->SetText(nullptr);
        m_box->setFocus();
        ASSERT_TRUE(WaitUntil([&] { return m_box->hasFocus(); }));
        QTest::keyClicks(m_box, "1");
        // Shift is pressed at the button, so the box gets no key event of its own, and it is held
        // until the focus has moved, since the direction is decided during that move.
        if (c.shift) QTest::keyPress(other, Qt::Key_Shift, Qt::ShiftModifier);
        other->setFocus();
        ASSERT_TRUE(WaitUntil([&] { return other->hasFocus(); }));
        if (c.shift) QTest::keyRelease(other, Qt::Key_Shift);
        EXPECT_EQ(grid.Table().Text(c.column, c.row), "1") << c.column << "," << c.row;
        EXPECT_EQ(grid.GetCurrentCol(), c.nextColumn) << c.column << "," << c.row;
        EXPECT_EQ(grid.GetCurrentRow(), c.nextRow) << c.column << "," << c.row;
        // After a commit the box holds this marker instead of the text; the second focus loss
        // below starts from it.
        EXPECT_EQ(m_box->GetText(), CExpressionEdit::kCommittedMarker);
        // Emptied so that the final check on cell 0,0 would notice a second commit.
        grid.Table().SetText(c.column, c.row, "");
    }
    // A second focus loss commits nothing.
    grid.GotoCell(0, 0);
    // Unlike in the loop, the text is not reset here: the box still holds the marker, so leaving
    // it must neither write to the cell nor move on from column 0.
    m_box->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return m_box->hasFocus(); }));
    other->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return other->hasFocus(); }));
    EXPECT_EQ(grid.Table().Text(0, 0), "");
    EXPECT_EQ(grid.GetCurrentCol(), 0);
    m_dialog->layout()->removeWidget(&grid);
    grid.setParent(nullptr);
}

TEST_F(ExpressionEditTest, BreakpointMarksReachTheDocumentUnderTheSequenceName) {
    Attach();
    m_box->SetText("a\nb\nc\nd\ne\nf");
    auto breakpoints = [&](const std::string& name) {
        std::vector<int32_t> lines;
        // The debug lock is held only while the list is read and is released on return, before the
        // next SetMark changes the breakpoints.
        CSingleLock lock(&m_document.GetDebugLock(), true);
        m_document.GetBreakpoints(name, lines);
        return lines;
    };
    m_box->m_strSequenceName = "Filler";
    m_box->SetMark(4, CQRLineMark::kBreakpoint, CQRLineMarks::kToggle);
    EXPECT_EQ(breakpoints("Filler"), std::vector<int32_t>{4});
    EXPECT_EQ(m_box->GetMarks(4), CQRLineMark::kBreakpoint);
    // The second toggle has to clear both sides, the document's list and the mark in the box.
    m_box->SetMark(4, CQRLineMark::kBreakpoint, CQRLineMarks::kToggle);
    EXPECT_TRUE(breakpoints("Filler").empty());
    EXPECT_EQ(m_box->GetMarks(4), 0);

    // Without a sequence name the mark still shows in the box, but the document is told nothing;
    // the count of 0 covers every name, including "Filler".
    m_box->m_strSequenceName.clear();
    m_box->SetMark(4, CQRLineMark::kBreakpoint, CQRLineMarks::kToggle);
    EXPECT_EQ(m_box->GetMarks(4), CQRLineMark::kBreakpoint);
    CSingleLock lock(&m_document.GetDebugLock(), true);
    EXPECT_EQ(m_document.GetBreakpointCount(), 0);
}

TEST_F(ExpressionEditTest, ExpandedDialogFollowsTheChannelAndGivesItsTextBack) {
    Attach();
    m_box->SetText("Tank + 1");
    CConnection* local = nullptr;
    ASSERT_TRUE(m_document.GetConnectionList().FindConnection("Local", local));
    CChannel* tank = nullptr;
    ASSERT_TRUE(local->GetChannelList().FindChannel("Tank", tank));
    // The driver is set up before F6 is pressed, because its steps must run while the modal dialog
    // is open.
    auto driver = WhenModal("CExpressionExpandDlg", [&](QWidget* modal) {
        auto* dialog = static_cast<CExpressionExpandDlg*>(modal);
        EXPECT_EQ(dialog->windowTitle(), "Expression (expanded):");
        EXPECT_EQ(FindControl<QTimer>(dialog, CExpressionExpandDlg::kRefreshTimer)->interval(), 500);
        auto* result = dialog->findChild<QLabel*>("result");
        EXPECT_TRUE(WaitUntil([&] { return result->text() == "5.500"; })) << result->text().toStdString();
        // A new reading shows within a tick or two, with no key pressed.
        CValue value;
        value.SetNumber(10, 2000);
        tank->SetHistory(value);
        // The timer ticks every 500 ms, so five seconds leave room for about ten ticks on a slow
        // machine; 10 + 1 gives "11.000".
        EXPECT_TRUE(WaitUntil([&] { return result->text() == "11.000"; }, std::chrono::seconds(5)))
            << result->text().toStdString();
        QImage picture = dialog->grab().toImage();
        EXPECT_TRUE(picture.save(QString::fromStdString(ScreenshotFolder() + "/expression_expanded.png")));
        auto* editor = dialog->findChild<CExpressionEdit*>("expression");
        EXPECT_FALSE(editor->m_bExpandAllowed);
        // "Tank + 1" has 8 characters, so position 8 is its end and "*2" is appended.
        editor->SetCaretPos(0, 8);
        QTest::keyClicks(editor, "*2");
        QTest::mouseClick(dialog->findChild<QPushButton*>("ok"), Qt::LeftButton);
    });
    QTest::keyClick(m_box, Qt::Key_F6);
    EXPECT_TRUE(WaitUntil([&] { return driver->done && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(m_box->GetText(), "Tank + 1*2");
}

// Records the items of the next menu of that object name when it shows, and closes it.
class CMenuCatcher : public QObject {
public:
    // The filter sits on the whole application because the menu is not known to the test
    // beforehand; it is recognised by its object name when it shows.
    explicit CMenuCatcher(const QString& name) : m_name(name) { qApp->installEventFilter(this); }
    ~CMenuCatcher() override { qApp->removeEventFilter(this); }
    std::vector<std::pair<QString, bool>> items; // text and enabled

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (event->type() != QEvent::Show || !menu || menu->objectName() != m_name) return false;
        for (QAction* action : menu->actions()) items.emplace_back(action->text(), action->isEnabled());
        // The close is queued, so the menu finishes showing first and is closed from the event
        // loop, not from within its own Show event.
        QMetaObject::invokeMethod(menu, &QMenu::close, Qt::QueuedConnection);
        return false;
    }

private:
    QString m_name;
};

TEST_F(ExpressionEditTest, ContextMenuEnablesWhatTheBoxCanDo) {
    m_box->m_bExpandAllowed = false;
    Attach();
    m_box->SetText("1+1");
    // Paste depends on the clipboard, which may hold anything from the desktop or an earlier test,
    // so it is emptied to make the disabled entry certain.
    QApplication::clipboard()->clear();
    CMenuCatcher catcher("expressionMenu");
    QContextMenuEvent keyboardMenu(QContextMenuEvent::Keyboard, QPoint(5, 5));
    QApplication::sendEvent(m_box, &keyboardMenu);
    // With no selection, no edit since SetText and no earlier search, only Find and Replace remain
    // enabled. The comparison also fixes the order and the shortcut texts after the tabs.
    const std::vector<std::pair<QString, bool>> expected = {
        {"&Expand Edit Box...\tF6", false}, {"Cu&t\tCtrl-X", false},      {"&Copy\tCtrl-C", false},
        {"&Paste\tCtrl-V", false},          {"&Undo\tCtrl-Z", false},      {"&Redo\tCtrl-Y", false},
        {"&Find\tCtrl-F", true},            {"Re&peat Find\tF3", false},   {"R&eplace\tCtrl-H", true},
        {"&Indent Block\tTab", false},      {"&Outdent Block\tShift-Tab", false}};
    EXPECT_EQ(catcher.items, expected);
}

} // namespace
