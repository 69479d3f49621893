// How failures reach the user of a program without windows: the alert drain to a stream
// and the fatal message.
#include "core/alert_printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/alert.h"
#include "core/alert_queue.h"
#include "core/fatal_message.h"
#include "core/time_text.h"

namespace {

// A pipe whose write end is a stream for the printer.
class CPipe {
public:
    CPipe() {
        int fds[2] = {-1, -1};
        if (pipe(fds) == 0) {
            m_read = fds[0];
            m_stream = fdopen(fds[1], "w");
        }
    }
    ~CPipe() {
        if (m_stream) std::fclose(m_stream);
        if (m_read >= 0) close(m_read);
    }
    std::FILE* Stream() const { return m_stream; }

    // Reads until `count` lines came or nothing more comes within the bound.
    std::string ReadLines(int count) {
        while (std::count(m_text.begin(), m_text.end(), '\n') < count) {
            pollfd ready{m_read, POLLIN, 0};
            if (poll(&ready, 1, 20000) != 1) break;
            char buffer[1024];
            const ssize_t n = read(m_read, buffer, sizeof buffer);
            if (n <= 0) break;
            m_text.append(buffer, static_cast<size_t>(n));
        }
        return m_text;
    }

private:
    int m_read = -1;
    std::FILE* m_stream = nullptr;
    std::string m_text;
};

TEST(AlertPrinter, TheTimerDrainsAlertsWithTheirTimesAndPlainLinesAsTheyAre) {
    DrainAlertQueue();
    CPipe pipe;
    CAlertPrinter printer(pipe.Stream(), 20);
    const double time = 1.7e9 + 0.25;
    PostAlertText("Device lost", time, 1);
    PostAlertText("a print line", 32768, 0);
    // No stop: the timer thread alone writes them.
    const std::string expected = FormatTimeLocale(time) + "  Device lost\na print line\n";
    EXPECT_EQ(pipe.ReadLines(2), expected);

    // What is posted last is written by the stop.
    PostAlertText("Closing", time, 1);
    printer.Stop();
    EXPECT_EQ(pipe.ReadLines(3), expected + FormatTimeLocale(time) + "  Closing\n");
    EXPECT_TRUE(DrainAlertQueue().empty());
}

// Report lines (unflagged, their value a time) are written with their time; a carriage
// return, alone or before a line feed, becomes a line end, and none ends an entry twice.
TEST(AlertPrinter, ReportLinesHaveTheirTimesAndEveryLineBreakIsALine) {
    DrainAlertQueue();
    const double time = 1.7e9 + 0.25;
    const std::string stamp = FormatTimeLocale(time);
    PostReportText("Stats for: x\r# of points: 4\r", time);
    PostReportText("Stats for: x\r# of points: 4\r", time); // a report again is not dropped
    PostAlertText("E1 lost\r\nretrying", time, 1);
    PostAlertText("a\rb\n", 32768, 0);
    const std::string report = stamp + "  Stats for: x\n# of points: 4\n";
    EXPECT_EQ(CAlertPrinter::FormatEntries(DrainAlertQueue()),
              report + report + stamp + "  E1 lost\nretrying\na\nb\n");
}

TEST(FatalMessage, GoesToTheShellsHandlerThenClosesOrIsPostedWithoutOne) {
    DrainAlertQueue();
    std::vector<std::string> shown;
    int closes = 0;
    SetFatalMessageHandler([&](const std::string& text) { shown.push_back(text); });
    SetMainFrameCloseHandler([&] { ++closes; });
    FatalMessageAndClose("No device files");
    FatalMessageAndClose(""); // shows nothing, still closes
    EXPECT_EQ(shown, std::vector<std::string>{"No device files"});
    EXPECT_EQ(closes, 2);
    EXPECT_TRUE(DrainAlertQueue().empty());

    SetFatalMessageHandler({});
    SetMainFrameCloseHandler({});
    FatalMessageAndClose("Nobody listens");
    const auto alerts = DrainAlertQueue();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, "Nobody listens");
    EXPECT_EQ(closes, 2);
}

} // namespace
