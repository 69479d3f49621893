/*
 * Checks a file-backed settings store, and the profile functions and environment helpers that go
 * with it, against real files. The usual pattern is to write through one store and read through a
 * second one on the same path, so that the answer has to come from the file and not from what the
 * first store holds. Damaged input is judged by three things together: what the call returns,
 * which files lie beside the original, and what was put in the alert queue. That queue is shared
 * by the whole process, so a test that counts alerts must start from an empty one. The concurrency
 * tests write one file from several stores, threads and processes, and look for lost values only
 * after all writers have finished.
 */
#include "platform/settings_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "platform/profile.h"
#include "core/alert_queue.h"
#include "tests/support/kept_state.h"
#include "tests/support/temp_dir.h"

// Handed to posix_spawn below, so that the started writers run with this process's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Gives an empty string both for an empty file and for one that cannot be opened, so a comparison
// with non-empty text also proves that the file exists.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the whole content. The stream is closed on return, so the text has reached the file
// before a store looks at it.
void WriteWholeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Files in `folder` whose names begin with `prefix`.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
    // Full paths in no particular order. They keep the spelling of `folder`, which lets callers
    // compare them with paths built as folder plus name.
    std::vector<std::string> found;
    // The iterator throws when the folder does not exist, so a caller that is not sure of the
    // folder has to check first, as MovedAside does.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path().string());
    return found;
}

class SettingsStoreTest : public testing::Test {
protected:
    // Alerts left by an earlier test would otherwise be counted by the tests here that expect
    // exactly one.
    void SetUp() override { DrainAlertQueue(); }

    // Must stay declared before m_file, whose initializer calls m_dir.Path(): members are
    // initialized in the order of declaration.
    CTempDir m_dir;
    // In a folder that does not exist yet: the first write creates it.
    std::string m_file = m_dir.Path() + "conf/machine.conf";
};

TEST_F(SettingsStoreTest, ValuesOfEveryTypeRoundTripThroughTheFile) {
    struct SCase {
        std::string key, name;
        SSettingValue value;
    };
    // All cases go into one file, so a badly escaped entry can also spoil its neighbours. Text
    // with an embedded zero byte is built with an explicit length, since a plain literal would end
    // at that byte.
    const std::vector<SCase> cases = {
        {"A", "Number", SSettingValue::Number(42)},
        {"A", "Largest", SSettingValue::Number(0xffffffffu)},
        {"A\\Sub", "Plain", SSettingValue::Text("Lang_ENG.dll")},
        {"A\\Sub", "Empty", SSettingValue::Text("")},
        {"A\\Sub", "Awkward", SSettingValue::Text("a\\b\nc\r\t=d [e] #f \x01 \xc3\xa9 end ")},
        {"A\\Sub", "Zero byte", SSettingValue::Text(std::string("x\0y", 3))},
        {"A", "Expandable", SSettingValue::ExpandText("%TEMP%\\logs")},
        {"A", "Bytes", SSettingValue::Binary({0x00, 0xff, 0x10, 0x0a})},
        {"A", "No bytes", SSettingValue::Binary({})},
        // Names the line format has to escape.
        {"A", "", SSettingValue::Number(1)},
        {"A\\Sub", "", SSettingValue::Text("")}, // the unnamed value of an existing key
        {"A", "[bracket", SSettingValue::Number(2)},
        {"A", "#hash", SSettingValue::Number(3)},
        {"A", ";semi", SSettingValue::Number(4)},
        {"A", "a=b", SSettingValue::Number(5)},
        {"A", " padded ", SSettingValue::Number(6)},
        {"A", "back\\slash\nnew line", SSettingValue::Number(7)},
        {"Odd ] key [", "x", SSettingValue::Number(8)},
    };
    {
        // The inner scope ends this store before the reader is created, so nothing but the file
        // carries the values over.
        CSettingsStore writer(m_file);
        for (const auto& c : cases)
            ASSERT_TRUE(writer.Write(c.key, c.name, c.value)) << c.name;
    }
    // A second store parses the file afresh.
    CSettingsStore reader(m_file);
    for (const auto& c : cases) {
        const auto read = reader.Read(c.key, c.name);
        // Has to be an ASSERT: the next line dereferences the optional, which is undefined when it
        // is empty.
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(*read, c.value) << c.name;
    }
}

TEST_F(SettingsStoreTest, KeysAndNamesAreMatchedWithoutCaseAndLaterWritesReplace) {
    CSettingsStore store(m_file);
    // Written with a leading and a trailing backslash; the reads below leave out both, change the
    // case or double a separator, and must still reach the same key.
    ASSERT_TRUE(
        store.Write("\\LocalMachine\\SOFTWARE\\Kelvara\\Control\\", "GridSize", SSettingValue::Number(5)));
    EXPECT_EQ(store.Read("localmachine\\software\\kelvara\\control", "GRIDSIZE"), SSettingValue::Number(5));
    EXPECT_EQ(store.Read("LocalMachine\\\\SOFTWARE\\Kelvara\\Control", "gridsize"), SSettingValue::Number(5));

    // Another spelling of the same value replaces it, even with another type.
    ASSERT_TRUE(
        store.Write("LOCALMACHINE\\software\\KELVARA\\control", "gridSIZE", SSettingValue::Text("x")));
    // Read through a fresh store, so the replacement is checked in the file and not just in the
    // memory of the store that made it.
    EXPECT_EQ(CSettingsStore(m_file).Read("LocalMachine\\SOFTWARE\\Kelvara\\Control", "GridSize"),
              SSettingValue::Text("x"));
    // A sub-key is a key of its own.
    EXPECT_FALSE(store.Read("LocalMachine\\SOFTWARE\\Kelvara\\Control\\Preferences", "GridSize"));
}

TEST_F(SettingsStoreTest, ReadingWhatWasNeverWrittenCreatesNothing) {
    CSettingsStore store(m_file);
    EXPECT_FALSE(store.Read("A", "Missing"));
    // Even the parent folder must still be absent, since only a write may create it.
    EXPECT_FALSE(fs::exists(m_dir.Path() + "conf"));

    ASSERT_TRUE(store.Write("A", "Present", SSettingValue::Number(1)));
    // From here the file exists, so the check is that failed lookups, of a name and of a key,
    // leave its bytes unchanged.
    const std::string before = ReadWholeFile(m_file);
    EXPECT_FALSE(store.Read("A", "Missing"));
    EXPECT_FALSE(store.Read("B", "Present"));
    EXPECT_EQ(ReadWholeFile(m_file), before);
}

TEST_F(SettingsStoreTest, TheFileIsReadableTextAndHandEditsAreSeen) {
    CSettingsStore store(m_file);
    ASSERT_TRUE(store.Write("SOFTWARE\\Kelvara\\Control", "GridFont", SSettingValue::Text("Mono\\Bold")));
    ASSERT_TRUE(store.Write("SOFTWARE\\Kelvara\\Control", "GridFontSize", SSettingValue::Number(8)));
    const std::string text = ReadWholeFile(m_file);
    // The leading line break pins the key to the start of a line. In the file a backslash is
    // doubled inside a text value but stays single in the key line, and a number is written as
    // eight hexadecimal digits, so 8 becomes 00000008.
    EXPECT_NE(
        text.find("\n[SOFTWARE\\Kelvara\\Control]\nGridFont=sz:Mono\\\\Bold\nGridFontSize=dword:00000008\n"),
        std::string::npos)
        << text;

    // An edit by another hand (CRLF line ends, comments, blank lines) is read on the
    // next read through the same store.
    WriteWholeFile(m_file, "; edited\r\n\r\n[SOFTWARE\\Kelvara\\Control]\r\nGridFontSize=dword:C\r\n"
                           "Data=hex:0102\r\n");
    // Numbers are hexadecimal and may be shorter than eight digits when read: C gives 12.
    EXPECT_EQ(store.Read("SOFTWARE\\Kelvara\\Control", "GridFontSize"), SSettingValue::Number(12));
    EXPECT_EQ(store.Read("SOFTWARE\\Kelvara\\Control", "Data"), SSettingValue::Binary({1, 2}));
    // The edit dropped this value; a store still answering from its earlier contents would find
    // it.
    EXPECT_FALSE(store.Read("SOFTWARE\\Kelvara\\Control", "GridFont"));
}

TEST_F(SettingsStoreTest, AFileThatCannotBeParsedIsMovedAsideAndNeverOverwritten) {
    const std::vector<std::string> badFiles = {
        "not a setting\n",
        "Orphan=dword:1\n",           // a value before any key
        "[K]\nN=dword:xyz\n",         // not a number
        "[K]\nN=dword:123456789\n",   // more than 32 bits
        "[K]\nN=sz:bad \\q escape\n", // unknown escape
        "[K]\nN=hex:abc\n",           // odd number of digits
        "[K]\nN=blob:00\n",           // unknown type
        "[K\nN=dword:1\n",            // unclosed key
    };
    // Each bad text gets its own folder, so the files and alerts counted below belong to this
    // round alone. Even rounds read first and odd rounds write first.
    for (size_t i = 0; i < badFiles.size(); ++i) {
        SCOPED_TRACE(badFiles[i]);
        CTempDir dir;
        const std::string file = dir.Path() + "machine.conf";
        WriteWholeFile(file, badFiles[i]);
        // Names the store might pick are taken already: they must survive untouched.
        const time_t now = ::time(nullptr);
        std::vector<std::string> taken;
        // Four seconds are covered, from one before `now` to two after, so that the clock may tick
        // between here and the moment the store picks a name. With now at 12:00:00 the names run
        // from 11:59:59 to 12:00:02, in local time.
        for (time_t t = now - 1; t <= now + 2; ++t) {
            struct tm parts {};
            ::localtime_r(&t, &parts);
            // The format yields 15 characters, eight for the date, a dash and six for the time,
            // plus the terminating zero.
            char stamp[32];
            std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
            taken.push_back(file + ".bad-" + stamp);
            WriteWholeFile(taken.back(), "earlier");
        }

        CSettingsStore store(file);
        // Reading or writing first: both set the file aside the same way.
        if (i % 2 == 0)
            EXPECT_FALSE(store.Read("K", "N"));
        else
            EXPECT_TRUE(store.Write("K", "Other", SSettingValue::Number(7)));

        // What remains after removing the names planted above is what the store itself created.
        std::vector<std::string> moved;
        for (const auto& path : FilesStartingWith(dir.Path(), "machine.conf.bad-"))
            if (std::find(taken.begin(), taken.end(), path) == taken.end()) moved.push_back(path);
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(ReadWholeFile(moved[0]), badFiles[i]);
        for (const auto& path : taken)
            EXPECT_EQ(ReadWholeFile(path), "earlier");

        const auto alerts = DrainAlertQueue();
        ASSERT_EQ(alerts.size(), 1u);
        // The alert has to name the file actually chosen, not just the original path, so that the
        // user can find the old settings.
        EXPECT_NE(alerts[0].text.find(moved[0]), std::string::npos) << alerts[0].text;
        EXPECT_NE(alerts[0].flag, 0);

        // Defaults from now on, and the store works again.
        EXPECT_FALSE(store.Read("K", "N"));
        // In the write-first rounds the new file already holds "Other", so this also writes to an
        // existing good file.
        ASSERT_TRUE(store.Write("K", "N", SSettingValue::Number(3)));
        EXPECT_EQ(CSettingsStore(file).Read("K", "N"), SSettingValue::Number(3));
        // Checked again after the later write, which must go to the new file and not to the copy
        // set aside.
        EXPECT_EQ(ReadWholeFile(moved[0]), badFiles[i]);
        EXPECT_TRUE(DrainAlertQueue().empty());
    }
}

// Neither kind can be read as a settings file, and a plain blocking open of a FIFO for reading
// would hang until a writer came. All four combinations of kind and first operation must therefore
// return promptly and end alike.
TEST_F(SettingsStoreTest, AFolderOrFifoInPlaceOfTheFileIsReportedAndSetAside) {
    for (const bool fifo : {false, true}) {
        for (const bool writeFirst : {false, true}) {
            SCOPED_TRACE(std::string(fifo ? "FIFO" : "folder") + (writeFirst ? ", written first" : ", read first"));
            CTempDir dir;
            const std::string file = dir.Path() + "user.conf";
            ASSERT_EQ(fifo ? ::mkfifo(file.c_str(), 0600) : ::mkdir(file.c_str(), 0700), 0);
            CSettingsStore store(file);
            if (writeFirst)
                EXPECT_TRUE(store.Write("K", "N", SSettingValue::Number(1)));
            else
                EXPECT_FALSE(store.Read("K", "N"));
            const auto moved = FilesStartingWith(dir.Path(), "user.conf.bad-");
            ASSERT_EQ(moved.size(), 1u);
            struct stat st {};
            ASSERT_EQ(::lstat(moved[0].c_str(), &st), 0);
            // The original object itself must have been moved: a copy made in its place would not
            // be a FIFO or a folder.
            EXPECT_TRUE(fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode));
            const auto alerts = DrainAlertQueue();
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_NE(alerts[0].text.find(moved[0]), std::string::npos) << alerts[0].text;
            EXPECT_NE(alerts[0].flag, 0);
            ASSERT_TRUE(store.Write("K", "N", SSettingValue::Number(3)));
            EXPECT_EQ(CSettingsStore(file).Read("K", "N"), SSettingValue::Number(3));
        }
    }
}

TEST_F(SettingsStoreTest, AFileThatCannotBeReadIsReportedOnceAndLeftAlone) {
    // A link that leads back to itself cannot be opened, even by the superuser.
    CTempDir dir;
    const std::string file = dir.Path() + "user.conf";
    // Target and link are the same path, so following it never ends and an open fails with ELOOP
    // whatever the permissions.
    ASSERT_EQ(::symlink(file.c_str(), file.c_str()), 0);
    CSettingsStore store(file);
    EXPECT_FALSE(store.Read("K", "N"));
    // Unlike with a file that can be read but not parsed, the write must fail here: the contents
    // are unknown, so nothing may replace them.
    EXPECT_FALSE(store.Write("K", "N", SSettingValue::Number(1)));
    EXPECT_FALSE(store.Read("K", "N"));
    const auto alerts = DrainAlertQueue();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].text.find("\"" + file + "\" cannot be read ("), std::string::npos) << alerts[0].text;
    EXPECT_NE(alerts[0].flag, 0);
    struct stat st {};
    // lstat looks at the link itself; stat would follow the loop and fail.
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)); // left as it was
    EXPECT_TRUE(FilesStartingWith(dir.Path(), "user.conf.bad-").empty());

    // Once it can be read again, a later failure is reported again.
    ASSERT_EQ(::unlink(file.c_str()), 0);
    // The successful access between the two failures is what makes the second one count as new.
    ASSERT_TRUE(store.Write("K", "N", SSettingValue::Number(2)));
    EXPECT_EQ(store.Read("K", "N"), SSettingValue::Number(2));
    ASSERT_EQ(::unlink(file.c_str()), 0);
    ASSERT_EQ(::symlink(file.c_str(), file.c_str()), 0);
    EXPECT_FALSE(store.Read("K", "N"));
    // The queue was drained after the first failure, so this counts the new report alone.
    EXPECT_EQ(DrainAlertQueue().size(), 1u);
}

TEST_F(SettingsStoreTest, ThreadsWritingAtOnceLoseNothing) {
    constexpr int kThreads = 8, kValues = 50;
    CSettingsStore shared(m_file);
    std::vector<std::thread> threads;
    // One slot per thread, sized before any thread starts, so the threads can count without a lock
    // and the vector never moves under them.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference and outlives them, as they are joined below.
        threads.emplace_back([&, t] {
            // Half the threads share one store, the others each open their own, as
            // separate parts of the program would.
            std::unique_ptr<CSettingsStore> own;
            CSettingsStore* store = &shared;
            if (t % 2 != 0) {
                own = std::make_unique<CSettingsStore>(m_file);
                store = own.get();
            }
            // Values are unique across threads because kValues stays below 1000: thread 3 writes
            // 3007 as its V7, so a value stored under the wrong key would show.
            for (int i = 0; i < kValues; ++i) {
                const std::string key = "Thread" + std::to_string(t);
                if (!store->Write(key, "V" + std::to_string(i),
                                  SSettingValue::Number(uint32_t(t * 1000 + i))))
                    ++failures[t];
                // Reads in between, so cached and re-read contents interleave with writes.
                if (store->Read(key, "V" + std::to_string(i)) !=
                    SSettingValue::Number(uint32_t(t * 1000 + i)))
                    ++failures[t];
            }
        });
    }
    // The failure counts and the file may be examined only after every thread has ended.
    for (auto& thread : threads)
        thread.join();

    CSettingsStore reader(m_file);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
        for (int i = 0; i < kValues; ++i)
            EXPECT_EQ(reader.Read("Thread" + std::to_string(t), "V" + std::to_string(i)),
                      SSettingValue::Number(uint32_t(t * 1000 + i)))
                << t << "/" << i;
    }
}

TEST_F(SettingsStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kValues = 100;
    const std::vector<std::string> prefixes = {"First", "Second"};
    std::vector<pid_t> children;
    for (const auto& prefix : prefixes) {
        const std::string count = std::to_string(kValues);
        // An argument list must end with a null pointer. The casts are there because posix_spawn
        // takes non-const strings, and `count` has to live until the call returns.
        std::vector<char*> args = {const_cast<char*>(KV_SETTINGS_WRITER), const_cast<char*>(m_file.c_str()),
                                   const_cast<char*>(prefix.c_str()), const_cast<char*>(count.c_str()),
                                   nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, KV_SETTINGS_WRITER, nullptr, nullptr, args.data(), environ), 0);
        children.push_back(pid);
    }
    // This process writes too, meanwhile.
    CSettingsStore store(m_file);
    // All three writers are expected to use the key "Shared" and differ only in the prefix of the
    // name, so each write has to preserve what the others put under the same key.
    for (int i = 0; i < kValues; ++i)
        EXPECT_TRUE(store.Write("Shared", "Parent" + std::to_string(i), SSettingValue::Number(uint32_t(i))));
    // Waiting comes before the final read, since a child may still be writing when the parent's
    // loop is done. A child killed by a signal fails the check as well as one with a non-zero exit
    // code.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    CSettingsStore reader(m_file);
    for (const std::string prefix : {"First", "Second", "Parent"})
        for (int i = 0; i < kValues; ++i)
            EXPECT_EQ(reader.Read("Shared", prefix + std::to_string(i)), SSettingValue::Number(uint32_t(i)))
                << prefix << i;
}

TEST(ExpandEnvironmentText, ReplacesSetNamesAndLeavesTheRest) {
    ::setenv("KV_EXPAND_A", "alpha", 1);
    ::setenv("KV_EXPAND_EMPTY", "", 1);
    ::unsetenv("KV_EXPAND_UNSET");
    // A percent sign that closes an unset name can still open the next one. In
    // "%KV_EXPAND_UNSET%KV_EXPAND_A%" the first name is left as it is, its second sign then pairs
    // with the last, and the result is "%KV_EXPAND_UNSETalpha". A variable set to nothing counts
    // as set and disappears.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"%KV_EXPAND_A%\\logs", "alpha\\logs"},
        {"x%KV_EXPAND_A%%KV_EXPAND_A%y", "xalphaalphay"},
        {"[%KV_EXPAND_EMPTY%]", "[]"},
        {"%KV_EXPAND_UNSET%", "%KV_EXPAND_UNSET%"},
        {"%KV_EXPAND_UNSET%KV_EXPAND_A%", "%KV_EXPAND_UNSETalpha"},
        {"100%", "100%"},
        {"100%%", "100%%"},
        {"%", "%"},
        {"$KV_EXPAND_A", "$KV_EXPAND_A"},
        {"", ""},
    };
    for (const auto& [text, expanded] : cases)
        EXPECT_EQ(ExpandEnvironmentText(text), expanded) << text;
}

TEST(SettingsConfigFolder, FollowsTheEnvironment) {
    const CKeptEnvironment config("KELVARA_CONFIG", "/some/where");
    const CKeptEnvironment xdg("XDG_CONFIG_HOME", std::nullopt);
    const CKeptEnvironment home("HOME", "/home/someone");
    EXPECT_EQ(CSettingsStore::ConfigFolder(), "/some/where/");
    // Taking away the stronger variable uncovers the next: KELVARA_CONFIG is used as the folder
    // itself, while XDG_CONFIG_HOME gets "kelvara/" and HOME gets ".config/kelvara/" appended. The
    // result ends with a slash in each case, which callers rely on when they append a file name.
    config.Set(std::nullopt);
    xdg.Set("/xdg");
    EXPECT_EQ(CSettingsStore::ConfigFolder(), "/xdg/kelvara/");
    xdg.Set(std::nullopt);
    EXPECT_EQ(CSettingsStore::ConfigFolder(), "/home/someone/.config/kelvara/");
}

// The user settings are the process's: each case starts without them and leaves them as it
// found them, without the copies of a bad file that it set aside.
class Profile : public testing::Test {
protected:
    // Removes only copies that were not there when the fixture was built, so those from before the
    // test survive.
    void TearDown() override {
        for (const std::string& moved : MovedAside())
            if (std::find(m_movedBefore.begin(), m_movedBefore.end(), moved) == m_movedBefore.end())
                fs::remove(moved);
    }
    // Checks for the folder first, because listing a missing one throws; no folder means no
    // copies.
    static std::vector<std::string> MovedAside() {
        const std::string folder = CSettingsStore::ConfigFolder();
        return fs::is_directory(folder) ? FilesStartingWith(folder, "user.conf.bad-") : std::vector<std::string>{};
    }

    CKeptFile m_user{CSettingsStore::ConfigFolder() + "user.conf"};
    // Taken while the fixture is constructed, before the test body can cause a file to be set
    // aside.
    const std::vector<std::string> m_movedBefore = MovedAside();
};

// The first calls find no user file and so must hand back the defaults passed in, or false for
// binary data, which has no default.
TEST_F(Profile, EntriesRoundTripInTheUserFileUnderTheProductKey) {
    EXPECT_EQ(GetProfileInt("Test", "Count", 17), 17);
    EXPECT_EQ(GetProfileString("Test", "Folder", "data"), "data");
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(GetProfileBinary("Test", "Placement", bytes));

    WriteProfileInt("Test", "Count", -5);
    WriteProfileString("Test", "Folder", "/var/data");
    WriteProfileBinary("Test", "Placement", {1, 2, 3});
    EXPECT_EQ(GetProfileInt("Test", "Count", 17), -5);
    EXPECT_EQ(GetProfileString("Test", "Folder", "data"), "/var/data");
    ASSERT_TRUE(GetProfileBinary("Test", "Placement", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));

    // Another type than asked for gives the default.
    EXPECT_EQ(GetProfileInt("Test", "Folder", 9), 9);
    // A number is not converted to text, nor text to a number: the stored type has to match the
    // function.
    EXPECT_EQ(GetProfileString("Test", "Count", "d"), "d");
    EXPECT_FALSE(GetProfileBinary("Test", "Count", bytes));

    // The user file, not the machine file, under "Kelvara\Test".
    EXPECT_EQ(CSettingsStore(CSettingsStore::ConfigFolder() + "user.conf").Read("Kelvara\\Test", "Count"),
              SSettingValue::Number(uint32_t(-5)));
    // Stored as an unsigned 32-bit number, -5 is 4294967291, and the cast back to int restores it.
    // The machine file must not have received the entry.
    EXPECT_FALSE(
        CSettingsStore(CSettingsStore::ConfigFolder() + "machine.conf").Read("Kelvara\\Test", "Count"));
}

TEST_F(Profile, AnUnreadableUserFileIsSetAsideWhileTheAlertReadsSettingsToo) {
    // Posting the alert may be the clock's first use, which reads and writes the
    // profile itself: that must not wait on the store that is reporting.
    const std::string file = CSettingsStore::ConfigFolder() + "user.conf";
    // The folder may not exist yet, and WriteWholeFile does not create it.
    std::filesystem::create_directories(CSettingsStore::ConfigFolder());
    WriteWholeFile(file, "garbage\n");
    // This fixture does not empty the queue in a SetUp of its own, so the test does it before the
    // one alert it counts.
    DrainAlertQueue();

    EXPECT_EQ(GetProfileInt("Test", "Count", 4), 4);
    const auto alerts = DrainAlertQueue();
    ASSERT_EQ(alerts.size(), 1u);
    const auto moved = FilesStartingWith(CSettingsStore::ConfigFolder(), "user.conf.bad-");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_NE(alerts[0].text.find(moved[0]), std::string::npos);
    EXPECT_EQ(ReadWholeFile(moved[0]), "garbage\n");

    // Writing after the bad file was moved starts a new user file, and the default of 4 must no
    // longer be returned.
    WriteProfileInt("Test", "Count", 6);
    EXPECT_EQ(GetProfileInt("Test", "Count", 4), 6);
}

} // namespace
