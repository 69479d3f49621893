#include "platform/descriptor_wait.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>

#include "platform/thread.h"

uint32_t WaitForDescriptorAlertable(int fd, short events, uint32_t ms) {
    using Clock = std::chrono::steady_clock;
    const std::shared_ptr<CThreadRecord> record = CurrentThreadRecord();
    const bool forever = ms == kInfinite;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : ms);
    for (;;) {
        bool apcPending = false;
        {
            // QueueApc writes to the wake descriptor while m_waitingOnDescriptor is set, so
            // an APC queued after this check still ends the poll below.
            std::lock_guard lock(record->m_mutex);
            if (record->m_wakeFd < 0) {
                record->m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
                if (record->m_wakeFd < 0) return kWaitFailed;
            }
            apcPending = record->HasPendingApcsLocked();
            record->m_waitingOnDescriptor = !apcPending;
        }
        if (apcPending) {
            record->RunPendingApcs();
            return kWaitIoCompletion;
        }

        pollfd fds[2] = {{fd, events, 0}, {record->m_wakeFd, POLLIN, 0}};
        int ready = 0;
        for (;;) {
            timespec left{};
            if (!forever) {
                const auto ns = std::max<int64_t>(
                    0, std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count());
                left.tv_sec = static_cast<time_t>(ns / 1000000000);
                left.tv_nsec = static_cast<long>(ns % 1000000000);
            }
            ready = ppoll(fds, 2, forever ? nullptr : &left, nullptr);
            if (ready >= 0 || errno != EINTR) break;
        }
        const int pollError = errno;

        {
            std::lock_guard lock(record->m_mutex);
            record->m_waitingOnDescriptor = false;
            // Drained only when it woke the poll; a write that came later wakes the next.
            if (fds[1].revents & POLLIN) {
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t drained = read(record->m_wakeFd, &count, sizeof count);
            }
            apcPending = record->HasPendingApcsLocked();
        }
        if (apcPending) {
            record->RunPendingApcs();
            return kWaitIoCompletion;
        }
        if (ready < 0) {
            errno = pollError;
            return kWaitFailed;
        }
        if (fds[0].revents & POLLNVAL) {
            errno = EBADF;
            return kWaitFailed;
        }
        if (fds[0].revents != 0) return kWaitObject0;
        if (ready == 0) return kWaitTimeout;
        // Only a stale wake-up (its APC already ran in an earlier wait): wait on.
    }
}
