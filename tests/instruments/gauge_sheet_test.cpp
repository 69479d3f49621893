// The gauge property sheet as a user meets it: caption and pages per gauge, Cancel and OK
// through a gauge's properties command, the radio that shows a stored choice, a real field
// that holds no number, the linear pages' radio rule and the analog clock preset.
#include <gtest/gtest.h>

#include <array>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include "instruments/angular_gauges.h"
#include "instruments/led_dialog.h"
#include "instruments/linear_gauges.h"
#include "instruments/ui/gauge_prop_sheet.h"
#include "tests/components/component_fixture.h"
#include "tests/shell/dialog_driver.h"
#include "tests/support/alert_texts.h"
#include "tests/support/stored_object.h"

namespace {

// Drives the property sheet through real key and mouse events on widgets found by object name,
// then checks the path from page to m_data and, for a gauge's own command, back into the gauge.
// Some cases build CGaugePropSheet directly from an SGaugeSheet; the Cancel and OK case opens it
// through EditProperties, where the WhenModal callback must be registered before the call that
// opens the sheet. SetUp installs the sheet hooks after the base fixture is up, and TearDown
// clears them before the base goes down, so no case inherits them.
class GaugeSheetTest : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        InstallGaugeSheets(nullptr);
    }
    void TearDown() override {
        // Installing the sheets installs the LED dialogs too: a later case meets none.
        SetGaugeSheets(nullptr);
        SetLEDDialogs(nullptr);
        SetInstrumentFocusHandler(nullptr);
        ComponentTest::TearDown();
    }
    // Needs a button box named "buttons" that holds the asked-for standard button, since neither
    // lookup is checked here.
    static void Press(QWidget* sheet, QDialogButtonBox::StandardButton which) {
        QTest::mouseClick(sheet->findChild<QDialogButtonBox*>("buttons")->button(which), Qt::LeftButton);
    }
    static QWidget* Page(QWidget* sheet, const char* id) { return sheet->findChild<QWidget*>(id); }
    // Replaces the whole text: select all, one Delete, then the new characters key by key, as a
    // user would. The ASSERT leaves only this helper, so a missing field records a fatal failure
    // while the calling test carries on.
    static void Type(QWidget* page, const char* id, const QString& text) {
        auto* edit = page->findChild<QLineEdit*>(id);
        ASSERT_NE(edit, nullptr) << id;
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    static QString Text(QWidget* page, const char* id) { return page->findChild<QLineEdit*>(id)->text(); }
    static void ShowTab(CGaugePropSheet& sheet, int index) { sheet.Tabs()->setCurrentIndex(index); }
};

TEST_F(GaugeSheetTest, EachGaugeShowsItsCaptionAndPagesInOrder) {
    const struct {
        SGaugeSheet::EKind kind;
        const char* caption;
        std::vector<std::pair<QString, QString>> pages; // caption, dialog id
    } cases[] = {
        {SGaugeSheet::kAngular,
         "Angular Gauge Component",
         {{"Main", "gaugeMain"},
          {"Arc + Min/Max", "gaugeArc"},
          {"Ticks", "gaugeTicks"},
          {"Sections", "gaugeSections"}}},
        {SGaugeSheet::kLogAngular,
         "Angular Log Gauge Component",
         {{"Main", "gaugeMain"},
          {"Arc + Min/Max", "gaugeArc"},
          {"Ticks", "logGaugeTicks"},
          {"Sections", "gaugeSections"}}},
        {SGaugeSheet::kLinear,
         "Linear Gauge Component",
         {{"Main", "linearGaugeMain"},
          {"Min/Max", "linearGaugeMinMax"},
          {"Ticks", "gaugeTicks"},
          {"Sections", "gaugeSections"}}},
        {SGaugeSheet::kLogLinear,
         "Log Gauge Component",
         {{"Main", "linearGaugeMain"},
          {"Min/Max", "linearGaugeMinMax"},
          {"Ticks", "logGaugeTicks"},
          {"Sections", "gaugeSections"}}},
    };
    for (const auto& c : cases) {
        CGaugePropSheet sheet(SGaugeSheet(c.kind));
        EXPECT_EQ(sheet.windowTitle(), c.caption);
        // Stops the test on a wrong page count, because widget(i) gives null past the last tab and
        // the loop below reads objectName() through it.
        ASSERT_EQ(sheet.Tabs()->count(), 4) << c.caption;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(sheet.Tabs()->tabText(i), c.pages[static_cast<size_t>(i)].first) << c.caption;
            EXPECT_EQ(sheet.Tabs()->widget(i)->objectName(), c.pages[static_cast<size_t>(i)].second) << c.caption;
        }
    }
    // The hidden page buttons step through the pages, wrapping.
    CGaugePropSheet sheet{SGaugeSheet(SGaugeSheet::kAngular)};
    sheet.show();
    // Going back from index 0 must land on 3, and going forward from 3 on 0, so both ends of the
    // wrap are covered.
    Page(&sheet, "gaugeMain")->findChild<QPushButton*>("previousPage")->click();
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 3);
    Page(&sheet, "gaugeSections")->findChild<QPushButton*>("nextPage")->click();
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
    EXPECT_EQ(Page(&sheet, "linearGaugeMinMax")->findChild<QPushButton*>("previousPage"), nullptr);
    // Each page as the user sees it.
    for (int i = 0; i < 4; ++i) {
        ShowTab(sheet, i);
        // Setting the tab only queues some of the layout work; without this the grab could catch
        // widgets at their old positions.
        QApplication::processEvents(); // the page's layout runs
        const std::string name = "/gauge_sheet_" + sheet.Tabs()->widget(i)->objectName().toStdString() + ".png";
        EXPECT_TRUE(sheet.grab().toImage().save(QString::fromStdString(ScreenshotFolder() + name)));
    }
}

TEST_F(GaugeSheetTest, OnlyTheShownPageDrawsSoNothingLiesOverTheExpressionRow) {
    for (const SGaugeSheet::EKind kind : {SGaugeSheet::kAngular, SGaugeSheet::kLinear, SGaugeSheet::kLEDBar}) {
        CGaugePropSheet sheet{SGaugeSheet(kind)};
        SCOPED_TRACE(sheet.windowTitle().toStdString());
        sheet.show();
        // Waits for the window to be on screen, so that the positions and pixels read below belong
        // to a sheet that is laid out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        // The Main page as the user first sees it: left of the expression box and above its
        // row only the page's face shows, as in the page's empty bottom corner.
        QWidget* page = sheet.Tabs()->widget(0);
        const QWidget* box = page->findChild<QWidget*>("expression");
        ASSERT_NE(box, nullptr);
        const QImage picture = sheet.grab().toImage();
        // Reads the colour at a page position. The point is mapped into the sheet and multiplied
        // by the pixel ratio, because the picture is indexed in device pixels: at ratio 2, sheet
        // point (10, 20) is pixel (20, 40).
        const auto seen = [&](QPoint at) {
            return picture.pixelColor(page->mapTo(&sheet, at) * picture.devicePixelRatio());
        };
        // The reference colour is sampled from the picture itself, 6 pixels in from the bottom
        // right corner, so the check holds under any style or palette. That corner has to stay
        // empty of controls.
        const QColor face = seen(QPoint(page->width() - 6, page->height() - 6));
        std::vector<QPoint> points;
        // First a column 3 pixels left of the expression box, every second row of its height; then
        // a sparse grid over the area above it, kept a few pixels clear of the box's row and left
        // edge.
        for (int y = box->y() + 2; y < box->y() + box->height() - 2; y += 2) points.emplace_back(box->x() - 3, y);
        for (int y = 2; y < box->y() - 3; y += 2)
            for (int x = 4; x < box->x() - 4; x += 3) points.emplace_back(x, y);
        int differing = 0;
        for (const QPoint at : points) {
            const QColor c = seen(at);
            // The distance is the largest difference in one channel, not a sum. A face of (240,
            // 240, 240) against (240, 190, 240) gives 50, which is over the limit of 40; a slight
            // shade of 10 in all three channels gives 10 and passes.
            const int distance = std::max({std::abs(c.red() - face.red()), std::abs(c.green() - face.green()),
                                           std::abs(c.blue() - face.blue())});
            // The count rises only for points over the limit, and only the first three are
            // reported. One is enough to fail the test; the cap keeps a covered page from printing
            // hundreds of lines.
            if (distance > 40 && ++differing <= 3)
                ADD_FAILURE() << "at " << at.x() << "," << at.y() << ": " << c.name().toStdString();
        }
        EXPECT_TRUE(picture.save(
            QString::fromStdString(ScreenshotFolder() + "/gauge_sheet_main_" + page->objectName().toStdString() + ".png")));
        // Whichever page is chosen, it is the only one shown.
        for (int i = sheet.Tabs()->count() - 1; i >= 0; --i) {
            ShowTab(sheet, i);
            QApplication::processEvents();
            for (const CGaugePage* other : sheet.findChildren<CGaugePage*>())
                EXPECT_EQ(other->isVisible(), other == sheet.Tabs()->widget(i)) << other->objectName().toStdString();
        }
    }
}

TEST_F(GaugeSheetTest, CancelChangesNothingAndOkCopiesEveryPageBack) {
    CGaugeComponent gauge;
    gauge.strExpression = "Tank[0]";
    gauge.strMax = "Hi[0]";
    // A new angular gauge has three sections, so this fourth end lies beyond the count and still
    // has to survive the trip through the sheet.
    gauge.SectionEnd4 = 3.5;
    gauge.MinorTickColor = 0x123456;
    // Comparing whole stored records covers each stored field at once, including those no line
    // here names.
    const std::vector<uint8_t> before = StoreRecord(gauge);

    auto cancel = WhenModal("CGaugePropSheet", [&](QWidget* sheet) {
        Type(Page(sheet, "gaugeMain"), "rangeMin", "4");
        Press(sheet, QDialogButtonBox::Cancel);
    });
    // The command returns true for Cancel as well as for OK, so its result does not tell whether
    // the gauge was changed.
    EXPECT_TRUE(gauge.EditProperties());
    // Proves that the callback ran. Without it, a sheet that never opened would also leave the
    // record unchanged and pass.
    EXPECT_TRUE(cancel->done);
    EXPECT_EQ(StoreRecord(gauge), before);

    // OK with nothing changed hands every field back as it was.
    auto unchanged = WhenModal("CGaugePropSheet", [&](QWidget* sheet) { Press(sheet, QDialogButtonBox::Ok); });
    EXPECT_TRUE(gauge.EditProperties());
    EXPECT_TRUE(unchanged->done);
    EXPECT_EQ(StoreRecord(gauge), before);

    // A field on the first page and one on the last, with the pages between unvisited.
    auto ok = WhenModal("CGaugePropSheet", [&](QWidget* window) {
        auto& sheet = *static_cast<CGaugePropSheet*>(window);
        Type(Page(window, "gaugeMain"), "rangeMin", "-5");
        // Jumps from page 0 straight to page 3, so OK has to hand back pages 1 and 2 with the
        // values they were given.
        ShowTab(sheet, 3);
        Type(Page(window, "gaugeSections"), "count", "2");
        Press(window, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(gauge.EditProperties());
    EXPECT_TRUE(ok->done);
    EXPECT_EQ(gauge.RangeMin, -5.0);
    EXPECT_EQ(gauge.SectionCount, 2);
    EXPECT_EQ(gauge.strExpression, "Tank[0]");
    EXPECT_EQ(gauge.strMax, "Hi[0]");
    EXPECT_EQ(gauge.SectionEnd4, 3.5);
    EXPECT_EQ(gauge.MinorTickColor, 0x123456u);
    // OK also has to mark the gauge for a rebuild; a compiled expression is otherwise kept from
    // draw to draw.
    EXPECT_TRUE(gauge.NeedsRebuild());
}

TEST_F(GaugeSheetTest, StoredChoiceChecksItsRadio) {
    const struct {
        SGaugeSheet::EKind kind;
        const char* page;
        std::array<const char*, 4> radios; // in the order of the choices
    } cases[] = {{SGaugeSheet::kAngular,
                  "gaugeMain",
                  {"pointerArrowLine", "pointerArrow", "pointerLine", "pointerTriangle"}},
                 {SGaugeSheet::kLinear,
                  "linearGaugeMain",
                  {"pointerPointer", "pointerTriangle", "pointerTLine", "pointerColorBar"}}};
    for (const auto& c : cases) {
        SGaugeSheet data(c.kind);
        // The stored number is an index into the kind's own order of radios, so 3 means Triangle
        // on the angular page but Color Bar on the linear one, where pointerTriangle is choice 1.
        data.pointerType = 3;
        CGaugePropSheet sheet(data);
        sheet.show();
        for (const char* name : c.radios) {
            auto* radio = Page(&sheet, c.page)->findChild<QRadioButton*>(name);
            ASSERT_NE(radio, nullptr) << name;
            // Checks the three other radios too: exactly the one at index 3 may be on. The names
            // are compared as strings, not as pointers.
            EXPECT_EQ(radio->isChecked(), std::string(name) == c.radios[3]) << c.page << " " << name;
        }
        EXPECT_EQ(Page(&sheet, c.page)->findChild<QRadioButton*>(c.radios[3])->text(),
                  c.kind == SGaugeSheet::kAngular ? "Triangle" : "Color Bar");
    }
}

TEST_F(GaugeSheetTest, TextInARealFieldIsRefusedOnLeavingThePageAndOnOk) {
    CGaugePropSheet sheet{SGaugeSheet(SGaugeSheet::kAngular)};
    sheet.show();
    QWidget* main = Page(&sheet, "gaugeMain");
    Type(main, "rangeMin", "abc");
    ShowTab(sheet, 1);
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
    // Draining empties the alert queue, so the same check after OK sees only the alert that OK
    // itself raised.
    EXPECT_EQ(DrainedAlertsJoined(), "Please enter a number.");
    Press(&sheet, QDialogButtonBox::Ok);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_NE(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(DrainedAlertsJoined(), "Please enter a number.");
    Type(main, "rangeMin", "2.5");
    Press(&sheet, QDialogButtonBox::Ok);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(sheet.m_data.rangeMin, 2.5);
}

TEST_F(GaugeSheetTest, LinearRadioSavesThePageFirstAngularOnlyChooses) {
    CGaugePropSheet linear{SGaugeSheet(SGaugeSheet::kLinear)};
    linear.show();
    QWidget* page = Page(&linear, "linearGaugeMain");
    Type(page, "rangeMin", "5");
    QTest::mouseClick(page->findChild<QRadioButton*>("orientationBottomRight"), Qt::LeftButton);
    // Already saved although OK was not pressed: the click on the orientation radio took the typed
    // 5 into m_data along with the new orientation.
    EXPECT_EQ(linear.m_data.rangeMin, 5.0);
    EXPECT_EQ(linear.m_data.orientation, 1);
    EXPECT_EQ(Text(page, "rangeMin"), "5");

    CGaugePropSheet angular{SGaugeSheet(SGaugeSheet::kAngular)};
    angular.show();
    page = Page(&angular, "gaugeMain");
    Type(page, "rangeMin", "5");
    QTest::mouseClick(page->findChild<QRadioButton*>("pointerArrowLine"), Qt::LeftButton);
    // Here the click leaves m_data at its defaults, 0 and 3. Both the typed 5 and the chosen
    // pointer 0 arrive only with OK.
    EXPECT_EQ(angular.m_data.rangeMin, 0.0);
    EXPECT_EQ(angular.m_data.pointerType, 3);
    Press(&angular, QDialogButtonBox::Ok);
    EXPECT_EQ(angular.m_data.rangeMin, 5.0);
    EXPECT_EQ(angular.m_data.pointerType, 0);
}

TEST_F(GaugeSheetTest, AnalogClockPresetFillsTheFourPages) {
    CGaugePropSheet sheet{SGaugeSheet(SGaugeSheet::kAngular)};
    sheet.show();
    QWidget* main = Page(&sheet, "gaugeMain");
    auto* button = main->findChild<QPushButton*>("clock");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isVisible());
    // Typed before the preset runs, to show that the preset leaves this field alone while it
    // overwrites others.
    Type(main, "speedKey", "K");
    // The button is hidden, so it is triggered through click() rather than by a mouse event at a
    // position on screen.
    button->click();
    EXPECT_EQ(Text(main, "rangeMax"), "12");
    EXPECT_EQ(Text(main, "margin"), "10");
    EXPECT_EQ(Text(main, "speedKey"), "K");
    ShowTab(sheet, 1);
    EXPECT_EQ(Text(Page(&sheet, "gaugeArc"), "rangeDegrees"), "360");
    EXPECT_EQ(Text(Page(&sheet, "gaugeArc"), "startDegrees"), "90");
    ShowTab(sheet, 2);
    // Thirteen ticks enclose twelve intervals, one for each unit up to the range maximum of 12.
    EXPECT_EQ(Text(Page(&sheet, "gaugeTicks"), "majorCount"), "13");
    ShowTab(sheet, 3);
    EXPECT_EQ(Text(Page(&sheet, "gaugeSections"), "count"), "4");
    EXPECT_EQ(Text(Page(&sheet, "gaugeSections"), "end4"), "12");
    Press(&sheet, QDialogButtonBox::Ok);
    const SGaugeSheet& d = sheet.m_data;
    // All three texts map onto the same 0 to 12 scale. Worked left to right in real numbers, a
    // SysTime() of 5400 gives 5400 / 3600 = 1.5 here, 1800 / 3600 * 12 = 6 for the maximum text
    // and 0 * 12 / 60 = 0 for the minimum text.
    EXPECT_EQ(d.expression, "SysTime() % (3600 * 12) / 3600");
    EXPECT_EQ(d.maxText, "(SysTime() % 3600) / 3600 * 12");
    EXPECT_EQ(d.minText, "SysTime() % 60 * 12 / 60");
    EXPECT_EQ(d.hubColor, 0x007800u);
    EXPECT_EQ(d.showLabels, 0);
    // Index 3 is the fourth section, which is in use because the preset sets the count to 4.
    EXPECT_EQ(d.sectionColors[3], 0xC8C800u);
    EXPECT_EQ(d.speedKey, "K");
}

} // namespace
