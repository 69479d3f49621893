// A set's last rows: whichever road stops it, every reading it received is written to its
// file or table before that closes, each once, the last second's readings included.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "logging/logging_list.h"
#include "platform/event.h"
#include "tests/logging/logging_fixture.h"
#include "tests/support/odbc_sources.h"
#include "tests/support/temp_dir.h"

namespace {

// Readings 0, 1, ... one every 0.1 s: those up to now come before the set's last write
// cycle, which takes the ones older than a second; the rest arrive after it.
constexpr int kBeforeCycle = 31;
constexpr int kReadings = 36;

std::vector<double> AllReadings() {
    std::vector<double> values;
    for (int i = 0; i < kReadings; ++i)
        values.push_back(i);
    return values;
}

// The second cell of each row after the header line.
std::vector<double> FileColumn(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "TheTime,Level\r");
    std::vector<double> values;
    while (std::getline(in, line))
        values.push_back(std::stod(line.substr(line.find(',') + 1)));
    return values;
}

std::vector<double> TableColumn(const std::string& source) {
    std::vector<double> values;
    for (const auto& row : QueryOdbc(source, "SELECT Level FROM Log"))
        values.push_back(std::stod(row.at(0)));
    return values;
}

struct SRoad {
    const char* name;
    // Stops the set; may take the document down.
    std::function<void(std::unique_ptr<CControlDoc>& doc, CLoggingList& list, CLogging& set,
                       CEvent& lastSeen)>
        stop;
};

TEST(LoggingStop, EveryReadingReceivedBeforeAnyStopIsWrittenOnce) {
    const SRoad roads[] = {
        {"its Stop",
         [](std::unique_ptr<CControlDoc>&, CLoggingList&, CLogging& set, CEvent& lastSeen) {
             set.Stop();
             // The writer writes them on its own, without the set's threads stopping.
             EXPECT_TRUE(lastSeen.Wait(20000));
         }},
        {"the set deleted", [](std::unique_ptr<CControlDoc>&, CLoggingList& list, CLogging&,
                               CEvent&) { list.RemoveSet("Log"); }},
        {"a new document",
         [](std::unique_ptr<CControlDoc>& doc, CLoggingList&, CLogging&, CEvent&) { doc->OnNewDocument(); }},
        {"the document closed", [](std::unique_ptr<CControlDoc>& doc, CLoggingList&, CLogging&,
                                   CEvent&) { doc->OnCloseDocument(); }},
        {"the document destroyed",
         [](std::unique_ptr<CControlDoc>& doc, CLoggingList&, CLogging&, CEvent&) { doc.reset(); }},
    };
    CTempDir dir;
    COdbcSources sources;
    std::string why;
    // Every data source is written before the first connection. The driver manager keeps
    // what it read of a name, so a repeated run takes new names.
    static int runs = 0;
    const std::string prefix = "KvLast" + std::to_string(runs++) + "_";
    const bool sqlite = sources.AddSQLite(prefix + "0", why);
    for (size_t r = 1; sqlite && r < std::size(roads); ++r)
        ASSERT_TRUE(sources.AddSQLite(prefix + std::to_string(r), why)) << why;

    for (const bool database : {false, true}) {
        if (database && !sqlite) GTEST_SKIP() << why;
        for (size_t r = 0; r < std::size(roads); ++r) {
            SCOPED_TRACE(std::string(roads[r].name) + (database ? ", SQLite" : ", delimited file"));
            const std::string target =
                database ? prefix + std::to_string(r) : dir.Path() + std::to_string(r) + ".csv";
            auto doc = std::make_unique<CControlDoc>();
            doc->OnNewDocument();
            CConnection* local = nullptr;
            ASSERT_TRUE(doc->GetConnectionList().FindConnection("Local", local));
            CLoggingList& list = local->GetLoggingList();
            ASSERT_TRUE(list.AddSet("Log"));
            CLogging& set = *list.FindSet("Log");
            ASSERT_TRUE(Call(set, "AddChannel(\"Level\", 6)"));
            set.EditSettings([&](SLoggingSettings& s) {
                s.RefreshRate = 0; // the writer runs no cycle of its own: this test runs the last one
                s.ExcelTime = 0;
                s.Delimiter = ",";
                s.LoggingMethod = database ? "ODBC Database" : "ASCII Delimited";
                s.FileName = target;
                s.TableName = "Log";
            });
            CEvent lastSeen(true, false);
            set.SetRowSinkForTesting([&lastSeen](const SLoggingRows& rows) {
                if (std::find(rows.Values.begin(), rows.Values.end(), kReadings - 1) != rows.Values.end())
                    lastSeen.Set();
            });
            set.Start();
            const double now = GetClockTime();
            const auto receive = [&](int from, int to) {
                for (int i = from; i < to; ++i)
                    set.QueuePoint("Level", Point(i, now + 0.1 * (i - kBeforeCycle + 1)));
            };
            receive(0, kBeforeCycle);
            std::string error;
            ASSERT_TRUE(set.WriteCycle(error)) << error;
            receive(kBeforeCycle, kReadings);

            roads[r].stop(doc, list, set, lastSeen);
            doc.reset();
            EXPECT_EQ(database ? TableColumn(target) : FileColumn(target), AllReadings());
        }
    }
}

} // namespace
