// The alertable wait on a file descriptor: readiness both ways, hang-up, time-out, a bad
// descriptor, and APCs that end the wait whether queued before or during it.
#include "platform/descriptor_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>

#include "platform/thread.h"

namespace {

struct SPipe {
    int fds[2] = {-1, -1};
    SPipe() { EXPECT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0); }
    ~SPipe() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    int Read() const { return fds[0]; }
    int Write() const { return fds[1]; }
    void CloseWrite() {
        close(fds[1]);
        fds[1] = -1;
    }
};

void CountApc(uintptr_t arg) { reinterpret_cast<std::atomic<int>*>(arg)->fetch_add(1); }

} // namespace

TEST(DescriptorWait, ReadinessHangUpTimeOutAndBadDescriptor) {
    SPipe pipe;
    EXPECT_EQ(WaitForDescriptorAlertable(pipe.Read(), kDescriptorReadable, 5), kWaitTimeout);
    EXPECT_EQ(WaitForDescriptorAlertable(pipe.Write(), kDescriptorWritable, 5), kWaitObject0);
    ASSERT_EQ(write(pipe.Write(), "x", 1), 1);
    EXPECT_EQ(WaitForDescriptorAlertable(pipe.Read(), kDescriptorReadable, kInfinite), kWaitObject0);

    // A full pipe is not writable.
    const std::string block(65536, 'a');
    while (write(pipe.Write(), block.data(), block.size()) > 0) {
    }
    EXPECT_EQ(WaitForDescriptorAlertable(pipe.Write(), kDescriptorWritable, 5), kWaitTimeout);

    // The writer's end closing wakes a reader even with nothing left to read.
    SPipe hungUp;
    hungUp.CloseWrite();
    EXPECT_EQ(WaitForDescriptorAlertable(hungUp.Read(), kDescriptorReadable, kInfinite), kWaitObject0);

    const int closed = dup(pipe.Read());
    close(closed);
    errno = 0;
    EXPECT_EQ(WaitForDescriptorAlertable(closed, kDescriptorReadable, 5), kWaitFailed);
    EXPECT_EQ(errno, EBADF);
}

TEST(DescriptorWait, ApcsEndTheWait) {
    SPipe pipe;
    std::atomic<int> runs{0};
    // Queued before the wait: it runs and the wait ends at once.
    ASSERT_TRUE(QueueApc(CurrentThreadRecord(), CountApc, reinterpret_cast<uintptr_t>(&runs)));
    EXPECT_EQ(WaitForDescriptorAlertable(pipe.Read(), kDescriptorReadable, kInfinite), kWaitIoCompletion);
    EXPECT_EQ(runs.load(), 1);

    // Queued from another thread while a worker waits without limit.
    auto result = std::make_shared<std::atomic<uint32_t>>(1);
    CEvent waiting(true, false);
    auto worker = CWorkerThread::Create([&, result] {
        waiting.Set();
        result->store(WaitForDescriptorAlertable(pipe.Read(), kDescriptorReadable, kInfinite));
        return 0u;
    });
    ASSERT_TRUE(waiting.Wait(5000));
    ASSERT_TRUE(QueueApc(*worker, CountApc, reinterpret_cast<uintptr_t>(&runs)));
    ASSERT_TRUE(worker->Wait(5000));
    EXPECT_EQ(result->load(), kWaitIoCompletion);
    EXPECT_EQ(runs.load(), 2);

    // The wake-up left nothing behind: the next wait times out.
    EXPECT_EQ(WaitForDescriptorAlertable(pipe.Read(), kDescriptorReadable, 5), kWaitTimeout);
}
