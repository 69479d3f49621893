// The traffic display's formatting (with the time given per call), the decoding of typed
// escapes, the send history and the ring of formatted entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/comm_traffic.h"

namespace {

// One call to the formatter. The table below also uses direction 3, for a peer change, which shows
// nothing and does not break a run of received text.
struct SCall {
    std::string text;
    int direction; // 0 sent, 1 received, 2 mark
    double time;
};

struct SFormatCase {
    const char* name;
    double quietGap;
    STrafficModes modes;
    std::vector<SCall> calls;
    std::string shown;
};

// Received bytes come one call per byte, as the port's read thread makes them.
std::vector<SCall> Received(const std::string& bytes, double time) {
    std::vector<SCall> calls;
    for (const char c : bytes) calls.push_back({std::string(1, c), 1, time});
    return calls;
}

// The formatter remembers what came before, so the order of the calls decides where headers
// appear. Text is added only when Format returns true, since out may otherwise still hold the text
// of an earlier call.
std::string Shown(CTrafficFormatter& formatter, const STrafficModes& modes, const std::vector<SCall>& calls) {
    std::string shown, out;
    for (const SCall& call : calls) {
        uint32_t colour = 0;
        if (formatter.Format(call.text, call.direction, call.time, modes, out, colour)) shown += out;
    }
    return shown;
}

TEST(TrafficFormatterTest, ShowsTrafficAsTheTableSays) {
    // The flags are positional: code mode, hex, time of day, new-line mode. Hex is set together
    // with code mode here.
    const STrafficModes plain{}, newLine{false, false, false, true}, code{true, false, false, false},
        codeHex{true, true, false, false}, time{false, false, true, false};
    // After the first call, a header needs a change of direction, a mark or a quiet time above
    // quietGap: with 0.5, bytes 0.2 s apart share one and bytes 0.6 s apart do not, while 0.1
    // splits the 0.2 s pair. In new-line mode the break after CR waits for the next byte, because
    // an LF still belongs to the same line. The time 5 * 3600 + 7.125 is 18007.125 s, shown as
    // 05:00:07.125.
    const std::vector<SFormatCase> cases = {
        {"CR LF in new-line mode", 0.5, newLine, Received("OK\r\n", 100), "\r\nRx: OK\\013\\010\r\n"},
        {"CR then a byte in new-line mode", 0.5, newLine, Received("A\rB", 100), "\r\nRx: A\\013\r\nB"},
        {"CR LF without new-line mode", 0.5, plain, Received("A\r\n", 100), "\r\nRx: A\\013\\010"},
        {"backslash doubled", 0.5, plain, Received("a\\b", 100), "\r\nRx: a\\\\b"},
        {"backslash in code mode", 0.5, code, Received("\\", 100), "\r\nRx: \\092"},
        {"backslash in hex code mode", 0.5, codeHex, Received("\\", 100), "\r\nRx: \\x5C"},
        {"hex code mode", 0.5, codeHex, Received("AB", 100), "\r\nRx: \\x41\\x42"},
        {"high byte", 0.5, plain, Received("\xff", 100), "\r\nRx: \\255"},
        {"0.2 s apart in the pane", 0.5, plain, {{"a", 1, 100}, {"b", 1, 100.2}}, "\r\nRx: ab"},
        {"0.6 s apart in the pane", 0.5, plain, {{"a", 1, 100}, {"b", 1, 100.6}}, "\r\nRx: a\r\nRx: b"},
        {"0.2 s apart in a dialog", 0.1, plain, {{"a", 1, 100}, {"b", 1, 100.2}}, "\r\nRx: a\r\nRx: b"},
        {"sent right after received", 0.5, plain, {{"a", 1, 100}, {"hi", 0, 100.01}, {"b", 1, 100.02}},
         "\r\nRx: a\r\nTx: hi\r\nRx: b"},
        {"two sent texts", 0.5, plain, {{"a", 0, 100}, {"b", 0, 100.01}}, "\r\nTx: ab"},
        {"a mark forces a header", 0.5, plain, {{"a", 0, 100}, {"", 2, 100.01}, {"b", 0, 100.02}},
         "\r\nTx: a\r\nTx: b"},
        {"peer change shows nothing", 0.5, plain, {{"a", 1, 100}, {"", 3, 100.01}, {"b", 1, 100.02}},
         "\r\nRx: ab"},
        {"time of day", 0.5, time, {{"x", 1, 5 * 3600 + 7.125}}, "\r\nRx (05:00:07.125): x"},
    };
    for (const SFormatCase& c : cases) {
        // A fresh formatter per case, so that no direction or time carries over from the case
        // before.
        CTrafficFormatter formatter(c.quietGap);
        EXPECT_EQ(Shown(formatter, c.modes, c.calls), c.shown) << c.name;
    }
}

TEST(TrafficFormatterTest, HeadersSetTheColour) {
    for (const bool dark : {false, true}) {
        CTrafficFormatter formatter(0.5);
        formatter.SetWhiteOnBlack(dark);
        std::string out;
        // Starts at a value that is none of the expected colours, so the first check shows that
        // Format wrote it.
        uint32_t colour = 7;
        ASSERT_TRUE(formatter.Format("a", 1, 10, {}, out, colour));
        EXPECT_EQ(colour, TrafficRgb(0, 128, 0));
        ASSERT_TRUE(formatter.Format("b", 1, 10.1, {}, out, colour));
        EXPECT_EQ(colour, TrafficRgb(0, 128, 0)) << "continued text keeps its colour";
        // Only 0.1 s later, but the direction changed, so a new header picks the sent colour. That
        // one depends on the background; the received green does not.
        ASSERT_TRUE(formatter.Format("c", 0, 10.2, {}, out, colour));
        EXPECT_EQ(colour, dark ? TrafficRgb(0, 255, 255) : TrafficRgb(0, 0, 128));
    }
}

TEST(TypedEscapesTest, DecodesAsTyped) {
    // Incomplete escapes stay as typed. A decoded backslash is not read again: \x5C013 gives a
    // backslash and the text 013. Decimal codes wrap at 256, so \300 gives 300 - 256 = 44, which
    // is 0x2c.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ABC\\013", "ABC\r"},
        {"\\x4", "\\x4"},
        {"1\\2", "1\\2"},
        {"\\\\013", "\\013"},
        {std::string("\\000"), std::string(1, '\0')},
        {"\\x0D\\x0a", "\r\n"},
        {"a\\nb\\Rc\\td", "a\nb\rc\td"},
        {"\\x5C013", "\\013"},
        {"\\300", "\x2c"},
        {"end\\", "end\\"},
    };
    for (const auto& [typed, sent] : cases) EXPECT_EQ(DecodeTypedEscapes(typed), sent) << typed;
}

TEST(SendHistoryTest, KeepsTheNewestHundredAndWalksThem) {
    CSendHistory history;
    std::string shown = "x";
    EXPECT_FALSE(history.Up(shown));
    for (int i = 1; i <= 101; ++i) history.Add("line " + std::to_string(i));
    ASSERT_EQ(history.Size(), 100u);
    EXPECT_EQ(history.At(0), "line 101");
    EXPECT_EQ(history.At(99), "line 2") << "the 101st line pushes out the oldest";

    ASSERT_TRUE(history.Up(shown));
    EXPECT_EQ(shown, "line 101");
    history.Up(shown);
    EXPECT_EQ(shown, "line 100");
    history.Down(shown);
    EXPECT_EQ(shown, "line 101");
    history.Down(shown);
    EXPECT_EQ(shown, "");
    history.Down(shown);
    EXPECT_EQ(shown, "") << "stays below the newest";
    for (int i = 0; i < 150; ++i) history.Up(shown);
    EXPECT_EQ(shown, "line 2") << "stops at the oldest";
    history.Add("new");
    history.Up(shown);
    EXPECT_EQ(shown, "new") << "adding forgets the position";
}

double g_now = 0;
// The clock is a plain function pointer, so its time lives in a global. It stays at 0 here, so no
// quiet gap ever arises and only the first entry gets a header.
double FakeClock() { return g_now; }

TEST(TrafficMonitorTest, FullRingDropsItsOldestEntry) {
    CCommTrafficMonitor monitor(0.5);
    monitor.SetClock(&FakeClock);
    std::vector<CCommTrafficMonitor::SEntry> entries;
    CCommTrafficMonitor::OnTraffic("ignored", 1, &monitor);
    EXPECT_EQ(monitor.Take(entries), 0u) << "no window: calls are ignored";

    monitor.SetAttached(true);
    for (int i = 0; i < 2500; ++i) CCommTrafficMonitor::OnTraffic(std::string(1, 'a' + i % 26), 1, &monitor);
    const size_t n = monitor.Take(entries);
    ASSERT_EQ(n, CCommTrafficMonitor::kSlots - 1);
    // The first entries (with the header) were dropped; the newest is last.
    EXPECT_EQ(entries[n - 1].text, std::string(1, 'a' + 2499 % 26));
    // Of calls 0 to 2499 the last 1999 remain, so the oldest kept is call 501, and 501 % 26 = 7
    // gives 'h'. It is the bare letter because the header went with call 0.
    EXPECT_EQ(entries[0].text, std::string(1, 'a' + (2500 - 1999) % 26));
    EXPECT_EQ(monitor.Take(entries), 0u);

    CCommTrafficMonitor::OnTraffic("z", 1, &monitor);
    monitor.Drop();
    EXPECT_EQ(monitor.Take(entries), 0u);
}

} // namespace
