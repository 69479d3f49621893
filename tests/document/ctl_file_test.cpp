// The ".ctl" file: golden bytes of a new document, round trips, older versions, bad input,
// and the program run on a document.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "alarms/alarm_list.h"
#include "alarms/pid_list.h"
#include "channels/channel.h"
#include "channels/channel_list.h"
#include "channels/conversion_list.h"
#include "connector/nubravor.h"
#include "core/object_registry.h"
#include "document/connection.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "logging/logging.h"
#include "logging/logging_list.h"
#include "pages/page.h"
#include "platform/archive.h"
#include "platform/install_folder.h"
#include "sequences/sequence_list.h"
#include "core/alert_queue.h"
#include "tests/document/document_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Answers whether needle occurs and, if asked, where. When it does not occur the position is the
// haystack's size, so callers assert the result before using it.
bool Contains(const Bytes& haystack, const Bytes& needle, size_t* at = nullptr) {
    auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end());
    if (at) *at = static_cast<size_t>(it - haystack.begin());
    return it != haystack.end();
}

// One page as stored after its class record or tag. The last number is 1 for "Page_0" alone, the
// page that is shown when the document is opened again.
Bytes PageBytes(const std::string& name, const std::string& key, uint32_t initial) {
    return CBytes().U16(0).U32(3).Text(name).U32(500).Text(key).U32(0xFFFFFF).U32(initial);
}

// The build's top folder: the test program lies in its "tests" folder.
std::string BinaryDir() {
    // The environment variable wins, for a test program that does not lie in the build's own
    // "tests" folder.
    if (const char* dir = std::getenv("KV_TEST_BINARY_DIR")) return dir;
    char buffer[4096] = {};
    // readlink writes no terminator and answers -1 on failure, so the length is taken from n, and
    // a failure gives an empty path.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string self(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    // "/build/tests/prog" becomes "/build/tests/..", which names the build's top folder.
    return self.substr(0, self.rfind('/')) + "/..";
}

std::string ProgramPath() {
    return BinaryDir() + "/kelvara";
}

// Copying the bytes avoids reading a double from an unaligned address. The caller makes sure that
// eight bytes follow the offset.
double ReadDouble(const Bytes& bytes, size_t at) {
    double d;
    std::memcpy(&d, bytes.data() + at, 8);
    return d;
}

class CtlFileTest : public ::testing::Test {
protected:
    // Safe mode and the cloud connector outlive a document by design: a file may turn on
    // the one and start the other, so each case leaves the process as it found it.
    void SetUp() override { m_wasSafe = IsSafeMode(); }
    // Runs after a failed case too, so a connector started by a file or a safe mode it turned on
    // does not reach the next case.
    void TearDown() override {
        QKV_shutdown();
        SetSafeMode(m_wasSafe);
    }

    CTempDir m_dir;
    CObjectRegistry m_registry;
    bool m_wasSafe = false;
    // The name is appended without a separator, so the temporary folder's path has to end in a
    // slash.
    std::string Path(const std::string& name) { return m_dir.Path() + name; }
    // Fields 42 to 45 end the file: two doubles, the cloud block, the reboot flag.
    static size_t VersionOffset(const Bytes& file) {
        // The cloud block of a document with default settings: two 4-byte numbers, the default
        // host twice with a length byte each, and one byte for the empty connector id. With other
        // settings the offset would be wrong.
        const size_t cloud = 4 + 2 * (1 + std::string(kNubravaDefaultHost).size()) + 4 + 1;
        // Counted back from the end: 4 bytes of reboot flag, the cloud block, then the two
        // doubles. The result is where the first of them, the version, starts.
        return file.size() - 4 - cloud - 16;
    }
};

TEST_F(CtlFileTest, NewDocumentGoldenBytesAndVersionSteps) {
    CControlDoc doc;
    doc.OnNewDocument();
    ASSERT_TRUE(doc.OnSaveDocument(Path("a.ctl")));
    const Bytes first = ReadFile(Path("a.ctl"));
    // Version, save-with-history, auto-persist, then the connection list: two
    // connections, "V" first.
    const Bytes head = CBytes().U32(29).U32(0).U32(0).U16(2).NewClass("CVConnection");
    ASSERT_GE(first.size(), head.size());
    // The sizes are asserted first, because the range compared here must not run past the end of a
    // short file.
    EXPECT_EQ(Bytes(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
    size_t local = 0;
    // The position of the second connection's class record is kept to show below that the pages
    // come after the connections.
    ASSERT_TRUE(Contains(first, CBytes().NewClass("CLConnection").Get(), &local));

    // The eleven pages, the first with its class record, the others with its tag; then the
    // web settings, the password, the runtime window, the empty logging array and the
    // reserved fields 23 and 24.
    size_t pages = 0;
    ASSERT_TRUE(Contains(first, CBytes().U16(11).NewClass("CPage").Get(), &pages));
    EXPECT_GT(pages, local);
    CBytes expected;
    expected.U16(11).NewClass("CPage").Add(PageBytes("Page_0", "0", 1));
    // The second page's tag follows directly on the first page's bytes.
    const size_t tagAt = pages + expected.Get().size();
    ASSERT_LT(tagAt + 2, first.size());
    // The tag's value depends on what the archive stored before, so it is read from the file, low
    // byte first, and then reused for the other pages.
    const uint16_t tag = static_cast<uint16_t>(first[tagAt] | (first[tagAt + 1] << 8));
    EXPECT_EQ(tag & 0x8000, 0x8000) << "a class already written";
    for (int i = 1; i <= 9; ++i)
        expected.U16(tag).Add(PageBytes("Page_" + std::to_string(i), std::to_string(i), 0));
    // The eleventh page: one with the class record, nine numbered ones in the loop, and this one.
    expected.U16(tag).Add(PageBytes("Scratch", "S", 0));
    expected.U32(0)
        .Text("")
        .Text("index.html")
        .Text("")
        .Text("")
        .U16(80)
        .U32(10)
        .U32(800)
        .U32(600)
        .U32(0)
        .U32(75);
    expected.Text("").U32(0).U32(0).U16(0).U32(0).U32(0).U32(0);
    const Bytes& want = expected.Get();
    ASSERT_GE(first.size(), pages + want.size());
    EXPECT_EQ(Bytes(first.begin() + static_cast<std::ptrdiff_t>(pages),
                    first.begin() + static_cast<std::ptrdiff_t>(pages + want.size())),
              want);
    // The first save stores version 1.0 and the second adds 0.01. The comparison below allows for
    // rounding, as 1.01 has no exact binary form.
    EXPECT_EQ(ReadDouble(first, VersionOffset(first)), 1.0);

    ASSERT_TRUE(doc.OnSaveDocument(Path("b.ctl")));
    const Bytes second = ReadFile(Path("b.ctl"));
    EXPECT_DOUBLE_EQ(ReadDouble(second, VersionOffset(second)), 1.01);
}

TEST_F(CtlFileTest, FailedSaveReportsAndLeavesNothingHalfWritten) {
    CControlDoc doc;
    doc.OnNewDocument();
    // The flag is set by hand so that it can be seen to survive the failed saves and to be cleared
    // by the one that works.
    doc.SetModifiedFlag();
    DrainAlertQueue();
    std::string error;
    // The folder "missing" does not exist, so there is no place to write to; this save fails
    // earlier than the one onto a folder further down.
    EXPECT_FALSE(doc.OnSaveDocument(Path("missing/a.ctl"), &error));
    EXPECT_FALSE(error.empty());
    // A folder cannot be replaced by the file: the write is complete, the move fails.
    ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
    EXPECT_FALSE(doc.OnSaveDocument(Path("folder"), &error));
    // One alert for each failed save, even though the caller also received the error text.
    EXPECT_EQ(DrainAlertQueue().size(), 2u);
    EXPECT_TRUE(doc.IsModified());
    ASSERT_TRUE(doc.OnSaveDocument(Path("a.ctl")));
    EXPECT_FALSE(doc.IsModified());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
        names.push_back(entry.path().filename().string());
    // The order in which a directory is listed is not defined, so the names are sorted before they
    // are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.ctl", "folder"})) << "no temporary file is left";
}

TEST_F(CtlFileTest, SavingThroughALinkReplacesItsTargetKeepingItsMode) {
    CControlDoc doc;
    doc.OnNewDocument();
    ASSERT_TRUE(doc.OnSaveDocument(Path("plant.ctl")));
    // The mode is set explicitly, so that the check at the end does not depend on the umask of
    // whoever runs the test.
    ASSERT_EQ(chmod(Path("plant.ctl").c_str(), 0640), 0);
    // The link's target is relative and is resolved from the link's own folder, not from the
    // current directory.
    ASSERT_EQ(symlink("plant.ctl", Path("link.ctl").c_str()), 0);
    // A changed port tells the second save's contents from the first's.
    doc.m_nWebPort = 8099;
    ASSERT_TRUE(doc.OnSaveDocument(Path("link.ctl")));
    struct stat st {};
    // lstat looks at the link itself, while the stat below follows it to the target. A save that
    // replaced the link with a plain file would fail here.
    ASSERT_EQ(lstat(Path("link.ctl").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(Path("plant.ctl").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    doc.OnCloseDocument();
    CControlDoc reopened;
    // Opened by the target's own name, so the new port proves that the bytes went there and not to
    // the link.
    ASSERT_TRUE(reopened.OnOpenDocument(Path("plant.ctl")));
    EXPECT_EQ(reopened.m_nWebPort, 8099);
}

TEST_F(CtlFileTest, LoadedDocumentSavesTheSameBytesButVersionAndTime) {
    Bytes first;
    {
        CControlDoc doc;
        doc.OnNewDocument();
        doc.m_nWebPort = 8081;
        doc.m_strFullPassword = "full";
        doc.m_bDisableReboot = 0;
        // These texts fix the size of the cloud block, which the offset further down is computed
        // from.
        doc.GetNubravaObject().SetSettings("abc", "h", "hn", 81);
        ASSERT_TRUE(doc.OnSaveDocument(Path("a.ctl")));
        first = ReadFile(Path("a.ctl"));
        doc.OnCloseDocument();
    }
    CControlDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Path("a.ctl")));
    EXPECT_EQ(doc.m_nWebPort, 8081);
    EXPECT_EQ(doc.m_strFullPassword, "full");
    EXPECT_EQ(doc.m_bDisableReboot, 0);
    EXPECT_EQ(doc.GetNubravaObject().GetConnectorId(), "abc");
    EXPECT_EQ(doc.GetNubravaObject().GetPort(), 81u);
    EXPECT_EQ(doc.GetPageCount(), 11u);
    // Of the eleven pages one is shown after opening, the one stored with 1 as its last number.
    ASSERT_EQ(doc.GetShownPages().size(), 1u);
    EXPECT_EQ(doc.GetShownPages()[0]->GetName(), "Page_0");
    ASSERT_TRUE(doc.OnSaveDocument(Path("b.ctl")));
    const Bytes second = ReadFile(Path("b.ctl"));
    ASSERT_EQ(first.size(), second.size());
    // The same count from the end as in VersionOffset, with this document's cloud block: 17 bytes
    // for two 4-byte numbers and "abc", "h" and "hn", each with its length byte.
    const size_t tail = first.size() - 4 - (4 + 2 + 1 + 2 + 4 + 4) - 16;
    for (size_t i = 0; i < first.size(); ++i) {
        // The 16 skipped bytes are the version and the time, which change with a save. Any other
        // difference means that a field was lost or altered between loading and saving.
        if (i < tail || i >= tail + 16) {
            ASSERT_EQ(first[i], second[i]) << "byte " << i;
        }
    }
    EXPECT_DOUBLE_EQ(ReadDouble(second, tail), 1.01);
}

TEST_F(CtlFileTest, VersionOneKeepsSettingsAndGetsLocal) {
    CControlDoc doc;
    doc.OnNewDocument();
    // Values set before opening show which fields an old file leaves alone and which ones it
    // resets.
    doc.m_nWebPort = 8080;
    doc.m_strDocumentPassword = "secret";
    SetChannelPersistPath("/elsewhere/");
    // Version 1, then an empty connection list (count 0, a number and the name "Local"), then an
    // empty page array. The file ends there, so it holds no web settings.
    WriteFile(Path("v1.ctl"), CBytes().U32(1).U16(0).U32(1).Text("Local").U16(0));
    ASSERT_TRUE(doc.OnOpenDocument(Path("v1.ctl")));
    EXPECT_EQ(doc.m_nWebPort, 8080);
    // Unlike the port, the password and the persist path are not carried over from the previous
    // document.
    EXPECT_EQ(doc.m_strDocumentPassword, "");
    EXPECT_EQ(GetChannelPersistPath(), GetInstallationFolder() + "Persist/");
    std::vector<std::string> names;
    doc.GetConnectionList().GetConnectionNames(names);
    // The file lists no connections, yet both standard ones are there after opening.
    EXPECT_EQ(names, (std::vector<std::string>{"V", "Local"}));
}

TEST_F(CtlFileTest, BadFilesLeaveANewDocument) {
    Bytes good;
    {
        CControlDoc doc;
        doc.OnNewDocument();
        ASSERT_TRUE(doc.OnSaveDocument(Path("a.ctl")));
        good = ReadFile(Path("a.ctl"));
        doc.OnCloseDocument();
    }
    // Truncated; and a page array holding a class this program does not know.
    WriteFile(Path("short.ctl"),
              Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)));
    // The file is well formed up to the page array, so it is the unknown class name that makes the
    // load fail.
    WriteFile(Path("class.ctl"), CBytes().U32(1).U16(0).U32(1).Text("Local").U16(1).NewClass("CNoSuchThing"));
    for (const char* name : {"short.ctl", "class.ctl", "missing.ctl"}) {
        CControlDoc doc;
        doc.OnNewDocument();
        // A port other than the default shows that a failed open starts a new document: 80 is
        // expected afterwards, not 1234.
        doc.m_nWebPort = 1234;
        std::string error;
        EXPECT_FALSE(doc.OnOpenDocument(Path(name), &error)) << name;
        EXPECT_FALSE(error.empty());
        // The loading flag and the format version are shared by the whole process. After
        // "class.ctl", which declares version 1, the version must be 29 again, or later archive
        // work would go by the old format.
        EXPECT_FALSE(IsDocumentLoading());
        EXPECT_EQ(GetDocumentFormatVersion(), 29u);
        EXPECT_EQ(doc.GetPageCount(), 11u) << name;
        EXPECT_EQ(doc.m_nWebPort, 80) << name;
    }
}

TEST_F(CtlFileTest, ProgramRunsDocumentUntilTerminated) {
    {
        CControlDoc doc;
        doc.OnNewDocument();
        ASSERT_TRUE(doc.OnSaveDocument(Path("run.ctl")));
        doc.OnCloseDocument();
    }
    int out[2];
    // The child's standard output goes through this pipe, so the parent can wait for its message
    // instead of sleeping for a guessed time.
    ASSERT_EQ(pipe(out), 0);
    const std::string program = ProgramPath();
    const std::string file = Path("run.ctl");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], 1);
        execl(program.c_str(), program.c_str(), file.c_str(), static_cast<char*>(nullptr));
        // Reached when execl fails. _exit skips the exit handlers and buffered output that the
        // child inherited from the test program.
        _exit(127);
    }
    // The parent has to give up its write end: otherwise, if the child died without a word, read
    // would wait for ever instead of answering 0.
    close(out[1]);
    // The program says it runs once the document is open; the read blocks until then.
    char buffer[64] = {};
    // One byte less than the buffer is read, so the zero at its end stays and the text can be used
    // as a string.
    const ssize_t n = read(out[0], buffer, sizeof buffer - 1);
    close(out[0]);
    ASSERT_GT(n, 0);
    EXPECT_NE(std::string(buffer).find("running"), std::string::npos);
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The program must handle SIGTERM and leave by itself with status 0; being killed by the
    // signal would make WIFEXITED false.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Runs a tool of the build with its output to a file; answers its exit status.
int RunTool(const std::string& tool, const std::vector<std::string>& args, const std::string& output) {
    std::string command = tool;
    for (const std::string& arg : args)
        command += " '" + arg + "'";
    // Standard error joins the same file, so an unexpected message breaks a comparison of the
    // output.
    command += " > '" + output + "' 2>&1";
    const int status = std::system(command.c_str());
    // A tool that did not exit normally, for example one ended by a signal, answers -1, which no
    // caller expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CtlFileTest, KvevalOpensRunsAndEvaluatesInADocument) {
    const std::string kveval = BinaryDir() + "/kveval";
    {
        CControlDoc doc;
        doc.OnNewDocument();
        ASSERT_TRUE(doc.OnSaveDocument(Path("k.ctl")));
        doc.OnCloseDocument();
    }
    // The file stops after its second field, so opening it runs out of bytes.
    WriteFile(Path("bad.ctl"), CBytes().U32(29).U32(0));
    EXPECT_EQ(RunTool(kveval, {"-d", Path("k.ctl"), "--run", "0.1", "1+1"}, Path("out.txt")), 0);
    const Bytes out = ReadFile(Path("out.txt"));
    // The whole output is compared: the document's run must add nothing to the expression's value.
    EXPECT_EQ(std::string(out.begin(), out.end()), "2\n");
    // A document that cannot be opened gives status 1, with its name in the message.
    EXPECT_EQ(RunTool(kveval, {"-d", Path("bad.ctl"), "1"}, Path("err.txt")), 1);
    const Bytes err = ReadFile(Path("err.txt"));
    EXPECT_NE(std::string(err.begin(), err.end()).find("bad.ctl"), std::string::npos);
}

// The tool may meet a document that a running program has open and drives a plant with:
// it opens it as safe mode does, so that nothing of it starts by itself, unless asked to
// open it as the program does.
TEST_F(CtlFileTest, KvevalStartsTheDocumentsOwnRunsOnlyWhenAsked) {
    const std::string log = Path("log.csv");
    {
        CControlDoc doc;
        doc.OnNewDocument();
        CConnection* local = nullptr;
        {
            // The connection list's lock is held while the connection is looked up.
            CSingleLock lock(&doc.GetConnectionList().GetLock(), true);
            ASSERT_TRUE(doc.GetConnectionList().FindConnection("Local", local));
        }
        CLoggingList& sets = local->GetLoggingList();
        ASSERT_TRUE(sets.AddSet("Log"));
        CLogging& set = *sets.FindSet("Log");
        CChannelSpecifier entry;
        // The channel is added through the set's own expression member, so the text is written as
        // it would be in a formula.
        entry.SetText("AddChannel(\"Level\")");
        CValue ignored;
        std::string error;
        ASSERT_TRUE(set.GetMember(entry, ignored, error)) << error;
        // The set is saved with its automatic start on. Whether it then runs depends on how the
        // document is opened, which is what the two cases compare.
        set.EditSettings([&](SLoggingSettings& s) {
            s.AutoStart = 1;
            s.FileName = log;
        });
        ASSERT_TRUE(doc.OnSaveDocument(Path("plant.ctl")));
        doc.OnCloseDocument();
    }
    // Each case pairs an option with the three printed lines and whether a log file appears.
    // AddValue prints an empty line either way, so the file is what tells whether the reading was
    // taken.
    const struct {
        const char* option; // or null
        const char* out; // safe mode, the set running, AddValue's empty value
        bool logged;
    } cases[] = {
        {nullptr, "1\n0\n\n", false},
        {"--auto-start", "0\n1\n\n", true},
    };
    const std::string kveval = BinaryDir() + "/kveval";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option ? c.option : "no option");
        // A log left by an earlier round would make the existence check meaningless.
        std::filesystem::remove(log);
        std::vector<std::string> args = {"-d", Path("plant.ctl")};
        if (c.option) args.push_back(c.option);
        // A reading the set takes only while it runs; the tool's end writes it.
        for (const char* expression : {"System.SafeMode", "Logging.Log.Running", "Logging.Log.AddValue(\"Level\", 7)"})
            args.push_back(expression);
        EXPECT_EQ(RunTool(kveval, args, Path("out.txt")), 0);
        const Bytes out = ReadFile(Path("out.txt"));
        EXPECT_EQ(std::string(out.begin(), out.end()), c.out);
        EXPECT_EQ(std::filesystem::exists(log), c.logged);
        if (c.logged) {
            const Bytes rows = ReadFile(log);
            const std::string text(rows.begin(), rows.end());
            // The last row ends with the added 7, written with six decimals and a CR LF line end.
            EXPECT_TRUE(text.ends_with("7.000000\r\n")) << text;
        }
    }
    // Wrong usage has its own status, 2, apart from the 1 given for a document that fails to open.
    EXPECT_EQ(RunTool(kveval, {"--auto-start", "1"}, Path("out.txt")), 2) << "the option needs a document";
}

// The folder macro has to be a string ending in a slash, since "ctl/" is appended directly.
std::string FixturePath(const std::string& name) {
    return std::string(KV_FIXTURE_DIR) + "ctl/" + name;
}

// Older and unusual files: what each version lacks keeps the previous document's values,
// except the password (empty), the safe-mode setting (0) and the persist path (default).
TEST_F(CtlFileTest, FixturesReadTheFieldsTheirVersionHolds) {
    // The values expected after opening. Those equal to the ones set in the loop (1111, 11, 9.0,
    // "prev", 81, "prevfull") mean that the file does not supply the field.
    struct Case {
        const char* file;
        uint16_t port;
        uint32_t runtimeWidth;
        const char* persist; // empty: the default
        double appVersion;
        const char* connector;
        uint32_t cloudPort;
        const char* fullPassword;
        bool alert;
    };
    // For example, "v3.ctl" brings a port but no window width, and "v23.ctl" brings the width,
    // persist path, version and full password but no cloud settings. The bad block costs the
    // version and cloud settings and raises an alert; version 30 also alerts, yet its fields are
    // read.
    const Case cases[] = {
        {"v1.ctl", 1111, 11, "", 9.0, "prev", 81, "prevfull", false},
        {"v3.ctl", 8000, 11, "", 9.0, "prev", 81, "prevfull", false},
        {"v23.ctl", 8000, 1024, "/data/persist/", 2.5, "prev", 81, "full", false},
        {"v27.ctl", 8000, 1024, "/data/persist/", 2.5, "conn27", 8027, "full", false},
        {"v29.ctl", 8000, 1024, "/data/persist/", 2.5, "conn28", 8028, "full", false},
        {"v29_block41.ctl", 8000, 1024, "/data/persist/", 2.5, "conn28", 8028, "full", false},
        {"v29_badblock41.ctl", 8000, 1024, "/data/persist/", 9.0, "prev", 81, "full", true},
        {"v30.ctl", 8000, 1024, "/data/persist/", 2.5, "conn28", 8028, "full", true},
        {"v29_modbus1.ctl", 8000, 1024, "/data/persist/", 2.5, "conn28", 8028, "full", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CControlDoc doc;
        doc.OnNewDocument();
        // These marks differ from what the fixtures hold, so a kept value cannot be mistaken for a
        // loaded one.
        doc.m_nWebPort = 1111;
        doc.m_nRuntimeWidth = 11;
        doc.m_dAppVersion = 9.0;
        doc.m_strDocumentPassword = "prevpw";
        doc.m_strFullPassword = "prevfull";
        doc.m_bLoadInSafeMode = 1;
        doc.GetNubravaObject().SetSettings("prev", "h", "hn", 81);
        // Alerts raised so far are dropped, so that the check below sees those of the opening
        // alone.
        DrainAlertQueue();
        // Taken after the new document was set up, so that the difference counts the rebuilds
        // caused by the opening.
        const uint32_t rebuilds = doc.GetTimingManager().GetRebuildCount();
        std::string error;
        // Opening succeeds even for the files that raise an alert: the alert is a warning, not a
        // failure.
        ASSERT_TRUE(doc.OnOpenDocument(FixturePath(c.file), &error)) << error;
        EXPECT_EQ(doc.m_nWebPort, c.port);
        EXPECT_EQ(doc.m_nRuntimeWidth, c.runtimeWidth);
        EXPECT_EQ(GetChannelPersistPath(),
                  *c.persist ? std::string(c.persist) : GetInstallationFolder() + "Persist/");
        EXPECT_EQ(doc.m_dAppVersion, c.appVersion);
        EXPECT_EQ(doc.GetNubravaObject().GetConnectorId(), c.connector);
        EXPECT_EQ(doc.GetNubravaObject().GetPort(), c.cloudPort);
        EXPECT_EQ(doc.m_strFullPassword, c.fullPassword);
        EXPECT_EQ(doc.m_strDocumentPassword, "");
        // It was 1 before, so 0 shows that the previous document's setting is not kept; with it
        // off, safe mode stays off and the timings are rebuilt once.
        EXPECT_EQ(doc.m_bLoadInSafeMode, 0);
        EXPECT_EQ(!DrainAlertQueue().empty(), c.alert);
        std::vector<std::string> names;
        doc.GetConnectionList().GetConnectionNames(names);
        EXPECT_EQ(names, (std::vector<std::string>{"V", "Local"}));
        EXPECT_FALSE(IsSafeMode());
        EXPECT_EQ(doc.GetTimingManager().GetRebuildCount(), rebuilds + 1);
        doc.OnCloseDocument();
    }
}

TEST_F(CtlFileTest, VersionBelowFourGetsLocalOnlyWhenMissing) {
    // A version-3 file whose connection list holds one linked instance and no "Local".
    CArchive ar;
    {
        CConnectionList list;
        auto remote = std::make_unique<CConnection>();
        remote->SetName("Remote");
        list.AddConnection(std::move(remote));
        // Storing a real list gives bytes in the current list format, which take the place of the
        // fixture's empty list.
        list.Serialize(ar);
    }
    const Bytes v3 = ReadFile(FixturePath("v3.ctl"));
    // The empty list in the fixture takes 12 bytes: a 2-byte count, a 4-byte number, and "Local"
    // with its length byte.
    const size_t emptyList = 2 + 4 + 6;
    Bytes file = CBytes().U32(3).Add(ar.TakeBytes());
    // Skips the fixture's 4 version bytes and its 12-byte list, then keeps the rest unchanged: 16
    // bytes are replaced in all.
    file.insert(file.end(), v3.begin() + 4 + emptyList, v3.end());
    WriteFile(Path("v3_remote.ctl"), file);

    CControlDoc doc;
    std::string error;
    ASSERT_TRUE(doc.OnOpenDocument(Path("v3_remote.ctl"), &error)) << error;
    std::vector<std::string> names;
    doc.GetConnectionList().GetConnectionNames(names);
    // "Local" is added after the connection that was read, and "V" is not added.
    EXPECT_EQ(names, (std::vector<std::string>{"Remote", "Local"}));
}

TEST_F(CtlFileTest, SafeModeSettingWithholdsTimingsButNotTheWebServer) {
    CControlDoc doc;
    // Counted before opening, so an unchanged number means that the opening rebuilt no timings.
    const uint32_t rebuilds = doc.GetTimingManager().GetRebuildCount();
    ASSERT_TRUE(doc.OnOpenDocument(FixturePath("v29_safe.ctl")));
    EXPECT_TRUE(IsSafeMode());
    EXPECT_EQ(doc.GetTimingManager().GetRebuildCount(), rebuilds);
    EXPECT_FALSE(doc.GetTimingManager().HasTimingGroups());

    doc.m_bWebActive = 1;
    doc.m_nWebPort = 0; // a port the system chooses, free whoever runs the test
    // The saved file no longer asks for safe mode, but opening it does not turn the process's safe
    // mode off: the rebuild count at the end is still the same.
    doc.m_bLoadInSafeMode = 0;
    ASSERT_TRUE(doc.OnSaveDocument(Path("web.ctl")));
    ASSERT_TRUE(doc.OnOpenDocument(Path("web.ctl")));
    EXPECT_TRUE(doc.IsWebServerRunning()) << "safe mode still starts the web server";
    EXPECT_EQ(doc.GetTimingManager().GetRebuildCount(), rebuilds);
}

// The document must already have its "Local" connection, from OnNewDocument or from opening a
// file; without it the null pointer would be dereferenced.
CConnection& Local(CControlDoc& doc) {
    CConnection* local = nullptr;
    doc.GetConnectionList().FindConnection("Local", local);
    return *local;
}

TEST_F(CtlFileTest, ChannelsAndConversionsSurviveSaveCloseAndOpen) {
    SetChannelPersistPath(m_dir.Path());
    {
        CControlDoc doc;
        doc.OnNewDocument();
        // Set again after OnNewDocument, so that the temporary folder is the path in force when
        // the values are persisted and the document is saved.
        SetChannelPersistPath(m_dir.Path());
        Local(doc).GetChannelList().AddChannelsFromText("Flow,1,0,0,7\r\nLevel,1,0,0,8", "Local");
        Local(doc).GetConversionList().Add("Twice", "Value * 2");
        CChannel* flow = nullptr;
        ASSERT_TRUE(Local(doc).GetChannelList().FindChannel("Flow", flow));
        // Well above the three values added below, so all three can be kept and are expected back.
        flow->PersistAmount = 100;
        for (int i = 1; i <= 3; ++i) {
            CValue value;
            value.SetNumber(i, 1.7e9 + i);
            flow->AddToHistory(value, 1, &Local(doc));
        }
        ASSERT_TRUE(doc.OnSaveDocument(Path("plant.ctl")));
        // The document is closed before another one opens the file, so that the count at the end
        // comes from disk.
        doc.OnCloseDocument();
    }
    CControlDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Path("plant.ctl")));
    EXPECT_EQ(Local(doc).GetChannelList().GetCount(), 2u);
    int index = -1;
    EXPECT_TRUE(Local(doc).GetConversionList().FindByName("Twice", index));
    CChannel* flow = nullptr;
    ASSERT_TRUE(Local(doc).GetChannelList().FindChannel("Flow", flow));
    EXPECT_EQ(flow->PersistAmount, 100u);
    EXPECT_EQ(flow->GetPersistCount(), 3) << "the persist file is found again";
}

// The channels' order is the document's: it comes back as it was saved, into a new
// document and into one that holds the same channels in another order.
TEST_F(CtlFileTest, ChannelsComeBackInTheirSavedOrder) {
    // Reads the names by index, which is the list's own order.
    const auto names = [](CControlDoc& doc) {
        std::vector<std::string> listed;
        CChannelList& list = Local(doc).GetChannelList();
        for (size_t i = 0; i < list.GetCount(); ++i) {
            std::string name, specifier;
            list.GetChannelNameAndSpecifier(static_cast<int>(i), name, specifier);
            listed.push_back(name);
        }
        return listed;
    };
    // The names do not ascend, and their channels' last numbers run 3, 1, 2, 0, so a list sorted
    // by either on the way would not match.
    const std::vector<std::string> saved = {"Wave", "Slow", "Noise", "Added"};
    {
        CControlDoc doc;
        doc.OnNewDocument();
        Local(doc).GetChannelList().AddChannelsFromText("Wave,1,0,0,3\r\nSlow,1,0,0,1\r\nNoise,1,0,0,2\r\nAdded,1,0,0,0",
                                                        "Local");
        ASSERT_EQ(names(doc), saved);
        ASSERT_TRUE(doc.OnSaveDocument(Path("order.ctl")));
        doc.OnCloseDocument();
    }
    CControlDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Path("order.ctl")));
    EXPECT_EQ(names(doc), saved);
    doc.OnNewDocument();
    // Two of the saved channels, in the opposite order. If opening kept the places of channels
    // already present, "Added" would come first instead of last.
    Local(doc).GetChannelList().AddChannelsFromText("Added,1,0,0,0\r\nNoise,1,0,0,2", "Local");
    ASSERT_TRUE(doc.OnOpenDocument(Path("order.ctl")));
    EXPECT_EQ(names(doc), saved);
}

// A ".cfg" file: sequences, the timing manager's empty step, channels, conversions,
// alarms, the acquisition block, PID loops.
Bytes ConfigurationBytes(bool complete) {
    CArchive ar;
    CSequenceList sequences;
    sequences.Serialize(ar);
    CChannelList channels;
    channels.AddChannelsFromText("Flow,1,0,0,7", "Local");
    channels.Serialize(ar);
    // The incomplete file ends exactly after the channels, so a reader gets a whole channel list
    // and fails at the conversions.
    if (!complete) return ar.TakeBytes();
    CConversionList conversions;
    conversions.Add("Twice", "Value * 2");
    conversions.Serialize(ar);
    CAlarmList alarms;
    alarms.Serialize(ar);
    CDataAcquire acquire;
    acquire.Serialize(ar);
    CPIDList pids;
    pids.Serialize(ar);
    return ar.TakeBytes();
}

TEST_F(CtlFileTest, ConfigurationImportFillsTheLocalLists) {
    WriteFile(Path("old.cfg"), ConfigurationBytes(true));
    CControlDoc doc;
    // The document is used straight from its constructor: the import itself has to provide the
    // "Local" connection and the pages.
    DrainAlertQueue();
    ASSERT_TRUE(doc.OnOpenDocument(Path("old.cfg")));
    EXPECT_TRUE(DrainAlertQueue().empty());
    CChannel* flow = nullptr;
    EXPECT_TRUE(Local(doc).GetChannelList().FindChannel("Flow", flow));
    int index = -1;
    EXPECT_TRUE(Local(doc).GetConversionList().FindByName("Twice", index));
    EXPECT_EQ(doc.GetPageCount(), 11u) << "the import starts from a new document";
}

TEST_F(CtlFileTest, ConfigurationImportFailingHalfWayKeepsWhatItRead) {
    WriteFile(Path("half.cfg"), ConfigurationBytes(false));
    // The same complete bytes as in the successful import, so the suffix alone decides how the
    // file is read.
    WriteFile(Path("upper.CFG"), ConfigurationBytes(true));
    CControlDoc doc;
    DrainAlertQueue();
    // An import that breaks off still answers success. The alert reports the loss, and the
    // channels read before it stay.
    ASSERT_TRUE(doc.OnOpenDocument(Path("half.cfg")));
    EXPECT_FALSE(DrainAlertQueue().empty());
    CChannel* flow = nullptr;
    EXPECT_TRUE(Local(doc).GetChannelList().FindChannel("Flow", flow));
    int index = -1;
    // The file ended before the conversions, so none may appear.
    EXPECT_FALSE(Local(doc).GetConversionList().FindByName("Twice", index));

    // The suffix is compared exactly: this one is read as a document, and fails.
    EXPECT_FALSE(doc.OnOpenDocument(Path("upper.CFG")));
    // The channel from the import before is gone, since a failed opening leaves a new document
    // behind.
    EXPECT_FALSE(Local(doc).GetChannelList().FindChannel("Flow", flow));
}

} // namespace
