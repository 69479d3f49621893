// "File": opening, reading and writing files by handle, delimited tables, folder lists and
// file management, as scripts call them through the document.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/document_state.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "tests/scripting/document_call_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The tests send script calls to the File object and compare the answers as text: empty for
// success without a value, "error: " and a message for a failure. Open returns a handle as text,
// which the later calls carry until Close, Abort or CloseAll ends it. Where the stored bytes
// matter, the tests write or read the file directly, past the File object, and close the handle
// first when they need the final content. The last test shares handles between threads.
const std::string kNotOpen = "error: F0015 File handle is invalid.  Use Open function to open a file first.";
const std::string kNotFound = "error: F0002 The file could not be located.";
const std::string kInvalid = "error: Invalid Parameter Specified";

class FileObjectTest : public CDocumentCallTest {
protected:
    // Joins the two parts without a separator, so the folder's path has to end with one.
    std::string Path(const std::string& name) const { return m_dir.Path() + name; }
    // Opens a file of the folder; the handle as text.
    std::string Open(const std::string& name, int read, int write, int append, int text) {
        // When opening fails, the error text comes back in place of a handle; callers that expect
        // a handle do not check it, and their next call fails instead.
        return Call("File.Open(\"" + Path(name) + "\", " + std::to_string(read) + ", " + std::to_string(write) +
                    ", " + std::to_string(append) + ", " + std::to_string(text) + ")");
    }
    void WriteBytes(const std::string& name, const std::string& bytes) const {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the script opens the file. Binary mode keeps CR and LF as given.
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string ReadBytes(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    CTempDir m_dir;
};

TEST_F(FileObjectTest, OpenModesCloseAndDelete) {
    EXPECT_EQ(Open("missing.txt", 1, 0, 0, 1), kNotFound);
    EXPECT_EQ(Call("File.Delete(\"" + Path("missing.txt") + "\")"), kNotFound);

    WriteBytes("a.txt", "old\n");
    std::string h = Open("a.txt", 1, 1, 0, 1); // emptied
    EXPECT_EQ(Call("File.Write(" + h + ", \"new\")"), "");
    EXPECT_EQ(Call("File.Close(" + h + ")"), "");
    EXPECT_EQ(Call("File.Close(" + h + ")"), kNotOpen);
    // In text mode Write adds a line end of its own, giving four bytes, which is the position the
    // append below starts from.
    EXPECT_EQ(ReadBytes("a.txt"), "new\n");

    h = Open("a.txt", 0, 1, 1, 0); // kept, written at its end
    EXPECT_EQ(Call("File.GetPosition(" + h + ")"), "4");
    EXPECT_EQ(Call("File.Write(" + h + ", \"xy\")"), "");
    // Binary mode adds no line end: 4 bytes kept and 2 written.
    EXPECT_EQ(Call("File.GetLength(" + h + ")"), "6");
    EXPECT_EQ(Call("File.GetFileName(" + h + ")"), "a.txt");
    EXPECT_EQ(Call("File.GetFileTitle(" + h + ")"), "a");
    EXPECT_EQ(Call("File.Abort(" + h + ")"), "");
    // Abort ends the handle, yet the bytes already written stay in the file.
    EXPECT_EQ(ReadBytes("a.txt"), "new\nxy");
    EXPECT_EQ(Call("File.Read(" + h + ", 1)"), kNotOpen);

    // Handles are unique among open files; CloseAll closes them all.
    const std::string first = Open("a.txt", 1, 0, 0, 0);
    const std::string second = Open("a.txt", 1, 0, 0, 0);
    EXPECT_NE(first, second);
    // Open files survive a new document.
    ASSERT_TRUE(m_doc.OnNewDocument());
    // Exactly the two handles opened above; the earlier ones were ended by Close and Abort.
    EXPECT_EQ(m_doc.GetFileObject().GetOpenFileCount(), 2u);
    EXPECT_EQ(Call("File.CloseAll()"), "");
    EXPECT_EQ(m_doc.GetFileObject().GetOpenFileCount(), 0u);

    EXPECT_EQ(Call("File.GetFileExists(\"" + Path("a.txt") + "\")"), "1");
    EXPECT_EQ(Call("File.Delete(\"" + Path("a.txt") + "\")"), "");
    EXPECT_EQ(Call("File.GetFileExists(\"" + Path("a.txt") + "\")"), "0");
}

TEST_F(FileObjectTest, ReadAndWriteInBothModes) {
    std::string h = Open("t.txt", 1, 1, 0, 1);
    Call("File.Write(" + h + ", \"abc\")");
    Call("File.Write(" + h + ", \"de\")");
    Call("File.SeekToBegin(" + h + ")");
    EXPECT_EQ(Call("File.Read(" + h + ")"), "abc");
    EXPECT_EQ(Call("File.Read(" + h + ")"), "de");
    // Reading at the end of the file answers an empty text and not an error.
    EXPECT_EQ(Call("File.Read(" + h + ")"), "");
    Call("File.Close(" + h + ")");
    EXPECT_EQ(ReadBytes("t.txt"), "abc\nde\n");

    WriteBytes("crlf.txt", "one\r\ntwo\r\n");
    h = Open("crlf.txt", 1, 0, 0, 1);
    // The CR is removed together with the LF.
    EXPECT_EQ(Call("File.Read(" + h + ")"), "one");
    EXPECT_EQ(Call("File.Read(" + h + ")"), "two");
    Call("File.Close(" + h + ")");

    h = Open("b.bin", 1, 1, 0, 0);
    Call("File.Write(" + h + ", \"abc\")");
    EXPECT_EQ(Call("File.GetLength(" + h + ")"), "3");
    Call("File.Write(" + h + ", \"defghij\")");
    Call("File.SeekToEnd(" + h + ")");
    // The file now holds the ten bytes "abcdefghij", so four back from the end is position 6, and
    // the read of 10 gets the four bytes that are left.
    Call("File.SeekRelative(" + h + ", -4)");
    EXPECT_EQ(Call("File.Read(" + h + ", 10)"), "ghij");
    EXPECT_EQ(Call("File.Read(" + h + ", 10)"), "");
    EXPECT_EQ(Call("File.Read(" + h + ", -1)"), kInvalid);
    Call("File.Seek(" + h + ", 1)");
    EXPECT_EQ(Call("File.Read(" + h + ", 2)"), "bc");
    // Reading and writing take turns without a seek in between.
    Call("File.Write(" + h + ", \"D\")");
    // The read of "bc" ended at position 3, so "D" replaces "d" there and the next read starts at
    // 4 with "e". A position lost between reading and writing would show here and in the final
    // bytes.
    EXPECT_EQ(Call("File.Read(" + h + ", 1)"), "e");
    Call("File.SetLength(" + h + ", 5)");
    EXPECT_EQ(Call("File.GetLength(" + h + ")"), "5");
    EXPECT_EQ(Call("File.Seek(" + h + ", -1)"), "error: F0009 There was an error trying to set the file pointer.");
    Call("File.Close(" + h + ")");
    EXPECT_EQ(ReadBytes("b.bin"), "abcDe");
}

// The numbers after the handle are the offset in a record, the record length, the bytes taken from
// each record, and a record limit where 0 means no limit.
TEST_F(FileObjectTest, ReadInterReadsSignedRecords) {
    WriteBytes("r.bin", std::string("\x01\x02\x03\x04\xC8\x06\x07\x08\x09\x0A", 10));
    const std::string h = Open("r.bin", 1, 0, 0, 0);
    // Ten bytes make two records of four and a rest of two, which still fills its row. Byte C8 is
    // 200 and is read as signed: 200 - 256 = -56.
    EXPECT_EQ(Call("File.ReadInter(" + h + ", 0, 4, 2, 0)"), "{{1, 2}, {-56, 6}, {9, 10}}");
    // The call before read to the end, yet this one finds bytes 1 and 5 of the file, so the offset
    // counts from the file's start and not from the current position.
    EXPECT_EQ(Call("File.ReadInter(" + h + ", 1, 4, 1, 2)"), "{2, 6}");
    // A record length of 0 gives a single record, here the byte at offset 2.
    EXPECT_EQ(Call("File.ReadInter(" + h + ", 2, 0, 1, 0)"), "3");
    EXPECT_EQ(Call("File.ReadInter(" + h + ", 0, 4, 0, 0)"), kInvalid);
    EXPECT_EQ(Call("File.ReadDelim(" + h + ", 0, \",\", Chr(10), 0)"),
              "error: F0017 File must be opened in text mode for this function.");
    const std::string t = Open("r.bin", 1, 0, 0, 1);
    EXPECT_EQ(Call("File.ReadInter(" + t + ", 0, 4, 2, 0)"),
              "error: F0016 File must be opened in binary mode for this function.");
}

// The same lines read alike whether they end in LF or CR LF.
TEST_F(FileObjectTest, ReadDelimMatrix) {
    // The first argument picks a column counted from 0, or all with -1; the optional last 1 keeps
    // the fields as text. The first line sets the number of columns. Values then fill the rows in
    // sequence, so after "4,5" the 7 of the next line completes the row and the gap moves to the
    // end, as NaN or an empty text. With the two-character delimiter the lines are not split at
    // all.
    const struct {
        const char* lines; // with "|" for a line end
        const char* arguments;
        const char* expected;
    } cases[] = {
        {"1,2,3|4,5,6|", "1, \",\", Chr(10), 0", "{2, 5}"},
        {"1,2,3|4,5,6|", "-1, \",\", Chr(10), 0", "{{1, 2, 3}, {4, 5, 6}}"},
        {"1,2,3|4,5,6|7,8|", "-1, \",\", Chr(10), 0", "{{1, 2, 3}, {4, 5, 6}, {7, 8, NaN}}"},
        {"1,2,3|4,5|7,8,9|", "-1, \",\", Chr(10), 0", "{{1, 2, 3}, {4, 5, 7}, {8, 9, NaN}}"},
        {"1,2,3|4,5,67", "-1, \",\", Chr(10), 0", "{{1, 2, 3}, {4, 5, 67}}"},
        {"a, b|c|", "-1, \",\", Chr(10), 0, 1", "{{\"a\", \" b\"}, {\"c\", \"\"}}"},
        {"1,,2|3,,4|", "-1, \",,\", Chr(10), 0, 1", "{\"1,,2\", \"3,,4\"}"},
        {"1,2|3|", "1, \",\", Chr(10), 0", "{2, NaN}"},
        {"", "-1, \",\", Chr(10), 0", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        for (const char* ending : {"\n", "\r\n"}) {
            std::string bytes = c.lines;
            // Searching again from the start is fine because neither line ending contains a bar,
            // so each pass removes one.
            for (size_t bar = bytes.find('|'); bar != std::string::npos; bar = bytes.find('|'))
                bytes.replace(bar, 1, ending);
            // The counter runs through both loops, so each of the 18 runs has a file of its own,
            // d0.txt to d17.txt.
            const std::string name = "d" + std::to_string(n++) + ".txt";
            WriteBytes(name, bytes);
            const std::string h = Open(name, 1, 0, 0, 1);
            EXPECT_EQ(Call("File.ReadDelim(" + h + ", " + c.arguments + ")"), c.expected)
                << c.lines << " " << c.arguments << (ending[0] == '\r' ? " CR LF" : " LF");
            Call("File.Close(" + h + ")");
        }
    }
}

// A line limit leaves the position after the last line returned.
TEST_F(FileObjectTest, ReadDelimGoesOnAfterTheLinesReturned) {
    std::string bytes;
    // Each line is five bytes, for example "0,x" with CR and LF, so two lines end at position 10.
    for (int i = 0; i < 5; ++i) bytes += std::to_string(i) + ",x\r\n";
    WriteBytes("p.txt", bytes);
    const std::string h = Open("p.txt", 1, 0, 0, 1);
    EXPECT_EQ(Call("File.ReadDelim(" + h + ", 0, \",\", Chr(10), 2)"), "{0, 1}");
    EXPECT_EQ(Call("File.GetPosition(" + h + ")"), "10");
    EXPECT_EQ(Call("File.ReadDelim(" + h + ", 0, \",\", Chr(10), 2)"), "{2, 3}");
    // One remaining line gives a plain value instead of a list, and after it the answer is empty.
    EXPECT_EQ(Call("File.ReadDelim(" + h + ", 0, \",\", Chr(10), 0)"), "4");
    EXPECT_EQ(Call("File.ReadDelim(" + h + ", 0, \",\", Chr(10), 0)"), "");
}

TEST_F(FileObjectTest, WriteDelimGoldenBytes) {
    const std::string h = Open("w.txt", 1, 1, 0, 1);
    EXPECT_EQ(Call("File.WriteDelim(" + h + ", {{1.5, 1e308}, {-2, 0.25}}, \",\", Chr(10))"), "");
    EXPECT_EQ(Call("File.WriteDelim(" + h + ", {{\"a,b\", \"c\"}}, \",\", Chr(10))"), "");
    // A delimiter of two characters is refused with an empty message, and the bytes checked below
    // show that nothing was written for it.
    EXPECT_EQ(Call("File.WriteDelim(" + h + ", {1}, \",,\", Chr(10))"), "error: ");
    const std::string b = Open("w.bin", 1, 1, 0, 0);
    EXPECT_EQ(Call("File.WriteDelim(" + b + ", {1}, \",\", Chr(10))"),
              "error: F0017 File must be opened in text mode for this function.");
    // Closes both files, so that the written bytes are on disk when they are compared.
    Call("File.CloseAll()");
    // 1e308 is written as NaN, and the delimiter inside "a,b" is dropped, so the text cannot split
    // into two columns when it is read back.
    EXPECT_EQ(ReadBytes("w.txt"), "1.5,NaN\n-2,0.25\nab,c\n");
}

TEST_F(FileObjectTest, ListsAndFolderMembers) {
    const std::string folder = Path("list");
    EXPECT_EQ(Call("File.MakeDirectory(\"" + folder + "\")"), "");
    EXPECT_EQ(Call("File.MakeDirectory(\"" + folder + "\")"), "error: C1125 Unable to create directory");
    std::ofstream(folder + "/one.dat") << "1";
    EXPECT_EQ(Call("File.CopyFile(\"" + folder + "/one.dat\", \"" + folder + "/two.dat\")"), "");
    // The final 1 makes an existing target an error. The copy above needed no such argument, as
    // its target did not exist.
    EXPECT_EQ(Call("File.CopyFile(\"" + folder + "/one.dat\", \"" + folder + "/two.dat\", 1)"),
              "error: C1122 Unable to copy file");
    EXPECT_EQ(Call("File.MoveFile(\"" + folder + "/two.dat\", \"" + folder + "/one.dat\")"),
              "error: C1121 Unable to move file");
    EXPECT_EQ(Call("File.MoveFile(\"" + folder + "/two.dat\", \"" + folder + "/three.dat\")"), "");
    EXPECT_EQ(Call("File.Rename(\"" + folder + "/missing\", \"" + folder + "/x\")"), kNotFound);

    CChannelSpecifier spec;
    spec.SetText("File.GetFileNameList(\"" + folder + "/*\")");
    CValue names;
    std::string error;
    // Fetched as a value and not as text, because the order of a folder's entries is not fixed and
    // the names have to be sorted before comparing.
    ASSERT_TRUE(DocumentGetGlobalMember(m_doc, spec, names, error));
    std::vector<std::string> list;
    ASSERT_TRUE(names.GetStringArray(list));
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<std::string>{".", "..", "one.dat", "three.dat"}));
    // The list of titles keeps the extensions, unlike GetFileTitle, which gives "a" for a.txt.
    // Both lists are compared in the folder's own order, so the unsorted value is used.
    EXPECT_EQ(Call("File.GetFileTitleList(\"" + folder + "/*\")"), names.FormatDisplay(-1, 0));
    // A single match comes back as plain text, not as a list of one.
    EXPECT_EQ(Call("File.GetFilePathList(\"" + folder + "/t*\")"), folder + "/three.dat");
    EXPECT_EQ(Call("File.GetFileNameList(\"" + folder + "/*.none\")"), "");

    EXPECT_EQ(Call("File.RemoveDirectory(\"" + folder + "\")"), "error: C1124 Unable to remove directory");
    // The free space differs between machines, so the test checks just that the answer does not
    // begin with "error".
    EXPECT_NE(Call("File.GetDiskFreeSpace(\"" + folder + "\")").rfind("error", 0), 0u);
    EXPECT_EQ(Call("File.GetDiskFreeSpace(\"" + folder + "/none\")"), "error: C1123 Unable to get disk space");

    // No main window: the dialogs are refused with the alert.
    DrainAlertQueue();
    EXPECT_EQ(Call("File.FileOpenDialog()"), "error: ");
    EXPECT_FALSE(DrainAlertQueue().empty());
}

TEST_F(FileObjectTest, MoveFileCrossesFileSystemsButNeverReplacesATarget) {
    struct stat here {}, shared {};
    // Both folders must be on different devices; on a single one a plain rename would do, and the
    // copying would go untested.
    if (::stat(m_dir.Path().c_str(), &here) != 0 || ::stat("/dev/shm", &shared) != 0 || here.st_dev == shared.st_dev)
        GTEST_SKIP() << "no /dev/shm on a file system of its own";
    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/dev/shm/kvmove-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string other = std::string(pattern) + "/";
    // Removes the second folder when the test is left, also when a failed ASSERT returns early;
    // m_dir does not cover it.
    const struct SRemove {
        std::string path;
        ~SRemove() { std::filesystem::remove_all(path); }
    } removeOther{other};
    const auto move = [this](const std::string& from, const std::string& to) {
        return Call("File.MoveFile(\"" + from + "\", \"" + to + "\")");
    };

    // The bytes, the mode and the modification time go along; the original goes.
    WriteBytes("a.dat", std::string(200000, 'a') + "end");
    ASSERT_EQ(::chmod(Path("a.dat").c_str(), 0640), 0);
    // The first entry is the access time, the second the modification time. The 250 nanoseconds
    // show whether the fraction of a second is kept as well.
    const timespec times[2] = {{1500000000, 0}, {1600000000, 250}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path("a.dat").c_str(), times, 0), 0);
    EXPECT_EQ(move(Path("a.dat"), other + "a.dat"), "");
    EXPECT_FALSE(std::filesystem::exists(Path("a.dat")));
    struct stat moved {};
    ASSERT_EQ(::stat((other + "a.dat").c_str(), &moved), 0);
    // The mask drops the file type bits and leaves the permissions, including the special bits.
    EXPECT_EQ(moved.st_mode & 07777, 0640u);
    EXPECT_EQ(moved.st_mtim.tv_sec, 1600000000);
    EXPECT_EQ(moved.st_mtim.tv_nsec, 250);
    std::ifstream in(other + "a.dat", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(200000, 'a') + "end");

    // Refusals leave both sides as they were.
    WriteBytes("b.dat", "bravo");
    ASSERT_EQ(::mkdir(Path("sub").c_str(), 0755), 0);
    const struct {
        std::string from;
        std::string to;
    } refused[] = {
        {Path("b.dat"), other + "a.dat"},        // an existing target over there
        {other + "a.dat", Path("b.dat")},        // and back here
        {Path("missing.dat"), other + "m.dat"},  // no source
        {Path("sub"), other + "sub"},            // a folder stays on its file system
        {Path("b.dat"), other + "none/b.dat"},   // no such folder over there
    };
    for (const auto& c : refused)
        EXPECT_EQ(move(c.from, c.to), "error: C1121 Unable to move file") << c.from << " -> " << c.to;
    EXPECT_EQ(ReadBytes("b.dat"), "bravo");
    EXPECT_TRUE(std::filesystem::is_directory(Path("sub")));
    std::vector<std::string> left;
    // A refused move that had begun to copy would leave a second entry here.
    for (const auto& entry : std::filesystem::directory_iterator(other)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"a.dat"}) << "no copy is left behind";
}

TEST_F(FileObjectTest, CallTips) {
    std::vector<std::string> names;
    m_doc.GetFileObject().GetFunctionNames("File.", names);
    ASSERT_EQ(names.size(), 33u);
    EXPECT_EQ(names.front(), "Open");
    EXPECT_EQ(names.back(), "MoveFile");
    CChannelSpecifier spec;
    spec.SetText("Close");
    std::string tip;
    // The specifier holds just the member name, without "File." in front.
    ASSERT_TRUE(m_doc.GetFileObject().GetMemberHelp(spec, tip));
    // The tip's last line is cut off before comparing, so its text is not checked here.
    EXPECT_EQ(tip.substr(0, tip.rfind('\n')), "Close(Handle)\n  Closes the file with the given handle");
}

TEST_F(FileObjectTest, RefusedInSafeMode) {
    SetSafeMode(true);
    EXPECT_EQ(Call("File.GetFileExists(\"/\")"), "error: Function / Object not available when in safe mode.");
}

// Two threads on separate handles and on one handle, one of them closing it while the
// other reads: each call either succeeds or finds the handle closed.
TEST_F(FileObjectTest, ThreadsShareHandles) {
    // 4000 bytes are enough for 1000 reads of four. The two threads on the shared handle make at
    // most 400 and the third makes 200, so no read reaches the end of the file.
    WriteBytes("s.bin", std::string(4000, 'x'));
    const std::string shared = Open("s.bin", 1, 0, 0, 0);
    // Each thread fills a list of its own, so the lists need no lock; they are examined after the
    // joins.
    auto reader = [&](std::string handle, bool close, std::vector<std::string>& results) {
        for (int i = 0; i < 200; ++i) {
            results.push_back(Call("File.Read(" + handle + ", 4)"));
            // Closes after this thread's 101st read. The empty answer allowed below is that of
            // this Close, and later reads on the handle report it as not open.
            if (close && i == 100) results.push_back(Call("File.Close(" + handle + ")"));
        }
    };
    std::vector<std::string> a, b, c;
    const std::string own = Open("s.bin", 1, 0, 0, 0);
    // std::thread copies its arguments, so std::ref is needed to let the reader fill the lists of
    // this test.
    std::thread first(reader, shared, false, std::ref(a));
    std::thread second(reader, shared, true, std::ref(b));
    std::thread third(reader, own, false, std::ref(c));
    first.join();
    second.join();
    third.join();
    for (const auto* results : {&a, &b}) {
        for (const std::string& result : *results)
            EXPECT_TRUE(result == "xxxx" || result == "" || result == kNotOpen) << result;
    }
    // Closing the shared handle must not disturb the other one, although both have the same file
    // open.
    for (const std::string& result : c) EXPECT_EQ(result, "xxxx");
    // The third thread's handle is the one still open; the shared one was closed once.
    EXPECT_EQ(m_doc.GetFileObject().GetOpenFileCount(), 1u);
}

} // namespace
