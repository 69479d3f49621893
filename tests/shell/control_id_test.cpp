// Readable control names made of menu texts, and lookups by number that find a control
// whatever its object name.
#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

#include "shell/control_id.h"
#include "tests/shell/shell_fixture.h"

namespace {

// Checks how menu texts become object names and how controls are found by number. The first word
// is lowercased whole, later words keep their capitals, and a tab ends the name: "Cu&t\tCtrl-X"
// gives "cut".
TEST(ControlIdTest, NamesMadeOfTextsDropMarksDotsAndKeys) {
    const struct {
        const char* text;
        const char* name;
    } cases[] = {
        {"&Add PID Loop...", "addPIDLoop"},
        {"Co&py", "copy"},
        {"Cu&t\tCtrl-X", "cut"},
        {"&FFT...", "fft"},
        {"Exp&ort / Print...", "exportPrint"},
        {"&Date && Time Edit", "dateTimeEdit"},
        {"              &Vert", "vert"},
        {"&3D Graph", "3dGraph"},
        {"Don't Save", "dontSave"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NameFromText(c.text), c.name) << c.text;
}

TEST(ControlIdTest, ANamedControlIsFoundByItsNumberAndANumberedOneStill) {
    // Qt needs an application object before a widget such as QMenu is made.
    TestApplication();
    QMenu menu;
    QAction* named = NamedAfter(menu.addAction("&Begin Sequence"), 33194, "&Begin Sequence");
    QAction* numbered = menu.addAction("Old");
    numbered->setObjectName("33195");
    EXPECT_EQ(named->objectName(), "beginSequence");
    // The number survives although the object name is now text, so it is kept apart from the name.
    EXPECT_EQ(ControlIdOf(named), 33194);
    EXPECT_EQ(FindControl<QAction>(&menu, 33194), named);
    EXPECT_EQ(FindControl<QAction>(&menu, 33195), numbered);
    // A control given no number answers -1.
    EXPECT_EQ(ControlIdOf(&menu), -1);
}

} // namespace
