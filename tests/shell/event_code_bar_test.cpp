// The "Event / Function" pane as a user meets it: editing a script of two selected
// objects, renaming them, adding and deleting functions, the pane without a selection,
// and an object that goes while the pane shows it.
#include <QComboBox>
#include <QFocusEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <map>
#include <string>
#include <vector>

#include "core/exposer.h"
#include "core/object_registry.h"
#include "core/string_ops.h"
#include "sequences/ui/event_code_bar.h"
#include "sequences/ui/sequence_edit_ctrl.h"
#include "tests/shell/dialog_driver.h"
#include "tests/shell/screenshot_folder.h"

namespace {

using Sci = QsciScintillaBase;

// A page object with event scripts: "OnLButtonUp" is a system event it will not remove.
class CScriptedObject : public CExposer {
public:
    // The title is what the pane reads to choose its first entry; left empty, it names no
    // function.
    explicit CScriptedObject(const std::string& name, const std::string& title = {}) : m_title(title) {
        SetName(name);
    }
    // Records the last script for each name. A repeated definition overwrites the entry, so a test
    // that wants to see whether a new one arrives clears the map first.
    void DefineFunction(const std::string& name, const std::string& script, int32_t firstLine) override {
        EXPECT_EQ(firstLine, 0);
        defined[name] = script;
    }
    // Returning 0 refuses the removal, which the pane answers with its "Unable to delete" alert; 1
    // reports success. Refused names are not recorded.
    int RemoveFunction(const std::string& name) override {
        if (IsSameName(name, "OnLButtonUp")) return 0;
        removed.push_back(name);
        return 1;
    }
    std::string GetTitle() override { return m_title; }

    std::map<std::string, std::string> defined;
    std::vector<std::string> removed;

private:
    std::string m_title;
};

// Parallel to kScripts by index: "MyFunc" belongs to "? 3". The order is not alphabetical, so the
// pane has to keep each script with its name when it sorts.
const std::vector<std::string> kNames = {"OnLButtonUp", "OnChange", "MyFunc"};
const std::vector<std::string> kScripts = {"? 1", "? 2", "? 3"};

class EventCodeBarTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Built after the base set-up, which provides the document and registry the tests use, and
        // destroyed before the base tear-down.
        m_bar = std::make_unique<CEventCodeBar>();
        m_bar->resize(420, 240);
        m_bar->show();
    }
    void TearDown() override {
        m_bar.reset();
        ShellTest::TearDown();
    }

    QStringList Entries() const {
        QStringList entries;
        for (int i = 0; i < m_bar->findChild<QComboBox*>("events")->count(); ++i)
            entries << m_bar->findChild<QComboBox*>("events")->itemText(i);
        return entries;
    }
    // Chooses an entry as a user does in the drop-down list.
    void Choose(const QString& entry) {
        // findText matches the whole text and its case by default and gives -1 when nothing fits.
        // The ASSERT leaves Choose but not the calling test.
        const int index = m_bar->findChild<QComboBox*>("events")->findText(entry);
        ASSERT_GE(index, 0);
        // The combo box reports a change when the index differs from the current one, so choosing
        // the entry already shown triggers nothing.
        m_bar->findChild<QComboBox*>("events")->setCurrentIndex(index);
    }
    CSequenceEditCtrl* Editor() const { return m_bar->findChild<CSequenceEditCtrl*>("editor"); }
    // Types at the end of the script.
    void TypeScript(const QString& text) {
        // Moves the caret to the end first; key clicks insert at the caret, which may be anywhere
        // after a script is loaded.
        Editor()->Send(Sci::SCI_DOCUMENTEND);
        QTest::keyClicks(Editor(), text);
    }
    bool ReadOnly() const { return Editor()->Send(Sci::SCI_GETREADONLY) != 0; }
    // Sends the focus event straight to the editor, so the result does not depend on which window
    // the desktop has made active. sendEvent is synchronous and takes no ownership, so a local
    // event will do.
    void LeaveEditor() {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(Editor(), &out);
    }

    std::unique_ptr<CEventCodeBar> m_bar;
};

// One long session in which each step builds on the last: the script of "OnChange" grows from "?
// 2" to "? 2 + 1" and then "? 2 + 10".
TEST_F(EventCodeBarTest, EditsReachEverySelectedObject) {
    CScriptedObject first("Button1", "OnChange"), second("Button2");
    // The title of the first object selects "OnChange"; the second object has none, and its name
    // is not the one shown.
    m_bar->SetLists(kNames, kScripts, {&first, &second});
    EXPECT_EQ(Entries(), QStringList({"MyFunc", "OnChange", "OnLButtonUp"}));
    EXPECT_EQ(m_bar->findChild<QComboBox*>("events")->currentText(), "OnChange")
        << "the first object's title";
    EXPECT_EQ(Editor()->GetText(), "? 2");
    EXPECT_EQ(m_bar->findChild<QLineEdit*>("name")->text(), "Button1");
    EXPECT_FALSE(ReadOnly());

    // Choosing another entry stores the edited script on both objects and nothing else.
    m_document.SetModifiedFlag(0);
    TypeScript(" + 1");
    Choose("MyFunc");
    // Whole maps are compared, so a definition of any other function would fail the test too.
    const std::map<std::string, std::string> edited = {{"OnChange", "? 2 + 1"}};
    EXPECT_EQ(first.defined, edited);
    EXPECT_EQ(second.defined, edited);
    // "MyFunc" is first in the sorted list but third in kNames, and its script is still the third
    // one.
    EXPECT_EQ(Editor()->GetText(), "? 3");
    EXPECT_TRUE(m_document.IsModified());
    // The list keeps the edit: choosing the entry again shows it.
    Choose("OnChange");
    EXPECT_EQ(Editor()->GetText(), "? 2 + 1");

    // A new name in the name box renames both when the editor loses the focus; the
    // unchanged script is not defined again.
    first.defined.clear();
    m_bar->findChild<QLineEdit*>("name")->selectAll();
    // Typing over the selection replaces "Button1"; nothing is stored until the editor loses the
    // focus.
    QTest::keyClicks(m_bar->findChild<QLineEdit*>("name"), "Pump");
    LeaveEditor();
    EXPECT_EQ(first.GetName(), "Pump");
    EXPECT_EQ(second.GetName(), "Pump");
    EXPECT_TRUE(first.defined.empty());
    // The name is stored once: a later focus change neither undoes a rename made
    // elsewhere nor modifies the document.
    first.SetName("Valve");
    m_document.SetModifiedFlag(0);
    LeaveEditor();
    EXPECT_EQ(first.GetName(), "Valve");
    EXPECT_FALSE(m_document.IsModified());

    // A new selection first stores what was typed for the old one.
    TypeScript("0");
    CScriptedObject other("Tank");
    m_bar->SetLists({"OnLoad"}, {"x = 1"}, {&other});
    // The pending "0" was appended to "? 2 + 1" and stored under the old selection before the new
    // lists replaced it.
    EXPECT_EQ(first.defined.at("OnChange"), "? 2 + 10");
    EXPECT_EQ(Editor()->GetText(), "x = 1");
    EXPECT_EQ(m_bar->findChild<QLineEdit*>("name")->text(), "Tank");

    // Without a selection the editor is empty and read-only; typing changes nothing.
    TypeScript("y");
    m_bar->Reset();
    // Reset stores pending text too, so the "y" typed just before reached the object that was
    // still selected.
    EXPECT_EQ(other.defined.at("OnLoad"), "x = 1y");
    EXPECT_EQ(m_bar->findChild<QComboBox*>("events")->count(), 0);
    EXPECT_EQ(m_bar->Current(), -1);
    EXPECT_EQ(m_bar->findChild<QLineEdit*>("name")->text(), "");
    EXPECT_EQ(Editor()->GetText(), "");
    EXPECT_TRUE(ReadOnly());
    // The editor is read-only here, so the key has no effect and the text stays empty.
    TypeScript("z");
    EXPECT_EQ(Editor()->GetText(), "");
}

// Three deletions: a system event that the objects refuse, an answer of No, and an answer of Yes.
TEST_F(EventCodeBarTest, DeleteAsksAndASystemEventStays) {
    CScriptedObject first("Button1"), second("Button2");
    m_bar->SetLists(kNames, kScripts, {&first, &second});
    // Arms a reply to the next confirmation. The question is written through the pointer when the
    // box opens, so the string must outlive the click on Delete.
    const auto answer = [](QMessageBox::StandardButton button, QString* text) {
        return WhenModal("ConfirmDelete", [button, text](QWidget* window) {
            auto* box = qobject_cast<QMessageBox*>(window);
            EXPECT_EQ(box->windowTitle(), "Confirm");
            // No is the default button, so pressing Enter by habit deletes nothing.
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
            *text = box->text();
            box->button(button)->click();
        });
    };

    Choose("OnLButtonUp");
    QString question, message;
    auto asked = answer(QMessageBox::Yes, &question);
    // Armed together with the confirmation, because both boxes open within the one click on
    // Delete. Each handler is tied to its box by name.
    auto told = WhenModal("AlertMessage", [&message](QWidget* box) {
        message = qobject_cast<QMessageBox*>(box)->text();
        qobject_cast<QDialog*>(box)->accept();
    });
    QTest::mouseClick(m_bar->findChild<QPushButton*>("delete"), Qt::LeftButton);
    EXPECT_EQ(question, "Are you sure you want to DELETE the OnLButtonUp Function?");
    EXPECT_EQ(message, "Unable to delete a system event.");
    // RemoveFunction returned 0, so the entry stays in the list.
    EXPECT_EQ(Entries(), QStringList({"MyFunc", "OnChange", "OnLButtonUp"}));

    Choose("MyFunc");
    // The string still holds the first question; what proves that the box appeared this time is
    // the done flag below.
    asked = answer(QMessageBox::No, &question);
    QTest::mouseClick(m_bar->findChild<QPushButton*>("delete"), Qt::LeftButton);
    EXPECT_TRUE(asked->done);
    EXPECT_TRUE(first.removed.empty());

    asked = answer(QMessageBox::Yes, &question);
    QTest::mouseClick(m_bar->findChild<QPushButton*>("delete"), Qt::LeftButton);
    // Both selected objects are asked once each, and the entry leaves the list after they agree.
    EXPECT_EQ(first.removed, std::vector<std::string>{"MyFunc"});
    EXPECT_EQ(second.removed, std::vector<std::string>{"MyFunc"});
    EXPECT_EQ(Entries(), QStringList({"OnChange", "OnLButtonUp"}));
}

// A refused name first, then a good one, followed as far as its first definition on the objects.
TEST_F(EventCodeBarTest, AddChecksTheNameAndDefinesTheFunctionOnceEdited) {
    CScriptedObject first("Button1"), second("Button2");
    m_bar->SetLists(kNames, kScripts, {&first, &second});
    // Arms the next name prompt and accepts it with the given text. The prompt's label is read on
    // request, before accepting closes the dialog.
    const auto type = [](const QString& text, QString* prompt = nullptr) {
        return WhenModal("CNewValueDlg", [text, prompt](QWidget* dialog) {
            if (prompt) *prompt = dialog->findChild<QLabel*>("prompt")->text();
            dialog->findChild<QLineEdit*>("value")->setText(text);
            qobject_cast<QDialog*>(dialog)->accept();
        });
    };

    QString prompt, message;
    auto asked = type("1abc", &prompt);
    // The alert for the bad name opens during the same click as the prompt, so its handler has to
    // be waiting already.
    auto told = WhenModal("AlertMessage", [&message](QWidget* box) {
        message = qobject_cast<QMessageBox*>(box)->text();
        qobject_cast<QDialog*>(box)->accept();
    });
    QTest::mouseClick(m_bar->findChild<QPushButton*>("add"), Qt::LeftButton);
    EXPECT_EQ(prompt, "Enter New Function Name:");
    EXPECT_EQ(message.toStdString(), "The function name: '1abc' is invalid.  The function name must start with a letter "
                                     "and only contain letters, numbers, or the underscore '_'.  Spaces are not "
                                     "allowed.");
    EXPECT_EQ(Entries(), QStringList({"MyFunc", "OnChange", "OnLButtonUp"}));

    // The surrounding spaces are trimmed before the name is checked; kept, they would break the
    // rule against spaces.
    asked = type(" abc ");
    QTest::mouseClick(m_bar->findChild<QPushButton*>("add"), Qt::LeftButton);
    // "abc" sorts before "MyFunc", so the order ignores case; by character code the capitals would
    // come first.
    EXPECT_EQ(Entries(), QStringList({"abc", "MyFunc", "OnChange", "OnLButtonUp"}));
    EXPECT_EQ(m_bar->findChild<QComboBox*>("events")->currentText(), "abc");
    // A new function starts with a single space as its script, which is why the stored text below
    // begins with one.
    EXPECT_EQ(Editor()->GetText(), " ");
    EXPECT_FALSE(ReadOnly());
    EXPECT_TRUE(first.defined.empty()) << "defined only once edited";

    TypeScript("return 5");
    // Losing the focus stores the edit as a change of entry does, and this first definition goes
    // to both objects.
    LeaveEditor();
    EXPECT_EQ(first.defined.at("abc"), " return 5");
    EXPECT_EQ(second.defined.at("abc"), " return 5");
}

// The selection outlives one of its objects. The edit made afterwards must reach the remaining
// object without touching the deleted one.
TEST_F(EventCodeBarTest, AnObjectThatGoesWhileShownIsPassedOver) {
    // Created with new because the registry deletes them; a local object would be destroyed twice.
    auto* doomed = new CScriptedObject("Gone");
    auto* kept = new CScriptedObject("Kept");
    const uint64_t doomedId = m_registry.RegisterObject(doomed, 1);
    const uint64_t keptId = m_registry.RegisterObject(kept, 1);
    m_bar->SetLists(kNames, kScripts, {doomed, kept});
    // Neither object has a title, so the entry to edit is chosen explicitly.
    Choose("OnChange");
    ASSERT_TRUE(m_registry.TakeBack(doomedId)) << "deleted now";

    // Typed after the deletion, so the store that Choose starts meets a selection with one object
    // gone.
    TypeScript(" * 2");
    Choose("MyFunc");
    EXPECT_EQ(kept->defined.at("OnChange"), "? 2 * 2");
    // The pane drops its selection while the kept object still exists; only then is that object
    // released.
    m_bar->Reset();
    m_registry.Release(keptId);
}

TEST_F(EventCodeBarTest, Screenshot) {
    CScriptedObject pump("Pump_Button", "OnLButtonUp");
    m_bar->SetLists({"OnLButtonUp", "OnChange"},
                    {"// Start the pump when the button is released\nif (Tank.Level < 80)\n   Pump = 1\n   "
                     "System.Alert(\"Pump started\")\nendif\n",
                     ""},
                    {&pump});
    const QImage shot = m_bar->grab().toImage();
    ASSERT_TRUE(shot.save(QString::fromStdString(ScreenshotFolder() + "/event_code_bar.png")));
    // The pane's own background shows between the rows and the editor, in the button face.
    const QColor face = m_bar->palette().color(QPalette::Button);
    // 44 is a height in widget coordinates, scaled to image pixels: on a display with ratio 2 the
    // image is 480 high for 240, and the sample is taken at row 88.
    const QColor gap = shot.pixelColor(shot.width() / 2, 44 * shot.height() / m_bar->height());
    // The three channel differences are added up and may reach 12, which allows for small
    // rendering differences but not for another background.
    EXPECT_LE(std::abs(gap.red() - face.red()) + std::abs(gap.green() - face.green()) +
                  std::abs(gap.blue() - face.blue()),
              12);
    EXPECT_TRUE(m_bar->findChild<QPushButton*>("add")->isVisible());
    // Narrow, the buttons give their room to the list.
    m_bar->resize(200, 240);
    EXPECT_FALSE(m_bar->findChild<QPushButton*>("add")->isVisible());
    // The list now runs from x = 50 to 196, leaving a margin of 4 in the width of 200.
    EXPECT_EQ(m_bar->findChild<QComboBox*>("events")->geometry(), QRect(50, 20, 146, 18));
}

} // namespace
