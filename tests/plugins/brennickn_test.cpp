// The BD plug-in against the simulated BD driver: how units open, how requests become
// driver requests, the read passes with their retries and ends, the settings text, the
// connection events and the end of a unit.
#include "platform/brennickud/brennickud_sim.h"
#include "tests/plugins/brennick_host.h"

namespace brennick_test {
namespace {

namespace bd = brennickud_sim;

class BrennickNTest : public testing::Test {
protected:
    void SetUp() override {
        bd::Reset();
        Host().clock.store(kStartClock);
        TakeHanded();
        TakeAlerts();
        ASSERT_TRUE(m_library.Loaded()) << ::dlerror();
    }
    void TearDown() override {
        m_library.Unload();
        EXPECT_TRUE(TakeAlerts().empty()) << "an alert no test expected";
        TakeHanded();
    }
    void Request(int32_t ioType, uint32_t channel, uint32_t deviceNumber = 0, const std::string& specifier = "",
                 double value = 0, double second = 0) {
        m_library.appendRead(9, deviceNumber, ioType, channel, value, 0.1, second, specifier.c_str());
    }
    // The driver calls other than the reading of results.
    static std::vector<std::string> Requests(const std::vector<std::string>& log) {
        std::vector<std::string> kept;
        for (const std::string& line : log)
            if (line.rfind("GetFirstResult", 0) != 0 && line.rfind("GetNextResult", 0) != 0 &&
                line.rfind("ErrorToString", 0) != 0)
                kept.push_back(line);
        return kept;
    }
    CBrennickLibrary m_library{kBdLibraryPath};
};

TEST_F(BrennickNTest, UnitsOpenAsFirstFoundOrByAddressAndRememberTheirModel) {
    bd::AddUnit(6, 1, "7");
    bd::AddUnit(9, 1, "5");
    EXPECT_DOUBLE_EQ(m_library.getVer(), 1.0);
    Request(0, 1, 0);
    Request(0, 2, 5);
    EXPECT_EQ(Requests(bd::TakeLog()), (std::vector<std::string>{
                                           "OpenBrennick(3,1,\"0\",1)", "OpenBrennick(6,1,\"0\",1)",
                                           "bPut(1000,400,*,0,*,0)", "AddRequest(1000,10,1,0,0,0)",
                                           "OpenBrennick(3,1,\"5\",0)", "OpenBrennick(6,1,\"5\",0)",
                                           "OpenBrennick(9,1,\"5\",0)", "bPut(1001,400,*,0,*,0)",
                                           "AddRequest(1001,10,2,0,0,0)"}));
    EXPECT_EQ(m_library.clearForRead(), 2);
    // A unit that cannot be opened alerts once per request and reads nothing.
    Request(3, 0, 4);
    Request(3, 1, 4);
    EXPECT_EQ(TakeAlerts(), std::vector<std::string>(2, "D0009:04:1010 Brennick Device #4 error: No unit found"));
    bd::TakeLog();
    m_library.doRead();
    const auto log = bd::TakeLog();
    EXPECT_EQ(Calls(log, "GoOne"), (std::vector<std::string>{"GoOne(1000)", "GoOne(1001)"}));
    EXPECT_EQ(Readings(TakeHanded()).size(), 2u);
}

TEST_F(BrennickNTest, RequestsBecomeDriverRequestsAndOutputsEchoTheirSetValues) {
    bd::AddUnit(3, 1, "1");
    Request(0, 2, 0, "3");      // differential against channel 3
    Request(1, 1, 0, "", 2.5, 25.0);
    Request(2, 4, 0, "", 1, 7.0);
    bd::SetLineAnalog(0, 4, false);
    Request(4, 0);
    Request(6, 1, 0, "", 3, 4);
    Request(5, 0); // "Latch": nothing
    EXPECT_EQ(Calls(bd::TakeLog(), "AddRequest"),
              (std::vector<std::string>{"AddRequest(1000,15,2,0,3,0)", "AddRequest(1000,20,1,2.5,0,25)",
                                        "AddRequest(1000,40,4,1,0,7)", "AddRequest(1000,50,0,0,0,0)",
                                        "AddRequest(1000,60,1,3,0,4)"}));
    m_library.doRead();
    EXPECT_EQ(Readings(TakeHanded()),
              (std::vector<SReading>{{9, kStartClock, 0, 0, 2, -1.0},
                                     {9, kStartClock, 0, 1, 1, 25.0},
                                     {9, kStartClock, 0, 2, 4, 7.0},
                                     {9, kStartClock, 0, 4, 0, 100.0},
                                     {9, kStartClock, 0, 6, 1, 10.0}}));
    EXPECT_DOUBLE_EQ(bd::AnalogOutput(0, 1), 2.5);
}

TEST_F(BrennickNTest, ReadPassesRetryWhatTheDriverAsksToRetry) {
    bd::AddUnit(9, 1, "0");
    struct SCase {
        const char* what;
        std::function<void()> arrange;
        std::vector<std::string> retried; // the requests after the first pass's reset
        std::vector<size_t> readingsPerBatch;
    } cases[] = {
        {"a line of the other kind", [] { bd::SetLineAnalog(0, 2, false); },
         {"AddRequest(1000,2013,2,1,0,0)", "AddRequest(1000,10,2,0,0,0)"}, {0, 1}},
        {"try again", [] { bd::FailRequests(0, 10, 17); }, {"AddRequest(1000,10,2,0,0,0)"}, {0, 1}},
        {"twice the other kind: the retry pass alerts", [] { bd::FailRequests(0, 10, 16, 2); },
         {"AddRequest(1000,2013,2,1,0,0)", "AddRequest(1000,10,2,0,0,0)"}, {0, 0}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        Request(0, 2);
        c.arrange();
        bd::TakeLog();
        m_library.doRead();
        const auto requests = Calls(bd::TakeLog(), "AddRequest");
        ASSERT_GE(requests.size(), 1u);
        EXPECT_EQ(requests.front(), "AddRequest(1000,1001,2002,0,0,0)");
        EXPECT_EQ(std::vector<std::string>(requests.begin() + 1, requests.end() - 1), c.retried);
        std::vector<size_t> perBatch;
        for (const SHanded& h : TakeHanded())
            perBatch.push_back(static_cast<size_t>(dynamic_cast<const CRawData&>(*h.object).GetEntryCount()));
        EXPECT_EQ(perBatch, c.readingsPerBatch);
        const auto alerts = TakeAlerts();
        EXPECT_EQ(alerts.size(), c.readingsPerBatch.back() == 0 ? 1u : 0u);
        EXPECT_TRUE(bd::IsLineAnalog(0, 2));
    }
}

TEST_F(BrennickNTest, ResultsEndSilentlyOrAlertAndReopen) {
    bd::AddUnit(9, 1, "0");
    Request(0, 1);
    m_library.doRead();
    Request(0, 1);
    bd::EndResultsWith(0, 1002);
    bd::TakeLog();
    m_library.doRead();
    EXPECT_EQ(TakeAlerts(), std::vector<std::string>{"D0009:00:1002 Brennick Device #0 error: Unit reset itself"});
    EXPECT_EQ(Calls(bd::TakeLog(), "OpenBrennick"), std::vector<std::string>{"OpenBrennick(9,1,\"0\",1)"});
    TakeHanded();
    // Passes with nothing new end silently; thirty passes at most between two requests.
    Request(0, 1);
    bd::TakeLog();
    for (int read = 0; read < 31; ++read)
        m_library.doRead();
    EXPECT_EQ(Calls(bd::TakeLog(), "GoOne").size(), 30u);
    EXPECT_EQ(TakeHanded().size(), 30u);
}

TEST_F(BrennickNTest, TheSettingsTextListsUnitsAndTheirSettings) {
    bd::AddUnit(9, 1, "0");
    m_library.setLoadedParams("0,BE9,USB,FirstFound\n"   // number 0: skipped
                              "4,B6,USB,4\n"             // a settings line of no unit: dropped
                              "2,BE9,Ethernet,FirstFound\n"
                              "2,Range0,103\r"
                              "2,Bogus,1\n"
                              "2,Range1,105");           // no end: not read
    EXPECT_EQ(bd::TakeLog(), std::vector<std::string>{"Go()"});
    EXPECT_EQ(m_library.clearForRead(), 1);
    bd::TakeLog();
    Request(0, 3, 2);
    EXPECT_EQ(Requests(bd::TakeLog()),
              (std::vector<std::string>{"OpenBrennick(9,1,\"0\",1)", "bPut(1000,400,*,0,*,0)",
                                        "AddRequest(1000,2000,0,103,0,0)", "AddRequest(1000,10,3,0,0,0)"}));
    // A new text replaces every unit; an empty one still ends with the driver's Go.
    m_library.setLoadedParams("");
    EXPECT_EQ(m_library.clearForRead(), 0);
    EXPECT_EQ(Calls(bd::TakeLog(), "Go"), std::vector<std::string>{"Go()"});
}

TEST_F(BrennickNTest, ConnectionEventsAreAlertedUntilTheUnitIsGone) {
    bd::AddUnit(3, 1, "0");
    Request(3, 0);
    bd::Disconnect(0);
    bd::Reconnect(0);
    EXPECT_EQ(TakeAlerts(), (std::vector<std::string>{"D0009:00:2000 Brennick Device #0 Disconnect",
                                                      "D0009:00:2001 Brennick Device #0 Reconnect"}));
    bd::TakeLog();
    m_library.shutdown();
    EXPECT_EQ(bd::TakeLog(), (std::vector<std::string>{"bGet(1000,203,0,0,0,0)", "AddRequest(1000,205,0,0,0,0)",
                                                       "AddRequest(1000,400,0,0,0,0)", "GoOne(1000)"}));
    bd::Disconnect(0);
    EXPECT_TRUE(TakeAlerts().empty());
}

} // namespace
} // namespace brennick_test
