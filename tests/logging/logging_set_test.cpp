// A logging set: defaults, archive form, script functions, start and stop with its
// threads, failing and abandoned cycles, deletion while its threads work.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <memory>
#include <thread>
#include <vector>

#include "core/alert_queue.h"
#include "core/clock.h"
#include "core/thread_services.h"
#include "logging/export_set.h"
#include "logging/import_set.h"
#include "platform/event.h"
#include "platform/user_locale.h"
#include "tests/logging/logging_fixture.h"

namespace {

double Number(CLogging& set, const std::string& name) {
    double number = -1;
    EXPECT_TRUE(set.GetMemberNumber(name, number)) << name;
    return number;
}

// A version-8 record of a new set holding In (figures 6) and Out (figures 3).
Bytes NewSetRecord() {
    CBytes b;
    b.U32(8).U32(1).F64(0).U32(0).U32(3600).Text("").U32(1).Text("").U32(0).U32(1).Text("ASCII Delimited");
    b.Text("Default").U32(0).F64(1).U32(0).Text(",").U32(1).U32(0).U32(12).U32(12).U32(0).U32(0).U32(0).U32(1);
    b.Text("CREATE TABLE").Text("DATE").Text("DOUBLE").Text("INSERT INTO").Text("TEXT").U32(0).F64(0);
    b.Count(2).NewClass("CLoggingChannel").U32(2).Text("In").U32(6).Text("");
    b.U16(0x8001).U32(2).Text("Out").U32(3).Text("");
    return b;
}

TEST(LoggingSet, ANewSetHasTheDefaultsAndTheLocalesDelimiter) {
    CLogging set;
    EXPECT_EQ(set.GetName(), "Default");
    EXPECT_TRUE(set.GetChannels().empty());
    const std::pair<const char*, double> numbers[] = {
        {"AlignMismatchEmpty", 1}, {"AlignThreshold", 0}, {"AutoSplit", 0},      {"DataFileSize", 3600},
        {"ExcelTime", 1},          {"IncludeAllTime", 0}, {"IncludeHeaders", 1}, {"LoggingAllValues", 1},
        {"OverwriteExisting", 0},  {"RefreshRate", 1},    {"Snapshot", 0},       {"TimeSigFigs", 12},
        {"CreateHeaderFile", 0},   {"LogUnconverted", 0}, {"AutoStart", 0},      {"RestartOnError", 1},
        {"TimeOffset", 0},
    };
    for (const auto& [name, value] : numbers)
        EXPECT_EQ(Number(set, name), value) << name;
    std::string text;
    EXPECT_TRUE(set.GetMemberText("LoggingMethod", text));
    EXPECT_EQ(text, "ASCII Delimited");
    EXPECT_TRUE(set.GetMemberText("strSQLInsertString", text));
    EXPECT_EQ(text, "INSERT INTO");

    SetUserDecimalSeparatorForTesting(',');
    CLogging comma;
    SetUserDecimalSeparatorForTesting('.');
    CLogging point;
    SetUserDecimalSeparatorForTesting(0);
    EXPECT_EQ(comma.GetSettings().Delimiter, ";");
    EXPECT_EQ(point.GetSettings().Delimiter, ",");
}

TEST(LoggingSet, StoresVersion8AndReadsItBack) {
    SetUserDecimalSeparatorForTesting('.');
    CLogging set;
    SetUserDecimalSeparatorForTesting(0);
    ASSERT_TRUE(Call(set, "AddChannel(\"In\")"));
    ASSERT_TRUE(Call(set, "AddChannel(\"Out\", 3)"));
    EXPECT_EQ(Store(set), NewSetRecord());

    CLogging copy;
    copy.Start(); // reading leaves the running state alone
    Load(copy, NewSetRecord());
    EXPECT_EQ(copy.GetChannels(), (std::vector<std::pair<std::string, int32_t>>{{"In", 6}, {"Out", 3}}));
    EXPECT_TRUE(copy.IsRunning());
    copy.StopThreads();
}

TEST(LoggingSet, OlderVersionsReadTheirFieldsAndLeaveTheRest) {
    for (uint32_t version = 1; version <= 7; ++version) {
        SCOPED_TRACE(version);
        CBytes b;
        b.U32(version).U32(0).F64(0.25).U32(1).U32(10).Text("T").U32(0).Text("f.csv").U32(1).U32(0).Text("M");
        b.Text("Old").U32(1).F64(2).U32(0).Text(";").U32(0).U32(1).U32(8);
        if (version > 1) b.U32(99);
        if (version > 2) b.U32(1);
        if (version > 3) b.U32(1);
        if (version > 4) b.U32(1);
        if (version > 5) b.U32(0);
        if (version > 6) b.Text("C").Text("D").Text("F").Text("I").Text("X");
        b.Count(0);
        CLogging set;
        set.EditSettings([](SLoggingSettings& s) {
            s.CreateHeaderFile = 1;
            s.TimeOffset = 5;
        });
        Load(set, b);
        const SLoggingSettings s = set.GetSettings();
        EXPECT_EQ(set.GetName(), "Old");
        EXPECT_EQ(s.AlignThreshold, 0.25);
        EXPECT_EQ(s.FileName, "f.csv");
        EXPECT_EQ(s.TimeSigFigs, 8);
        EXPECT_EQ(s.IncludeAllTime, 0) << "LoggingAllValues 0 clears it";
        EXPECT_EQ(s.AutoStart, version > 2 ? 1 : 0);
        EXPECT_EQ(s.LogUnconverted, version > 3 ? 1 : 0);
        EXPECT_EQ(s.UseDateInFileName, version > 4 ? 1 : 0);
        EXPECT_EQ(s.RestartOnError, version > 5 ? 0 : 1);
        EXPECT_EQ(s.SQLDoubleString, version > 6 ? "F" : "DOUBLE");
        EXPECT_EQ(s.CreateHeaderFile, 1);
        EXPECT_EQ(s.TimeOffset, 5);
    }
}

TEST(LoggingSet, ScriptFunctionsEditTheChannelListAndRefuseMissingArguments) {
    CLogging set;
    ASSERT_TRUE(Call(set, "AddChannel(\"In\", 3)"));
    ASSERT_TRUE(Call(set, "AddChannel(\"B\")"));
    ASSERT_TRUE(Call(set, "addchannel(\"in\")"));
    EXPECT_EQ(set.GetChannels(), (std::vector<std::pair<std::string, int32_t>>{{"B", 6}, {"in", 6}}));
    ASSERT_TRUE(Call(set, "RemoveChannel(\"b\")"));
    EXPECT_EQ(set.GetChannels().size(), 1u);

    for (const char* call : {"AddChannel()", "RemoveChannel()", "AddValue(\"in\")"}) {
        std::string error;
        EXPECT_FALSE(Call(set, call, nullptr, &error)) << call;
        EXPECT_EQ(error, "Invalid Parameter Specified");
    }
    EXPECT_EQ(set.GetChannels().size(), 1u);

    CValue running;
    ASSERT_TRUE(Call(set, "Running", &running));
    EXPECT_EQ(running.GetNumber(), 0);
    CChannelSpecifier assign;
    assign.SetText("Running");
    CValue one;
    one.SetNumber(1);
    std::string error;
    EXPECT_FALSE(set.SetMember(assign, one, error));
    EXPECT_FALSE(set.IsRunning());

    ASSERT_TRUE(Call(set, "ClearChannelList()"));
    EXPECT_TRUE(set.GetChannels().empty());
}

TEST_F(LoggingFixture, AddValueLogsOnlyWhileRunningAndOnlyForAnEntry) {
    ASSERT_TRUE(Call(m_set, "AddChannel(\"In\")"));
    ASSERT_TRUE(Call(m_set, "AddValue(\"In\", 1)"));
    m_set.FileQueuedPoints();
    EXPECT_EQ(m_set.GetIntakeRows("In"), 0u) << "stopped";
    m_set.Start();
    ASSERT_TRUE(Call(m_set, "AddValue(\"In\", 2)"));
    ASSERT_TRUE(Call(m_set, "AddValue(\"Other\", 3)"));
    m_set.FileQueuedPoints();
    EXPECT_EQ(m_set.GetIntakeRows("In"), 1u);
    // A point without a time is stamped when it arrives, so a later cycle takes it.
    m_set.EditSettings([](SLoggingSettings& s) { s.LogUnconverted = 1; });
    m_set.QueuePoint("In", Point(4, 5));
    m_set.QueueUnconvertedPoint("In", Point(5, 6));
    m_set.FileQueuedPoints();
    EXPECT_EQ(m_set.GetIntakeRows("In"), 2u);
}

TEST_F(LoggingFixture, PointsReachTheirEntriesInAnyOrderAndCaseAndAfterTheListChanges) {
    for (const char* name : {"A", "B", "C"})
        ASSERT_TRUE(Call(m_set, std::string("AddChannel(\"") + name + "\")"));
    m_set.Start();
    struct SStep {
        const char* what;
        std::function<void()> change; // what happens to the list before the points come
        std::vector<const char*> points;
        std::vector<std::pair<const char*, uint32_t>> rows; // each entry's rows afterwards
    } steps[] = {
        {"a steady order", [] {}, {"A", "B", "C", "A", "B", "C", "A", "B", "C"}, {{"A", 3}, {"B", 3}, {"C", 3}}},
        {"out of turn, in other cases and with names of no entry", [] {},
         {"C", "x", "b", "a", "A", "y", "C", "B", "c"}, {{"A", 5}, {"B", 5}, {"C", 6}}},
        {"an entry removed and one added", [&] {
             Call(m_set, "RemoveChannel(\"B\")");
             Call(m_set, "AddChannel(\"X\")");
         },
         {"A", "B", "C", "x", "A", "B", "C", "X"}, {{"A", 7}, {"B", 0}, {"C", 8}, {"X", 2}}},
        {"the list emptied and filled in another order", [&] {
             Call(m_set, "ClearChannelList()");
             m_set.Start();
             Call(m_set, "AddChannel(\"C\")");
             Call(m_set, "AddChannel(\"A\")");
         },
         {"A", "B", "C", "x", "A", "C"}, {{"A", 2}, {"C", 2}, {"X", 0}}},
    };
    double time = 1.7e9;
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        for (const char* name : step.points)
            m_set.QueuePoint(name, Point(1, time += 1));
        m_set.FileQueuedPoints();
        for (const auto& [name, rows] : step.rows)
            EXPECT_EQ(m_set.GetIntakeRows(name), rows) << name;
    }
}

// Whatever mixes of single numbers, rows, texts and values without times reach an entry
// between two filings, its intake buffer holds what appending each value in turn makes.
TEST_F(LoggingFixture, AnEntryTakesEachKindOfPointInTurn) {
    m_set.Start();
    // 'n' a number at the time, 'r' a row of two numbers, 's' a text, '0' a number
    // without a time.
    const auto make = [](char kind, double t, CValue& v) {
        const double numbers[] = {1, 2};
        switch (kind) {
        case 'n': v.SetNumber(t * 10, t); break;
        case 'r': v.SetFromBuffer(numbers, 1, 2, 1, &t); break;
        case 's': v.SetString("on", t); break;
        default: v.SetNumber(7); break;
        }
    };
    const char* cases[] = {"nnn", "nnr", "rnn", "nsn", "n0n", "nnrnn"};
    for (const char* kinds : cases) {
        SCOPED_TRACE(kinds);
        ASSERT_TRUE(Call(m_set, "AddChannel(\"In\")")); // a new, empty entry
        CValue expected;
        double t = 0;
        for (const char* kind = kinds; *kind; ++kind) {
            CValue point;
            make(*kind, t += 1, point);
            m_set.QueuePoint("In", point);
            if (!point.HasTimes()) point.StampTimes();
            expected.AppendAlong(point, 0);
        }
        m_set.FileQueuedPoints();
        CSingleLock lock(&m_set.GetCore()->Lock, true);
        // Single numbers wait in the entry's tail until the buffer is read.
        m_set.GetCore()->FlushTail(*m_set.GetCore()->Channels.back());
        CValue& intake = m_set.GetCore()->Channels.back()->Intake;
        EXPECT_EQ(intake.GetRows(), expected.GetRows());
        EXPECT_EQ(intake.GetNumCols(), expected.GetNumCols());
        EXPECT_EQ(intake.Numbers(), expected.Numbers());
        EXPECT_EQ(intake.Texts(), expected.Texts());
        ASSERT_EQ(intake.Times().size(), expected.Times().size());
        if (!std::strchr(kinds, '0')) EXPECT_EQ(intake.Times(), expected.Times()); // a stamp is the filing's time
    }
}

// Long filings: single numbers go straight into their entries' tails in runs, which texts,
// names of no entry, points still to come and the ring's end break. Over nearly three
// laps of the ring each entry holds its points in order, and knows whether its last one
// was a text.
TEST_F(LoggingFixture, LongFilingsKeepEachEntrysPointsInOrder) {
    const std::vector<std::string> names = {"A", "B", "x", "C"}; // "x" has no entry
    for (const std::string& name : names)
        if (name != "x") ASSERT_TRUE(Call(m_set, "AddChannel(\"" + name + "\")"));
    CLoggingCore& core = *m_set.GetCore();
    core.Running.store(1); // no threads: only this test files the queue
    std::vector<CValue> expected(names.size());
    std::vector<bool> lastWasText(names.size());
    uint32_t sent = 0;
    CValue point;
    for (const uint32_t count : {1u, 63u, 64u, 65u, 1000u, 30000u, 32000u, 17u, 30000u}) {
        for (uint32_t i = 0; i < count; ++i, ++sent) {
            const size_t k = (sent + sent / 7) % names.size();
            if (sent % 97 == 0)
                point.SetString(std::to_string(sent), 1.7e9 + sent);
            else
                point.SetNumber(sent, 1.7e9 + sent);
            m_set.QueuePoint(names[k], point);
            expected[k].AppendAlong(point, 0);
            lastWasText[k] = sent % 97 == 0;
        }
        m_set.FileQueuedPoints();
    }
    CSingleLock lock(&core.Lock, true);
    for (size_t k = 0; k < names.size(); ++k) {
        if (names[k] == "x") continue;
        SCOPED_TRACE(names[k]);
        CLoggingChannel& entry = *core.Channels[static_cast<size_t>(core.FindChannel(names[k]))];
        EXPECT_EQ(entry.TextFlag, lastWasText[k] ? 1 : 0);
        EXPECT_EQ(entry.ColumnCount, 1);
        core.FlushTail(entry);
        EXPECT_EQ(entry.Intake.Numbers(), expected[k].Numbers());
        EXPECT_EQ(entry.Intake.Texts(), expected[k].Texts());
        EXPECT_EQ(entry.Intake.Times(), expected[k].Times());
    }
    core.Running.store(0);
}

TEST_F(LoggingFixture, AFullPointQueueKeepsTheNewestPointAndSaysOnceWhatItLost) {
    ASSERT_TRUE(Call(m_set, "AddChannel(\"In\")"));
    m_set.SetName("Busy");
    // Running without threads: nothing files the queue but this test.
    m_set.GetCore()->Running.store(1);
    DrainAlertQueue();
    const uint32_t capacity = CLoggingCore::kPointQueueCapacity;
    for (uint32_t i = 0; i < 2 * capacity; ++i)
        m_set.QueuePoint("In", Point(i, 1.7e9 + i));
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Queue \"points of logging set Busy\" overflowed: " +
                                                     std::to_string(capacity - 1) + " queued objects were deleted."});
    m_set.FileQueuedPoints();
    // Two overflows (after capacity and 2 * capacity - 1 points): the 2 points since the
    // second stay.
    EXPECT_EQ(m_set.GetIntakeRows("In"), 2u);
    for (uint32_t i = 0; i < capacity; ++i)
        m_set.QueuePoint("In", Point(i, 1.8e9 + i));
    EXPECT_EQ(AlertTexts().size(), 1u) << "a new episode once the queue was taken";
    m_set.GetCore()->Running.store(0);
}

// The receiver's filing stops while a write cycle waits for the set lock; what it left
// stays queued, in order, for the cycle.
TEST_F(LoggingFixture, TheReceiversFilingGivesWayToAWaitingWriteCycle) {
    ASSERT_TRUE(Call(m_set, "AddChannel(\"In\")"));
    CLoggingCore& core = *m_set.GetCore();
    core.Running.store(1); // no threads: only this test files the queue
    for (int i = 0; i < 5; ++i)
        m_set.QueuePoint("In", Point(i, 1.7e9 + i));
    core.CyclesWaiting.store(1);
    core.FileQueuedPoints(true);
    EXPECT_EQ(m_set.GetIntakeRows("In"), 0u);
    core.CyclesWaiting.store(0);
    core.FileQueuedPoints(true);
    CValue intake;
    {
        CSingleLock lock(&core.Lock, true);
        core.FlushTail(*core.Channels[0]);
        intake.Copy(core.Channels[0]->Intake);
    }
    EXPECT_EQ(intake.Numbers(), (std::vector<double>{0, 1, 2, 3, 4}));
    core.Running.store(0);
}

// A document may hold many sets that never run: their point queues hold no ring until
// the set first starts.
TEST_F(LoggingFixture, ASetThatNeverRunsHoldsNoPointRing) {
    CExport exportSet;
    CImport importSet;
    EXPECT_FALSE(exportSet.GetCore()->Points.HasRing());
    EXPECT_FALSE(importSet.GetCore()->Points.HasRing());
    ASSERT_TRUE(Call(m_set, "AddChannel(\"In\")"));
    ASSERT_TRUE(Call(m_set, "AddValue(\"In\", 1)"));
    m_set.FileQueuedPoints();
    EXPECT_FALSE(m_set.GetCore()->Points.HasRing()) << "a stopped set queues nothing";
    m_set.Start();
    EXPECT_TRUE(m_set.GetCore()->Points.HasRing());
    m_set.QueuePoint("In", Point(2, 10));
    m_set.FileQueuedPoints();
    EXPECT_EQ(m_set.GetIntakeRows("In"), 1u);
}

// The stop has the writer thread write what the set received; the stopped set queues
// nothing, and the next start does not write those rows again.
TEST_F(LoggingFixture, AStoppedSetQueuesNothingAndItsStopWritesItsBufferedPointsOnce) {
    ASSERT_TRUE(Call(m_set, "AddChannel(\"In\")"));
    CEvent written(true, false);
    std::vector<double> values; // the writer's, read once it has said so
    m_set.SetRowSinkForTesting([&](const SLoggingRows& rows) {
        values = rows.Values;
        written.Set();
    });
    m_set.Start();
    m_set.QueuePoint("In", Point(1, 10));
    m_set.FileQueuedPoints();
    m_set.Stop();
    ASSERT_TRUE(written.Wait(10000));
    EXPECT_EQ(values, (std::vector<double>{10, 1}));
    m_set.QueuePoint("In", Point(2, 11));
    m_set.FileQueuedPoints();
    EXPECT_EQ(m_set.GetIntakeRows("In"), 0u);
    m_set.Start();
    EXPECT_EQ(Cycle().RowCount(), 0u);
}

// Points of one thread soon take the queue's owner road, which tests the set's flags with
// the thread: stopping, starting and switching between converted and unconverted values
// while it is open still decide which points the set takes.
TEST_F(LoggingFixture, PointsOfOneThreadFollowTheSetsRunningAndKindOfValues) {
    ASSERT_TRUE(Call(m_set, "AddChannel(\"In\")"));
    const auto logUnconverted = [this](int32_t on) {
        return [this, on] { m_set.EditSettings([on](SLoggingSettings& s) { s.LogUnconverted = on; }); };
    };
    const struct {
        const char* what;
        std::function<void()> change;
        bool unconverted; // the points' kind
        uint32_t taken;   // of five
    } steps[] = {
        {"running", [this] { m_set.Start(); }, false, 5},
        {"unconverted points", [] {}, true, 0},
        // The writer writes what the set received before its threads end, so the count
        // below starts after that.
        {"stopped", [this] { m_set.Stop(); m_set.StopThreads(); }, false, 0},
        {"started again", [this] { m_set.Start(); }, false, 5},
        {"logging unconverted values", logUnconverted(1), false, 0},
        {"unconverted points", [] {}, true, 5},
        {"logging converted values again", logUnconverted(0), false, 5},
    };
    double time = 10;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const uint32_t before = m_set.GetIntakeRows("In");
        for (int i = 0; i < 5; ++i) {
            time += 1;
            if (step.unconverted)
                m_set.QueueUnconvertedPoint("In", Point(time, time));
            else
                m_set.QueuePoint("In", Point(time, time));
        }
        m_set.FileQueuedPoints();
        EXPECT_EQ(m_set.GetIntakeRows("In") - before, step.taken);
    }
}

TEST_F(LoggingFixture, StartAndStopKeepTheThreadsAndStartOnARunningSetChangesNothing) {
    m_set.Start();
    const auto writer = m_set.GetCore()->GetWriterThread();
    const auto receiver = m_set.GetCore()->GetReceiverThread();
    ASSERT_TRUE(writer && receiver);
    m_set.EditSettings([](SLoggingSettings& s) { s.OverwriteExisting = 1; });
    m_set.Start();
    EXPECT_EQ(m_set.GetSettings().OverwriteExisting, 1);
    m_set.Stop();
    EXPECT_FALSE(m_set.IsRunning());
    m_set.Start();
    EXPECT_EQ(m_set.GetSettings().OverwriteExisting, 0);
    EXPECT_EQ(m_set.GetCore()->GetWriterThread(), writer);
    EXPECT_EQ(m_set.GetCore()->GetReceiverThread(), receiver);

    // A writer with no document clears its own handle and leaves at once, so StopThreads
    // may find nothing to wait for while that thread is still returning: wait for it here.
    m_set.StopThreads();
    EXPECT_TRUE(writer->Wait(5000) && receiver->Wait(5000));
    m_set.Stop();
    m_set.Start();
    EXPECT_NE(m_set.GetCore()->GetWriterThread(), writer) << "a start after StopThreads makes new threads";
}

// A stopped set's writer waits for the start rather than waking at the set's period, so
// every start must wake it: the first (whose new writer may begin its wait before the set
// runs) as well as one after a stop.
TEST_F(LoggingFixture, EveryStartWakesTheWriterThatWaitedWhileTheSetWasStopped) {
    ASSERT_TRUE(Call(m_set, "AddChannel(\"In\")"));
    m_set.EditSettings([](SLoggingSettings& s) { s.RefreshRate = 0.01; });
    // Set by the first cycle that writes the value of this round's point.
    std::atomic<double> awaited{10};
    CEvent written(true, false);
    m_set.SetRowSinkForTesting([&](const SLoggingRows& rows) {
        if (std::find(rows.Values.begin(), rows.Values.end(), awaited.load()) != rows.Values.end()) written.Set();
    });
    for (const double value : {10.0, 11.0}) {
        SCOPED_TRACE(value == 10 ? "the first start" : "a start after a stop");
        awaited = value;
        written.Reset();
        m_set.Start();
        m_set.QueuePoint("In", Point(value - 9, value));
        EXPECT_TRUE(written.Wait(10000));
        m_set.Stop();
    }
}

TEST(LoggingSet, TheWritersWaitFollowsTheRefreshRate) {
    EXPECT_EQ(CLoggingCore::WriterWaitMs(1.5), 1500u);
    EXPECT_EQ(CLoggingCore::WriterWaitMs(0.0004), 0u);
    for (double never : {0.0, -1.0, std::nan(""), -HUGE_VAL})
        EXPECT_EQ(CLoggingCore::WriterWaitMs(never), kInfinite) << never;
    EXPECT_EQ(CLoggingCore::WriterWaitMs(1e12), kInfinite - 1);
}

// The writer thread runs cycles on its own. A sink that throws ends that cycle, and one
// that empties the channel list abandons it: the buffers are emptied and the set stops.
// A stop inside a cycle lets it go on, and the stop's own cycle then writes the point
// that was not due yet. Only a cycle that reported failure would post an alert.
TEST_F(LoggingFixture, ACycleFailingOrAbandonedDropsItsRowsAndOneStoppedWritesThemAll) {
    const struct {
        const char* what;
        std::function<void(CLogging&)> inside;
        bool lateWritten;
    } cases[] = {
        {"a failing writer", [](CLogging&) { throw std::runtime_error("disk full"); }, false},
        {"the channel list emptied", [](CLogging& set) { Call(set, "ClearChannelList()"); }, false},
        {"a stop", [](CLogging& set) { set.Stop(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Call(m_set, "AddChannel(\"In\")"));
        CEvent written(true, false);
        std::vector<double> seen; // the writer's, read once its threads have ended
        m_set.SetRowSinkForTesting([&](const SLoggingRows& rows) {
            seen.insert(seen.end(), rows.Values.begin(), rows.Values.end());
            written.Set();
            c.inside(m_set);
        });
        DrainAlertQueue();
        m_set.Start();
        m_set.QueuePoint("In", Point(1, 10));
        m_set.QueuePoint("In", Point(2, GetClockTime() + 60)); // not due in the first cycle
        m_set.EditSettings([](SLoggingSettings& s) { s.RefreshRate = 0.01; });
        // The writer sleeps without end until woken once; afterwards it runs every 10 ms.
        QueueApc(*m_set.GetCore()->GetWriterThread(), &NoOpApc, 0);
        ASSERT_TRUE(written.Wait(10000));
        m_set.StopThreads(); // the writer finishes its handling before it ends
        EXPECT_FALSE(m_set.IsRunning());
        EXPECT_EQ(m_set.GetIntakeRows("In"), 0u);
        EXPECT_TRUE(DrainAlertQueue().empty());
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1.0), 1);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 2.0), c.lateWritten ? 1 : 0);
        m_set.EditSettings([](SLoggingSettings& s) { s.RefreshRate = 0; });
    }
}

TEST(LoggingSet, AnEntrysExpressionCompilesOnceAndEvaluatesIntoItsIntake) {
    CControlDoc doc;
    CLoggingChannel entry("Sum", 6);
    entry.Expression = "2*3+1";
    std::string error;
    ASSERT_TRUE(entry.Evaluate(error)) << error;
    EXPECT_EQ(entry.Intake.GetNumber(), 7);
    const auto* compiled = entry.Code.empty() ? nullptr : entry.Code.front();
    entry.Intake.Clear();
    ASSERT_TRUE(entry.Evaluate(error)) << error;
    EXPECT_EQ(entry.Intake.GetNumber(), 7);
    EXPECT_EQ(entry.Code.empty() ? nullptr : entry.Code.front(), compiled); // kept, not recompiled

    // Reading the entry again drops the compiled form, so a new expression takes effect.
    CLoggingChannel stored("Sum", 6);
    stored.Expression = "10/4";
    Load(entry, Store(stored));
    ASSERT_TRUE(entry.Evaluate(error)) << error;
    EXPECT_EQ(entry.Intake.GetNumber(), 2.5);

    CLoggingChannel bad("Bad", 6);
    bad.Expression = "2*(";
    bad.Intake.SetNumber(1, 1);
    error.clear();
    EXPECT_FALSE(bad.Evaluate(error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(bad.Intake.GetNumber(), 1); // left as it was
}

TEST(LoggingSet, DeletingASetWhileItsThreadsWorkIsSafe) {
    CControlDoc doc;
    std::atomic<bool> done{false};
    for (int round = 0; round < 3; ++round) {
        auto set = std::make_unique<CLogging>();
        ASSERT_TRUE(Call(*set, "AddChannel(\"A\")"));
        set->EditSettings([](SLoggingSettings& s) { s.RefreshRate = 0.001; });
        set->Start();
        std::shared_ptr<CLoggingCore> core = set->GetCore();
        std::vector<std::thread> feeders;
        done = false;
        for (int t = 0; t < 3; ++t)
            feeders.emplace_back([&, core] {
                for (int i = 0; !done; ++i)
                    core->QueuePoint("A", Point(i, 10 + i), 0);
            });
        CEvent cycled(true, false);
        set->SetRowSinkForTesting([&](const SLoggingRows&) { cycled.Set(); });
        EXPECT_TRUE(cycled.Wait(10000));
        set.reset();
        done = true;
        for (auto& feeder : feeders)
            feeder.join();
    }
}

} // namespace
