// The colouring edit control as a user meets it: keys, the context menu, the status pane
// and the control inside a dialog.
#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "shell/control_id.h"
#include "shell/editor/find_state.h"
#include "tests/editor/edit_wnd_fixture.h"

namespace {

using EditWnd = EditWndTestBase<CQREditWnd>;

// Runs `act` on the next context menu once it shows (from inside its own loop), then
// closes it.
class CMenuWatcher : public QObject {
public:
    // The filter sits on the application object because the menu does not exist yet and cannot be
    // watched directly. Having the application as parent also bounds the watcher's life if no menu
    // ever shows.
    explicit CMenuWatcher(std::function<void(QMenu&)> act) : QObject(qApp), m_act(std::move(act)) {
        qApp->installEventFilter(this);
    }

protected:
    // Sees the events of the application's objects and picks out the first Show of a QMenu. It
    // returns false on every path, so that the menu still receives its own event and opens
    // normally.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (event->type() != QEvent::Show || !menu) return false;
        // Removed at the first menu, so one watcher serves one menu and a later one needs a new
        // call.
        qApp->removeEventFilter(this);
        // The Show event arrives while the menu is still opening. The zero timer puts the action
        // off until the event loop runs again, when the menu can be inspected and closed. The
        // watcher deletes itself only afterwards, as the action is its own member.
        QTimer::singleShot(0, this, [this, menu] {
            m_act(*menu);
            menu->close();
            deleteLater();
        });
        return false;
    }

private:
    std::function<void(QMenu&)> m_act;
};

// Has to be called before the click that opens the menu. The watcher frees itself after use, so
// nobody keeps the pointer.
void WhenMenuOpen(std::function<void(QMenu&)> act) {
    new CMenuWatcher(std::move(act));
}

// A missing item is reported as a failure of its own, since the returned false alone would look
// like a disabled item.
bool ItemEnabled(QMenu& menu, int id) {
    for (QAction* action : menu.actions())
        if (ControlIdOf(action) == id) return action->isEnabled();
    ADD_FAILURE() << "no item " << id;
    return false;
}

} // namespace

TEST_F(EditWnd, KeysChangeTheTextThroughTheControl) {
    struct SCase {
        const char* name;
        const char* text;
        int selStart, selEnd;
        std::function<void(EditWnd&)> keys;
        const char* expected;
    };
    // Offsets count bytes, and a line break is two of them. In the Ctrl+Backspace case the caret
    // at 4 stands after "ab\r\n", and the one key takes both bytes of the break. In the Shift+Tab
    // case, 0 to 10 spans both lines: four bytes, the break's two, and four more.
    const SCase cases[] = {
        {"typing", "", 0, 0, [](EditWnd& t) { t.Type("ab c"); }, "ab c"},
        {"tab without a selection", "x", 1, 1, [](EditWnd& t) { t.Key(Qt::Key_Tab); }, "x\t"},
        {"tab over selected lines indents them", "a\r\nb", 0, 4, [](EditWnd& t) { t.Key(Qt::Key_Tab); },
         "   a\r\n   b"},
        {"shift+tab unindents them", "   a\r\n   b", 0, 10,
         [](EditWnd& t) { t.Key(Qt::Key_Backtab, Qt::ShiftModifier); }, "a\r\nb"},
        {"ctrl+backspace takes one character, the line break", "ab\r\ncd", 4, 4,
         [](EditWnd& t) { t.Key(Qt::Key_Backspace, Qt::ControlModifier); }, "abcd"},
        {"ctrl+delete takes one character", "ab cd", 2, 2,
         [](EditWnd& t) { t.Key(Qt::Key_Delete, Qt::ControlModifier); }, "abcd"},
        {"alt+backspace undoes", "", 0, 0,
         [](EditWnd& t) {
             t.Type("ab cd");
             // Typing "ab cd" leaves more than one undo step: a single undo takes back the space
             // and the second word and leaves "ab".
             t.Key(Qt::Key_Backspace, Qt::AltModifier);
             Settle();
         },
         "ab"},
        {"alt+shift+backspace redoes", "", 0, 0,
         [](EditWnd& t) {
             t.Type("ab cd");
             t.Key(Qt::Key_Backspace, Qt::AltModifier);
             // The undo is posted as a command, so it has to run here before the redo is sent; the
             // redo needs an undone step to bring back.
             Settle();
             t.Key(Qt::Key_Backspace, Qt::AltModifier | Qt::ShiftModifier);
             Settle();
         },
         "ab cd"},
        {"copy and paste through the clipboard", "one two", 0, 3,
         [](EditWnd& t) {
             t.Key(Qt::Key_C, Qt::ControlModifier);
             Settle();
             // End drops the selection and moves the caret to the end, so the paste adds "one"
             // instead of replacing the "one" that was copied.
             t.Key(Qt::Key_End);
             t.Key(Qt::Key_V, Qt::ControlModifier);
             Settle();
         },
         "one twoone"},
        {"shift+arrows select what typing replaces", "abcd", 0, 0,
         [](EditWnd& t) {
             t.Key(Qt::Key_Right);
             t.Key(Qt::Key_Right, Qt::ShiftModifier);
             t.Key(Qt::Key_Right, Qt::ShiftModifier);
             t.Type("X");
         },
         "aXd"},
    };
    for (const SCase& c : cases) {
        // One control serves the whole table, so it is emptied before each case's text and
        // selection go in.
        m_edit->ResetContent();
        SetText(c.text);
        Select(c.selStart, c.selEnd);
        c.keys(*this);
        EXPECT_EQ(Text(), c.expected) << c.name;
    }
}

TEST_F(EditWnd, F3FindsTheNextMatchAgainAndWraps) {
    SetText("ab xx ab");
    GetFindState().m_strFind = "ab";
    // The caret inside the first match makes the next match the one at 6 to 8. Only the second F3
    // runs past the end and comes back to 0 to 2.
    Select(1, 1);
    Key(Qt::Key_F3);
    Settle();
    EXPECT_EQ(Sel(), std::make_pair(6, 8));
    Key(Qt::Key_F3);
    Settle();
    EXPECT_EQ(Sel(), std::make_pair(0, 2));
    // Wrapping round to the start is not signalled with a beep.
    EXPECT_EQ(m_edit->GetBeepCount(), 0);
}

TEST_F(EditWnd, CtrlFAndCtrlHOpenTheirDialogs) {
    SetText("some text");
    for (const auto& [key, name] : {std::pair{Qt::Key_F, "find"}, std::pair{Qt::Key_H, "replace"}}) {
        // The driver is set up before the key and rejects the dialog as soon as it has it, so the
        // modal loop cannot hold up the test.
        auto driver = WhenModal(QString::fromLatin1(name), [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
        Key(key, Qt::ControlModifier);
        // The key only posts the command, so the events have to be processed until the dialog has
        // come and gone.
        EXPECT_TRUE(WaitUntil([&] { return driver->done; })) << name;
    }
}

TEST_F(EditWnd, RightClickMovesAnEmptySelectionsCaretAndTheMenuFollowsTheState) {
    SetText("alpha beta");
    QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
    Select(0, 0);
    std::pair<int, int> selAtMenu;
    // The flags start out opposite to what is expected, so a menu that never opened would fail the
    // checks. The second half needs no reset, because each of its expected values differs from
    // what the first half left.
    bool cut = true;
    bool copy = true;
    bool paste = false;
    WhenMenuOpen([&](QMenu& menu) {
        selAtMenu = Sel();
        cut = ItemEnabled(menu, CQREditWnd::kCut);
        copy = ItemEnabled(menu, CQREditWnd::kCopy);
        paste = ItemEnabled(menu, CQREditWnd::kPaste);
    });
    // The results are read straight after this call, so the menu has to open, be inspected and
    // close within the click.
    QTest::mouseClick(m_edit->viewport(), Qt::RightButton, {}, PointOf(7));
    EXPECT_EQ(selAtMenu, std::make_pair(7, 7));
    EXPECT_FALSE(cut);
    EXPECT_FALSE(copy);
    EXPECT_TRUE(paste);

    // A selection stays as it is; a read-only control offers no paste.
    Select(0, 5);
    m_edit->SetReadOnly(true);
    WhenMenuOpen([&](QMenu& menu) {
        selAtMenu = Sel();
        cut = ItemEnabled(menu, CQREditWnd::kCut);
        copy = ItemEnabled(menu, CQREditWnd::kCopy);
        paste = ItemEnabled(menu, CQREditWnd::kPaste);
    });
    // Character 8 lies outside the selection of 0 to 5, and even there the right click does not
    // move the caret.
    QTest::mouseClick(m_edit->viewport(), Qt::RightButton, {}, PointOf(8));
    EXPECT_EQ(selAtMenu, std::make_pair(0, 5));
    EXPECT_TRUE(cut);
    EXPECT_TRUE(copy);
    EXPECT_FALSE(paste);
}

TEST_F(EditWnd, StatusPaneShowsTheCaretOnlyWhileTheControlHasTheFocus) {
    // A second widget that can take the focus away; the control's pane has to go empty when it
    // does.
    auto* other = new QLineEdit(m_window.get());
    m_window->layout()->addWidget(other);
    SetText("ab\r\n\tcd");
    other->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return other->hasFocus(); }));
    Select(6, 6);
    EXPECT_EQ(m_edit->GetStatusText(), "");
    m_edit->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return m_edit->hasFocus(); }));
    // The tab counts as the tab size's columns.
    EXPECT_EQ(m_edit->GetStatusText(), "Cursor Pos Line: 2, Column: 6");
    Key(Qt::Key_Left);
    EXPECT_EQ(m_edit->GetStatusText(), "Cursor Pos Line: 2, Column: 5");
    other->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return other->hasFocus(); }));
    EXPECT_EQ(m_edit->GetStatusText(), "");
}

// The dialog offers both ways out of the control: a following field that Tab could move to and a
// default button that Enter could press. The keys must end up as text instead, so "a", Tab, Enter
// and "b" give "a\t\r\nb", and the dialog stays open with the focus unmoved.
TEST(EditWndInDialog, TabAndEnterStayInTheControl) {
    TestApplication();
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new CQREditWnd(&dialog);
    auto* next = new QLineEdit(&dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(edit);
    layout->addWidget(next);
    layout->addWidget(ok);
    edit->Initialize(false);
    dialog.show();
    edit->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return edit->hasFocus(); }));
    QTest::keyClicks(edit, QStringLiteral("a"));
    QTest::keyClick(edit, Qt::Key_Tab);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("b"));
    EXPECT_EQ(edit->GetRichText().GetText(), "a\t\r\nb");
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
}

TEST_F(EditWnd, DefaultFontIsAFixedPitchFaceAndTabsReachTheirStops) {
    const QFontInfo info(m_edit->GetTextFont());
    EXPECT_TRUE(info.fixedPitch()) << info.family().toStdString();
    // The default font height of -13 means 13 pixels.
    EXPECT_EQ(info.pixelSize(), 13);
    EXPECT_EQ(m_edit->GetLineHeight(), QFontMetrics(m_edit->GetTextFont()).height());
    SetText("a\tb\r\n\tc");
    // The distance to the first tab stop: four average character widths, measured from the text's
    // left indent.
    const int tab = 4 * QFontMetrics(m_edit->GetTextFont()).averageCharWidth();
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    m_edit->PosFromChar(2, x1, y1); // "b", after "a" and a tab
    m_edit->PosFromChar(6, x2, y2); // "c", after a tab alone
    // The tab after "a" fills up to the stop and does not add a full tab's width, so "b" starts at
    // the same x as "c", which has only a tab before it.
    EXPECT_EQ(x1, CQREditWnd::kTextIndent + tab);
    EXPECT_EQ(x2, x1);
    EXPECT_EQ(y2 - y1, m_edit->GetLineHeight());
    // A click lands on the nearest character boundary.
    EXPECT_EQ(m_edit->CharFromPos(QPoint(x1 + 1, y1 + 2)), 2);
    EXPECT_EQ(m_edit->CharFromPos(QPoint(x2 + 1, y2 + 2)), 6);
}

TEST_F(EditWnd, DroppedAndComposedTextGoInWhereTheyArrive) {
    SetText("one two");
    // A known clipboard text shows afterwards that the drop neither pasted it nor replaced it.
    QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
    QMimeData data;
    data.setText(QStringLiteral("NEW "));
    const QPoint at = PointOf(4);
    // A drop is preceded by an enter event, and the control has to accept that one for the drop to
    // count.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_edit->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_edit->viewport(), &drop);
    EXPECT_EQ(Text(), "one NEW two");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("clip"));

    // Text an input method composes arrives as typed characters.
    Select(0, 0);
    // The composing text is empty and only the commit string is set, as when an input method
    // finishes.
    QInputMethodEvent compose(QString(), {});
    compose.setCommitString(QString::fromUtf8("é€"));
    QApplication::sendEvent(m_edit, &compose);
    EXPECT_EQ(Text(), "é€one NEW two");
    // Offsets are UTF-8 bytes: "é" takes two and "€" three, so the caret stands at 5.
    EXPECT_EQ(Sel(), std::make_pair(5, 5));
}

namespace {

// A control whose drags the test runs: `drop` plays the window the drag reaches and
// answers what it did. The kinds of the undo records taken are kept.
class CDragEditWnd : public CQREditWnd {
public:
    using CQREditWnd::CQREditWnd;
    std::function<Qt::DropAction(QMimeData&)> drop;
    std::vector<int> undoKinds;

protected:
    // Takes the place of the drag loop, which would wait for real mouse input. The data belongs to
    // this call and is freed once `drop` has answered; with no `drop` set, the drag ends as
    // ignored.
    Qt::DropAction RunDrag(QMimeData* data, Qt::DropActions, Qt::DropAction) override {
        const std::unique_ptr<QMimeData> owned(data);
        return drop ? drop(*data) : Qt::IgnoreAction;
    }
    // Notes the kind and then passes the record on, so that undo keeps working while the test
    // watches.
    void RecordUndo(int start, int end, int kind) override {
        undoKinds.push_back(kind);
        CQREditWnd::RecordUndo(start, end, kind);
    }
};

class EditDrag : public EditWndTestBase<CDragEditWnd> {
protected:
    // A press on the character and a move past the drag distance, which runs the drag.
    void DragFrom(int position) {
        // The point is worked out before the press, while the text still has its old layout; a
        // drag that moves text changes where the characters stand.
        const QPoint at = PointOf(position);
        // Two pixels more than the application's drag distance, so that the single move is enough
        // to start the drag.
        const QPoint away = at + QPoint(QApplication::startDragDistance() + 2, 0);
        QTest::mousePress(m_edit->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseMove(m_edit->viewport(), away);
        QTest::mouseRelease(m_edit->viewport(), Qt::LeftButton, {}, away);
    }
    // The data dropped on the character as the window system delivers it, with the keys
    // held; what the drop answered.
    Qt::DropAction DropAt(QMimeData& data, int position, Qt::KeyboardModifiers keys) {
        // Both copy and move are offered, so the choice between them is left to the control and
        // the keys held. The enter event goes first, as in a real drag.
        const QPoint at = PointOf(position);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(m_edit->viewport(), &enter);
        QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(m_edit->viewport(), &dropped);
        // A drop event carries an action even when nobody accepted it, so a refusal is turned into
        // IgnoreAction here.
        return dropped.isAccepted() ? dropped.dropAction() : Qt::IgnoreAction;
    }
};

TEST_F(EditDrag, TheSelectionDraggedWithinTheControlMovesOrWithCtrlCopiesInOneUndoStep) {
    const std::string original = "one two three";
    const struct {
        const char* what;
        int selStart, selEnd, target;
        Qt::KeyboardModifiers keys;
        const char* text;
        std::pair<int, int> selection;
        std::vector<int> kinds;
    } cases[] = {
        {"moved forward", 4, 8, 13, Qt::NoModifier, "one threetwo ", {9, 13}, {5, 7}},
        {"moved backward", 8, 13, 0, Qt::NoModifier, "threeone two ", {0, 5}, {5, 7}},
        {"copied with Ctrl", 4, 7, 0, Qt::ControlModifier, "twoone two three", {0, 3}, {8}},
        {"dropped inside itself", 4, 8, 6, Qt::NoModifier, "one two three", {4, 8}, {}},
    };
    for (const auto& c : cases) {
        SetText(original);
        Select(c.selStart, c.selEnd);
        m_edit->undoKinds.clear();
        Qt::DropAction answered = Qt::IgnoreAction;
        // The drop reaches the control while its own mouse move handler is still running the drag,
        // which is how it can tell that the text is its own.
        m_edit->drop = [&](QMimeData& data) { return answered = DropAt(data, c.target, c.keys); };
        // The press falls one character inside the selection; a press outside it would start a new
        // selection instead of a drag.
        DragFrom(c.selStart + 1);
        EXPECT_EQ(Text(), c.text) << c.what;
        EXPECT_EQ(Sel(), c.selection) << c.what;
        EXPECT_EQ(m_edit->undoKinds, c.kinds) << c.what;
        // A selection dropped on itself changes nothing and records nothing, so there is no step
        // to undo.
        if (c.kinds.empty()) {
            EXPECT_EQ(answered, Qt::IgnoreAction) << c.what;
            continue;
        }
        EXPECT_EQ(answered, c.keys != Qt::NoModifier ? Qt::CopyAction : Qt::MoveAction) << c.what;
        // A move wrote two records, yet one undo has to restore both the removed and the inserted
        // text.
        ASSERT_TRUE(m_edit->Undo()) << c.what;
        EXPECT_EQ(Text(), original) << c.what << ": one undo takes the whole drop back";
    }
}

// The text's own paste right after a cut is taken for a move's drop (its own undo record),
// and with the caret after it the change notification settles it as a paste of its own
// range: the block marks follow the pasted text, not the cut's range a second time. The
// control's paste command inserts by replacing the selection, so Ctrl+V after Ctrl+X stays
// a cut and a replacement.
TEST_F(EditDrag, APasteRightAfterACutIsRecordedAsAMoveAndSettledAsAPaste) {
    const struct {
        const char* what;
        bool typeBetween, command;
        const char* text;
        std::vector<int> kinds;
    } cases[] = {
        {"right after the cut", false, false, "/* c */ y/*x ", {5, 7}},
        {"after typing", true, false, "/* c */ y-/*x ", {5, 1, 6}},
        {"by the paste command", false, true, "/* c */ y/*x ", {5, 2}},
    };
    for (const auto& c : cases) {
        SetText("/*x /* c */ y");
        Select(0, 4);
        m_edit->undoKinds.clear();
        Key(Qt::Key_X, Qt::ControlModifier);
        Settle();
        // The paste goes to the end and not back to the cut's place, so marks settled against the
        // cut's range would come out at the wrong offsets.
        Key(Qt::Key_End);
        if (c.typeBetween) Type("-");
        if (c.command) {
            Key(Qt::Key_V, Qt::ControlModifier);
            Settle();
        } else {
            // Calls the text's own paste directly, without the command and the clipboard, so there
            // is nothing posted to wait for.
            m_edit->GetRichText().Paste("/*x ");
        }
        EXPECT_EQ(Text(), c.text) << c.what;
        EXPECT_EQ(Sel(), std::make_pair(static_cast<int>(Text().size()), static_cast<int>(Text().size()))) << c.what;
        EXPECT_EQ(m_edit->undoKinds, c.kinds) << c.what;
        // A scan of the whole text is the yardstick for the marks the control has kept up to date
        // change by change.
        std::vector<CQRBlockCommentMark> fresh;
        m_formater.FindBlockComments(Text().data(), static_cast<int>(Text().size()), fresh);
        const auto& kept = m_edit->GetBlockMarks().Marks();
        // Stops here if the counts differ, since the loop below indexes both lists with the same
        // number.
        ASSERT_EQ(kept.size(), fresh.size()) << c.what;
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_TRUE(kept[i].m_nPos == fresh[i].m_nPos && kept[i].m_nKind == fresh[i].m_nKind) << c.what << i;
        // The paste is one undo step of its own: the cut's text comes back after it.
        ASSERT_TRUE(m_edit->Undo()) << c.what;
        EXPECT_EQ(Text(), c.typeBetween ? "/* c */ y-" : "/* c */ y") << c.what;
    }
}

TEST_F(EditDrag, TheSelectionDraggedToAnotherWindowLeavesOnlyWhenMoved) {
    // The pretended other window only answers and inserts nothing. Of the three answers, just
    // MoveAction may remove the selection, which leaves " c"; a copy or a refusal keeps the text
    // whole.
    for (const Qt::DropAction taken : {Qt::CopyAction, Qt::MoveAction, Qt::IgnoreAction}) {
        SetText("a\r\nb c");
        Select(0, 4);
        QString carried;
        m_edit->drop = [&](QMimeData& data) {
            // The text has to be taken during the call, because the data is freed when the drag
            // returns.
            carried = data.text();
            return taken;
        };
        DragFrom(1);
        EXPECT_EQ(carried, QStringLiteral("a\nb")) << "line feeds, as the clipboard's";
        EXPECT_EQ(Text(), taken == Qt::MoveAction ? " c" : "a\r\nb c") << taken;
    }
    // A click on the selection without a drag puts the caret there.
    m_edit->drop = nullptr;
    Select(0, 4);
    // Press and release on the same point stay under the drag distance, so the selection collapses
    // to a caret at the clicked character.
    QTest::mouseClick(m_edit->viewport(), Qt::LeftButton, {}, PointOf(1));
    EXPECT_EQ(Sel(), std::make_pair(1, 1));
}

} // namespace
