#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "channels/channel.h"
#include "document/connection.h"
#include "document/document_state.h"
#include "core/alert_queue.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const char* const kOpenError = "Unable to open/create persist file, check that path exists.";

class PersistFile : public ::testing::Test {
protected:
    void SetUp() override {
        SetChannelPersistPath(m_dir.Path());
        DrainAlertQueue();
    }
    void TearDown() override { DrainAlertQueue(); }

    std::string PathOf(const std::string& name) const { return m_dir.Path() + name + ".dat"; }

    std::vector<uint8_t> FileBytes(const std::string& name) const {
        std::ifstream in(PathOf(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static int32_t Int32At(const std::vector<uint8_t>& bytes, size_t offset) {
        int32_t v;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    }
    static double DoubleAt(const std::vector<uint8_t>& bytes, size_t offset) {
        double v;
        std::memcpy(&v, bytes.data() + offset, 8);
        return v;
    }
    // The head (position, count) of a channel's file.
    std::pair<int32_t, int32_t> Head(const std::string& name) const {
        const auto bytes = FileBytes(name);
        EXPECT_GE(bytes.size(), 8u);
        if (bytes.size() < 8) return {-100, -100};
        return {Int32At(bytes, 0), Int32At(bytes, 4)};
    }

    static void AddPoint(CChannel& channel, double value, double time, int32_t isLocal = 1,
                         CConnection* connection = nullptr) {
        CValue point;
        point.SetNumber(value, time);
        channel.StoreInHistory(point, isLocal, connection);
    }
    static std::vector<double> Numbers(const CValue& value) { return value.Numbers(); }

    static bool AlertPosted(const std::string& text) {
        const auto alerts = DrainAlertQueue();
        return std::any_of(alerts.begin(), alerts.end(),
                           [&](const SAlertEntry& e) { return e.text.find(text) != std::string::npos; });
    }

    CTempDir m_dir;
};

std::unique_ptr<CChannel> MakeChannel(const std::string& name, uint32_t persistAmount) {
    auto channel = std::make_unique<CChannel>();
    channel->Name = name;
    channel->PersistAmount = persistAmount;
    return channel;
}

} // namespace

TEST_F(PersistFile, NewFileSizeHeadAndWhereTheFirstPointLands) {
    auto channel = MakeChannel("Temp", 100);
    ASSERT_EQ(channel->OpenPersistFile(1), 1);
    EXPECT_EQ(fs::file_size(PathOf("Temp")), 1608u);
    EXPECT_EQ(Head("Temp"), std::make_pair(100, 0));

    AddPoint(*channel, 21.5, 1.7e9);
    const auto bytes = FileBytes("Temp");
    ASSERT_EQ(bytes.size(), 1608u);
    EXPECT_EQ(Int32At(bytes, 0), 99);
    EXPECT_EQ(Int32At(bytes, 4), 1);
    EXPECT_EQ(DoubleAt(bytes, 800), 21.5);
    EXPECT_EQ(DoubleAt(bytes, 1600), 1.7e9);
    EXPECT_EQ(channel->History.GetNumber(), 21.5);
}

TEST_F(PersistFile, NoFileWithoutPersistAmountOrForRemoteOrUnsuitableValues) {
    auto none = MakeChannel("None", 0);
    AddPoint(*none, 1, 1000);
    EXPECT_FALSE(fs::exists(PathOf("None")));
    EXPECT_EQ(none->GetHistoryCount(), 1u);

    auto remote = MakeChannel("Remote", 10);
    AddPoint(*remote, 1, 1000, /*isLocal=*/0);
    EXPECT_FALSE(fs::exists(PathOf("Remote")));

    auto channel = MakeChannel("Odd", 10);
    AddPoint(*channel, 1, 1000);
    CValue text;
    text.SetString("hello", 1001);
    CValue twoColumns;
    const std::vector<double> numbers = {1, 2};
    const std::vector<double> times = {1002};
    twoColumns.SetFromDoubleArrays(numbers, 1, 2, 1, &times);
    CValue noTime;
    noTime.SetNumber(5);
    for (CValue* value : {&text, &twoColumns, &noTime})
        channel->StoreInHistory(*value, 1, nullptr);
    EXPECT_EQ(Head("Odd"), std::make_pair(9, 1));
    CValue out;
    ASSERT_EQ(channel->ReadPersistByIndex(0, 5, out), 1);
    EXPECT_EQ(Numbers(out), std::vector<double>{1});
}

TEST_F(PersistFile, RingWrapsKeepingTheNewestPointsAndReadsComeBackNewestFirst) {
    auto channel = MakeChannel("Ring", 100);
    for (int i = 1; i <= 101; ++i)
        AddPoint(*channel, i, 1000 + i);
    EXPECT_EQ(Head("Ring"), std::make_pair(99, 100));
    const auto bytes = FileBytes("Ring");
    EXPECT_EQ(DoubleAt(bytes, 8 + 8 * 99), 101.0); // the oldest point (1) was overwritten

    CValue out;
    ASSERT_EQ(channel->ReadPersistByIndex(0, 99, out), 1);
    ASSERT_EQ(out.GetRows(), 100u);
    EXPECT_EQ(out.Numbers().front(), 101.0);
    EXPECT_EQ(out.Numbers().back(), 2.0);
    EXPECT_EQ(out.Times().front(), 1101.0);
    // A range across the wrap from slot 99 to slot 0, in one piece; bounds in any order.
    CValue wrapped;
    ASSERT_EQ(channel->ReadPersistByIndex(3, 0, wrapped), 1);
    EXPECT_EQ(Numbers(wrapped), (std::vector<double>{101, 100, 99, 98}));
    EXPECT_EQ(wrapped.Times(), (std::vector<double>{1101, 1100, 1099, 1098}));
    // The upper bound is cut at the count; a lower bound at or beyond it reads nothing.
    CValue tail;
    ASSERT_EQ(channel->ReadPersistByIndex(98, 500, tail), 1);
    EXPECT_EQ(Numbers(tail), (std::vector<double>{3, 2}));
    CValue untouched;
    untouched.SetNumber(-1, 5);
    EXPECT_EQ(channel->ReadPersistByIndex(100, 120, untouched), 1);
    EXPECT_EQ(Numbers(untouched), std::vector<double>{-1});
}

TEST_F(PersistFile, RowsGivenNewestFirstAreWrittenOldestFirst) {
    auto channel = MakeChannel("Block", 10);
    CValue rows;
    const std::vector<double> numbers = {3, 2, 1};
    const std::vector<double> times = {1003, 1002, 1001};
    rows.SetFromDoubleArrays(numbers, 3, 1, 1, &times);
    channel->StoreInHistory(rows, 1, nullptr);
    EXPECT_EQ(Head("Block"), std::make_pair(7, 3));
    EXPECT_EQ(DoubleAt(FileBytes("Block"), 8 + 8 * 7), 3.0); // newest in slot P
    CValue out;
    channel->ReadPersistByIndex(0, 2, out);
    EXPECT_EQ(Numbers(out), (std::vector<double>{3, 2, 1}));

    // Rows given oldest first end the same way.
    auto other = MakeChannel("Block2", 10);
    CValue ascending;
    const std::vector<double> up = {1, 2, 3};
    const std::vector<double> upTimes = {1001, 1002, 1003};
    ascending.SetFromDoubleArrays(up, 3, 1, 1, &upTimes);
    other->StoreInHistory(ascending, 1, nullptr);
    CValue out2;
    other->ReadPersistByIndex(0, 2, out2);
    EXPECT_EQ(Numbers(out2), (std::vector<double>{3, 2, 1}));
}

TEST_F(PersistFile, HistoryIntervalOpensASlotEveryKthReading) {
    auto channel = MakeChannel("Every3", 10);
    channel->HistoryInterval = 3;
    for (int i = 1; i <= 7; ++i)
        AddPoint(*channel, i, 1000 + i);
    // Readings 1 and 2 find no slot yet; 3 and 6 open slots; 4, 5 and 7 overwrite.
    EXPECT_EQ(Head("Every3"), std::make_pair(8, 2));
    CValue out;
    channel->ReadPersistByIndex(0, 9, out);
    EXPECT_EQ(Numbers(out), (std::vector<double>{7, 5}));
    EXPECT_EQ(channel->History.GetRows(), 2u);
}

TEST_F(PersistFile, ChangedPersistAmountOrDamagedHeadEmptiesTheFileOnNextUse) {
    auto channel = MakeChannel("Resize", 100);
    for (int i = 1; i <= 5; ++i)
        AddPoint(*channel, i, 1000 + i);
    channel->PersistAmount = 200;
    AddPoint(*channel, 6, 1006);
    EXPECT_EQ(fs::file_size(PathOf("Resize")), 3208u);
    EXPECT_EQ(Head("Resize"), std::make_pair(199, 1));

    // A file of the right length whose position lies outside 0..N.
    {
        std::fstream file(PathOf("Resize"), std::ios::binary | std::ios::in | std::ios::out);
        const int32_t bad = 5000;
        file.write(reinterpret_cast<const char*>(&bad), 4);
    }
    AddPoint(*channel, 7, 1007);
    EXPECT_EQ(Head("Resize"), std::make_pair(199, 1));
    CValue out;
    channel->ReadPersistByIndex(0, 10, out);
    EXPECT_EQ(Numbers(out), std::vector<double>{7});
}

TEST_F(PersistFile, AReopenedFileContinuesWhereItStopped) {
    {
        auto first = MakeChannel("Again", 20);
        for (int i = 1; i <= 5; ++i)
            AddPoint(*first, i, 1000 + i);
    }
    auto second = MakeChannel("Again", 20);
    EXPECT_EQ(second->GetPersistCount(), 5);
    AddPoint(*second, 6, 1006);
    CValue out;
    ASSERT_EQ(second->ReadPersistByIndex(0, 19, out), 1);
    EXPECT_EQ(Numbers(out), (std::vector<double>{6, 5, 4, 3, 2, 1}));
}

TEST_F(PersistFile, ReadsByTimeMatchAPlainScanIncludingAcrossTheWrap) {
    // 35 points into a ring of 20: the 20 newest remain, times 1016..1035 (one per second).
    auto channel = MakeChannel("Times", 20);
    for (int i = 1; i <= 35; ++i)
        AddPoint(*channel, i, 1000 + i);
    auto expectRange = [&](double t1, double t2) {
        SCOPED_TRACE(testing::Message() << t1 << ".." << t2);
        std::vector<double> expected;
        for (int i = 35; i >= 16; --i)
            if (1000 + i >= std::min(t1, t2) && 1000 + i <= std::max(t1, t2)) expected.push_back(i);
        CValue out;
        ASSERT_EQ(channel->ReadPersistByTime(t1, t2, out), 1);
        EXPECT_EQ(Numbers(out), expected);
    };
    expectRange(1020, 1025);
    expectRange(1025, 1020); // swapped bounds
    expectRange(1019.5, 1025.5);
    expectRange(1016, 1035); // everything
    expectRange(1030, 1030); // one point
    expectRange(1000, 1017);
    expectRange(1034, 2000);
    // Wholly before the oldest or after the newest point: nothing is read.
    expectRange(900, 1010);
    expectRange(1040, 1050);
}

TEST_F(PersistFile, ClearHistoryKeepsTheNewestPointsInMemoryAndFile) {
    auto channel = MakeChannel("Clear", 100);
    for (int i = 1; i <= 50; ++i)
        AddPoint(*channel, i, 1000 + i);
    EXPECT_EQ(Head("Clear"), std::make_pair(50, 50));
    channel->ClearHistory(10);
    EXPECT_EQ(Head("Clear"), std::make_pair(50, 10));
    EXPECT_EQ(channel->GetHistoryCount(), 10u);
    EXPECT_EQ(channel->History.GetNumber(), 50.0);
    channel->ClearHistory(0);
    EXPECT_EQ(Head("Clear"), std::make_pair(50, 0));
    EXPECT_EQ(channel->GetHistoryCount(), 0u);
}

TEST_F(PersistFile, HistoryLimitComesFromTheChannelOrASmallerConnectionLimit) {
    struct Case {
        uint32_t channelLength, connectionLength, expectedRows;
    };
    for (const Case& c : {Case{3600, 100, 100}, Case{3600, 5000, 150}, Case{3600, 0, 150}, Case{0, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.channelLength << "/" << c.connectionLength);
        CConnection connection;
        connection.SetHistoryLength(c.connectionLength);
        auto channel = MakeChannel("Limit", 0);
        channel->HistoryLength = c.channelLength;
        for (int i = 1; i <= 150; ++i)
            AddPoint(*channel, i, 1000 + i, 1, &connection);
        EXPECT_EQ(channel->GetHistoryCount(), c.expectedRows);
        EXPECT_EQ(channel->History.GetNumber(), 150.0);
    }
}

TEST_F(PersistFile, UnsafeNamesAndFoldersGetNoFileAndAnAlert) {
    const std::string withZero("a\0b", 3);
    for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                                    std::string("a\\b"), withZero, std::string("../up")}) {
        SCOPED_TRACE(name);
        auto channel = MakeChannel(name, 10);
        AddPoint(*channel, 1, 1000);
        EXPECT_EQ(channel->PersistFile, nullptr);
        EXPECT_TRUE(AlertPosted(kOpenError));
        EXPECT_EQ(channel->GetHistoryCount(), 1u); // the history still takes the value
    }
    EXPECT_TRUE(fs::is_empty(m_dir.Path()));
    EXPECT_FALSE(fs::exists(m_dir.Path() + "../up.dat"));

    // Any other name keeps its file, blanks and dots included.
    auto odd = MakeChannel(" odd.name ", 10);
    AddPoint(*odd, 1, 1000);
    EXPECT_TRUE(fs::exists(PathOf(" odd.name ")));

    // A relative folder is never joined to the current folder; a missing one fails.
    for (const std::string& folder : {std::string("Persist/"), m_dir.Path() + "missing/"}) {
        SCOPED_TRACE(folder);
        SetChannelPersistPath(folder);
        auto channel = MakeChannel("Lost", 10);
        EXPECT_EQ(channel->OpenPersistFile(1), 0);
        EXPECT_TRUE(AlertPosted(kOpenError));
        CValue out;
        EXPECT_EQ(channel->ReadPersistByIndex(0, 3, out), 0);
    }
    EXPECT_FALSE(fs::exists("Persist/Lost.dat"));
}

TEST_F(PersistFile, OpeningWithoutCreateFindsOnlyExistingFiles) {
    auto channel = MakeChannel("Later", 10);
    EXPECT_EQ(channel->OpenPersistFile(0), 0);
    EXPECT_FALSE(fs::exists(PathOf("Later")));
    EXPECT_FALSE(AlertPosted(kOpenError));
    CValue out;
    EXPECT_EQ(channel->ReadPersistByIndex(0, 3, out), 0);
    AddPoint(*channel, 4, 1000);
    EXPECT_EQ(channel->OpenPersistFile(0), 1);
    EXPECT_EQ(channel->GetPersistCount(), 1);
}

TEST_F(PersistFile, WritersAndReadersOnSeveralThreadsNeverInterleave) {
    auto channel = MakeChannel("Shared", 5000);
    constexpr int kPerThread = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (int i = 1; i <= kPerThread; ++i)
                AddPoint(*channel, t, 1000 + i);
        });
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
            CValue out;
            channel->ReadPersistByIndex(0, 20, out);
            // Every point read is whole: a value one of the writers wrote with a time of its range.
            for (uint32_t r = 0; r < out.GetRows(); ++r) {
                EXPECT_GE(out.Numbers()[r], 0.0);
                EXPECT_LE(out.Numbers()[r], 2.0);
                EXPECT_GT(out.Times()[r], 1000.0);
            }
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(channel->GetPersistCount(), 3 * kPerThread);
    EXPECT_EQ(channel->GetHistoryCount(), 3u * kPerThread);
}

namespace {

// The file of a channel that another instance of the document holds stays whole: the
// second channel posts the open alert, keeps its history, and takes the file over only
// once the first has closed it.
TEST_F(PersistFile, ASecondInstanceGoesOnWithoutTheFile) {
    auto first = MakeChannel("Twice", 10);
    auto second = MakeChannel("Twice", 10);
    AddPoint(*first, 1, 1001);
    AddPoint(*second, 2, 1002);
    EXPECT_TRUE(AlertPosted(kOpenError));
    EXPECT_EQ(second->PersistFile, nullptr);
    EXPECT_EQ(second->GetHistoryCount(), 1u);
    AddPoint(*second, 3, 1003);
    EXPECT_FALSE(AlertPosted(kOpenError)) << "one alert while the file stays taken";
    AddPoint(*first, 4, 1004);
    EXPECT_EQ(Head("Twice"), std::make_pair(8, 2));

    first.reset();
    AddPoint(*second, 5, 1005);
    CValue out;
    ASSERT_EQ(second->ReadPersistByIndex(0, 9, out), 1);
    EXPECT_EQ(Numbers(out), (std::vector<double>{5, 4, 1}));
}

TEST_F(PersistFile, SymbolicLinksAreNotFollowed) {
    const std::string target = m_dir.Path() + "elsewhere.bin";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, PathOf("Linked"));
    auto channel = MakeChannel("Linked", 10);
    AddPoint(*channel, 1, 1000);
    EXPECT_TRUE(AlertPosted(kOpenError));
    EXPECT_EQ(channel->PersistFile, nullptr);
    EXPECT_EQ(fs::file_size(target), 4u);
    CValue out;
    EXPECT_EQ(channel->ReadPersistByIndex(0, 3, out), 0);
}

TEST_F(PersistFile, AReadOnlyFileIsReadAndSaysItCannotBeWritten) {
    {
        auto writer = MakeChannel("Frozen", 10);
        for (int i = 1; i <= 3; ++i)
            AddPoint(*writer, i, 1000 + i);
    }
    fs::permissions(PathOf("Frozen"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto before = FileBytes("Frozen");
    auto channel = MakeChannel("Frozen", 10);
    CValue out;
    ASSERT_EQ(channel->ReadPersistByIndex(0, 9, out), 1);
    EXPECT_EQ(Numbers(out), (std::vector<double>{3, 2, 1}));
    EXPECT_TRUE(AlertPosted("cannot be written"));
    AddPoint(*channel, 4, 1004);
    channel->ClearHistory(0);
    EXPECT_EQ(FileBytes("Frozen"), before);
    EXPECT_EQ(channel->GetPersistCount(), 3);
}

// Someone else truncates or replaces the file while the channel has it mapped: no fault
// ends the program, the open alert is posted, and the next use starts from what is at
// the path then (a truncated file has the wrong length and starts empty).
TEST_F(PersistFile, AFileTruncatedOrReplacedUnderneathIsDroppedWithAnAlert) {
    auto channel = MakeChannel("Moved", 1000);
    for (int i = 1; i <= 3; ++i)
        AddPoint(*channel, i, 1000 + i);
    fs::resize_file(PathOf("Moved"), 0);
    AddPoint(*channel, 4, 1004);
    EXPECT_TRUE(AlertPosted(kOpenError));
    EXPECT_EQ(channel->GetHistoryCount(), 4u);
    AddPoint(*channel, 5, 1005);
    EXPECT_EQ(fs::file_size(PathOf("Moved")), 16008u);
    EXPECT_EQ(Head("Moved"), std::make_pair(999, 1));

    // Replaced by another file of the right length holding two points.
    {
        auto other = MakeChannel("Other", 1000);
        AddPoint(*other, 7, 1007);
        AddPoint(*other, 8, 1008);
    }
    fs::rename(PathOf("Other"), PathOf("Moved"));
    EXPECT_EQ(channel->GetPersistCount(), 2);
    EXPECT_TRUE(AlertPosted(kOpenError));
    AddPoint(*channel, 9, 1009);
    CValue out;
    ASSERT_EQ(channel->ReadPersistByIndex(0, 9, out), 1);
    EXPECT_EQ(Numbers(out), (std::vector<double>{9, 8, 7}));
}

// The file as a reader finds it after every reading: the head names the newest point,
// already in place, and the points before it are untouched.
TEST_F(PersistFile, AfterEachReadingTheFileHoldsWhatTheHeadSays) {
    auto channel = MakeChannel("Steps", 4);
    for (int i = 1; i <= 9; ++i) {
        AddPoint(*channel, i, 1000 + i);
        const auto bytes = FileBytes("Steps");
        const int32_t position = Int32At(bytes, 0);
        const int32_t count = Int32At(bytes, 4);
        ASSERT_EQ(count, std::min(i, 4));
        for (int k = 0; k < count; ++k) {
            const size_t slot = static_cast<size_t>((position + k) % 4);
            EXPECT_EQ(DoubleAt(bytes, 8 + 8 * slot), i - k);
            EXPECT_EQ(DoubleAt(bytes, 8 + 8 * (4 + slot)), 1000 + i - k);
        }
    }
}

} // namespace

namespace {

// A program killed right after a reading leaves the file as a reader finds it after that
// reading: the points live in the shared map, not in a buffer of the process.
TEST_F(PersistFile, AProgramKilledAfterAReadingLeavesItsPointsOnDisk) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto channel = MakeChannel("Killed", 10);
        for (int i = 1; i <= 3; ++i)
            AddPoint(*channel, i, 1000 + i);
        raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Head("Killed"), std::make_pair(7, 3));
    auto channel = MakeChannel("Killed", 10);
    CValue out;
    ASSERT_EQ(channel->ReadPersistByIndex(0, 9, out), 1);
    EXPECT_EQ(Numbers(out), (std::vector<double>{3, 2, 1}));
}

} // namespace
