// The set array of a connection's logging-set list: adding and finding sets, the
// version-3 merge by name, the older object-array form, and the road of each point.
#include <gtest/gtest.h>

#include "logging/logging_list.h"
#include "tests/logging/logging_fixture.h"

namespace {

std::vector<std::string> Names(CLoggingList& list) {
    std::vector<std::string> names;
    list.GetSetNames(names);
    return names;
}

TEST(LoggingList, AddSetRefusesATakenNameAndFindSetIgnoresCaseAndTrailingBlanks) {
    CLoggingList list;
    EXPECT_TRUE(list.AddSet("MyLog"));
    EXPECT_FALSE(list.AddSet("mylog"));
    EXPECT_TRUE(list.AddSet("Other"));
    ASSERT_NE(list.FindSet("mylog "), nullptr);
    EXPECT_EQ(list.FindSet("mylog ")->GetName(), "MyLog");
    EXPECT_EQ(list.FindSet(""), nullptr);
    EXPECT_EQ(list.FindSetIndex("Other", 2), -1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"MyLog", "Other"}));
}

TEST(LoggingList, ReadingMergesByNameKeepingRunningSetsAndDeletingTheRest) {
    CControlDoc doc;
    CLoggingList stored;
    stored.AddSet("A");
    stored.AddSet("B");
    stored.FindSet("B")->EditSettings([](SLoggingSettings& s) { s.RefreshRate = 7; });
    const Bytes bytes = Store(stored);

    CLoggingList list;
    list.AddSet("B");
    list.AddSet("C");
    CLogging* b = list.FindSet("B");
    b->Start();
    const auto writer = b->GetCore()->GetWriterThread();
    Load(list, bytes);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(list.FindSet("B"), b);
    EXPECT_TRUE(b->IsRunning());
    EXPECT_EQ(b->GetCore()->GetWriterThread(), writer);
    EXPECT_EQ(b->GetSettings().RefreshRate, 7);
    EXPECT_FALSE(list.FindSet("A")->IsRunning());
    list.StopAll();
    EXPECT_FALSE(b->IsRunning());
    EXPECT_EQ(b->GetCore()->GetWriterThread(), nullptr);
}

TEST(LoggingList, AVersion2RecordReplacesEverySet) {
    CLogging set;
    set.SetName("Old");
    CArchive ar;
    ar << uint32_t{2} << uint32_t{1};
    ar << uint16_t{1} << uint16_t{8};
    ar.Write("CLogging", 8);
    set.Serialize(ar);
    ar << uint32_t{0};
    CLoggingList list;
    list.AddSet("New");
    Load(list, ar.TakeBytes());
    EXPECT_EQ(Names(list), std::vector<std::string>{"Old"});
}

TEST(LoggingList, PointsReachTheRunningSetsOfTheirKind) {
    CLoggingList list;
    list.AddSet("Converted");
    list.AddSet("Raw");
    list.AddSet("Stopped");
    for (CLogging* set : {list.FindSet("Converted"), list.FindSet("Raw"), list.FindSet("Stopped")})
        ASSERT_TRUE(Call(*set, "AddChannel(\"A\")"));
    list.FindSet("Raw")->EditSettings([](SLoggingSettings& s) { s.LogUnconverted = 1; });
    list.FindSet("Converted")->Start();
    list.FindSet("Raw")->Start();

    list.LogConverted("A", Point(1, 10));
    list.LogConverted("A", Point(2, 11));
    list.LogUnconverted("A", Point(3, 12));
    for (const char* name : {"Converted", "Raw", "Stopped"})
        list.FindSet(name)->FileQueuedPoints();
    EXPECT_EQ(list.FindSet("Converted")->GetIntakeRows("A"), 2u);
    EXPECT_EQ(list.FindSet("Raw")->GetIntakeRows("A"), 1u);
    EXPECT_EQ(list.FindSet("Stopped")->GetIntakeRows("A"), 0u);
    list.StopAll();
}

} // namespace
