// The date and time component without a window: the value its pickers make in zones with
// and without daylight saving, the formats, the fields' places, writing the value and the
// archive form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "components/date_time_component.h"
#include "components/date_time_value.h"
#include "components/picker_format.h"
#include "core/clock.h"
#include "document/connection_list.h"
#include "pages/component_factory.h"
#include "tests/components/component_fixture.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/script_text.h"
#include "tests/support/stored_object.h"

namespace {

// 5 June 2026 as local seconds since 1970 at midnight.
constexpr int64_t kJune5 = 1780617600;

// The process's zone for one scope.
class CZoneScope {
public:
    // Runs the date and time component with fake pickers, so times are plain numbers. Two counts
    // meet here: pickers hold C time, which depends on the zone, while Contents counts local
    // seconds, so one clock reading gives the same Contents in every zone. CZoneScope switches the
    // zone for a loop pass, LocalClock makes picker times in it and ReadControlTimes turns them
    // into Contents. The set button or Submit then writes Contents to the variable Stamp. Separate
    // tests cover the field rectangles, the format translation and the archive bytes.
    explicit CZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // Restores the zone on every way out of the scope; tzset makes the C library take up the
    // changed variable.
    ~CZoneScope() {
        setenv("TZ", m_old.c_str(), 1);
        tzset();
    }

private:
    std::string m_old;
};

// In this notation the sign is reversed: -3:30 lies east of UTC. The list mixes a half-hour
// offset, UTC, northern and southern daylight saving, and a zone whose clock moves by only half an
// hour.
const char* const kZones[] = {"KVT-3:30", "UTC0", "EST5EDT,M3.2.0,M11.1.0", "NZST-12NZDT,M9.5.0,M4.1.0/3",
                              "LHST-10:30LHDT-11,M10.1.0,M4.1.0"};

// The C time whose local clock reads the date and time.
int64_t LocalClock(int year, int month, int day, int hour, int minute) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    // Months count from 0 and years from 1900, so June 2026 is stored as 5 and 126.
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    // A negative value lets mktime find out whether daylight saving applies on that date; 0 would
    // put summer times off by the shift.
    fields.tm_isdst = -1;
    return mktime(&fields);
}

// A picker that holds a value and is never shown.
class CFakePicker : public CHostedDateTime {
public:
    QWidget* Parent() const override { return nullptr; }
    bool HasFocus() const override { return false; }
    void TakeFocus() override {}
    void Place(const CRect&, bool) override {}
    void SetFont(const std::string&, int) override {}
    void SendMouse(const SWindowMessage&, int32_t, int32_t, const CRect&) override {}
    int64_t GetTime() const override { return time; }
    void SetTime(int64_t value) override { time = value; }
    void SetFormat(const std::string& value) override { format = value; }
    int64_t time = 0;
    std::string format;
};

class DateTimeTest : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        // A global variable, so the component's channel and the script text both reach it by name.
        ASSERT_EQ(m_doc.GetConnectionList().GetGlobalVariables().DeclareVariable("Stamp", 0, 0, 0), 1);
        m_dt.m_rect = {20, 20, 320, 44};
        m_dt.SetChannel.SetText("Stamp");
        m_dt.InitProperties();
        m_dt.m_datePicker = std::make_unique<CFakePicker>();
        m_dt.m_timePicker = std::make_unique<CFakePicker>();
    }
    // The cast holds because SetUp put a CFakePicker into both places.
    CFakePicker& Date() { return static_cast<CFakePicker&>(*m_dt.m_datePicker); }
    CFakePicker& Time() { return static_cast<CFakePicker&>(*m_dt.m_timePicker); }
    double Stamp() { return std::stod(EvalScriptText("Stamp")); }

    CDateTimeComponent m_dt;
};

TEST_F(DateTimeTest, PickingADateAndATimeGivesTheLocalMidnightPlusTheTimeOfDay) {
    for (const char* zone : kZones) {
        CZoneScope scope(zone);
        // The time picker still holds a winter day: its clock time counts, not its date.
        Date().time = LocalClock(2026, 6, 5, 9, 10);
        // In the New York rule 14:30 is 19:30 UTC in January but 18:30 UTC in June, so taking the
        // offset from the wrong picker's date would be an hour out.
        Time().time = LocalClock(2026, 1, 10, 14, 30);
        m_dt.ReadControlTimes(Date());
        // 14:30 is 14 * 3600 + 30 * 60 = 52200 seconds after the local midnight.
        EXPECT_EQ(m_dt.Contents, kJune5 + 52200) << zone;
        // Every picker shows the value again.
        EXPECT_EQ(Date().time, LocalClock(2026, 6, 5, 14, 30)) << zone;
        EXPECT_EQ(Time().time, LocalClock(2026, 6, 5, 14, 30)) << zone;
        EXPECT_EQ(PickerTimeOf(kJune5 + 52200), LocalClock(2026, 6, 5, 14, 30)) << zone;

        // Without the time field the day's local midnight.
        m_dt.DisplayTime = 0;
        m_dt.ReadControlTimes(Date());
        EXPECT_EQ(m_dt.Contents, kJune5) << zone;
        // The component is shared by all passes, so the next zone needs the time field back.
        m_dt.DisplayTime = 1;
    }
}

TEST_F(DateTimeTest, WithoutTheDateFieldTheDayIsToday) {
    for (const char* zone : kZones) {
        CZoneScope scope(zone);
        m_dt.DisplayDate = 0;
        // The hidden date picker holds a day in 2001, which must not get into the result.
        Date().time = LocalClock(2001, 2, 3, 4, 5);
        Time().time = LocalClock(2026, 6, 5, 8, 15);
        // Whole division drops the time of day: the clock's local seconds are cut back to
        // midnight, and 8:15 then adds 29700.
        const auto today = static_cast<int64_t>(GetClockTime()) / 86400 * 86400;
        m_dt.ReadControlTimes(Time());
        EXPECT_EQ(m_dt.Contents, today + 8 * 3600 + 15 * 60) << zone;
    }
}

TEST_F(DateTimeTest, APickerChangeAloneWritesNothingTheSetButtonAndSubmitDo) {
    // A known value other than the picked time, so that both a write and a missing write can be
    // seen.
    ASSERT_EQ(RunScriptText("Stamp = 1"), "ok");
    Date().time = LocalClock(2026, 6, 5, 0, 0);
    Time().time = LocalClock(2026, 6, 5, 14, 30);
    m_dt.ReadControlTimes(Date());
    EXPECT_EQ(Stamp(), 1);

    // The button's rectangle is read after drawing, and an empty one would make the clicks below
    // meaningless.
    Drawn(m_dt);
    const CRect button = m_dt.m_setButtonRect;
    ASSERT_FALSE(button.IsRectEmpty());
    EXPECT_FALSE(m_dt.OnLButtonUp(0, button.left - 20, button.top + 2, "Page_1"));
    EXPECT_EQ(Stamp(), 1);
    EXPECT_TRUE(m_dt.OnLButtonUp(0, button.left + 2, button.top + 2, "Page_1"));
    EXPECT_EQ(Stamp(), kJune5 + 52200);

    ASSERT_EQ(RunScriptText("Stamp = 1"), "ok");
    m_dt.DoOnSet = 0;
    // The same point that wrote the value before is now refused, because DoOnSet is off.
    EXPECT_FALSE(m_dt.OnLButtonUp(0, button.left + 2, button.top + 2, "Page_1"));
    m_dt.Submit();
    EXPECT_EQ(Stamp(), kJune5 + 52200) << "a Submit action writes whatever DoOnSet holds";
}

TEST_F(DateTimeTest, TheFieldsShareTheWidthByTheRatio) {
    CRect date, time;
    m_dt.FieldRects({0, 0, 300, 20}, date, time);
    // With the default ratio of 0.7 a width of 300 gives the date 209 and the time the 90 from 209
    // to 299. A field shown alone gets the full 300.
    EXPECT_EQ(date, CRect(0, 0, 209, 20));
    EXPECT_EQ(time, CRect(209, 0, 299, 20));
    m_dt.DisplayDate = 0;
    m_dt.FieldRects({0, 0, 300, 20}, date, time);
    EXPECT_TRUE(date.IsRectEmpty());
    EXPECT_EQ(time, CRect(0, 0, 300, 20));
}

TEST(PickerFormat, TranslatedForQtAndShownAsThePickerShowsIt) {
    const int64_t at = kJune5 + 14 * 3600 + 30 * 60 + 5; // Friday
    // Each row has the picker's format, its Qt form and the text shown. Qt knows no one-letter
    // year or day half, so y and t become yy and AP, while the shown text keeps the short 6 and P.
    // Plain letters such as zone are quoted, as Qt would read the z as milliseconds.
    const struct {
        const char* format;
        const char* qt;
        const char* shown;
    } cases[] = {
        {"dddd MMMM d',' yyyy", "dddd' 'MMMM' 'd', 'yyyy", "Friday June 5, 2026"},
        {"h':'mm':'ss tt", "h':'mm':'ss' 'AP", "2:30:05 PM"},
        {"yy-MM-dd HH:mm", "yy'-'MM'-'dd' 'HH':'mm", "26-06-05 14:30"},
        {"ddd d MMM y t", "ddd' 'd' 'MMM' 'yy' 'AP", "Fri 5 Jun 6 P"},
        {"'It''s' hh", "'It''s 'hh", "It's 02"},
        {"H:m zone", "H':'m' zone'", "14:30 zone"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PickerFormatToQt(c.format), c.qt) << c.format;
        EXPECT_EQ(FormatPickerTime(c.format, at), c.shown) << c.format;
    }
}

TEST_F(DateTimeTest, TheFactoryMakesItWithItsDefaults) {
    const std::unique_ptr<CComponent> made = MakeComponentOfCode(45);
    ASSERT_NE(made, nullptr);
    auto* dt = dynamic_cast<CDateTimeComponent*>(made.get());
    ASSERT_NE(dt, nullptr);
    EXPECT_FALSE(made->IsKindOf(KV_RUNTIME_CLASS(CDisplayComponentBase)));
    EXPECT_EQ(dt->strCaption, "");
    EXPECT_EQ(dt->strSetButtonCaption, "Set");
    EXPECT_EQ(dt->Ratio, 0.7f);
    // The clock runs on between making the component and this check, hence the five seconds of
    // room.
    EXPECT_NEAR(dt->Contents, GetClockTime(), 5);
}

// --- Archive -----------------------------------------------------------------------------------

Bytes DateTimeRecord(uint32_t version, double contents, const CRect& rect) {
    // The expected record is written by hand and begins with a value component's record. What
    // follows must match the values the archive test sets, in stored order: 0 for DoOnSet, 1 for
    // DoOnSubmit, the button caption, then the time format before the date format.
    CDisplayValueComponent value;
    value.m_rect = rect;
    value.strCaption.clear();
    CChannelSpecifier target;
    target.SetText("Stamp");
    CBytes bytes;
    bytes.Add(StoreRecord(value)).U32(version).U32(0).U32(1).Text("Go").Text("HH:mm").Text("d MMM").Text("");
    bytes.U32(1).U32(0).F32(0.5f).Add(StoreRecord(target));
    // From version 4 on, eight bytes hold the value; older records go straight on to the two
    // closing zero counts.
    if (version >= 4) bytes.F64(contents);
    return bytes.Count(0).Count(0);
}

TEST_F(DateTimeTest, TheArchiveFormKeepsTheValueFromVersionFour) {
    // These values differ from defaults such as "Set" and 0.7, so a load that skipped a field
    // would show.
    m_dt.DoOnSet = 0;
    m_dt.DoOnSubmit = 1;
    m_dt.strSetButtonCaption = "Go";
    m_dt.strTimeFormat = "HH:mm";
    m_dt.strDateFormat = "d MMM";
    m_dt.DisplayTime = 0;
    m_dt.Ratio = 0.5f;
    m_dt.Contents = kJune5 + 60;
    const Bytes stored = StoreRecord(m_dt);
    EXPECT_EQ(stored, DateTimeRecord(4, kJune5 + 60, m_dt.m_rect));

    CDateTimeComponent loaded;
    LoadRecord(loaded, stored);
    EXPECT_EQ(loaded.Contents, kJune5 + 60);
    EXPECT_EQ(loaded.strDateFormat, "d MMM");
    EXPECT_EQ(loaded.Ratio, 0.5f);
    EXPECT_EQ(loaded.SetChannel.GetText(), "Stamp");

    // Version 3 holds no value: the one the component got when it was made stays.
    CDateTimeComponent older;
    // Kept before loading, so the later comparison is exact and does not depend on the clock.
    const double made = older.Contents;
    LoadRecord(older, DateTimeRecord(3, 0, older.m_rect));
    EXPECT_EQ(older.Contents, made);
    // Shows that the rest of the old record was read, even though the value was left alone.
    EXPECT_EQ(older.DisplayTime, 0);
}

} // namespace
