#include "platform/whole_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/archive_exception.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(WholeFile, WritersReplacingOneFileAtOnceAlwaysLeaveOneCompleteVersion) {
    CTempDir dir;
    const std::string path = dir.Path() + "doc.ctl";
    constexpr int kWriters = 4, kRounds = 25;
    constexpr size_t kSize = 256 * 1024;
    // Every version is one byte value repeated, so a mix of two shows at once.
    ReplaceFileContents(path, std::vector<uint8_t>(kSize, 0));
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int round = 0; round < kRounds; ++round)
                ReplaceFileContents(path, std::vector<uint8_t>(kSize, static_cast<uint8_t>(1 + w * kRounds + round)));
        });
    for (int read = 0; read < 200; ++read) {
        const std::vector<uint8_t> seen = ReadRegularFile(path);
        ASSERT_EQ(seen.size(), kSize);
        ASSERT_EQ(std::count(seen.begin(), seen.end(), seen[0]), static_cast<std::ptrdiff_t>(kSize));
    }
    for (auto& writer : writers)
        writer.join();
    const std::vector<uint8_t> last = ReadRegularFile(path);
    ASSERT_EQ(last.size(), kSize);
    EXPECT_EQ(std::count(last.begin(), last.end(), last[0]), static_cast<std::ptrdiff_t>(kSize));
    EXPECT_NE(last[0], 0) << "the writers' versions came after the first";
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"doc.ctl"}) << "no temporary file is left";
}

TEST(WholeFile, ReplacingThroughLinksReplacesTheTargetAndKeepsItsMode) {
    CTempDir dir;
    fs::create_directories(dir.Path() + "data");
    const std::string target = dir.Path() + "data/plant.ctl";
    ReplaceFileContents(target, Bytes("old"));
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // A relative link to an absolute link to the file.
    ASSERT_EQ(::symlink(target.c_str(), (dir.Path() + "data/abs.ctl").c_str()), 0);
    ASSERT_EQ(::symlink("data/abs.ctl", (dir.Path() + "plant.ctl").c_str()), 0);

    ReplaceFileContents(dir.Path() + "plant.ctl", Bytes("new"));
    EXPECT_TRUE(fs::is_symlink(dir.Path() + "plant.ctl"));
    EXPECT_TRUE(fs::is_symlink(dir.Path() + "data/abs.ctl"));
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_EQ(Names(dir.Path() + "data"), (std::vector<std::string>{"abs.ctl", "plant.ctl"}));

    // A link to a file not yet there creates it where the link points.
    ASSERT_EQ(::symlink("later.ctl", (dir.Path() + "dangling.ctl").c_str()), 0);
    ReplaceFileContents(dir.Path() + "dangling.ctl", Bytes("first"));
    EXPECT_EQ(ReadText(dir.Path() + "later.ctl"), "first");
    EXPECT_TRUE(fs::is_symlink(dir.Path() + "dangling.ctl"));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(ModeOf(dir.Path() + "later.ctl"), 0666u & ~mask);
}

TEST(WholeFile, AFailedReplaceKeepsTheFileAndLeavesNoTemporaryFile) {
    CTempDir dir;
    const std::string path = dir.Path() + "doc.ctl";
    ReplaceFileContents(path, Bytes("kept"));
    ASSERT_EQ(::mkdir((dir.Path() + "folder").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((dir.Path() + "fifo").c_str(), 0600), 0);

    // The write fails part-way: the process may not write files beyond 1000 bytes.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(ReplaceFileContents(path, std::vector<uint8_t>(5000, 'x')), CFileException);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    // Anything but a regular file is refused before a byte is written.
    for (const char* name : {"folder", "fifo"})
        EXPECT_THROW(ReplaceFileContents(dir.Path() + name, Bytes("no")), CFileException) << name;
    // So is a folder that does not exist.
    EXPECT_THROW(ReplaceFileContents(dir.Path() + "missing/doc.ctl", Bytes("no")), CFileException);

    EXPECT_EQ(ReadText(path), "kept");
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"doc.ctl", "fifo", "folder"}));
}

TEST(WholeFile, ReadingRefusesAnythingButARegularFileWithoutWaiting) {
    CTempDir dir;
    ASSERT_EQ(::mkfifo((dir.Path() + "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir.Path() + "folder").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("fifo", (dir.Path() + "link").c_str()), 0);
    for (const std::string& path : {dir.Path() + "fifo", dir.Path() + "link", dir.Path() + "folder",
                                   std::string("/dev/null"), dir.Path() + "missing"}) {
        SCOPED_TRACE(path);
        // Opening a FIFO for reading waits for a writer: run it aside and bound the wait.
        std::promise<bool> refused;
        auto answer = refused.get_future();
        std::thread reader([&refused, path] {
            try {
                ReadRegularFile(path);
                refused.set_value(false);
            } catch (const CFileException&) {
                refused.set_value(true);
            }
        });
        if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            reader.detach();
            FAIL() << "the read waits";
        }
        reader.join();
        EXPECT_TRUE(answer.get());
    }
}

} // namespace
