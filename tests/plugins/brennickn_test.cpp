// The BD plug-in against the simulated BD driver: how units open, how requests become
// driver requests, the read passes with their retries and ends, the settings text, the
// connection events and the end of a unit.
#include <atomic>
#include <initializer_list>
#include <thread>

#include "platform/brennickud/brennickud_sim.h"
#include "tests/plugins/brennick_host.h"

namespace brennick_test {
namespace {

namespace bd = brennickud_sim;

// Gives each test a freshly reset simulated driver, a clock standing at kStartClock and its own
// loaded copy of the plug-in. The library is already loaded when SetUp runs, because m_library is
// a member, so SetUp checks the load and empties the queues of handed objects and alerts. A test
// that provokes alerts must fetch them with TakeAlerts, since one left over fails it in TearDown.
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
        // Unloading comes before the alert check, so an alert raised while the library goes away
        // fails the test too.
        m_library.Unload();
        EXPECT_TRUE(TakeAlerts().empty()) << "an alert no test expected";
        TakeHanded();
    }
    // Queues a timing request as device 9, which is why alerts for units opened this way start
    // with D0009. Units first opened by a script function report D0050 instead.
    void Request(int32_t ioType, uint32_t channel, uint32_t deviceNumber = 0, const std::string& specifier = "",
                 double value = 0, double second = 0) {
        m_library.appendRead(9, deviceNumber, ioType, channel, value, 0.1, second, specifier.c_str());
    }
    // The driver calls other than the reading of results.
    static std::vector<std::string> Requests(const std::vector<std::string>& log) {
        // A search with rfind limited to position 0 can match only at the start, so lines are
        // dropped by their leading call name and the order of the rest is kept.
        std::vector<std::string> kept;
        for (const std::string& line : log)
            if (line.rfind("GetFirstResult", 0) != 0 && line.rfind("GetNextResult", 0) != 0 &&
                line.rfind("ErrorToString", 0) != 0)
                kept.push_back(line);
        return kept;
    }
    CBrennickLibrary m_library{kBdLibraryPath};
};

// Device number 0 asks for the first unit found, another number for the unit at that address.
// Models are tried in the order 3, 6, 9. The first-found open stops at the 6, while address 5
// exists only as a 9 and takes three attempts.
TEST_F(BrennickNTest, UnitsOpenAsFirstFoundOrByAddressAndRememberTheirModel) {
    bd::AddUnit(6, 1, "7");
    bd::AddUnit(9, 1, "5");
    EXPECT_DOUBLE_EQ(m_library.getVer(), 1.0);
    Request(0, 1, 0);
    Request(0, 2, 5);
    // The simulated driver numbers its handles from 1000 in order of opening. A new unit gets its
    // 400 call once, before its first request is added.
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
    // The two requests for number 4 found no unit, so the pass runs GoOne for the two open ones
    // and hands over one reading for each of their requests.
    EXPECT_EQ(Calls(log, "GoOne"), (std::vector<std::string>{"GoOne(1000)", "GoOne(1001)"}));
    EXPECT_EQ(Readings(TakeHanded()).size(), 2u);
}

// The value given to Request becomes the driver's value argument and the last number travels as
// its final argument. An output's reading echoes that final number: 2.5 is put out on channel 1,
// yet the reading is 25.0.
TEST_F(BrennickNTest, RequestsBecomeDriverRequestsAndOutputsEchoTheirSetValues) {
    bd::AddUnit(3, 1, "1");
    // The specifier turns request 10 into 15 and supplies the second channel. The simulated inputs
    // give 2.5 on channel 2 and 3.5 on channel 3, so the expected reading is 2.5 - 3.5 = -1.0.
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

// Driver error 16 (the line is set to the other kind) makes the plug-in send 2013 for the channel
// before repeating the request, while 17 only repeats it. The repeat happens inside the same
// doRead, in a second pass with a batch of its own, so the expected counts per batch read {0, 1}.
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
        // Drops the calls made while the request was queued, including the opening of the unit in
        // the first case, so the first request logged below belongs to the read pass.
        bd::TakeLog();
        m_library.doRead();
        const auto requests = Calls(bd::TakeLog(), "AddRequest");
        ASSERT_GE(requests.size(), 1u);
        EXPECT_EQ(requests.front(), "AddRequest(1000,1001,2002,0,0,0)");
        // The first and last requests of the log are left out of the comparison, so only what was
        // sent between them has to match the case.
        EXPECT_EQ(std::vector<std::string>(requests.begin() + 1, requests.end() - 1), c.retried);
        std::vector<size_t> perBatch;
        for (const SHanded& h : TakeHanded())
            perBatch.push_back(static_cast<size_t>(dynamic_cast<const CRawData&>(*h.object).GetEntryCount()));
        EXPECT_EQ(perBatch, c.readingsPerBatch);
        const auto alerts = TakeAlerts();
        // An empty last batch means the retry failed as well, and just that case owes an alert. A
        // first failure that the retry repairs stays silent.
        EXPECT_EQ(alerts.size(), c.readingsPerBatch.back() == 0 ? 1u : 0u);
        EXPECT_TRUE(bd::IsLineAnalog(0, 2));
    }
}

// An end of results with error 1002 is alerted and the unit is opened again within the same
// doRead. The reopening goes straight to model 9 instead of trying 3 and 6 first, so the model
// found earlier is kept.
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
    // One call more than the limit: the 31st doRead neither runs GoOne nor hands over a batch. The
    // thirty before it each hand one over, even without a new reading.
    for (int read = 0; read < 31; ++read)
        m_library.doRead();
    EXPECT_EQ(Calls(bd::TakeLog(), "GoOne").size(), 30u);
    EXPECT_EQ(TakeHanded().size(), 30u);
}

// Reading the settings text only lists the units. The driver sees a single Go, and the unit is
// opened later by the first request that names it.
TEST_F(BrennickNTest, TheSettingsTextListsUnitsAndTheirSettings) {
    bd::AddUnit(9, 1, "0");
    m_library.setLoadedParams("0,BE9,USB,FirstFound\n"   // number 0: skipped
                              "4,B6,USB,4\n"             // a settings line of no unit: dropped
                              "2,BE9,Ethernet,FirstFound\n"
                              "2,Range0,103\r"
                              "2,Bogus,1\n"
                              "2,Range1,105");           // no end: not read
    EXPECT_EQ(bd::TakeLog(), std::vector<std::string>{"Go()"});
    // The count covers listed units, opened or not: number 2 is counted here although no open call
    // has been made yet.
    EXPECT_EQ(m_library.clearForRead(), 1);
    bd::TakeLog();
    Request(0, 3, 2);
    // The stored settings go out between the opening and the queued request, so that request is
    // already read with them. "Range0,103" becomes request 2000 for channel 0 with value 103; the
    // Bogus line and the unfinished Range1 line send nothing.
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
    // The order matters: the 400 request with zeros clears the callbacks, but it is only queued
    // until the closing GoOne runs it.
    EXPECT_EQ(bd::TakeLog(), (std::vector<std::string>{"bGet(1000,203,0,0,0,0)", "AddRequest(1000,205,0,0,0,0)",
                                                       "AddRequest(1000,400,0,0,0,0)", "GoOne(1000)"}));
    // The simulated driver still raises the event, so silence here shows that the callback was
    // taken back.
    bd::Disconnect(0);
    EXPECT_TRUE(TakeAlerts().empty());
}

// --- Script functions ------------------------------------------------------------------------------

// One script function call: numbers, texts and variables (marked for write-back) as the
// program passes them, and every buffer the plug-in put in their place freed afterwards.
class CCall {
public:
    CCall& Number(double value) {
        m_numbers.push_back(std::make_unique<std::vector<double>>(1, value));
        Add(DllValue{1, 1, 1, 0, m_numbers.back()->data(), nullptr, nullptr, 1});
        return *this;
    }
    // A variable differs from a plain array only by the write-back flag. The plug-in decides by
    // that flag whether it may answer through the argument or must use the result.
    CCall& Numbers(std::vector<double> values, bool variable = false) {
        m_numbers.push_back(std::make_unique<std::vector<double>>(std::move(values)));
        auto& held = *m_numbers.back();
        Add(DllValue{static_cast<uint32_t>(held.size()), 1, 1, variable ? KV_DLL_FLAG_WRITE_BACK : 0u, held.data(),
                     nullptr, nullptr, 1});
        return *this;
    }
    CCall& Variable(double value) { return Numbers({value}, true); }
    CCall& Text(const std::string& text) {
        // The record keeps a pointer to the characters, and a short std::string stores them inside
        // itself. Holding each string by unique_ptr keeps that address fixed when m_texts grows.
        // The entries are held the same way because records point at them too.
        m_texts.push_back(std::make_unique<std::string>(text));
        m_entries.push_back(std::make_unique<DllTextEntry>(
            DllTextEntry{static_cast<int32_t>(text.size()), m_texts.back()->c_str()}));
        Add(DllValue{1, 1, 1, KV_DLL_FLAG_TEXT, nullptr, m_entries.back().get(), nullptr, 0});
        return *this;
    }
    // Meant to be used once per CCall, after all arguments are added. The records are padded with
    // empty ones up to the plug-in's maximum while m_count still tells how many were passed, so
    // Argument(3) can be read even after a call with three. The copy in m_sent is what the
    // destructor compares against; a second Run would overwrite it and lose track of buffers the
    // plug-in had placed.
    int32_t Run(CBrennickLibrary& library, int32_t index) {
        m_records.resize(KV_PLUGIN_MAX_ARGUMENTS, DllValue{0, 1, 1, 0, nullptr, nullptr, nullptr, 0});
        m_sent = m_records;
        std::fill(std::begin(m_error), std::end(m_error), 0);
        return library.doFunction(index, &m_result, m_count, m_records.data(), m_error);
    }
    // A pointer that differs from the one sent is a buffer the plug-in allocated, and it is
    // released with free. An unchanged pointer still belongs to the vectors held here and must not
    // be freed.
    ~CCall() {
        for (size_t i = 0; i < m_records.size(); ++i) {
            const DllValue& now = m_records[i];
            if (now.values != m_sent[i].values) std::free(now.values);
            if (now.times != m_sent[i].times) std::free(now.times);
            if (now.texts != m_sent[i].texts) {
                for (uint32_t r = 0; r < now.rows; ++r)
                    std::free(const_cast<char*>(now.texts[r].text));
                std::free(now.texts);
            }
        }
        // The result starts with null pointers, so whatever is here came from the plug-in, and
        // free ignores null.
        std::free(m_result.values);
        std::free(m_result.times);
    }
    // Without a result row it returns a number no test expects, so a missing result fails a
    // comparison instead of passing as 0.
    double Result() const { return m_result.rows ? m_result.values[0] : -12345; }
    const DllValue& Argument(size_t k) const { return m_records[k]; }
    std::vector<double> NumbersOf(size_t k) const {
        const DllValue& v = m_records[k];
        return v.values ? std::vector<double>(v.values, v.values + v.rows) : std::vector<double>{};
    }
    std::string TextOf(size_t k) const {
        const DllValue& v = m_records[k];
        return v.texts ? std::string(v.texts[0].text, static_cast<size_t>(v.texts[0].length)) : std::string();
    }
    const char* Error() const { return m_error; }

private:
    void Add(const DllValue& value) {
        m_records.push_back(value);
        ++m_count;
    }
    std::vector<std::unique_ptr<std::vector<double>>> m_numbers;
    std::vector<std::unique_ptr<std::string>> m_texts;
    std::vector<std::unique_ptr<DllTextEntry>> m_entries;
    std::vector<DllValue> m_records, m_sent;
    DllValue m_result{0, 1, 1, 0, nullptr, nullptr, nullptr, 0};
    int32_t m_count = 0;
    char m_error[KV_PLUGIN_ERROR_SIZE] = {};
};

// Positions in the plug-in's function list, as counted by getFunctionNames, so they must follow
// its order.
enum : int32_t { kAddRequestFn = 0, kGoOneFn = 1, kGetResultFn = 2, kBGetFn = 4, kOpenFn = 8, kTCConfigFn = 20,
                 kTCValuesFn = 21, kNextErrorFn = 22 };

TEST_F(BrennickNTest, TwentyThreeFunctionsAreListed) {
    char name[KV_PLUGIN_NAME_SIZE], prototype[KV_PLUGIN_NAME_SIZE];
    for (int32_t index = 0; index < 23; ++index)
        EXPECT_EQ(m_library.getFunctionNames(name, prototype, index), 1) << index;
    // The buffers still hold the last entry the loop fetched, index 22.
    EXPECT_STREQ(name, "GetNextError");
    EXPECT_STREQ(prototype, "GetNextError(D#, @IOType, @Channel, [@Error])");
    EXPECT_EQ(m_library.getFunctionNames(name, prototype, 23), 0);
}

// The last argument decides how bGet answers. With a variable the reading goes into it and the
// result is the error code, 0 for success; with a plain number the reading itself is the result
// and a driver error fails the call. Wrong arguments fail with 99 in place of the unit number.
TEST_F(BrennickNTest, BGetWritesToAVariableOrReturnsTheReading) {
    bd::AddUnit(3, 1, "0");
    {
        CCall call; // D# 0 on an empty array makes and opens a first-found unit
        call.Number(0).Number(10).Number(2).Variable(0);
        ASSERT_EQ(call.Run(m_library, kBGetFn), 1) << call.Error();
        EXPECT_EQ(call.Result(), 0.0);
        EXPECT_EQ(call.NumbersOf(3), std::vector<double>{2.5});
        EXPECT_EQ(call.Argument(3).isText, KV_DLL_FLAG_WRITE_BACK);
        EXPECT_EQ(call.Argument(3).times[0], kStartClock);
    }
    EXPECT_EQ(m_library.clearForRead(), 1);
    {
        CCall call; // an I/O type as text, a plain number: the reading is the value
        call.Number(0).Text("AnalogInput").Number(3).Number(0);
        ASSERT_EQ(call.Run(m_library, kBGetFn), 1) << call.Error();
        EXPECT_EQ(call.Result(), 3.5);
        EXPECT_EQ(call.Argument(3).isText, 0u) << "a plain number is not written back";
    }
    {
        CCall call; // a driver error is a script error
        call.Number(0).Number(30).Number(2).Number(0);
        EXPECT_EQ(call.Run(m_library, kBGetFn), 0);
        EXPECT_STREQ(call.Error(), "D0050:00:0016 Brennick Device #0 error: The line is set to the other kind");
    }
    {
        CCall call;
        call.Number(0).Number(10);
        EXPECT_EQ(call.Run(m_library, kBGetFn), 0);
        EXPECT_STREQ(call.Error(), "D0050:99:3003 Brennick: Incorrect number of parameters");
    }
    {
        CCall call;
        call.Numbers({0, 1}).Number(10).Number(1);
        EXPECT_EQ(call.Run(m_library, kBGetFn), 0);
        EXPECT_STREQ(call.Error(), "D0050:99:3004 Brennick: ID must be a scaler value, not an array or a string");
    }
}

// Both passes must give unit number 1 while the log shows a single open call, so the second pass
// reuses the unit with the same model, connection and address.
TEST_F(BrennickNTest, OpenBrennickFindsTheUnitItMadeBefore) {
    bd::AddUnit(9, 2, "10.0.0.5");
    for (int pass = 0; pass < 2; ++pass) {
        CCall call;
        call.Number(9).Number(2).Text("10.0.0.5").Number(0).Variable(0);
        ASSERT_EQ(call.Run(m_library, kOpenFn), 1) << call.Error();
        EXPECT_EQ(call.Result(), 0.0);
        EXPECT_EQ(call.NumbersOf(4), std::vector<double>{1}) << pass;
    }
    EXPECT_EQ(Calls(bd::TakeLog(), "OpenBrennick"), std::vector<std::string>{"OpenBrennick(9,2,\"10.0.0.5\",0)"});
    CCall missing;
    missing.Number(9).Number(2).Text("10.0.0.6").Number(0).Variable(0);
    ASSERT_EQ(missing.Run(m_library, kOpenFn), 1);
    EXPECT_EQ(missing.Result(), 1010.0);
    // The variable receives the next number, 2, even though the open failed with 1010; the count
    // below shows that no such unit stays in the list.
    EXPECT_EQ(missing.NumbersOf(4), std::vector<double>{2});
    EXPECT_EQ(m_library.clearForRead(), 1) << "a unit that did not open is not kept";
}

TEST_F(BrennickNTest, ResultsAndErrorsComeBackThroughTheArguments) {
    bd::AddUnit(3, 1, "0");
    bd::SetLineAnalog(0, 1, false);
    // Run again for each turn of the loop, so each GetNextError call has an error of its own to
    // find.
    auto queueAndGo = [&] {
        CCall add;
        add.Number(0).Number(10).Number(1);
        ASSERT_EQ(add.Run(m_library, kAddRequestFn), 1) << add.Error();
        CCall go;
        go.Number(0);
        ASSERT_EQ(go.Run(m_library, kGoOneFn), 1);
    };
    for (const bool withError : {false, true}) {
        SCOPED_TRACE(withError);
        queueAndGo();
        CCall call;
        call.Number(0).Variable(0).Variable(0);
        if (withError) call.Variable(0);
        ASSERT_EQ(call.Run(m_library, kNextErrorFn), 1);
        EXPECT_EQ(call.Result(), 16.0);
        EXPECT_EQ(call.NumbersOf(1), std::vector<double>{10});
        EXPECT_EQ(call.NumbersOf(2), std::vector<double>{1});
        EXPECT_EQ(call.Argument(3).isText, withError ? KV_DLL_FLAG_WRITE_BACK : 0u);
        if (withError) {
            EXPECT_EQ(call.NumbersOf(3), std::vector<double>{16});
        }
    }
    CCall three;
    three.Number(0).Number(10).Number(7);
    EXPECT_EQ(three.Run(m_library, kGetResultFn), 0);
    EXPECT_STREQ(three.Error(), "D0050:00:1009 Brennick Device #0 error: No result for that request");
    // The same failing request as above, but the fourth argument turns the script error into a
    // result code. The variable is written despite the failure: 5 goes in and 1.0 comes back.
    CCall four;
    four.Number(0).Number(10).Number(7).Variable(5);
    ASSERT_EQ(four.Run(m_library, kGetResultFn), 1);
    EXPECT_EQ(four.Result(), 1009.0);
    EXPECT_EQ(four.NumbersOf(3), std::vector<double>{1.0});
}

// The driver takes arrays of sixteen, whatever the script passes: twenty ones are cut to sixteen,
// and {7} is filled up with fifteen zeros.
TEST_F(BrennickNTest, TimersAndCountersPassSixteenValues) {
    bd::AddUnit(3, 1, "0");
    CCall config;
    config.Number(0).Numbers(std::vector<double>(20, 1)).Numbers({0}).Number(4).Number(1).Number(0)
        .Numbers({7}).Numbers({250});
    ASSERT_EQ(config.Run(m_library, kTCConfigFn), 1) << config.Error();
    const std::string ones16 = "[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]";
    const std::string seven = "[7,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]";
    const std::string zeros = "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]";
    EXPECT_EQ(Calls(bd::TakeLog(), "bTCConfig"),
              std::vector<std::string>{"bTCConfig(1000," + ones16 + "," + zeros + ",4,1,0," + seven + ",0,0)"});

    CCall values;
    values.Number(0).Numbers(std::vector<double>(20, 1)).Numbers({0}).Numbers({1, 1}).Numbers({0})
        .Numbers(std::vector<double>(20, 0), true).Variable(0);
    ASSERT_EQ(values.Run(m_library, kTCValuesFn), 1) << values.Error();
    const auto timers = values.NumbersOf(5);
    ASSERT_EQ(timers.size(), 16u);
    EXPECT_EQ(timers[0], 250.0);
    EXPECT_EQ(timers[15], 15.0);
    // The variable held one value and comes back with two rows, one for each entry of the
    // two-entry counter list.
    EXPECT_EQ(values.NumbersOf(6), (std::vector<double>{100, 101}));
    EXPECT_EQ(values.Argument(6).isText, KV_DLL_FLAG_WRITE_BACK);

    CCall refused; // a marked read list is refused
    refused.Number(0).Numbers({1}, true).Numbers({0}).Numbers({1}).Numbers({0}).Numbers({0}).Variable(0);
    EXPECT_EQ(refused.Run(m_library, kTCValuesFn), 0);
    EXPECT_STREQ(refused.Error(), "D0050:99:3005 Brennick: Invalid parameter specified");
}

// Unit 0 streams the channels, added by script functions, then started with the start
// request's channel as given and run with GoOne.
void StartStream(CBrennickLibrary& library, std::initializer_list<double> channels, double startChannel) {
    for (double channel : channels) {
        CCall add;
        add.Number(0).Number(200).Number(channel);
        ASSERT_EQ(add.Run(library, kAddRequestFn), 1) << add.Error();
    }
    CCall start;
    start.Number(0).Number(202).Number(startChannel);
    ASSERT_EQ(start.Run(library, kAddRequestFn), 1);
    CCall go;
    go.Number(0);
    ASSERT_EQ(go.Run(library, kGoOneFn), 1);
}

// A record carries the low byte of the channel asked for, so 300 becomes 300 - 256 = 44. The
// driver itself gets 300 unchanged but 224 for 230, while that record still says 230.
TEST_F(BrennickNTest, AStreamKeepsLowBytesAndHandsARecordPerChannel) {
    bd::AddUnit(3, 1, "0");
    Host().clock.store(kStartClock + 3);
    StartStream(m_library, {2, 300, 230}, 5);
    EXPECT_EQ(bd::StreamChannels(0), (std::vector<int32_t>{2, 300, 224}));
    const auto whole = bd::TakeLog();
    const auto log = Calls(whole, "AddRequest");
    EXPECT_EQ(log.back(), "AddRequest(1000,202,0,0,0,0)") << "the start is sent as channel 0";

    for (int delivery = 0; delivery < 2; ++delivery) {
        bd::DeliverStreamScans(0, 100);
        const auto handed = TakeHanded();
        const auto streams = Streams(handed);
        ASSERT_EQ(streams.size(), 3u);
        const uint32_t channels[] = {2, 44, 230};
        for (size_t f = 0; f < 3; ++f) {
            EXPECT_EQ(streams[f]->m_nChannel, channels[f]);
            ASSERT_EQ(streams[f]->m_points.size(), 100u);
            // Simulated values are 1000 times the position in the stream plus the running scan
            // number. The last point of the third channel in the second delivery is 2000 + 100 +
            // 99 = 2199.
            EXPECT_EQ(streams[f]->m_points[99], static_cast<float>(1000 * f + 100 * delivery + 99));
            // The clock does not move between the deliveries, so the later start must come from
            // the scans already received: 100 scans at 0.001 s put the second record 0.1 s after
            // the first.
            EXPECT_NEAR(streams[f]->GetStartTime(), kStartClock + 3 + delivery * 0.1, 1e-4);
            EXPECT_FLOAT_EQ(streams[f]->m_fInterval, 0.001f);
        }
        EXPECT_EQ(handed.front().finish, 1);
    }
    bd::SetStreamError(0, 1003);
    // A negative scan count announces a failure in place of data, and the plug-in alerts the error
    // set just before.
    bd::DeliverStreamScans(0, -1);
    EXPECT_EQ(TakeAlerts(), std::vector<std::string>{"D0050:00:1003 Brennick Device #0 error: Communication failed"});
}

// A unit streaming with two channels and a timing request for analog channel 5 queued.
class BrennickNStreamingTest : public BrennickNTest {
protected:
    void SetUp() override {
        BrennickNTest::SetUp();
        bd::AddUnit(3, 1, "0");
        bd::SetAnalog(0, 5, 4.25);
        StartStream(m_library, {0, 1}, 0);
        Request(0, 5);
        bd::TakeLog();
    }
};

TEST_F(BrennickNStreamingTest, AStreamDeliveryLeavesTheReadPassItsQueuedRequests) {
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        bd::DeliverStreamScans(0, 10);
        m_library.doRead();
        const auto handed = TakeHanded();
        EXPECT_EQ(Streams(handed).size(), 2u);
        EXPECT_EQ(Readings(handed), (std::vector<SReading>{{9, kStartClock, 0, 0, 5, 4.25}}));
        // The pass used up the queued request, so the next turn needs a new one.
        Request(0, 5);
    }
    EXPECT_TRUE(Calls(bd::TakeLog(), "GetResult").empty()) << "stream data is read with one immediate request";
}

TEST_F(BrennickNStreamingTest, ShutdownWhileStreamDataArrivesEndsTheUnitCleanly) {
    std::atomic<bool> stop{false};
    std::atomic<int> deliveries{0};
    std::thread driver([&] {
        while (!stop.load()) {
            bd::DeliverStreamScans(0, 5);
            deliveries.fetch_add(1);
        }
    });
    // A failed ASSERT returns from the test at once, and destroying a thread that is still
    // joinable ends the program. Declared after the thread, this guard is destroyed first; it sets
    // stop before joining, as the loop would otherwise never finish.
    struct SJoin {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~SJoin() {
            stop = true;
            if (thread.joinable()) thread.join();
        }
    } join{stop, driver};
    // Four records are two deliveries of the two channels, so the stream is known to be flowing
    // when shutdown is called.
    ASSERT_TRUE(WaitForHanded([](const std::vector<SHanded>& h) { return Streams(h).size() >= 4; }));
    m_library.shutdown();
    TakeHanded();
    // Deliveries go on; from the end of Shutdown none reaches a unit or hands anything over.
    const int after = deliveries.load();
    // One delivery from the test's own thread makes sure that data arrives after the shutdown,
    // however the other thread is scheduled.
    bd::DeliverStreamScans(0, 5);
    stop = true;
    // Joined before the checks so that no delivery runs while they read the queue and the log; the
    // guard then finds nothing left to join.
    driver.join();
    EXPECT_GT(deliveries.load(), after);
    EXPECT_TRUE(TakeHanded().empty());
    const auto log = bd::TakeLog();
    EXPECT_EQ(Calls(log, "AddRequest").back(), "AddRequest(1000,400,0,0,0,0)") << "the callbacks were cleared";
}

} // namespace
} // namespace brennick_test
