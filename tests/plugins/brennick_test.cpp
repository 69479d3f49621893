// The B12 plug-in against the simulated driver: its exports, the planning of requests,
// the read with its driver calls and readings, the block commands, the queued commands
// and the script functions.
#include <cmath>
#include <cstdlib>

#include "tests/plugins/brennick_host.h"

namespace brennick_test {
namespace {

constexpr double kDevice0 = 0;

TEST_F(BrennickTest, ExportsTheB12SetAndListsTwoFunctions) {
    EXPECT_DOUBLE_EQ(m_library.getVer(), 2.2);
    // SetLoadedParams is in this list, so the fixture's setLoadedParams pointer is null for this
    // library and must not be called.
    for (const char* absent : {"Startup", "AppendRead2", "AppendRead3", "AppendRead4", "SetLoadedParams", "Wizard"})
        EXPECT_EQ(::dlsym(m_library.Handle(), absent), nullptr) << absent;

    // The fillers make a write visible. The function returns 1 while the index names an entry and
    // 0 past the end, where the buffers must still hold the texts of index 1.
    char name[KV_PLUGIN_NAME_SIZE] = "untouched";
    char prototype[KV_PLUGIN_NAME_SIZE] = "untouched";
    ASSERT_EQ(m_library.getFunctionNames(name, prototype, 0), 1);
    EXPECT_STREQ(name, "PulseOut");
    EXPECT_STREQ(prototype, "PulseOut(ID, bits, # Pulses, Frequency, StartLow)");
    ASSERT_EQ(m_library.getFunctionNames(name, prototype, 1), 1);
    EXPECT_STREQ(name, "AISample");
    EXPECT_STREQ(prototype, "AISample(ID, ledOn, channels, gains, disableCal, stateIO)");
    EXPECT_EQ(m_library.getFunctionNames(name, prototype, 2), 0);
    EXPECT_STREQ(name, "AISample") << "buffers left alone past the end";
}

TEST_F(BrennickTest, DeviceObjectsAreMadeByDeviceNumberAndAnEmptyPlanCallsNothing) {
    // The return value is the number of device objects, not of dropped requests: it goes 0, 1, 1,
    // 2 in effect, as two requests for device 3 share an object and device 5 adds one. Clearing
    // removes the plan but keeps the objects.
    EXPECT_EQ(m_library.clearForRead(), 0);
    m_library.Request(3, 1, "", 0, 0, 3);
    m_library.Request(3, 2, "", 0, 0, 3);
    EXPECT_EQ(m_library.clearForRead(), 1) << "the second request reuses the object";
    m_library.Request(3, 1, "", 0, 0, 5);
    EXPECT_EQ(m_library.clearForRead(), 2);
    sim::TakeLog();
    // The read reports success even with nothing planned.
    EXPECT_EQ(m_library.doRead(), 1);
    EXPECT_TRUE(sim::TakeLog().empty()) << "a cleared plan makes no driver call";
    EXPECT_TRUE(TakeHanded().empty());
}

// The plan is cut from its end into groups of four, two or one. Five channels give [4,3,2,1] and
// [0]; three give [7,6] and [5], since no call takes three. The first call of a read goes out with
// ID -1 and the following ones with 0. Over these three reads the LED argument, the fifth, goes 1,
// 0, 1, the same for all groups of one read.
TEST_F(BrennickTest, AnalogInputsAreReadInGroupsFromTheLastSlotBackwards) {
    for (int32_t channel = 0; channel < 12; ++channel)
        sim::SetWaveform(channel, {channel + 0.25, 0, 0});
    struct SCase {
        std::vector<uint32_t> planned;
        std::vector<std::string> calls;
    } cases[] = {
        {{0, 1, 2, 3, 4}, {"AISample(-1,0,0,0,1,4,[4,3,2,1],[0,0,0,0],0)", "AISample(0,0,0,0,1,1,[0],[0],0)"}},
        {{5, 6, 7}, {"AISample(-1,0,0,0,0,2,[7,6],[0,0],0)", "AISample(0,0,0,0,0,1,[5],[0],0)"}},
        // Twelve fill every slot; a thirteenth and channel 12 are dropped.
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1, 12},
         {"AISample(-1,0,0,0,1,4,[11,10,9,8],[1,1,1,1],0)", "AISample(0,0,0,0,1,4,[7,6,5,4],[0,0,0,0],0)",
          "AISample(0,0,0,0,1,4,[3,2,1,0],[0,0,0,0],0)"}},
    };
    for (const SCase& c : cases) {
        for (uint32_t channel : c.planned)
            m_library.Request(0, channel);
        // Each case gets its own time, so a reading stamped with an earlier read's clock would
        // fail the comparison below.
        Host().clock.store(Host().clock.load() + 1);
        ASSERT_EQ(m_library.doRead(), 1);
        EXPECT_EQ(sim::TakeLog(), c.calls);
        std::vector<uint32_t> order;
        for (const SReading& r : Readings(TakeHanded())) {
            order.push_back(r.channel);
            EXPECT_EQ(r.ioType, 0);
            EXPECT_EQ(r.deviceId, 4);
            EXPECT_DOUBLE_EQ(r.time, Host().clock.load());
            EXPECT_FLOAT_EQ(static_cast<float>(r.value), r.channel + 0.25f);
        }
        // Only the first twelve planned channels count, and because groups are taken from the end,
        // the readings come in reverse order of planning.
        std::vector<uint32_t> expected(c.planned.begin(), c.planned.begin() + std::min<size_t>(12, c.planned.size()));
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(order, expected) << "readings in group order";
    }
}

TEST_F(BrennickTest, AGainTextSetsTheDifferentialGainForThisAndLaterReads) {
    // "+/- 2V" becomes code 5 and stays with channel 9, so the second read, planned without a
    // text, still uses it. Channel 8 was given an unknown text and keeps code 1. It was planned
    // last and so comes first in the call.
    m_library.Request(0, 9, "Gain;Gain:+/- 2V");
    m_library.doRead();
    m_library.Request(0, 9);
    m_library.Request(0, 8, "Gain;Gain:+/- 7V"); // not in the table: unchanged
    m_library.doRead();
    EXPECT_EQ(Calls(sim::TakeLog(), "AISample"),
              (std::vector<std::string>{"AISample(-1,0,0,0,1,1,[9],[5],0)", "AISample(-1,0,0,0,0,2,[8,9],[1,5],0)"}));
    TakeHanded();
}

TEST_F(BrennickTest, OutputsAreWrittenWithTheirMemoriesAndEchoTheirSetValues) {
    // The two numbers have different roles: 2.5 goes to the driver, while 25.0 only comes back as
    // the reading.
    m_library.Request(1, 1, "", 2.5, 25.0);
    m_library.doRead();
    // Each call sets both outputs, so the remembered 2.5 of output 1 has to be sent along with the
    // new 1.0; otherwise writing output 0 would change output 1.
    m_library.Request(1, 0, "", 1.0, 10.0);
    m_library.doRead();
    EXPECT_EQ(sim::TakeLog(), (std::vector<std::string>{"AOUpdate(-1,0,0,0,0,0,0,0,0,2.5)",
                                                        "AOUpdate(-1,0,0,0,0,0,0,0,1,2.5)"}));
    const auto readings = Readings(TakeHanded());
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_EQ(readings[0].ioType, 1);
    EXPECT_EQ(readings[0].channel, 1u);
    EXPECT_DOUBLE_EQ(readings[0].value, 25.0);
    EXPECT_EQ(readings[1].channel, 0u);
    EXPECT_DOUBLE_EQ(readings[1].value, 10.0);
}

TEST_F(BrennickTest, DigitalOutputsKeepTheLowByteAndInputsReadTheLines) {
    struct SCase {
        double value;
        bool planned;
        int32_t state;
    } cases[] = {{255, false, 0}, {-1, false, 0}, {256, true, 0}, {3, true, 3}, {1.9, true, 1}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.value);
        m_library.Request(2, 5, "", c.value, c.value); // D1
        m_library.doRead();
        const auto log = sim::TakeLog();
        const auto readings = Readings(TakeHanded());
        if (!c.planned) {
            EXPECT_TRUE(log.empty());
            EXPECT_TRUE(readings.empty());
            continue;
        }
        ASSERT_EQ(readings.size(), 1u);
        EXPECT_EQ(readings[0].ioType, 2);
        EXPECT_EQ(readings[0].channel, 5u);
        EXPECT_DOUBLE_EQ(readings[0].value, c.state);
        // Channels 0 to 3 are the IO lines and 4 onwards the D lines, so channel 5 is D1 with mask
        // 2. State 3 sets just that one bit in the driver call, yet the reading gives the 3 back.
        EXPECT_EQ(log, std::vector<std::string>{"DigitalIO(-1,0,2,0," + std::to_string(c.state ? 2 : 0) + ",0,1)"});
    }
    // An input on IO2 alone still calls the driver; D1 stays an output with its state.
    sim::SetIOPattern({0b0100});
    m_library.Request(3, 2);
    m_library.doRead();
    EXPECT_EQ(sim::TakeLog(), std::vector<std::string>{"DigitalIO(-1,0,2,0,2,0,1)"});
    const auto readings = Readings(TakeHanded());
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_EQ(readings[0].ioType, 3);
    EXPECT_EQ(readings[0].channel, 2u);
    EXPECT_DOUBLE_EQ(readings[0].value, 1.0);
    // "Set I/O to Dig In" turns D1 back into an input from the next read on.
    m_library.Command("Set I/O to Dig In;Channels:5");
    m_library.doRead();
    m_library.Request(3, 5);
    m_library.doRead();
    EXPECT_EQ(sim::TakeLog(), std::vector<std::string>{"DigitalIO(-1,0,0,0,2,0,1)"});
    TakeHanded();
}

TEST_F(BrennickTest, BlockCommandsPlanAtOnceAndEchoBeforeTheRead) {
    // The cases build on each other through the line and output memories, so their order matters.
    // Value 5 is binary 101, one bit per listed channel: D0 and D2 high, D1 low. The next write
    // adds IO0, IO1 and IO3, mask 11, of which only IO0 is high, as 256 has a low byte of 0;
    // channel 25 is skipped.
    struct SCase {
        std::string specifier;
        std::vector<std::string> calls;
    } cases[] = {
        {"Write Digital Block Single Value;Channels:4,5,6;Value:5", {"DigitalIO(-1,0,7,0,5,0,1)"}},
        // Lines written before stay outputs with their states.
        {"Write Digital Block;Channels:0,1,25,3;Values:1,0,1,256", {"DigitalIO(-1,0,7,11,5,1,1)"}},
        {"Write Analog Block;Values:1,3,4", {"AOUpdate(-1,0,0,0,0,0,0,0,1,3)"}},
        {"Write Analog Block;Values:2.5", {"AOUpdate(-1,0,0,0,0,0,0,0,2,3)"}},
        {"Read Analog Block;Channels:2,5,12", {"AISample(-1,0,0,0,1,2,[5,2],[0,0],0)"}},
        {"Read Digital Block;Channels:0,1,,3", {"DigitalIO(-1,0,7,11,5,1,1)"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.specifier);
        Host().clock.store(Host().clock.load() + 1);
        // Unlike the queued commands, these are handled inside AppendRead: the echo is there
        // before doRead, while the driver call waits for it. In the analog writes a third value is
        // ignored, 2.5 is sent as 2, and an output without a value keeps its last one.
        m_library.Command(c.specifier, 7, 42.0);
        const auto echo = Readings(TakeHanded());
        EXPECT_EQ(echo, std::vector<SReading>({{4, Host().clock.load(), 0, 8, 7, 42.0}}));
        EXPECT_TRUE(sim::TakeLog().empty());
        m_library.doRead();
        EXPECT_EQ(sim::TakeLog(), c.calls);
        TakeHanded();
    }
}

TEST_F(BrennickTest, TheCounterResetsUnlessItsTextSaysNo) {
    sim::SetCounterStep(5);
    struct SCase {
        std::string specifier;
        std::vector<double> counts;
    } cases[] = {{"", {5, 5, 5}}, {"Reset;Reset?:No", {5, 10, 15}}};
    for (const SCase& c : cases) {
        std::vector<double> counts;
        for (int read = 0; read < 3; ++read) {
            m_library.Request(4, 0, c.specifier);
            m_library.doRead();
            for (const SReading& r : Readings(TakeHanded()))
                counts.push_back(r.value);
        }
        EXPECT_EQ(counts, c.counts) << c.specifier;
        // The reset also drops the leftover count, so the second case starts from zero, and the
        // step has to be set again after it.
        sim::Reset();
        sim::SetCounterStep(5);
    }
}

TEST_F(BrennickTest, AFailingCallPostsTheDriversTextAndTheReadGoesOn) {
    sim::SetSensor(21.5f, 40.0f);
    // The failure hits one call, the group [4,3,2,1]. The group [0] and the sensor still run, so
    // an error costs only the readings of its own call.
    sim::Fail("AISample", 3);
    for (uint32_t channel : {0, 1, 2, 3, 4})
        m_library.Request(0, channel);
    // One request of type 6 returns both sensor values, 21.5 on channel 0 and 40.0 on channel 1,
    // although only channel 1 was asked for.
    m_library.Request(6, 1);
    m_library.doRead();
    EXPECT_EQ(TakeAlerts(),
              std::vector<std::string>{"D0004_1009 Brennick B12: General error: Invalid channel count or number"});
    const auto readings = Readings(TakeHanded());
    ASSERT_EQ(readings.size(), 3u) << "the second group and the sensor";
    EXPECT_EQ(readings[0].channel, 0u);
    EXPECT_EQ(readings[1].ioType, 6);
    EXPECT_DOUBLE_EQ(readings[1].value, 21.5);
    EXPECT_EQ(readings[2].channel, 1u);
    EXPECT_DOUBLE_EQ(readings[2].value, 40.0);
}

TEST_F(BrennickTest, QueuedCommandsRunAtTheReadWithTheirEchoes) {
    struct SCase {
        std::string specifier;
        const char* fail;
        std::vector<SReading> readings;
        std::vector<std::string> alerts;
    } cases[] = {
        {"Get Firmware Version", nullptr, {{4, kStartClock, 0, 8, 3, 1.05f}}, {}},
        {"Get Driver Version", nullptr, {{4, kStartClock, 0, 8, 3, 1.10f}}, {}},
        {"Get Firmware Version", "GetFirmwareVersion", {}, {"D0004_1006 Brennick B12: Unable to get firmware version"}},
        {"Get Driver Version", "GetDriverVersion", {}, {"D0004_1002 Brennick B12: Unable to get driver version"}},
        {"Gain Settings;Channels:8,11,3;Gain:+/- 4V", nullptr, {{4, kStartClock, 0, 8, 3, 9.0}}, {}},
        {"Set I/O to Dig In;Channels:1", nullptr, {}, {}},
        {"Unknown Thing;Channels:1", nullptr, {}, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.specifier);
        // The failure is limited to one call, so it cannot carry over into the next case.
        if (c.fail) sim::Fail(c.fail, 2, 1);
        m_library.Command(c.specifier, 3, 9.0);
        EXPECT_TRUE(TakeHanded().empty()) << "nothing before the read";
        m_library.doRead();
        EXPECT_EQ(Readings(TakeHanded()), c.readings);
        EXPECT_EQ(TakeAlerts(), c.alerts);
    }
    // The gain codes set above are used by the next read of those channels.
    m_library.Request(0, 8);
    m_library.Request(0, 11);
    // Drops the driver calls of the cases above, so that only the read of channels 8 and 11 is
    // compared.
    sim::TakeLog();
    m_library.doRead();
    EXPECT_EQ(Calls(sim::TakeLog(), "AISample"), std::vector<std::string>{"AISample(-1,0,0,0,1,2,[11,8],[3,3],0)"});
    TakeHanded();
}

TEST_F(BrennickTest, BurstModeHandsOneStreamRecordPerChannelAfterItsEcho) {
    sim::SetWaveform(0, {0.0, 0.5, 0});
    sim::SetWaveform(1, {-1.0, 0.0, 0});
    // IO2 reaches the driver as trigger 3, and the scan rate, not given in the text, as 2048. That
    // rate also fixes the record's interval of 1 / 2048 s.
    m_library.Command("Burst Mode;Burst Channels:0,1;Burst Number of Scans:100;Burst Gains:0,0;Burst Trigger:IO2",
                      2, 7.0);
    m_library.doRead();
    EXPECT_EQ(sim::TakeLog(),
              std::vector<std::string>{"AIBurst(-1,0,0,0,1,2,[0,1],[0,0],2048,0,3,0,100,10,0)"});
    const auto handed = TakeHanded();
    // One echo and two channel records, each holding its own channel's 100 points rather than
    // interleaved scans: the last point of channel 0 is 0.5 * 99 = 49.5.
    ASSERT_EQ(handed.size(), 3u);
    EXPECT_EQ(Readings(handed), std::vector<SReading>({{4, kStartClock, 0, 8, 2, 7.0}}));
    const auto streams = Streams(handed);
    ASSERT_EQ(streams.size(), 2u);
    for (uint32_t k = 0; k < 2; ++k) {
        const CStreamData& s = *streams[k];
        EXPECT_EQ(s.m_nChannel, k);
        EXPECT_EQ(s.m_nIOType, 0);
        EXPECT_EQ(s.m_nDeviceId, 4);
        EXPECT_NEAR(s.GetStartTime(), kStartClock, 1e-3);
        EXPECT_FLOAT_EQ(s.m_fInterval, 1.0f / 2048);
        ASSERT_EQ(s.m_points.size(), 100u);
        EXPECT_FLOAT_EQ(s.m_points[99], k == 0 ? 49.5f : -1.0f);
    }
    // A burst the buffers cannot hold is refused before the driver.
    for (const char* scans : {"4097", "0"}) {
        m_library.Command(std::string("Burst Mode;Burst Channels:0;Burst Number of Scans:") + scans);
        m_library.doRead();
        EXPECT_TRUE(Calls(sim::TakeLog(), "AIBurst").empty());
        EXPECT_EQ(TakeAlerts(), std::vector<std::string>{
                                    "D0004_1009 Brennick B12: General error: Burst Number of Scans must be 1 to 4096"});
        TakeHanded();
    }
}

TEST_F(BrennickTest, ReadingsAreWrittenWithTheChannelNameVersion) {
    m_library.Request(0, 0);
    m_library.doRead();
    const auto handed = TakeHanded();
    ASSERT_EQ(handed.size(), 1u);
    // The check reads the raw bytes because the version is part of the stored form and is not
    // looked up on the decoded object.
    const std::vector<uint8_t>& bytes = handed[0].bytes;
    const std::string name = "CRawDataValues";
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    uint32_t version = 0;
    // The version is the 32-bit number directly behind the class name. It may lie at any address,
    // so it is copied with memcpy instead of being read through a cast pointer.
    std::memcpy(&version, &*(at + static_cast<ptrdiff_t>(name.size())), sizeof version);
    EXPECT_EQ(version, 3u);
}

TEST_F(BrennickTest, MalformedSpecifiersGiveThePartsResultsWithoutACrash) {
    // The texts cover empty parts, lists longer than the device has lines, a channel number beyond
    // 64 bits, negative numbers and a scan rate of 0. They are all sent before one doRead, so
    // block commands are parsed at once and the others in that read.
    for (const char* specifier :
         {";;;", "Burst Mode;Burst Channels:0,1,2,3,4,5,6,7;Burst Gains:,,,,,,,,,", "Write Digital Block;Channels:",
          "Write Digital Block Single Value;Channels:0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,0,1,2,3,4,5,6,"
          "7,8,9,10,11,12,13,14,15;Value:-1",
          "Read Analog Block;Channels:99999999999999999999,-5", "Gain Settings;Channels:8;Gain:", "\r\r", ":::",
          "Burst Mode;Burst Scan Rate:0"})
        m_library.Command(specifier);
    // The alerts are taken and checked only for their prefix, since the exact set does not matter
    // here; left in the host, they would fail TearDown.
    m_library.doRead();
    // Only the failing driver calls report anything.
    for (const std::string& alert : TakeAlerts())
        EXPECT_EQ(alert.rfind("D0004_10", 0), 0u) << alert;
    TakeHanded();
}

// --- Script functions --------------------------------------------------------------------------

DllValue Number(double* value) { return DllValue{1, 1, 1, 0, value, nullptr, nullptr, 1}; }
// The last field marks the storage as borrowed: the numbers stay in the test's own variables,
// which must outlive the call.
DllValue Column(double* values, uint32_t rows) { return DllValue{rows, 1, 1, 0, values, nullptr, nullptr, 1}; }

TEST_F(BrennickTest, ScriptFunctionsCheckTheirArguments) {
    // The functions look up a device by its ID, so a request has to create object 0 first. Without
    // it each case would end like the unknown ID 3, with result 0 and no error text.
    m_library.Request(3, 0); // device object 0
    m_library.doRead();
    TakeHanded();
    sim::TakeLog();
    double zero = 0, three = 3, one = 1, freq = 100;
    double rows3[3] = {0, 1, 2}, rows2[2] = {0, 0}, rows5[5] = {};
    DllTextEntry entry{4, "text"};
    // A text argument has no number array, so the flag must be checked before the values pointer
    // is used.
    const DllValue text{1, 1, 1, KV_DLL_FLAG_TEXT, nullptr, &entry, nullptr, 0};
    // The table also fixes the order of checks. With no arguments the error is about the ID, not
    // the count, so the ID comes first. Three channels are refused although they are fewer than
    // four, because a sample takes one, two or four; gains may be at most four. An unknown device
    // or function index gives 0 with an empty text.
    struct SCase {
        const char* what;
        int32_t index;
        std::vector<DllValue> arguments;
        int32_t result;
        const char* error;
    } cases[] = {
        {"pulses of four arguments", 0, {Number(&zero), Number(&one), Number(&one), Number(&freq)}, 0,
         "D0004_1003 Brennick B12: Incorrect number of parameters"},
        {"a text frequency", 0, {Number(&zero), Number(&one), Number(&one), text, Number(&zero)}, 0,
         "D0004_1005 Brennick B12: Invalid parameter specified"},
        {"a sample of two arguments", 1, {Number(&zero), Number(&one)}, 0,
         "D0004_1003 Brennick B12: Incorrect number of parameters"},
        {"three channels", 1, {Number(&zero), Number(&one), Column(rows3, 3)}, 0,
         "D0004_1005 Brennick B12: Invalid parameter specified"},
        {"five gains", 1, {Number(&zero), Number(&one), Column(rows2, 2), Column(rows5, 5)}, 0,
         "D0004_1005 Brennick B12: Invalid parameter specified"},
        {"a text LED flag", 1, {Number(&zero), text, Column(rows2, 2)}, 0,
         "D0004_1005 Brennick B12: Invalid parameter specified"},
        {"an array ID", 1, {Column(rows2, 2), Number(&one), Column(rows2, 2)}, 0,
         "D0004_1004 Brennick B12: ID must be a scaler value, not an array or a string"},
        {"no arguments", 1, {}, 0, "D0004_1004 Brennick B12: ID must be a scaler value, not an array or a string"},
        {"another device's ID", 1, {Number(&three), Number(&one), Column(rows2, 2)}, 0, ""},
        {"an unknown index", 7, {Number(&zero)}, 0, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The array has the full contract length and is padded with empty values, while the count
        // passed covers just the real arguments.
        std::vector<DllValue> arguments(KV_PLUGIN_MAX_ARGUMENTS, DllValue{0, 1, 1, 0, nullptr, nullptr, nullptr, 0});
        std::copy(c.arguments.begin(), c.arguments.end(), arguments.begin());
        DllValue result{0, 1, 1, 0, nullptr, nullptr, nullptr, 0};
        char error[KV_PLUGIN_ERROR_SIZE] = {};
        EXPECT_EQ(m_library.doFunction(c.index, &result, static_cast<int32_t>(c.arguments.size()), arguments.data(),
                                       error),
                  c.result);
        EXPECT_STREQ(error, c.error);
        // A refused call leaves the result without storage, so there is nothing to free.
        EXPECT_EQ(result.values, nullptr);
    }
    EXPECT_TRUE(sim::TakeLog().empty()) << "no driver call after a refused argument";
}

TEST_F(BrennickTest, ScriptFunctionsCallTheDriverDirectly) {
    m_library.Request(3, 0);
    m_library.doRead();
    TakeHanded();
    sim::TakeLog();
    sim::SetWaveform(2, {1.5, 0, 0});
    sim::SetWaveform(3, {-0.5, 0, 0});
    double zero = 0, one = 1, bits = 6, pulses = 10, freq = 100, lowFirst = 1;
    double channels[2] = {2, 3}, gains[1] = {1}, io[2] = {5, 9};
    std::vector<DllValue> arguments(KV_PLUGIN_MAX_ARGUMENTS, DllValue{0, 1, 1, 0, nullptr, nullptr, nullptr, 0});
    char error[KV_PLUGIN_ERROR_SIZE] = {};

    arguments[0] = Number(&zero);
    arguments[1] = Number(&bits);
    arguments[2] = Number(&pulses);
    arguments[3] = Number(&freq);
    arguments[4] = Number(&lowFirst);
    // PulseOut returns success but no value, so the result keeps its zero rows.
    DllValue untouched{0, 1, 1, 0, nullptr, nullptr, nullptr, 0};
    ASSERT_EQ(m_library.doFunction(0, &untouched, 5, arguments.data(), error), 1);
    EXPECT_EQ(untouched.rows, 0u);
    // The frequency is first turned into a pair of timing numbers by PulseOutCalc, and the pair,
    // 71 and 70, is then passed twice to PulseOut.
    EXPECT_EQ(sim::TakeLog(), (std::vector<std::string>{"PulseOutCalc(100)", "PulseOut(-1,0,1,6,10,71,70,71,70)"}));

    struct SCase {
        int count;
        std::string call;
        double ioRows[4];
    } cases[] = {{3, "AISample(-1,0,0,0,1,2,[2,3],[0,0],0)", {0, 0, 0, 0}},
                 {6, "AISample(-1,0,5,1,1,2,[2,3],[1,0],1)", {5, 9, 0, 0}}};
    arguments[1] = Number(&one);
    arguments[2] = Column(channels, 2);
    arguments[3] = Column(gains, 1);
    arguments[4] = Number(&one);
    arguments[5] = Column(io, 2);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.count);
        Host().clock.store(Host().clock.load() + 1);
        DllValue result{0, 1, 1, 0, nullptr, nullptr, nullptr, 0};
        ASSERT_EQ(m_library.doFunction(1, &result, c.count, arguments.data(), error), 1);
        EXPECT_EQ(sim::TakeLog(), std::vector<std::string>{c.call});
        ASSERT_EQ(result.rows, 10u);
        EXPECT_EQ(result.columns, 1u);
        EXPECT_EQ(result.borrowed, 0u);
        ASSERT_NE(result.values, nullptr);
        ASSERT_NE(result.times, nullptr);
        // The ten rows have fixed places whatever the number of channels: up to four voltages in
        // rows 0 to 3, IO values from row 4. Unused rows are 0.
        const double expected[10] = {1.5, -0.5, 0, 0, c.ioRows[0], c.ioRows[1], c.ioRows[2], c.ioRows[3], 0, 0};
        for (int row = 0; row < 10; ++row) {
            EXPECT_DOUBLE_EQ(result.values[row], expected[row]) << row;
            EXPECT_DOUBLE_EQ(result.times[row], Host().clock.load());
        }
        // The borrowed flag of 0 makes the caller the owner. Values and times are separate blocks,
        // and each is released with free.
        std::free(result.values);
        std::free(result.times);
    }
}

} // namespace
} // namespace brennick_test
