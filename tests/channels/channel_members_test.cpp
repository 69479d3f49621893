// What scripts read and call through a channel's name: subsets reaching into the
// persist file, time ranges, "Time", the three functions, settings and member lists;
// statistics of the whole history read in place against the copied read.
#include <cmath>
#include <memory>
#include <string>

#include "core/clock.h"
#include "devices/data_acquire.h"
#include "tests/channels/channel_fixture.h"

namespace {

constexpr double kT0 = 1.7e9;

class ChannelMembersTest : public ChannelFixture {
protected:
    // Reads the text through the Local connection's "Channel" object, under the document
    // lock that a script's way to the list holds (an event run by "AddValue" takes it
    // again, and it comes before the connection lock that the new value takes).
    int Read(const std::string& text, CValue& result, std::string& error) {
        CChannelSpecifier spec;
        spec.SetText(text);
        CSingleLock documentLock(&m_doc.GetConnectionList().GetLock(), true);
        return m_local->GetChannelList().GetMember(spec, result, error);
    }
    int Read(const std::string& text, CValue& result) {
        std::string error;
        return Read(text, result, error);
    }
    static std::vector<double> Numbers(CValue& value) {
        std::vector<double> numbers;
        value.GetNumberArray(numbers);
        return numbers;
    }
    // Points 1..count, one second apart, value i at time kT0 + i.
    void Fill(CChannel& channel, int count) {
        for (int i = 1; i <= count; ++i) {
            CValue value;
            value.SetNumber(i, kT0 + i);
            channel.AddToHistory(value, 1, m_local);
        }
    }
};

TEST_F(ChannelMembersTest, IndexBeyondMemoryComesFromThePersistFile) {
    CChannel& channel = AddChannel(*m_local, "A");
    channel.HistoryLength = 100;
    channel.PersistAmount = 1000;
    Fill(channel, 300);
    ASSERT_EQ(channel.History.GetRows(), 100u);

    CValue result;
    EXPECT_EQ(Read("A[10]", result), 1);
    EXPECT_EQ(Numbers(result), std::vector<double>{290});
    EXPECT_EQ(Read("A[200]", result), 1);
    EXPECT_EQ(Numbers(result), std::vector<double>{100});
    EXPECT_EQ(Read("A[250, 248]", result), 1); // swapped bounds, newest first
    EXPECT_EQ(Numbers(result), (std::vector<double>{52, 51, 50}));
    EXPECT_EQ(Read("A.Time[0]", result), 1);
    EXPECT_EQ(Numbers(result), std::vector<double>{kT0 + 300});
    EXPECT_EQ(Read("A[5000]", result), 0) << "beyond every point: nothing";
}

TEST_F(ChannelMembersTest, WholeChannelReadsUpToHistoryLengthFromTheFile) {
    CChannel& channel = AddChannel(*m_local, "A");
    channel.HistoryLength = 20;
    channel.PersistAmount = 50;
    Fill(channel, 30);
    // A history that lost its rows still answers from the file.
    channel.History.TruncateRows(0);
    CValue result;
    EXPECT_EQ(Read("A", result), 1);
    ASSERT_EQ(result.GetRows(), 20u);
    EXPECT_EQ(Numbers(result).front(), 30);
    EXPECT_EQ(Numbers(result).back(), 11);
}

TEST_F(ChannelMembersTest, TimeRangesInEitherOrder) {
    CChannel& channel = AddChannel(*m_local, "A");
    channel.HistoryLength = 10;
    channel.PersistAmount = 100;
    Fill(channel, 40);
    CValue forward, backward;
    // Before the oldest row in memory: read by time from the file.
    EXPECT_EQ(Read("A[1700000005, 1700000008]", forward), 1);
    EXPECT_EQ(Read("A[1700000008, 1700000005]", backward), 1);
    EXPECT_EQ(Numbers(forward), (std::vector<double>{8, 7, 6, 5}));
    EXPECT_EQ(Numbers(backward), Numbers(forward));
    // Within memory.
    EXPECT_EQ(Read("A[1700000038, 1700000035]", forward), 1);
    EXPECT_EQ(Numbers(forward), (std::vector<double>{38, 37, 36, 35}));
}

TEST_F(ChannelMembersTest, BoundRulesWithoutPersistence) {
    CChannel& channel = AddChannel(*m_local, "A");
    CValue result;
    std::string error;
    // Never received data: the empty history and answer 0.
    EXPECT_EQ(Read("A", result, error), 0);
    EXPECT_TRUE(error.empty());
    Fill(channel, 5);
    EXPECT_EQ(Read("A", result), 1);
    EXPECT_EQ(Numbers(result), (std::vector<double>{5, 4, 3, 2, 1}));
    EXPECT_EQ(Read("A[1, 2]", result), 1);
    EXPECT_EQ(Numbers(result), (std::vector<double>{4, 3}));
    EXPECT_EQ(Read("A.Time[1]", result), 1);
    EXPECT_EQ(Numbers(result), std::vector<double>{kT0 + 4});

    // With persistence a bound that cannot be evaluated clears the result and answers HasData.
    channel.PersistAmount = 10;
    result.SetNumber(7);
    EXPECT_EQ(Read("A[NoSuchName]", result, error), 1);
    EXPECT_EQ(result.GetRows(), 0u);
}

TEST_F(ChannelMembersTest, UnknownMemberAndSettings) {
    CChannel& channel = AddChannel(*m_local, "A");
    channel.HistoryLength = 77;
    CValue result;
    std::string error;
    EXPECT_EQ(Read("A.HistoryLength", result, error), 1);
    EXPECT_EQ(result.GetNumber(), 77);
    EXPECT_EQ(Read("A.NoSuchMember", result, error), 0);
    EXPECT_EQ(error, "C1002 System variable not found");
}

TEST_F(ChannelMembersTest, HistoryCountAndClearHistory) {
    CChannel& memory = AddChannel(*m_local, "M");
    Fill(memory, 7);
    CValue result;
    EXPECT_EQ(Read("M.GetHistoryCount()", result), 1);
    EXPECT_EQ(result.GetNumber(), 7);
    EXPECT_FALSE(result.HasTimes());

    CChannel& persisted = AddChannel(*m_local, "P");
    persisted.HistoryLength = 10;
    persisted.PersistAmount = 100;
    Fill(persisted, 50);
    EXPECT_EQ(Read("P.GetHistoryCount()", result), 1);
    EXPECT_EQ(result.GetNumber(), 50);

    EXPECT_EQ(Read("P.ClearHistory(3)", result), 1);
    EXPECT_EQ(persisted.History.GetRows(), 3u);
    EXPECT_EQ(Read("P.GetHistoryCount()", result), 1);
    EXPECT_EQ(result.GetNumber(), 3);
    EXPECT_EQ(Read("P[2]", result), 1);
    EXPECT_EQ(Numbers(result), std::vector<double>{48});

    // An argument that fails to evaluate clears nothing.
    std::string error;
    EXPECT_EQ(Read("P.ClearHistory(NoSuchName)", result, error), 0);
    EXPECT_EQ(persisted.History.GetRows(), 3u);

    EXPECT_EQ(Read("P.ClearHistory()", result), 1);
    EXPECT_EQ(persisted.History.GetRows(), 0u);
    EXPECT_EQ(Read("P.GetHistoryCount()", result), 1);
    EXPECT_EQ(result.GetNumber(), 0);
}

TEST_F(ChannelMembersTest, AddValueStampsAndStoresLikeAcquiredData) {
    CChannel& channel = AddChannel(*m_local, "A");
    channel.PersistAmount = 10;
    channel.strEvent = "beginseq(x)";
    const double before = GetClockTime();
    CValue result;
    EXPECT_EQ(Read("A.AddValue(5)", result), 1);
    ASSERT_EQ(channel.History.GetRows(), 1u);
    EXPECT_EQ(channel.History.GetNumber(), 5);
    EXPECT_GE(channel.History.GetTime(), before);
    EXPECT_EQ(CHandOffLog::Get().Take(), (std::vector<std::string>{"event", "log A", "fire", "reset", "send A"}));
    EXPECT_EQ(Read("A.GetHistoryCount()", result), 1);
    EXPECT_EQ(result.GetNumber(), 1) << "the point reached the persist file";

    std::string error;
    EXPECT_EQ(Read("A.AddValue(NoSuchName)", result, error), 0);
    EXPECT_EQ(channel.History.GetRows(), 1u);

    // Outside a connection's list there is nowhere to send it.
    CChannel loose;
    loose.Name = "Loose";
    CChannelSpecifier spec;
    spec.SetText("AddValue(1)");
    EXPECT_EQ(loose.GetMember(spec, result, error), 0);
}

TEST_F(ChannelMembersTest, DeviceAndIOTypeByName) {
    m_doc.GetDataAcquire().GetDeviceList().AddDevice(
        std::make_unique<CDevice>("Meter", 12, std::vector<CDevice::SIOType>{{"Analog Input", 1, 0}}));
    CChannel& channel = AddChannel(*m_local, "A");
    CChannelList& list = m_local->GetChannelList();
    std::string error;
    CValue text;
    text.SetString("Meter");
    CChannelSpecifier device;
    device.SetText("A.strDevice");
    EXPECT_EQ(list.SetChannelBySpecifier(device, text, m_local, error), 1);
    EXPECT_EQ(channel.DeviceId, 12);
    // A name no device has changes nothing (an assignment to a handler answers 1).
    text.SetString("Nobody");
    device.SetText("A.strDevice");
    list.SetChannelBySpecifier(device, text, m_local, error);
    EXPECT_EQ(channel.DeviceId, 12);

    text.SetString("analog input");
    CChannelSpecifier type;
    type.SetText("A.strIOType");
    EXPECT_EQ(list.SetChannelBySpecifier(type, text, m_local, error), 1);
    EXPECT_EQ(channel.IOType, 1);

    CValue result;
    EXPECT_EQ(Read("A.strDevice", result), 1);
    EXPECT_EQ(result.GetString(), "Meter");
    EXPECT_EQ(Read("A.strIOType", result), 1);
    EXPECT_EQ(result.GetString(), "Analog Input");
}

TEST_F(ChannelMembersTest, AssignmentToTheChannelItselfReplacesTheHistory) {
    CChannel& channel = AddChannel(*m_local, "A");
    CChannelSpecifier spec;
    spec.SetText("A");
    std::string segment;
    spec.GetNextSegment(segment); // what the list consumed
    CValue value;
    value.SetNumber(3, kT0);
    std::string error;
    EXPECT_EQ(channel.SetMember(spec, value, error), 1);
    EXPECT_EQ(channel.History.GetNumber(), 3);
    EXPECT_EQ(channel.HasData, 1);
}

TEST_F(ChannelMembersTest, HelpAndNameLists) {
    CChannel& channel = AddChannel(*m_local, "A");
    std::string text;
    CChannelSpecifier spec;
    spec.SetText("A.ClearHistory");
    EXPECT_EQ(m_local->GetChannelList().GetMemberHelp(spec, text), 1);
    EXPECT_EQ(text.rfind("ClearHistory([# of points to leave])", 0), 0u);

    std::vector<std::string> functions, variables;
    channel.GetFunctionNames("", functions);
    ASSERT_GE(functions.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(functions.begin(), functions.begin() + 3),
              (std::vector<std::string>{"ClearHistory", "GetHistoryCount", "AddValue"}));
    channel.GetVariableNames("", variables);
    ASSERT_FALSE(variables.empty());
    EXPECT_EQ(variables.front(), "Time");
    EXPECT_EQ(channel.GetName(), "A");
}

} // namespace

// Equal numbers, a not-a-number matching a not-a-number.
static bool SameNumbers(const CValue& a, const CValue& b) {
    const std::vector<double>& x = a.Numbers();
    const std::vector<double>& y = b.Numbers();
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (!(x[i] == y[i] || (std::isnan(x[i]) && std::isnan(y[i])))) return false;
    return true;
}

// A statistic of the whole history read in place must give what the copied read followed
// by the function gives: numbers, times, shape, status and message, for every statistic
// code; reads the ring cannot serve go back to the copied road untouched.
TEST(ChannelHistoryInPlace, StatisticsMatchTheCopiedRead) {
    struct SCase {
        const char* name;
        uint32_t length;   // history length
        int rows;          // rows added, one per call
        int32_t hasData;
        bool oddNumbers;   // not-a-number, infinities and numbers above 1e100 among the rows
        bool wraps;        // the ring's rows lie in two runs of slots
    };
    const SCase cases[] = {
        {"unwrapped", 10, 6, 1, false, false}, {"full", 10, 10, 1, false, false},
        {"wrapped", 10, 25, 1, false, true},   {"wrapped odd rows", 10, 23, 1, true, true},
        {"one row", 5, 1, 1, false, false},    {"empty, no data", 10, 0, 0, false, false},
        {"empty, data", 10, 0, 1, false, false}, {"rows, no data", 10, 4, 0, false, false},
    };
    const int codes[] = {134, 135, 136, 137, 138, 139, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153};
    const double odd[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e200, -3.5};
    for (const SCase& c : cases) {
        CChannel channel;
        for (int i = 0; i < c.rows; ++i) {
            CValue row;
            row.SetNumber(c.oddNumbers && i % 3 == 0 ? odd[(i / 3) % 5] : std::sin(i) * 10, kT0 + i);
            channel.History.AddToHistory(row, c.length, 0, nullptr);
        }
        channel.HasData = c.hasData;
        const CValue& ring = channel.History;
        const bool twoRuns = ring.GetCurrentIndex() != 0 && ring.GetCurrentIndex() + ring.GetRows() > ring.Times().size();
        ASSERT_EQ(twoRuns, c.wraps) << c.name;
        for (const int code : codes) {
            SCOPED_TRACE(std::string(c.name) + ", code " + std::to_string(code));
            CChannelSpecifier spec;
            spec.SetText("A");
            spec.SetSegmentIndex(1);
            CValue read, copied, inPlace;
            std::string copiedError, inPlaceError;
            const int copiedStatus = channel.GetMember(spec, read, copiedError);
            const bool copiedOk = copiedStatus && copied.ApplyUnaryFunction(read, code, copiedError);

            spec.SetSegmentIndex(1);
            CStatisticReader statistic(inPlace, code, inPlaceError);
            const int status = channel.ReadHistoryInPlace(spec, statistic);
            ASSERT_EQ(status, copiedStatus);
            EXPECT_EQ(statistic.ok, copiedOk);
            EXPECT_EQ(inPlaceError, copiedError);
            if (!copiedOk) continue;
            EXPECT_EQ(inPlace.GetRows(), copied.GetRows());
            EXPECT_EQ(inPlace.GetNumCols(), copied.GetNumCols());
            EXPECT_EQ(inPlace.GetDepth(), copied.GetDepth());
            EXPECT_EQ(inPlace.Times(), copied.Times());
            EXPECT_TRUE(SameNumbers(inPlace, copied));
        }
    }
}

// A reader that keeps the channel's lock reads the rows under that lock alone while the
// channel lives, rows in place or a copied subset, and once the channel is destroyed finds
// it gone instead of its freed memory.
TEST(ChannelHistoryInPlace, AKeptLockFindsTheChannelGone) {
    auto channel = std::make_unique<CChannel>();
    for (int i = 1; i <= 15; ++i) {
        CValue row;
        row.SetNumber(i, kT0 + i);
        channel->History.AddToHistory(row, 10, 0, nullptr);
    }
    channel->HasData = 1;
    const std::shared_ptr<CChannelLock> kept = channel->KeptLock();
    CFixedSubsetRange rows; // rows 0 to 2: 15, 14, 13, read where they lie
    rows.bounds[0][0] = 0;
    rows.bounds[0][1] = 2;
    CFixedSubsetRange columns; // the same rows through column bounds: copied
    columns.bounds[0][0] = 0;
    columns.bounds[0][1] = 2;
    columns.bounds[1][0] = 0;
    columns.bounds[1][1] = 0;
    for (const CFixedSubsetRange* bounds : {&rows, &columns}) {
        CValue sum, subset;
        std::string error;
        CStatisticReader statistic(sum, 137, error);
        EXPECT_EQ(CChannel::ReadKeptHistoryRows(*kept, statistic, bounds, &subset), 1);
        EXPECT_TRUE(statistic.ok);
        EXPECT_EQ(sum.GetNumber(), 42);
    }
    channel.reset();
    CValue sum, subset;
    std::string error;
    CStatisticReader statistic(sum, 137, error);
    EXPECT_EQ(CChannel::ReadKeptHistoryRows(*kept, statistic, &rows, &subset), -2);
    EXPECT_FALSE(statistic.ok);
}

TEST(ChannelHistoryInPlace, ReadsTheRingCannotServeTakeTheCopiedRoad) {
    enum class ERow { number, twoColumns, text };
    struct SCase {
        const char* name;
        const char* reference;
        ERow row;
        int32_t persistAmount;
    };
    const SCase cases[] = {
        {"a member", "A.Time", ERow::number, 0},
        {"a row subset", "A[0,3]", ERow::number, 0},
        {"one row", "A[2]", ERow::number, 0},
        {"a time window", "A[1.7e9,1.8e9]", ERow::number, 0},
        {"persisted", "A", ERow::number, 100},
        {"several columns", "A", ERow::twoColumns, 0},
        {"text", "A", ERow::text, 0},
    };
    const double pair[] = {1, 2};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CValue row;
        if (c.row == ERow::number) row.SetNumber(1, kT0);
        if (c.row == ERow::twoColumns) row.SetFromBuffer(pair, 1, 2, 1, &kT0);
        if (c.row == ERow::text) row.SetString("abc", kT0);
        CChannel channel;
        for (int i = 0; i < 15; ++i)
            channel.History.AddToHistory(row, 10, 0, nullptr);
        channel.HasData = 1;
        channel.PersistAmount = c.persistAmount;
        channel.IsLocal = 1;
        CChannelSpecifier spec;
        spec.SetText(c.reference);
        spec.SetSegmentIndex(1);
        CValue result;
        std::string error;
        CStatisticReader statistic(result, 134, error);
        EXPECT_EQ(channel.ReadHistoryInPlace(spec, statistic), -1);
        EXPECT_FALSE(statistic.ok);
        EXPECT_EQ(spec.GetSegmentIndex(), 1) << "the specifier is left for the copied road";
    }
}
