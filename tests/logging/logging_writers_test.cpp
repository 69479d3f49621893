// The file writers: the bytes of text and binary files from hand-made rows, the
// description file, AutoSplit names and closing, and failures.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/number_format.h"
#include "core/registry_settings.h"
#include "platform/install_folder.h"
#include "tests/logging/logging_fixture.h"

namespace {

// Binary mode keeps each "\r\n" as two bytes, so the tests can check line ends exactly. A file
// that can't be opened reads as an empty string, so an expected "" holds for an absent file as
// well as an empty one.
std::string ReadText(const std::string& name) {
    std::ifstream in(GetInstallationFolder() + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes the bytes as words of T in the machine's own byte order. The division drops a tail shorter
// than one word: 14 bytes read as double give one value. An empty file skips the copy, because
// data() may then be null.
template <class T> std::vector<T> ReadBinary(const std::string& name) {
    const std::string bytes = ReadText(name);
    std::vector<T> values(bytes.size() / sizeof(T));
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

TEST_F(LoggingWritersTest, TextRowsFormatNumbersQuoteTextsAndLeaveMissingCellsEmpty) {
    // Cells run row after row, as value, figures, kind and text, so eight cells under four names
    // make two rows. In the expected text a number shows one digit more than its figures: 123.456
    // with 6 becomes 123.4560, and 1.0 with 1 stays 1.0. A kNaN number cell leaves nothing between
    // its delimiters. The text holds double quotes, so it is wrapped in single ones.
    SetRows({"TheTime", "A", "B", "C"},
            {{1700000000.125, 12, kCellTime, ""}, {1.5, 6, kCellNumber, ""}, {123.456, 6, kCellNumber, ""},
             {0.000012345, 6, kCellNumber, ""},
             {1.0, 1, kCellNumber, ""}, {kNaN, 0, kCellNumber, ""}, {2.0, 1, kCellNumber, ""},
             {kNaN, 0, kCellText, "say \"hi\""}});
    Write([](SLoggingSettings& s) {
        s.FileName = "text.csv";
        s.CreateHeaderFile = 1;
    });
    EXPECT_EQ(ReadText("text.csv"), "TheTime,A,B,C\r\n1700000000.125,1.500000,123.4560,1.234500e-05\r\n"
                                    "1.0,,2.0,'say \"hi\"'\r\n");
    const std::string head = ReadText("text.csv.head");
    // For a text file, the Columns line carries the name line with its own "\r\n", and another
    // "\n" follows. That is where the blank line comes from; binary descriptions have none.
    EXPECT_NE(head.find("Type: ASCII Delimited\nNumber Columns: 4\nColumns: TheTime,A,B,C\r\n\n"
                        "Logging All Values: 1\nAlignment Threshold: 0\nAlign Mismatch Empty: 1\n"
                        "Logging Unconverted: 0\n"),
              std::string::npos)
        << head;

    // Appending writes no second name line; a tab delimiter; line breaks become blanks.
    SetRows({"A", "B"}, {{1, 1, kCellNumber, ""}, {kNaN, 0, kCellText, "two\r\nlines"}});
    WriteNew([](SLoggingSettings& s) { s.Delimiter = "tab"; });
    // The first cycle left 83 bytes: 15 for the names, 47 for the first row and 21 for the second.
    // What follows is the appended row alone. "\r" and "\n" each become a blank, which gives the
    // two blanks between the words.
    EXPECT_EQ(ReadText("text.csv").substr(83), "1.0\t\"two  lines\"\r\n");
}

TEST_F(LoggingWritersTest, BinaryWritersWriteTheirWordsAndDescribeTheirColumns) {
    const double t = 1700000123.25;
    SetRows({"TheTime", "A", "B"},
            {{t, 12, kCellTime, ""}, {-2.5, 4, kCellNumber, ""}, {kNaN, 0, kCellNumber, ""},
             {t + 1, 12, kCellTime, ""}, {7, 4, kCellNumber, ""}, {kNaN, 0, kCellText, "x"}});
    Write([](SLoggingSettings& s) {
        s.FileName = "d.bin";
        s.LoggingMethod = "Binary - 64 bit floating point";
        s.CreateHeaderFile = 1;
    });
    // This comparison works because kNaN is an ordinary large double that equals itself; a real
    // NaN would make the vectors differ. The missing number and the text cell both come out as
    // that marker.
    EXPECT_EQ(ReadBinary<double>("d.bin"), (std::vector<double>{t, -2.5, kNaN, t + 1, 7, kNaN}));
    EXPECT_NE(ReadText("d.bin.head").find("Columns: Time,A,B\n"), std::string::npos);
    // With the description removed, a cycle that wrote it again would show. The next Write changes
    // no setting, so its six words join the six already in the open file.
    std::remove((GetInstallationFolder() + "d.bin.head").c_str());
    Write([](SLoggingSettings&) {});
    EXPECT_EQ(ReadBinary<double>("d.bin").size(), 12u) << "the open file takes the next cycle";
    EXPECT_EQ(ReadText("d.bin.head"), "") << "described when it was opened";
    EXPECT_TRUE(AlertTexts().empty()) << "a text cell is 1e308 here, without an alert";

    SetRows({"TheTime", "A"}, {{t, 12, kCellTime, ""}, {-2.5, 4, kCellNumber, ""}});
    WriteNew([](SLoggingSettings& s) {
        s.FileName = "f13.bin";
        s.LoggingMethod = "Binary - 32 bit floating point";
        s.TimeSigFigs = 13;
    });
    // One float can't hold 1700000123.25, as neighbouring floats are 128 apart at that size. With
    // 13 figures the time is therefore split into 1700000000 and 123.25, which both fit exactly,
    // and the description counts three columns for two names.
    EXPECT_EQ(ReadBinary<float>("f13.bin"), (std::vector<float>{1700000000.0f, 123.25f, -2.5f}));
    EXPECT_NE(ReadText("f13.bin.head").find("Number Columns: 3\nColumns: TimeHi, TimeLo,A\n"), std::string::npos);
    WriteNew([](SLoggingSettings& s) {
        s.FileName = "f14.bin";
        s.TimeSigFigs = 14;
    });
    // With 14 figures the fraction gets a word of its own: 1700000000, 123 and 0.25.
    EXPECT_EQ(ReadBinary<float>("f14.bin"), (std::vector<float>{1700000000.0f, 123.0f, 0.25f, -2.5f}));

    SetRows({"TheTime", "A", "B"}, {{t, 12, kCellTime, ""}, {-2.5, 4, kCellNumber, ""}, {kNaN, 0, kCellNumber, ""}});
    WriteNew([](SLoggingSettings& s) {
        s.FileName = "i10.bin";
        s.LoggingMethod = "Binary - 32 bit unsigned integers";
        s.TimeSigFigs = 10;
    });
    // Ten figures keep whole seconds in one word, so the .25 is lost. The value -2.5 is cut to -2
    // and stored as its two's complement, 0xFFFFFFFE. A missing number becomes 0 here, which a
    // reader can't tell from a real zero.
    EXPECT_EQ(ReadBinary<uint32_t>("i10.bin"), (std::vector<uint32_t>{1700000123u, 0xFFFFFFFEu, 0}));
    WriteNew([](SLoggingSettings& s) {
        s.FileName = "i11.bin";
        s.TimeSigFigs = 11;
    });
    // From 11 figures on, a second word holds the fraction in billionths: 0.25 gives 250000000.
    EXPECT_EQ(ReadBinary<uint32_t>("i11.bin"), (std::vector<uint32_t>{1700000123u, 250000000u, 0xFFFFFFFEu, 0}));
    EXPECT_NE(ReadText("i11.bin.head").find("Columns: TimeHi, TimeLo,A,B\n"), std::string::npos);

    // A text cell in a 32-bit file: C1118, then the data-file alert; nothing written.
    SetRows({"A"}, {{kNaN, 0, kCellText, "x"}});
    // The method set for the integer files still applies, since an edit changes just the fields it
    // names and the others carry over between calls.
    WriteNew([](SLoggingSettings& s) { s.FileName = "text.bin"; });
    EXPECT_EQ(AlertTexts(), (std::vector<std::string>{
                                "C1118 String data not supported when using binary logging, use ASCII instead",
                                "C1013 Problem logging to data file: text.bin"}));
    EXPECT_EQ(ReadText("text.bin"), "");
}

TEST_F(LoggingWritersTest, AutoSplitNamesCountOnAndCloseAfterDataFileSizeRows) {
    // The file counter is kept in the registry under the set's name, so this name decides which
    // key is read below.
    m_set.SetName("MyLog");
    SetRows({"A"}, {{1, 1, kCellNumber, ""}, {2, 1, kCellNumber, ""}});
    const auto split = [](SLoggingSettings& s) {
        s.FileName = "log.csv";
        s.AutoSplit = 1;
        s.DataFileSize = 3;
        s.IncludeHeaders = 0;
    };
    // The row count is compared after a whole cycle is written, so a cycle isn't divided between
    // files and a file may exceed DataFileSize. Two rows are not more than 3 and the file stays
    // open; four are, so the third cycle starts file 2.
    Write(split);
    Write(split); // 4 rows: more than 3, so this file is closed
    Write(split);
    EXPECT_EQ(ReadText("log_00000001.csv"), "1.0\r\n2.0\r\n1.0\r\n2.0\r\n");
    EXPECT_EQ(ReadText("log_00000002.csv"), "1.0\r\n2.0\r\n");
    EXPECT_EQ(GetRegistryNumber("LoggingFileNumber_MyLog", 0, ""), 2);

    WriteNew([](SLoggingSettings& s) {
        s.FileName = "log.bin";
        s.LoggingMethod = "Binary - 64 bit floating point";
    });
    // The counter goes on from 2 although the method and the name have changed. Binary files take
    // the suffix after the whole name, extension included.
    EXPECT_EQ(ReadBinary<double>("log.bin_00000003"), (std::vector<double>{1, 2}));
}

TEST_F(LoggingWritersTest, AFileThatCannotBeOpenedIsReportedAndRestartOnErrorDecides) {
    SetRows({"A"}, {{1, 1, kCellNumber, ""}});
    // With RestartOnError as the fixture leaves it, the failure ends in an alert and the call
    // returns normally. Set to 0 below, the same failure leaves WriteFileRows as an exception,
    // which is why the test calls that method directly.
    Write([](SLoggingSettings& s) { s.FileName = "no/such/folder/x.csv"; });
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"C1013 Problem logging to data file: no/such/folder/x.csv"});
    m_set.EditSettings([](SLoggingSettings& s) { s.RestartOnError = 0; });
    EXPECT_ANY_THROW(m_set.GetCore()->WriteFileRows(m_set.GetSettings(), m_set.GetName()));
}

TEST_F(LoggingWritersTest, AWriteThatFailsPartWayIsCutBackToTheCycleBefore) {
    SetRows({"A"}, {{1, 1, kCellNumber, ""}, {2, 1, kCellNumber, ""}});
    const auto name = [](SLoggingSettings& s) {
        s.FileName = "cut.csv";
        s.IncludeHeaders = 0;
    };
    Write(name);
    // A file size limit lets the next cycle's write stop after five of its ten bytes.
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // The file holds ten bytes, "1.0\r\n2.0\r\n", so a limit of 15 leaves room for half of the
    // next cycle. Lowering just the soft limit lets the test raise it again without privileges.
    // SIGXFSZ has to be ignored, as its default action would end the process instead of letting
    // the write fail.
    small.rlim_cur = 15;
    setrlimit(RLIMIT_FSIZE, &small);
    Write(name);
    // The limit holds for the whole process, so it is put back before the checks and before
    // anything else writes a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"C1013 Problem logging to data file: cut.csv"});
    EXPECT_EQ(ReadText("cut.csv"), "1.0\r\n2.0\r\n");
    // The same rows go in again after the failure. The file ends at 20 bytes with no trace of the
    // five partial ones, so the cut came before the new rows were added.
    Write(name);
    EXPECT_EQ(ReadText("cut.csv"), "1.0\r\n2.0\r\n1.0\r\n2.0\r\n");
}

// Each keeps its rows whole; the file keeps the column names of the set that made it (the
// other appends to a file that exists), and one alert names both sets when the second
// opens the file.
TEST_F(LoggingWritersTest, TwoSetsWritingOneFileAddWholeCyclesAfterEachOther) {
    CLogging other;
    other.SetName("Other");
    m_set.SetName("First");
    const auto shared = [](SLoggingSettings& s) {
        s.FileName = "shared.csv";
        s.LoggingMethod = "ASCII Delimited";
        s.IncludeHeaders = 1;
        s.RefreshRate = 0;
    };
    other.EditSettings(shared);
    other.Start();
    // Fills a set's rows by hand with a single cell and writes them at once, so the order of
    // cycles between the two sets is fixed. Values, Figures, Kinds and Texts run in parallel, one
    // entry per cell, and Width is the number of cells in a row.
    const auto write = [&](CLogging& set, const std::string& column, double value) {
        SLoggingRows& rows = set.GetCore()->Rows;
        rows.Clear();
        rows.Names = {column};
        rows.Width = 1;
        rows.Values = {value};
        rows.Figures = {1};
        rows.Kinds = {kCellNumber};
        rows.Texts = {""};
        set.GetCore()->WriteFileRows(set.GetSettings(), set.GetName());
    };
    m_set.EditSettings(shared);
    write(m_set, "A", 1);
    EXPECT_TRUE(AlertTexts().empty());
    write(other, "B", 2);
    EXPECT_EQ(AlertTexts(),
              std::vector<std::string>{"Logging sets First and Other write to the same data file: " +
                                       GetInstallationFolder() + "shared.csv"});
    write(m_set, "A", 3);
    write(other, "B", 4);
    // The name B appears nowhere, as the second set found the file already there. The values
    // follow the order of the four calls.
    EXPECT_EQ(ReadText("shared.csv"), "A\r\n1.0\r\n2.0\r\n3.0\r\n4.0\r\n");
    // Reading the alerts also empties the list, so this shows that the later cycles did not repeat
    // the warning.
    EXPECT_TRUE(AlertTexts().empty());

    // Once the first has closed the file, the other holds it alone.
    m_set.GetCore()->CloseFile();
    // The second set closes too, so that its next write has to open the file again. Sharing is
    // noticed at an opening, and by then no other set holds the file.
    other.GetCore()->CloseFile();
    write(other, "B", 5);
    EXPECT_TRUE(AlertTexts().empty());
}

TEST_F(LoggingWritersTest, AFileWhoseNameNoLongerReachesItIsOpenedAgainOrReported) {
    const std::string folder = GetInstallationFolder() + "gone";
    std::filesystem::create_directories(folder);
    SetRows({"A"}, {{1, 1, kCellNumber, ""}});
    const auto name = [](SLoggingSettings& s) { s.FileName = "gone/x.csv"; };
    Write(name);

    // The file deleted: the next cycle writes into a new file of that name.
    std::filesystem::remove(folder + "/x.csv");
    // The set still has the deleted file open, and a plain write would succeed into a file that no
    // name reaches. The column names in the new file show that it was really opened afresh.
    Write(name);
    EXPECT_EQ(ReadText("gone/x.csv"), "A\r\n1.0\r\n");
    // Renamed away: the same.
    std::filesystem::rename(folder + "/x.csv", folder + "/old.csv");
    Write(name);
    EXPECT_EQ(ReadText("gone/x.csv"), "A\r\n1.0\r\n");
    EXPECT_TRUE(AlertTexts().empty());

    // The folder removed: each cycle reports that its rows went nowhere, until it is back.
    std::filesystem::remove_all(folder);
    // Two cycles show that the alert comes again for each lost cycle and not just for the first.
    for (int cycle = 0; cycle < 2; ++cycle) {
        Write(name);
        EXPECT_EQ(AlertTexts(), std::vector<std::string>{"C1013 Problem logging to data file: gone/x.csv"});
    }
    std::filesystem::create_directories(folder);
    // Nothing is restarted or set anew here: the next cycle opens the file by itself once the
    // folder exists.
    Write(name);
    EXPECT_EQ(ReadText("gone/x.csv"), "A\r\n1.0\r\n");
    EXPECT_TRUE(AlertTexts().empty());
}

TEST_F(LoggingWritersTest, AutoSplitPutsTheSuffixBeforeAnExtensionOfTheFileItself) {
    m_set.SetName("Suffixes");
    // The dot in this folder's name must not count as the start of an extension: "data.d/log" gets
    // its suffix at the very end.
    std::filesystem::create_directories(GetInstallationFolder() + "data.d");
    SetRows({"A"}, {{1, 1, kCellNumber, ""}});
    // The number in each expected name follows from its place in the list, so a case put in the
    // middle shifts all those after it. A leading dot, as in ".hidden", starts no extension.
    struct SCase {
        const char* fileName;
        const char* method;
        int useDate;
        const char* written; // the counter goes on from case to case
    } cases[] = {
        {"name.csv", "ASCII Delimited", 0, "name_00000001.csv"},
        {"data.d/log", "ASCII Delimited", 0, "data.d/log_00000002"},
        {"data.d/log.txt", "ASCII Delimited", 0, "data.d/log_00000003.txt"},
        {"noext", "ASCII Delimited", 0, "noext_00000004"},
        {".hidden", "ASCII Delimited", 0, ".hidden_00000005"},
        {"log.bin", "Binary - 64 bit floating point", 1, "log.bin_00000006"}, // the date is the text writer's
        {"log.f32", "Binary - 32 bit floating point", 0, "log.f32_00000007"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.fileName);
        WriteNew([&](SLoggingSettings& s) {
            s.FileName = c.fileName;
            s.LoggingMethod = c.method;
            s.AutoSplit = 1;
            s.UseDateInFileName = c.useDate;
        });
        EXPECT_TRUE(std::filesystem::exists(GetInstallationFolder() + c.written));
    }
    EXPECT_TRUE(AlertTexts().empty());
}

TEST_F(LoggingWritersTest, AutoSplitWithTheDateAppendsToTheFileOfThatSecond) {
    SetRows({"A"}, {{1, 1, kCellNumber, ""}});
    // Builds the name the writer should choose, from local time down to the second: 5 March 2024,
    // 14:07:09 gives "dated_240305_140709.csv".
    const auto stamp = [](time_t at) {
        struct tm local {};
        localtime_r(&at, &local);
        char text[32];
        strftime(text, sizeof text, "%y%m%d_%H%M%S", &local);
        return "dated_" + std::string(text) + ".csv";
    };
    // Files for this second and the next two hold a row already; the opening finds its own.
    const time_t now = time(nullptr);
    for (time_t at = now; at < now + 3; ++at)
        std::ofstream(GetInstallationFolder() + stamp(at), std::ios::binary) << "old\r\n";
    WriteNew([](SLoggingSettings& s) {
        s.FileName = "dated.csv";
        s.AutoSplit = 1;
        s.UseDateInFileName = 1;
    });
    int appended = 0;
    // The clock may pass into another second before the file is opened, so the test doesn't assume
    // which of the three was used. One must have gained the row and the other two must be
    // unchanged. An opening later than those three seconds would fail the count.
    for (time_t at = now; at < now + 3; ++at) {
        const std::string text = ReadText(stamp(at));
        if (text == "old\r\n1.0\r\n")
            ++appended;
        else
            EXPECT_EQ(text, "old\r\n") << stamp(at);
    }
    EXPECT_EQ(appended, 1) << "no column names in a file that was there";
}

TEST_F(LoggingWritersTest, ANewFileNameTakesTheCycleAfterTheOneThatSawIt) {
    SetRows({"A"}, {{1, 1, kCellNumber, ""}});
    // The returned edit keeps the pointer and not a copy of the text, which is fine for the string
    // literals passed below.
    const auto named = [](const char* name) {
        return [name](SLoggingSettings& s) {
            s.FileName = name;
            s.IncludeHeaders = 0;
        };
    };
    Write(named("first.csv"));
    Write(named("second.csv")); // still the open file, which is closed afterwards
    Write(named("second.csv"));
    // Of three cycles with one row each, the first two are in the old file and the third is in the
    // new one. A changed name therefore loses no row and writes none twice.
    EXPECT_EQ(ReadText("first.csv"), "1.0\r\n1.0\r\n");
    EXPECT_EQ(ReadText("second.csv"), "1.0\r\n");
}

TEST_F(LoggingWritersTest, FloatsWriteTheMissingMarkerAsInfinityAndNumbersRounded) {
    SetRows({"A", "B", "C", "D"},
            {{kNaN, 0, kCellNumber, ""}, {-1.5, 4, kCellNumber, ""}, {0.1, 4, kCellNumber, ""},
             {1e39, 4, kCellNumber, ""}});
    Write([](SLoggingSettings& s) {
        s.FileName = "inf.f32";
        s.LoggingMethod = "Binary - 32 bit floating point";
    });
    const std::vector<float> written = ReadBinary<float>("inf.f32");
    // The checks below index four elements, so a wrong size has to end the test here.
    ASSERT_EQ(written.size(), 4u);
    EXPECT_TRUE(std::isinf(written[0]) && written[0] > 0);
    EXPECT_EQ(written[1], -1.5f);
    EXPECT_EQ(written[2], 0.1f);
    // 1e39 lies above the largest float, about 3.4e38, and becomes infinity just as the missing
    // marker does. In such a file the two look the same.
    EXPECT_TRUE(std::isinf(written[3]) && written[3] > 0);
}

TEST_F(LoggingWritersTest, DescriptionFilesHoldEveryLine) {
    const double t = 1700000123.25;
    // The cases cover both shapes of the description. Logging all values lists the alignment
    // settings; otherwise the interval, taken from RefreshRate, and the snapshot setting stand in
    // their place. The 32-bit files count three columns because the time takes two words.
    struct SCase {
        const char* method;
        int allValues;
        int excelTime;
        std::string afterTime; // the file after its "Time: " line
    } cases[] = {
        {"ASCII Delimited", 1, 0,
         "Type: ASCII Delimited\nNumber Columns: 2\nColumns: TheTime,A\r\n\nLogging All Values: 1\n"
         "Alignment Threshold: 0.25\nAlign Mismatch Empty: 0\nLogging Unconverted: 1\n"},
        {"Binary - 64 bit floating point", 0, 1,
         "Type: Binary - 64 bit floating point\nNumber Columns: 2\nColumns: Time,A\nLogging All Values: 0\n"
         "Interval: 2.5\nSnapshot: 1\nLogging Unconverted: 1\n"},
        {"Binary - 32 bit floating point", 1, 0,
         "Type: Binary - 32 bit floating point\nNumber Columns: 3\nColumns: TimeHi, TimeLo,A\n"
         "Logging All Values: 1\nAlignment Threshold: 0.25\nAlign Mismatch Empty: 0\nLogging Unconverted: 1\n"},
        {"Binary - 32 bit unsigned integers", 0, 0,
         "Type: Binary - 32 bit unsigned integers\nNumber Columns: 3\nColumns: TimeHi, TimeLo,A\n"
         "Logging All Values: 0\nInterval: 2.5\nSnapshot: 1\nLogging Unconverted: 1\n"},
    };
    int n = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.method);
        SetRows({"TheTime", "A"}, {{t, 12, kCellTime, ""}, {1, 1, kCellNumber, ""}});
        const std::string file = "described" + std::to_string(n++);
        // The Time line holds the clock at the moment of writing, which can't be known exactly.
        // Readings of the clock before and after the write bound it.
        const double before = GetClockTime();
        WriteNew([&](SLoggingSettings& s) {
            s.FileName = file;
            s.LoggingMethod = c.method;
            s.CreateHeaderFile = 1;
            s.LoggingAllValues = c.allValues;
            s.ExcelTime = c.excelTime;
            s.AlignThreshold = 0.25;
            s.AlignMismatchEmpty = 0;
            s.RefreshRate = 2.5;
            s.Snapshot = 1;
            s.LogUnconverted = 1;
        });
        const double after = GetClockTime();
        const std::string head = ReadText(file + ".head");
        const size_t lineEnd = head.find('\n');
        ASSERT_NE(lineEnd, std::string::npos);
        ASSERT_EQ(head.rfind("Time: ", 0), 0u) << head;
        const std::string time = head.substr(6, lineEnd - 6);
        // The point and six digits make seven characters: for "12.345678" the size is 9 and the
        // point is at 2.
        EXPECT_EQ(time.size() - time.find('.'), 7u) << "six decimals: " << time;
        const double written = std::stod(time);
        // With ExcelTime set, the file shows the time as TimeToDate gives it, so the bounds go
        // through the same conversion. The 1e-6 allows for rounding to six decimals, which could
        // put the written time just outside them.
        const auto shown = [&](double at) { return c.excelTime ? TimeToDate(at) : at; };
        EXPECT_GE(written, shown(before) - 1e-6);
        EXPECT_LE(written, shown(after) + 1e-6);
        EXPECT_EQ(head.substr(lineEnd + 1), c.afterTime);
    }
    EXPECT_TRUE(AlertTexts().empty());
}

} // namespace
