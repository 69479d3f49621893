// The "Properties" pane as a user meets it: the properties the selection shares, each
// value edited by its kind and written to every selected component, the options lists'
// values, the name box, the limits of the integer kinds and the two orders.
#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/exposer.h"
#include "pages/ui/properties_bar.h"
#include "pages/ui/property_grid.h"
#include "tests/shell/screenshot_folder.h"
#include "tests/shell/shell_fixture.h"

namespace {

// A page component with properties of every kind; the texts written to it are kept.
class CPropertyOwner : public CExposer {
public:
    explicit CPropertyOwner(const std::string& name) { SetName(name); }

    // Registers a member that edits one of the fields below in place. The target travels as void*,
    // so the compiler can't check that it fits the kind: kMemberColor goes with a uint32_t,
    // kMemberDouble with a double and kMemberText with a std::string.
    void Add(const std::string& name, int32_t kind, void* target, const std::string& category,
             const std::string& editor, const std::string& options = {}, const std::string& values = {}) {
        AddMember(name, kind, target, category, "What " + name + " is", editor, options, values);
    }
    // Keeps the name and text just as the caller passed them, before the base class sees them, so
    // a write the base turned down would be listed too.
    int SetMemberText(const std::string& name, const std::string& text) override {
        written.emplace_back(name, text);
        return CExposer::SetMemberText(name, text);
    }

    // In the order of the writes. Entries pile up across edits, so a test that checks a later edit
    // clears the list first.
    std::vector<std::pair<std::string, std::string>> written;
    uint32_t backColor = 0x0000FF; // red
    std::string caption = "Tank level";
    double scale = 1.5;
    // Has a fraction on purpose: the integer kind has to show 3, where rounding would give 4.
    double count = 3.9;
    double positive = 1;
    double nonNegative = 0;
    // Neither 0, 1 nor -1, to show that a yes/no value counts as True for other numbers as well.
    double visible = 2;
    double style = 1;
    double align = 7;
    std::string face = "Liberation Sans";
    std::string path = "/tmp/levels.csv";
    // Seconds since 1970: 365 days, the start of 1971 in UTC. West of Greenwich the local date is
    // still the last day of 1970.
    double stamp = 86400 * 365.0;
};

// Owners with the usual set of properties.
void AddAll(CPropertyOwner& owner) {
    // The names and categories here are repeated in the expected lists below: twelve properties in
    // four categories. A property added here changes the alphabetical list and its count of 12.
    owner.Add("BackColor", kMemberColor, &owner.backColor, "Colors", "color");
    owner.Add("Caption", kMemberText, &owner.caption, "Main", "string");
    owner.Add("Scale", kMemberDouble, &owner.scale, "Size", "double");
    owner.Add("Count", kMemberDouble, &owner.count, "Size", "integer");
    owner.Add("Steps", kMemberDouble, &owner.positive, "Size", "pinteger");
    owner.Add("Offset", kMemberDouble, &owner.nonNegative, "Size", "pzinteger");
    owner.Add("Visible", kMemberDouble, &owner.visible, "Main", "bool");
    // Options and values are parallel lists matched by position: "Raised" is second, so it stands
    // for 2.
    owner.Add("Style", kMemberDouble, &owner.style, "Main", "options", "Flat;Raised;Sunken", "1;2;3");
    owner.Add("Align", kMemberDouble, &owner.align, "Main", "options", "Left;Center;Right", "0;1;2");
    owner.Add("Font", kMemberText, &owner.face, "Text", "font");
    owner.Add("File", kMemberText, &owner.path, "Main", "file", "csv", "Data (*.csv)|*.csv||");
    owner.Add("Started", kMemberDouble, &owner.stamp, "Main", "date");
}

// Gives each test its own pane, with helpers that work it through clicks and keys, as a user
// would. The tests supply the owners and pass them to ShowProperties.
class PropertiesBarTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        m_bar = std::make_unique<CPropertiesBar>();
        m_bar->resize(300, 420);
        m_bar->show();
    }
    void TearDown() override {
        // The pane goes first, while what the base fixture set up for it is still there.
        m_bar.reset();
        ShellTest::TearDown();
    }

    CPropertyGrid* Grid() const { return m_bar->findChild<CPropertyGrid*>("grid"); }
    // The row that shows the property's name, or null.
    QTreeWidgetItem* Row(const std::string& name) const {
        // The search is recursive because by category the properties are child rows, while in
        // alphabetical order they are top-level ones. It looks at the name column only.
        const auto rows = Grid()->findItems(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchRecursive);
        return rows.isEmpty() ? nullptr : rows.front();
    }
    // The top-level rows: category names, or property names in alphabetical order.
    QStringList TopRows() const {
        QStringList rows;
        for (int i = 0; i < Grid()->topLevelItemCount(); ++i) rows << Grid()->topLevelItem(i)->text(0);
        return rows;
    }
    QString Shown(const std::string& name) const {
        QTreeWidgetItem* row = Row(name);
        // The marker tells a missing row from a row with an empty value, which is what "Align"
        // shows.
        return row ? row->text(1) : QString("<none>");
    }
    // Clicks the property's value, which opens its editor, and answers the editor.
    template <class Editor> Editor* Edit(const std::string& name) {
        QTreeWidgetItem* row = Row(name);
        if (!row) return nullptr;
        // Must come before the rectangle is taken: the rectangle is in viewport coordinates, and a
        // row scrolled out of view can't be clicked.
        Grid()->scrollToItem(row);
        // The rectangle spans the whole row, so its left edge is moved past the name column. With
        // a viewport 280 wide and a first column of 100, the click lands near x = 189, inside the
        // value.
        const QRect cell = Grid()->visualItemRect(row).adjusted(Grid()->columnWidth(0), 0, 0, 0);
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, cell.center());
        // Searches nested children too, so it also finds an editor that sits inside another
        // widget. Answers null when the opened editor is of another type, hence the null checks in
        // the tests.
        return Grid()->viewport()->findChild<Editor*>();
    }
    // Enter in an editor: the grid takes the value once the editor is closed.
    void Submit(QWidget* editor) {
        QTest::keyClick(editor, Qt::Key_Return);
        // Qt's item delegates queue the commit and close on Enter instead of doing them at once,
        // so the posted events are delivered here.
        QCoreApplication::sendPostedEvents();
        // The closed editor is only marked for deletion, and a plain sendPostedEvents outside an
        // event loop may leave it alive. Removing it now keeps the next Edit from finding the old
        // one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void LeaveNameBox() {
        // Sent straight to the box, so the tests don't depend on the window being active or on the
        // box having the real focus.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(m_bar->findChild<QLineEdit*>("name"), &out);
    }

    std::unique_ptr<CPropertiesBar> m_bar;
};

TEST_F(PropertiesBarTest, OnlyTheSharedPropertiesAreShownWithTheFirstComponentsValues) {
    CPropertyOwner first("Gauge1"), second("Label1");
    first.Add("BackColor", kMemberColor, &first.backColor, "Colors", "color");
    first.Add("Caption", kMemberText, &first.caption, "Main", "string");
    second.backColor = 0x00FF00;
    second.Add("Width", kMemberDouble, &second.scale, "Size", "double");
    // Differs from the first owner's property in case and category, yet counts as shared: the row
    // takes the name and category of the first component. "Caption" and "Width" each belong to one
    // owner only and drop out.
    second.Add("backcolor", kMemberColor, &second.backColor, "Other", "color");
    m_bar->ShowProperties({&first, &second});
    EXPECT_EQ(TopRows(), QStringList({"Colors"}));
    ASSERT_EQ(Grid()->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(Grid()->topLevelItem(0)->child(0)->text(0), "BackColor");
    EXPECT_EQ(Shown("BackColor"), "#FF0000") << "the first component's red";
    EXPECT_EQ(m_bar->findChild<QLineEdit*>("name")->text(), "Gauge1");

    // A colour chosen is written to both as its number, red in the low byte.
    auto* editor = Edit<QComboBox>("BackColor");
    ASSERT_NE(editor, nullptr);
    editor->setCurrentIndex(editor->findText("#0000FF"));
    // Enter goes to the combo's parent here; for the other kinds the widget that Edit found takes
    // it itself.
    Submit(editor->parentWidget());
    // Blue 255 sits in the third byte: 255 * 65536 = 16711680, or 0xFF0000. Both owners get the
    // first one's spelling of the name, although the second registered "backcolor".
    const std::vector<std::pair<std::string, std::string>> blue = {{"BackColor", "16711680"}};
    EXPECT_EQ(first.written, blue);
    EXPECT_EQ(second.written, blue);
    EXPECT_EQ(first.backColor, 0xFF0000u);
    EXPECT_EQ(second.backColor, 0xFF0000u);
    EXPECT_EQ(Shown("BackColor"), "#0000FF");

    m_bar->Clear(nullptr);
    EXPECT_EQ(Grid()->topLevelItemCount(), 0);
    EXPECT_TRUE(m_bar->Selection().empty());
    EXPECT_EQ(m_bar->findChild<QLineEdit*>("name")->text(), "");
}

TEST_F(PropertiesBarTest, EachKindShowsItsValue) {
    CPropertyOwner owner("Gauge1");
    AddAll(owner);
    m_bar->ShowProperties({&owner});
    const struct {
        const char* name;
        QString shown;
    } cases[] = {
        {"BackColor", "#FF0000"}, {"Caption", "Tank level"}, {"Scale", "1.5"},
        {"Count", "3"},           // truncated
        {"Visible", "True"},      // any number but 0
        {"Style", "Flat"},        // the option whose value is 1
        {"Align", ""},            // 7 is in no entry
        {"Font", "Liberation Sans"}, {"File", "/tmp/levels.csv"},
        {"Started", QLocale().toString(QDateTime::fromSecsSinceEpoch(86400 * 365).date(), QLocale::ShortFormat)},
    };
    for (const auto& c : cases) EXPECT_EQ(Shown(c.name), c.shown) << c.name;
    // Categories in byte order, a name not before 23 "z" last.
    EXPECT_EQ(TopRows(), QStringList({"Colors", "Main", "Size", "Text"}));
    CPropertyOwner late("Late");
    double number = 0;
    // Registered first but expected last, so the order can't come from registration. "Z" (0x5A)
    // before "a" (0x61) also rules out an order that ignores case.
    late.Add("Last", kMemberDouble, &number, std::string(23, 'z'), "double");
    late.Add("Lower", kMemberDouble, &number, "a", "double");
    late.Add("Upper", kMemberDouble, &number, "Z", "double");
    m_bar->ShowProperties({&late});
    EXPECT_EQ(TopRows(), QStringList({"Z", "a", QString(23, 'z')}));
}

TEST_F(PropertiesBarTest, AChosenOptionIsWrittenAsTheValueAtItsPosition) {
    CPropertyOwner first("Gauge1"), second("Gauge2");
    AddAll(first);
    AddAll(second);
    m_bar->ShowProperties({&first, &second});
    // Cleared so that the flag checked below can only come from the edit.
    m_document.SetModifiedFlag(0);
    auto* choice = Edit<QComboBox>("Style");
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->count(), 3);
    EXPECT_EQ(choice->currentText(), "Flat");
    // Position 1 is "Raised", whose value is 2. Writing the position or the text instead would
    // fail the check below.
    choice->setCurrentIndex(1);
    Submit(choice);
    const std::vector<std::pair<std::string, std::string>> raised = {{"Style", "2"}};
    EXPECT_EQ(first.written, raised);
    EXPECT_EQ(second.written, raised);
    EXPECT_EQ(second.style, 2);
    EXPECT_EQ(Shown("Style"), "Raised");
    EXPECT_TRUE(m_document.IsModified());

    // A font is written by its face; a yes/no as -1 or 0.
    first.written.clear();
    auto* faces = Edit<QComboBox>("Font");
    ASSERT_NE(faces, nullptr);
    EXPECT_GT(faces->count(), 1);
    std::vector<std::string> listed;
    for (int i = 0; i < faces->count(); ++i) listed.push_back(faces->itemText(i).toStdString());
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    // Needs Liberation Mono among the machine's fonts; without it findText answers -1 and the
    // expected write doesn't come.
    faces->setCurrentIndex(faces->findText("Liberation Mono"));
    Submit(faces);
    auto* yesNo = Edit<QComboBox>("Visible");
    ASSERT_NE(yesNo, nullptr);
    yesNo->setCurrentIndex(yesNo->findText("False"));
    Submit(yesNo);
    const std::vector<std::pair<std::string, std::string>> written = {{"Font", "Liberation Mono"},
                                                                      {"Visible", "0"}};
    EXPECT_EQ(first.written, written);
}

TEST_F(PropertiesBarTest, TheIntegerKindsKeepTheirLimits) {
    CPropertyOwner owner("Gauge1");
    AddAll(owner);
    m_bar->ShowProperties({&owner});
    const struct {
        const char* name;
        int minimum;
        const char* typed;   // after the value is selected
        const char* written; // what reaches the component
    } cases[] = {
        {"Count", INT_MIN, "-12x", "-12"},
        {"Steps", 1, "-5a7", "57"},  // no sign, no letter
        {"Offset", 0, "-3", "3"},
    };
    for (const auto& c : cases) {
        owner.written.clear();
        auto* spin = Edit<QSpinBox>(c.name);
        ASSERT_NE(spin, nullptr) << c.name;
        EXPECT_EQ(spin->minimum(), c.minimum) << c.name;
        EXPECT_EQ(spin->maximum(), INT_MAX) << c.name;
        // The typed text has to replace the shown value; otherwise it would be added to the digits
        // already there.
        spin->selectAll();
        QTest::keyClicks(spin, c.typed);
        Submit(spin);
        // One write for the whole edit, not one for each key typed.
        ASSERT_EQ(owner.written.size(), 1u) << c.name;
        EXPECT_EQ(owner.written[0].second, c.written) << c.name;
    }
    // At their lowest, spinning down changes nothing.
    for (const char* name : {"Steps", "Offset"}) {
        auto* spin = Edit<QSpinBox>(name);
        ASSERT_NE(spin, nullptr);
        // The loop above left 57 and 3 in these properties, so the editor is first brought down to
        // its limit.
        spin->setValue(spin->minimum());
        QTest::keyClick(spin, Qt::Key_Down);
        EXPECT_EQ(spin->value(), spin->minimum()) << name;
    }
    // A floating-point number takes no letters.
    owner.written.clear();
    auto* line = Edit<QLineEdit>("Scale");
    ASSERT_NE(line, nullptr);
    line->selectAll();
    // The "x" is refused, but the "e" passes as an exponent: "2.5e1" remains and is written as 25.
    QTest::keyClicks(line, "2x.5e1");
    Submit(line);
    ASSERT_EQ(owner.written.size(), 1u);
    EXPECT_EQ(owner.written[0], std::make_pair(std::string("Scale"), std::string("25")));
}

TEST_F(PropertiesBarTest, TheNameBoxRenamesTheSelectionWhenLeftAfterAnEdit) {
    CPropertyOwner first("Gauge1"), second("Gauge2");
    AddAll(first);
    AddAll(second);
    m_bar->ShowProperties({&first, &second});
    m_document.SetModifiedFlag(0);
    // Left unedited, nothing is renamed.
    LeaveNameBox();
    // The second component is the telling one: the box shows "Gauge1", so a rename by mistake
    // would change its name but leave the first one's as it was.
    EXPECT_EQ(second.GetName(), "Gauge2");
    EXPECT_FALSE(m_document.IsModified());
    // Typing alone renames nothing; leaving renames both.
    m_bar->findChild<QLineEdit*>("name")->selectAll();
    QTest::keyClicks(m_bar->findChild<QLineEdit*>("name"), "Pump");
    EXPECT_EQ(first.GetName(), "Gauge1");
    EXPECT_FALSE(m_document.IsModified());
    LeaveNameBox();
    EXPECT_EQ(first.GetName(), "Pump");
    EXPECT_EQ(second.GetName(), "Pump");
    EXPECT_TRUE(m_document.IsModified());
    // Once stored, a later focus change does not rename again.
    second.SetName("Valve");
    // The box still holds "Pump", so a repeated rename would overwrite "Valve".
    LeaveNameBox();
    EXPECT_EQ(second.GetName(), "Valve");
}

TEST_F(PropertiesBarTest, TheToolbarSwitchesBetweenCategoriesAndAlphabeticalOrder) {
    CPropertyOwner owner("Gauge1");
    AddAll(owner);
    m_bar->ShowProperties({&owner});
    auto* byCategory = m_bar->findChild<QToolBar*>("toolbar")->findChild<QAction*>("byCategory");
    auto* alphabetical = m_bar->findChild<QToolBar*>("toolbar")->findChild<QAction*>("alphabetical");
    ASSERT_NE(byCategory, nullptr);
    ASSERT_NE(alphabetical, nullptr);
    EXPECT_EQ(alphabetical->toolTip(), "Alphabetical");
    EXPECT_EQ(alphabetical->statusTip(), "Display properties list sorted alphabetically");
    EXPECT_TRUE(byCategory->isChecked());
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(ScreenshotFolder())));
    const QImage shot = m_bar->grab().toImage();
    ASSERT_TRUE(shot.save(QString::fromStdString(ScreenshotFolder() + "/properties_bar.png")));
    // The colour's swatch leads its value.
    const QRect row = Grid()->visualItemRect(Row("BackColor"));
    // Ten pixels into the value column at the row's middle height, converted from the viewport's
    // coordinates to those of the grabbed pane.
    const QPoint swatch = Grid()->viewport()->mapTo(m_bar.get(), QPoint(Grid()->columnWidth(0) + 10, row.center().y()));
    // The picture is in device pixels: at a ratio of 2 the point (120, 50) is found at (240, 100).
    const QColor probed = shot.pixelColor(swatch * shot.devicePixelRatio());
    EXPECT_GT(probed.red(), 200);
    EXPECT_LT(probed.green(), 50);
    EXPECT_LT(probed.blue(), 50);

    // Clicks the button the toolbar made for the action instead of triggering the action, so the
    // button itself is tested too.
    QTest::mouseClick(m_bar->findChild<QToolBar*>("toolbar")->widgetForAction(alphabetical), Qt::LeftButton);
    EXPECT_TRUE(alphabetical->isChecked());
    EXPECT_FALSE(byCategory->isChecked());
    EXPECT_EQ(TopRows(), QStringList({"Align", "BackColor", "Caption", "Count", "File", "Font", "Offset", "Scale",
                                      "Started", "Steps", "Style", "Visible"}));
    // A new selection keeps the order.
    m_bar->ShowProperties({&owner});
    // Twelve rows are the properties themselves; a fall back to categories would give four.
    EXPECT_EQ(TopRows().size(), 12);
    ASSERT_TRUE(m_bar->grab().toImage().save(QString::fromStdString(ScreenshotFolder() + "/properties_bar_sorted.png")));
    QTest::mouseClick(m_bar->findChild<QToolBar*>("toolbar")->widgetForAction(byCategory), Qt::LeftButton);
    EXPECT_EQ(TopRows(), QStringList({"Colors", "Main", "Size", "Text"}));
}

} // namespace
