// What the components hand their properties sheet and take back from it, through a sheet
// that edits the data as a user would and ends with OK or Cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <vector>
#include <string>

#include "components/colors.h"
#include "components/component_sheets.h"
#include "components/descriptive_text_component.h"
#include "components/panel_component.h"
#include "components/text_component.h"
#include "components/value_component.h"
#include "pages/component_action.h"
#include "pages/strings_entry.h"
#include "tests/components/component_fixture.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/stored_object.h"

namespace {

// Stands in for the property dialogs: Run notes the sheet's kind, lets the test's callback read
// and change the data, and returns the chosen OK or Cancel. The fixture registers it with
// SetComponentSheets, so a component's EditProperties ends up here. A sheet test sets the callback
// and the result first, calls EditProperties, then compares the component's members with what the
// callback wrote. The last test uses no sheet and compares the member names that four kinds of
// component register with fixed lists.
class CFakeSheets : public CComponentSheets {
public:
    bool Run(SComponentSheet& data) override {
        ++runs;
        kind = data.kind;
        // Calling an empty std::function throws, so a test without a callback just gets its result
        // with the data untouched.
        if (edit) edit(data);
        return ok;
    }
    int runs = 0;
    SComponentSheet::EKind kind = SComponentSheet::kValue;
    // With false the callback still runs, so its edits land in data that the component must then
    // drop.
    bool ok = true;
    std::function<void(SComponentSheet&)> edit;
};

class ComponentSheetsTest : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        SetComponentSheets(&m_sheets);
    }
    void TearDown() override {
        // The fixture's members are destroyed only after TearDown, so the pointer is cleared while
        // m_sheets still exists and the next test cannot reach a dead object.
        SetComponentSheets(nullptr);
        ComponentTest::TearDown();
    }
    CFakeSheets m_sheets;
};

// Returns a bare heap object without an owner; both uses put it straight into an action list.
CComponentAction* NewAction(const std::string& name, const std::string& target) {
    auto* action = new CComponentAction;
    action->m_strAction = name;
    action->m_target.SetText(target);
    return action;
}

// The same callback runs twice on one component, first with Cancel, then with OK. Its opening
// checks expect the original caption and a single action each time, so the second run also shows
// that the first left nothing behind.
TEST_F(ComponentSheetsTest, ValueOkTakesTheFieldsBackAndCancelChangesNothing) {
    CDisplayValueComponent value;
    value.strCaption = "Temp";
    // The sheet shows whole numbers: 18.7 must arrive as 18 in both fontSize and xSizeMin, where
    // rounding would give 19.
    value.XSizeMin = 18.7f;
    value.m_foreColors = {new CColors(0xFF, 0)};
    value.m_actions = {NewAction("Toggle Between", "Valve")};
    m_sheets.edit = [](SComponentSheet& data) {
        EXPECT_EQ(data.caption, "Temp");
        EXPECT_EQ(data.fontSize, 18);
        EXPECT_EQ(data.xSizeMin, 18);
        ASSERT_EQ(data.foreColors.size(), 1u);
        ASSERT_EQ(data.actions.size(), 1u);
        data.caption = "Flow";
        data.units = "l/s";
        data.precision = 1;
        data.expression = "Pump.Flow";
        data.xSizeMin = 24;
        data.xSizeMax = 48;
        data.blink = "Alarm";
        // The list holds bare pointers, so the old entry is deleted before its replacement goes
        // in. The component's record must be unchanged after Cancel, so these have to be the
        // sheet's own copies.
        DeleteAllObjects(data.foreColors);
        data.foreColors.push_back(new CColors(0xFF00, 5));
        data.actions.push_back(NewAction("Nothing", ""));
    };
    m_sheets.ok = false;
    // Comparing stored bytes covers every archived member at once, lists included, not just those
    // the callback touches.
    const Bytes before = StoreRecord(value);
    EXPECT_FALSE(value.EditProperties());
    EXPECT_EQ(StoreRecord(value), before) << "Cancel changes nothing";
    EXPECT_EQ(m_sheets.kind, SComponentSheet::kValue);

    m_sheets.ok = true;
    ASSERT_TRUE(value.EditProperties());
    EXPECT_EQ(value.strCaption, "Flow");
    EXPECT_EQ(value.strUnits, "l/s");
    EXPECT_EQ(value.Precision, 1u);
    EXPECT_EQ(value.strExpression, "Pump.Flow");
    EXPECT_EQ(value.XSizeMin, 24.0f);
    EXPECT_EQ(value.XSizeMax, 48.0f);
    EXPECT_EQ(value.strBlink, "Alarm");
    // The only entry was made with the value 5, yet asking for 0 still finds its colour.
    EXPECT_EQ(value.GetColorForValue(0, true, false), 0xFF00u);
    ASSERT_EQ(value.m_actions.size(), 1u) << "the reset drops a Nothing action";
    // Neither NewAction nor the callback sets an owner, so EditProperties has to make the returned
    // action point at this component.
    EXPECT_EQ(static_cast<CComponentAction*>(value.m_actions[0])->GetOwner(), &value);
}

TEST_F(ComponentSheetsTest, DescriptiveTextTakesItsTextsButNotUnitsOrPrecision) {
    CDisplayStringComponent component;
    component.strUnits = "V";
    m_sheets.edit = [](SComponentSheet& data) {
        // The test adds no text itself: a new component already starts with this one entry.
        ASSERT_EQ(data.valueTexts.size(), 1u);
        EXPECT_EQ(data.valueTexts[0]->m_strText, "Text");
        DeleteAllObjects(data.valueTexts);
        data.valueTexts = {new CStrings("Off", 0), new CStrings("ON", 1)};
        // These two edits must be lost on OK: the component keeps its "V" and the precision 3 it
        // was made with.
        data.units = "ignored";
        data.precision = 0;
    };
    ASSERT_TRUE(component.EditProperties());
    EXPECT_EQ(m_sheets.kind, SComponentSheet::kDescriptiveText);
    ASSERT_EQ(component.m_valueTexts.size(), 2u);
    EXPECT_EQ(static_cast<CStrings*>(component.m_valueTexts[1])->m_strText, "ON");
    EXPECT_EQ(component.strUnits, "V");
    EXPECT_EQ(component.Precision, 3u);
}

TEST_F(ComponentSheetsTest, TextEditsTheFirstEntriesInPlace) {
    CTextComponent text;
    m_sheets.edit = [](SComponentSheet& data) {
        EXPECT_EQ(data.text, "Text");
        EXPECT_EQ(data.alignment, "Left");
        EXPECT_EQ(data.textColor, 0u);
        EXPECT_EQ(data.textBackColor, 0xFFFFFFu);
        data.text = "Hello";
        data.alignment = "Center";
        data.textColor = 0xFF;
        data.textBackColor = 0xFF0000;
        data.fontSize = 20;
    };
    ASSERT_TRUE(text.EditProperties());
    EXPECT_EQ(m_sheets.kind, SComponentSheet::kText);
    EXPECT_EQ(text.GetText(), "Hello");
    // This component keeps its alignment in strExpression, so the sheet's alignment field comes
    // back there.
    EXPECT_EQ(text.strExpression, "Center");
    EXPECT_EQ(text.XSizeMin, 20.0f);
    EXPECT_EQ(text.GetColorForValue(0, true, false), 0xFFu);
    // The second argument picks the list: true asks the foreground colours, false the background
    // ones.
    EXPECT_EQ(text.GetColorForValue(0, false, false), 0xFF0000u);
    // Still one entry: the new colour replaced the first instead of being added behind it.
    EXPECT_EQ(text.m_foreColors.size(), 1u);
}

TEST_F(ComponentSheetsTest, PanelReportsOneEvenAfterCancel) {
    CPanelComponent panel;
    m_sheets.edit = [](SComponentSheet& data) {
        // 13160660 is 0xC8D0D4, that is 212, 208, 200 from the low byte up. Both runs expect it,
        // as the cancelled one must not keep 0xFF.
        EXPECT_EQ(data.panelColor, 13160660u);
        data.panelColor = 0xFF;
        data.drawEdge = 0;
    };
    m_sheets.ok = false;
    // The panel answers true for Cancel as well, so a caller cannot tell from the result whether
    // anything changed; the members must show it.
    EXPECT_TRUE(panel.EditProperties());
    EXPECT_EQ(panel.BackColor, 13160660u);
    EXPECT_EQ(panel.DrawEdge, 1);
    m_sheets.ok = true;
    EXPECT_TRUE(panel.EditProperties());
    EXPECT_EQ(m_sheets.kind, SComponentSheet::kPanel);
    EXPECT_EQ(panel.BackColor, 0xFFu);
    EXPECT_EQ(panel.DrawEdge, 0);
    EXPECT_TRUE(panel.NeedsRebuild()) << "the next draw resets the actions";

    SetComponentSheets(nullptr);
    CDisplayValueComponent value;
    EXPECT_FALSE(value.EditProperties()) << "no windows: no dialog";
}

} // namespace

namespace {

// The properties bar lists the members in the order each kind registers them.
TEST(ComponentMembers, PropertiesBarRowsInOrder) {
    // Declared before the components, so it is destroyed after them.
    CObjectRegistry registry;
    struct SCase {
        std::unique_ptr<CComponent> component;
        std::vector<std::string> rows;
    };
    // A case holds a unique_ptr and can only be moved, so the cases are pushed one by one; an
    // initializer list would have to copy them.
    std::vector<SCase> cases;
    cases.push_back({std::make_unique<CDisplayValueComponent>(),
                     {"strBlink", "strVisible", "strXSize", "XSizeMax", "XSizeMin", "strExpression", "ForeColor",
                      "BackColor", "DisplayOutline", "strCaption", "strFontName", "Precision", "strUnits", "Align",
                      "Padding"}});
    // The value component's rows without Precision and strUnits, the same two fields that its
    // sheet does not take back.
    cases.push_back({std::make_unique<CDisplayStringComponent>(),
                     {"strBlink", "strVisible", "strXSize", "XSizeMax", "XSizeMin", "strExpression", "ForeColor",
                      "BackColor", "DisplayOutline", "strCaption", "strFontName", "Align", "Padding"}});
    cases.push_back({std::make_unique<CTextComponent>(),
                     {"strAlignment", "strBlink", "strVisible", "strXSize", "XSizeMax", "XSizeMin", "ForeColor",
                      "BackColor", "strFontName", "strText"}});
    cases.push_back({std::make_unique<CPanelComponent>(), {"BackColor", "DrawEdge", "RaisedEdge"}});
    const auto rowsOf = [](CComponent& component) {
        std::vector<std::string> names;
        std::vector<std::unique_ptr<CValue>> values;
        std::array<std::vector<std::string>, 5> texts;
        component.GetAllMembers(names, values, texts);
        return names;
    };
    CDisplayComponentBase base;
    const std::vector<std::string> baseRows = rowsOf(base); // the component base's own
    for (SCase& c : cases) {
        c.component->InitProperties();
        // A second call that registered the members again would double the rows and fail the
        // comparison.
        c.component->InitProperties(); // once only
        std::vector<std::string> rows = rowsOf(*c.component);
        // Erasing more rows than there are would be undefined, so a short list stops the test
        // here. The base's rows are dropped by their number, so they must come first.
        ASSERT_GE(rows.size(), baseRows.size());
        rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(baseRows.size()));
        EXPECT_EQ(rows, c.rows) << c.component->GetRuntimeClass()->m_lpszClassName;
    }
}

} // namespace
