// The B12 plug-in's streams against the simulated driver, which paces them by the clock:
// the auto-read records, the ring that "Read Stream" empties, the pretrigger captures,
// the overrun, a restart, and a shut-down while threads run.
#include "tests/plugins/brennick_host.h"

namespace brennick_test {
namespace {

using namespace std::chrono_literals;

// WaitForStreams calls this with the host's lock held, so it may look only at the vector it is
// given.
size_t CountStreams(const std::vector<SHanded>& handed) {
    return static_cast<size_t>(std::count_if(handed.begin(), handed.end(), [](const SHanded& h) {
        return dynamic_cast<const CStreamData*>(h.object.get()) != nullptr;
    }));
}

// The count is a minimum: a running stream may hand over more before the test stops it, so tests
// check the first records and not the exact total.
bool WaitForStreams(size_t count) {
    return WaitForHanded([&](const std::vector<SHanded>& handed) { return CountStreams(handed) >= count; });
}

// Mirrors the three numbers given to sim::SetWaveform: offset, slope per scan and period, where a
// period of 0 means an endless ramp. Values are computed in double and narrowed to float like the
// recorded points, so they can be compared exactly. Wave(0, 0.125, 32, 39, 30) starts at scan 39,
// which is 39 % 32 = 7, or 0.875.
std::vector<float> Wave(double offset, double slope, int64_t period, int64_t first, int64_t count) {
    std::vector<float> values;
    for (int64_t m = first; m < first + count; ++m)
        values.push_back(static_cast<float>(offset + slope * static_cast<double>(period > 0 ? m % period : m)));
    return values;
}

class BrennickStreamTest : public BrennickTest {
protected:
    // Runs the command at the next read.
    void Run(const std::string& specifier, uint32_t deviceNumber = 0, double second = 1.0) {
        // The command goes out on channel 2 with second as its echo value, so a command that
        // echoes yields the reading {4, clock, deviceNumber, 8, 2, second}.
        m_library.Command(specifier, 2, second, 0, deviceNumber);
        m_library.doRead();
    }
};

// One block gives six records: two analog channels, then four digital lines. Twelve records are
// therefore two blocks of 64 scans, the second starting 64 / 2048 = 0.03125 s after the first. The
// specifier names no scan rate, so 2048 is the default.
TEST_F(BrennickStreamTest, AutoReadHandsEachBlockAsChannelAndLineRecords) {
    sim::SetWaveform(0, {0.0, 1.0, 0});
    sim::SetWaveform(1, {-2.0, 0.0, 0});
    // Scan j has only bit j % 4 set, so each line is high on every fourth scan, shifted by its own
    // number. A mix-up of lines would show at once.
    sim::SetIOPattern({1, 2, 4, 8});
    Run("Start Stream;Stream Channels:0,1");
    ASSERT_TRUE(WaitForStreams(12));
    // Moving the clock before the stop separates the two echoes: the first carries the start time,
    // the last the time of the stop.
    Host().clock.store(kStartClock + 5);
    Run("Stop Stream");
    const auto handed = TakeHanded();
    EXPECT_EQ(Readings(handed).front(), (SReading{4, kStartClock, 0, 8, 2, 1.0})) << "stamped with the stream time";
    EXPECT_EQ(Readings(handed).back(), (SReading{4, kStartClock + 5, 0, 8, 2, 1.0}));
    const auto log = sim::Log();
    EXPECT_EQ(Calls(log, "AIStreamStart"),
              std::vector<std::string>{"AIStreamStart(-1,0,0,0,1,2,[0,1],[0,0],2048,0,0,0)"});
    EXPECT_EQ(Calls(log, "AIStreamClear"), std::vector<std::string>{"AIStreamClear(0)"});
    EXPECT_EQ(Calls(log, "AIStreamRead").front(), "AIStreamRead(0,64,10)");

    const auto streams = Streams(handed);
    for (size_t block = 0; block < 2; ++block) {
        SCOPED_TRACE(block);
        const double start = kStartClock + block * 64 / 2048.0;
        for (size_t r = 0; r < 6; ++r) {
            const CStreamData& s = *streams[block * 6 + r];
            EXPECT_EQ(s.m_nIOType, r < 2 ? 0 : 3);
            EXPECT_EQ(s.m_nChannel, r < 2 ? r : r - 2);
            EXPECT_NEAR(s.GetStartTime(), start, 1e-5);
            EXPECT_FLOAT_EQ(s.m_fInterval, 1.0f / 2048);
            ASSERT_EQ(s.m_points.size(), 64u);
            if (r == 0) {
                // The ramp runs on across blocks, so block 1 must begin at 64; a lost or repeated
                // scan would break the equality.
                EXPECT_EQ(s.m_points, Wave(0, 1, 0, static_cast<int64_t>(block) * 64, 64));
            } else if (r == 1) {
                EXPECT_EQ(s.m_points, Wave(-2, 0, 0, 0, 64));
            } else {
                for (size_t j = 0; j < 64; ++j)
                    EXPECT_EQ(s.m_points[j], j % 4 == r - 2 ? 1.0f : 0.0f) << j;
            }
        }
    }
    for (const SHanded& h : handed) {
        if (dynamic_cast<const CStreamData*>(h.object.get())) {
            EXPECT_EQ(h.finish, 1);
        }
    }
}

TEST_F(BrennickStreamTest, TheCounterInTheStreamGivesOneCountRecord) {
    // The step does not fit in 16 bits, so the check also covers the upper part of the count:
    // points 1, 40 and 63 must be 300000, 12000000 and 18900000.
    sim::SetCounterStep(300000);
    Run("Start Stream;Stream Channels:0;Stream Counter:Yes;Stream Scan Rate:6400");
    // Six records are one block: the analog channel, the counter as type 4, and four lines as type
    // 3. Though one channel is asked for, the driver is started with four entries of channel 0 and
    // a final argument of 1.
    ASSERT_TRUE(WaitForStreams(6));
    Run("Stop Stream");
    EXPECT_EQ(Calls(sim::Log(), "AIStreamStart"),
              std::vector<std::string>{"AIStreamStart(-1,0,0,0,1,4,[0,0,0,0],[0,0,0,0],6400,0,0,1)"});
    const auto handed = TakeHanded();
    const auto streams = Streams(handed);
    ASSERT_GE(streams.size(), 6u);
    EXPECT_EQ(streams[0]->m_nIOType, 0);
    const CStreamData& counts = *streams[1];
    EXPECT_EQ(counts.m_nIOType, 4);
    EXPECT_EQ(counts.m_nChannel, 0u);
    ASSERT_EQ(counts.m_points.size(), 64u);
    for (size_t j : {1u, 40u, 63u})
        EXPECT_FLOAT_EQ(counts.m_points[j], static_cast<float>(300000.0 * j)) << j;
    EXPECT_EQ(streams[2]->m_nIOType, 3);
}

TEST_F(BrennickStreamTest, ReadStreamTakesWholeScansFromTheRing) {
    sim::SetWaveform(0, {0.0, 1.0, 0});
    sim::SetWaveform(1, {0.0, -1.0, 0});
    // The limit holds the simulated stream at 128 scans, so the ring's content is known when "Read
    // Stream" runs, whatever the thread timing.
    sim::SetStreamScanLimit(128);
    Run("Start Stream;Stream Channels:0,1;Auto Read Stream:No;Stream Scan Rate:6400");
    // The third read has begun: the first two blocks are in the ring.
    ASSERT_TRUE(sim::WaitForCalls("AIStreamRead", 3, kBound));
    // Drops the echo of the start command, so that each pass sees only the records of its own
    // read.
    TakeHanded();
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        Run("Read Stream", 0, 5.0);
        const auto handed = TakeHanded();
        const auto streams = Streams(handed);
        ASSERT_EQ(streams.size(), 2u);
        for (size_t k = 0; k < 2; ++k) {
            EXPECT_EQ(streams[k]->m_nChannel, k);
            EXPECT_NEAR(streams[k]->GetStartTime(), kStartClock + pass * 128 / 6400.0, 1e-5);
            EXPECT_EQ(streams[k]->m_points, Wave(0, k == 0 ? 1 : -1, 0, pass * 128, 128));
        }
        EXPECT_EQ(Readings(handed), std::vector<SReading>({{4, kStartClock, 0, 8, 2, 5.0}}));
        // Releases 128 more scans for the second pass. The counts given to WaitForCalls are
        // running totals: reads three and four bring the new blocks, and the start of the fifth
        // shows that both are stored. In the second pass limit and count are already reached.
        sim::SetStreamScanLimit(256);
        ASSERT_TRUE(sim::WaitForCalls("AIStreamRead", 5, kBound));
    }
    Run("Stop Stream");
    TakeHanded();
}

TEST_F(BrennickStreamTest, StopWithoutAStreamGivesNothingAndASecondPretriggerIsRefused) {
    Run("Stop Stream");
    EXPECT_TRUE(TakeHanded().empty());
    EXPECT_TRUE(sim::TakeLog().empty());

    // The log was emptied just above, so the single AIStreamStart counted below belongs to the
    // first command; the refused one never reaches the driver.
    Run("PreTrigger Stream;Scan Channels:0;Scan Rate:6400");
    Run("PreTrigger Stream;Scan Channels:1;Scan Rate:6400");
    EXPECT_EQ(TakeAlerts(), std::vector<std::string>{
                                "D0004_1011 Brennick B12: Already in pretrig mode.  You must Stop Stream first!"});
    EXPECT_EQ(Calls(sim::Log(), "AIStreamStart").size(), 1u);
    Run("Stop Stream");
    TakeHanded();
}

// The records of each capture: the stream channels, then the trigger lines.
std::vector<std::vector<const CStreamData*>> Captures(const std::vector<SHanded>& handed, size_t perCapture) {
    // Cuts the stream records into runs of perCapture and leaves out an incomplete tail: seven
    // records at two per capture give three captures. perCapture must equal the scan channels plus
    // the trigger lines, or the records of different captures mix. The pointers stay borrowed from
    // handed.
    std::vector<std::vector<const CStreamData*>> captures;
    const auto streams = Streams(handed);
    for (size_t i = 0; i + perCapture <= streams.size(); i += perCapture)
        captures.emplace_back(streams.begin() + static_cast<ptrdiff_t>(i),
                              streams.begin() + static_cast<ptrdiff_t>(i + perCapture));
    return captures;
}

TEST_F(BrennickStreamTest, AnAnalogTriggerLatchesUntilItsResetThreshold) {
    constexpr double kRate = 6400;
    // Scan 16 is exactly 2.0 and does not fire; scan 17, at 2.125, does. Scans 18 to 31 are above
    // the threshold too, but the trigger stays latched until the tooth falls back to 0 at scan 32,
    // below the reset value 1.0. Hence triggers at scans 17, 49 and 81.
    sim::SetWaveform(0, {0.0, 0.125, 32}); // a sawtooth from 0 to 3.875 V
    Run("PreTrigger Stream;Scan Channels:0;Scan Rate:6400;Trigger Channels:0;Trigger Thresholds: 2.0 ;"
        "Trigger Reset Thresholds:1.0;Trigger Types (1 above / 0 below):1;PostTrig Samples:1");
    ASSERT_TRUE(WaitForStreams(3));
    Run("Stop Stream");
    const auto handed = TakeHanded();
    // One record per capture: only one channel is scanned, and an analog trigger adds no line
    // records.
    const auto captures = Captures(handed, 1);
    ASSERT_GE(captures.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const CStreamData& s = *captures[i][0];
        EXPECT_EQ(s.m_points, std::vector<float>{2.125f}) << "fires once per tooth";
        EXPECT_NEAR(s.GetStartTime(), kStartClock + (17 + 32 * i) / kRate, 1e-5);
    }
}

TEST_F(BrennickStreamTest, ACaptureHoldsItsHistoryAndSpansBlocks) {
    constexpr double kRate = 6400;
    sim::SetWaveform(0, {0.0, 0.125, 32});
    sim::SetWaveform(1, {5.0, 0.0, 0});
    Run("PreTrigger Stream;Scan Channels:0,1;Scan Rate:6400;Trigger Channels:0;Trigger Thresholds:2;"
        "Trigger Reset Thresholds:1;Trigger Types (1 above / 0 below):1;Pretrig Samples:10;PostTrig Samples:20");
    ASSERT_TRUE(WaitForStreams(4));
    Run("Stop Stream");
    const auto handed = TakeHanded();
    const auto captures = Captures(handed, 2);
    ASSERT_GE(captures.size(), 2u);
    // Triggers at scans 17 and 49; the second capture runs across the block end at 64.
    const int64_t firsts[] = {7, 39};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(captures[i][0]->m_points, Wave(0, 0.125, 32, firsts[i], 30));
        EXPECT_EQ(captures[i][1]->m_points, Wave(5, 0, 0, 0, 30));
        EXPECT_EQ(captures[i][1]->m_nChannel, 1u);
        for (const CStreamData* s : captures[i])
            EXPECT_NEAR(s->GetStartTime(), kStartClock + firsts[i] / kRate, 1e-5);
    }
}

TEST_F(BrennickStreamTest, ADigitalTriggerRetriggersOrStartsAgainAfterACapture) {
    std::vector<uint32_t> pattern(64, 0);
    for (size_t m = 10; m < 20; ++m)
        pattern[m] = 1; // IO0 high for scans 10 to 19 of every block
    sim::SetIOPattern(pattern);
    struct SCase {
        const char* retrigger;
        std::vector<std::pair<int64_t, int64_t>> captures; // first scan, scans
    } cases[] = {{"Yes", {{10, 14}, {74, 14}}}, {"No", {{10, 5}, {15, 5}, {74, 5}}}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.retrigger);
        Run(std::string("PreTrigger Stream;Scan Channels:3;Scan Rate:6400;Digital Trigger Channels:0;"
                        "Digital Trigger States (trigger on 1 or 0):1;PostTrig Samples:5;Immediate Retrigger?:") +
            c.retrigger);
        // Two records per capture, channel 3 and the trigger line, so the cases wait for four and
        // six records.
        ASSERT_TRUE(WaitForStreams(2 * c.captures.size()));
        Run("Stop Stream");
        const auto handed = TakeHanded();
    const auto captures = Captures(handed, 2);
        ASSERT_GE(captures.size(), c.captures.size());
        for (size_t i = 0; i < c.captures.size(); ++i) {
            const auto [first, scans] = c.captures[i];
            EXPECT_EQ(captures[i][1]->m_nIOType, 3);
            std::vector<float> states;
            for (int64_t m = first; m < first + scans; ++m)
                states.push_back(pattern[static_cast<size_t>(m % 64)] ? 1.0f : 0.0f);
            EXPECT_EQ(captures[i][1]->m_points, states) << i;
            EXPECT_NEAR(captures[i][0]->GetStartTime(), kStartClock + first / 6400.0, 1e-5) << i;
        }
        // A fresh load for the next case: its pretrigger thread starts from no history.
        m_library.Unload();
        m_library.Load();
        TakeHanded(); // what the ended thread handed over after the stop

    }
}

TEST_F(BrennickStreamTest, AFullRingStopsTheScanWithAnOverrun) {
    // Nothing empties the ring here, as auto read is off and no "Read Stream" follows. A block is
    // 64 * 4 = 256 values: 65 blocks make 16640 and fit, the 66th would make 16896.
    Run("Start Stream;Stream Channels:0,1,2,3;Auto Read Stream:No;Stream Scan Rate:100000");
    ASSERT_TRUE(WaitForAlerts(1));
    EXPECT_EQ(TakeAlerts(), std::vector<std::string>{"D0004_1008 Brennick B12: Driver Buffer Overrun, stopping scan"});
    // The alert may arrive before the thread has cleared the stream, so the clear is awaited
    // separately before the running state is checked.
    ASSERT_TRUE(sim::WaitForCalls("AIStreamClear", 1, kBound));
    EXPECT_FALSE(sim::StreamRunning(0));
    // 66 blocks of 4 channels pass the 16767 values the ring holds.
    EXPECT_EQ(Calls(sim::Log(), "AIStreamRead").size(), 66u);
    Run("Stop Stream");
    TakeHanded();
}

TEST_F(BrennickStreamTest, ASecondStartEndsTheRunningStreamFirst) {
    sim::SetWaveform(1, {7.0, 0.0, 0});
    Run("Start Stream;Stream Channels:0;Stream Scan Rate:6400");
    ASSERT_TRUE(WaitForStreams(5));
    Run("Start Stream;Stream Channels:1;Stream Scan Rate:6400");
    // A plain count would not do, since records of the first stream are already in the list. Only
    // an analog record of channel 1 proves that the second stream delivers.
    ASSERT_TRUE(WaitForHanded([](const std::vector<SHanded>& handed) {
        for (const CStreamData* s : Streams(handed))
            if (s->m_nIOType == 0 && s->m_nChannel == 1) return true;
        return false;
    }));
    Run("Stop Stream");
    const auto log = sim::Log();
    // The number of reads depends on timing, so they are filtered out and only the order of starts
    // and clears is compared: the first clear must come before the second start.
    std::vector<std::string> control;
    for (const std::string& line : log)
        if (line.rfind("AIStreamRead", 0) != 0) control.push_back(line);
    EXPECT_EQ(control, (std::vector<std::string>{"AIStreamStart(-1,0,0,0,1,1,[0],[0],6400,0,0,0)", "AIStreamClear(0)",
                                                 "AIStreamStart(-1,0,0,0,1,1,[1],[0],6400,0,0,0)",
                                                 "AIStreamClear(0)"}));
    TakeHanded();
}

TEST_F(BrennickStreamTest, ShutdownEndsRunningStreamsAndClosesEachUnit) {
    sim::AddUnit(200002, 5);
    Run("Start Stream;Stream Channels:0;Stream Scan Rate:6400");
    Run("PreTrigger Stream;Scan Channels:0;Scan Rate:6400;Pretrig Samples:1000;Trigger Channels:0;"
        "Trigger Thresholds:9;Trigger Types (1 above / 0 below):1", 5);
    // The first stream gives five records per block, so six need a second block from it, unless
    // the other unit adds some. Both streams are left running on purpose.
    ASSERT_TRUE(WaitForStreams(6));
    ASSERT_TRUE(sim::WaitForCalls("AIStreamRead", 4, kBound));
    // Emptied just before the unload, so the control calls compared below are those made from here
    // on.
    sim::TakeLog();
    m_library.Unload();
    // RTLD_NOLOAD returns a handle only for a library still resident, so null shows that dlclose
    // released the last reference.
    EXPECT_EQ(::dlopen(kLibraryPath.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "unloaded";
    std::vector<std::string> control;
    for (const std::string& line : sim::TakeLog())
        if (line.rfind("AIStreamRead", 0) != 0) control.push_back(line);
    // The last created object first; each ends with a sample of channel 0, LED on.
    EXPECT_EQ(control, (std::vector<std::string>{"AIStreamClear(5)", "AISample(5,0,0,0,1,1,[0],[0],0)",
                                                 "AIStreamClear(0)", "AISample(-1,0,0,0,1,1,[0],[0],0)"}));
    EXPECT_FALSE(sim::StreamRunning(0));
    EXPECT_FALSE(sim::StreamRunning(5));
    TakeHanded();
}

} // namespace
} // namespace brennick_test
