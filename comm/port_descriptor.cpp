/*
 * Counts the transfers that are using a port's descriptor, so that closing can wait for them. Use
 * hands out a counted copy of the descriptor, Release gives it back, and CloseLocked takes the
 * descriptor away, waits for the count to reach zero and then closes it. One mutex guards
 * descriptor, count and generation.
 */
#include "comm/port_descriptor.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/descriptor_wait.h"

// The source is left without an owner, so its destructor does not lower the count a second time.
CPortDescriptor::CUse::CUse(CUse&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr)), m_fd(std::exchange(other.m_fd, -1)),
      m_generation(other.m_generation), m_isSocket(other.m_isSocket) {}

CPortDescriptor::CUse& CPortDescriptor::CUse::operator=(CUse&& other) noexcept {
    if (this != &other) {
        Release();
        m_owner = std::exchange(other.m_owner, nullptr);
        m_fd = std::exchange(other.m_fd, -1);
        m_generation = other.m_generation;
        m_isSocket = other.m_isSocket;
    }
    return *this;
}

void CPortDescriptor::CUse::Release() {
    if (!m_owner) return;
    {
        std::lock_guard lock(m_owner->m_lock);
        // The count drops under the lock that the waiting closer tests it with, so the wake-up
        // cannot be lost.
        if (--m_owner->m_uses == 0) m_owner->m_idle.notify_all();
    }
    m_owner = nullptr;
    m_fd = -1;
}

CPortDescriptor::CUse CPortDescriptor::Use() {
    CUse use;
    std::lock_guard lock(m_lock);
    if (m_fd < 0) return use;
    ++m_uses;
    use.m_owner = this;
    use.m_fd = m_fd;
    use.m_generation = m_generation;
    use.m_isSocket = m_isSocket;
    return use;
}

bool CPortDescriptor::IsOpen() {
    std::lock_guard lock(m_lock);
    return m_fd >= 0;
}

uint64_t CPortDescriptor::Generation() {
    std::lock_guard lock(m_lock);
    return m_generation;
}

void CPortDescriptor::Set(int fd, bool isSocket) {
    Close();
    std::lock_guard lock(m_lock);
    m_fd = fd;
    m_isSocket = isSocket;
    ++m_generation;
}

int CPortDescriptor::Close() {
    std::unique_lock lock(m_lock);
    return CloseLocked(lock);
}

int CPortDescriptor::CloseIfCurrent(uint64_t generation) {
    std::unique_lock lock(m_lock);
    // After a reopening, a thread that failed on the old descriptor gets 0 here and leaves the new
    // one open.
    if (generation != m_generation) return 0;
    return CloseLocked(lock);
}

int CPortDescriptor::CloseLocked(std::unique_lock<std::mutex>& lock) {
    // Taken out before the wait: Use now returns empty, so the count can only fall.
    const int fd = std::exchange(m_fd, -1);
    if (fd < 0) return 0;
    if (m_isSocket) shutdown(fd, SHUT_RDWR);
    m_idle.wait(lock, [this] { return m_uses == 0; });
    lock.unlock();
    // Linux releases the descriptor even when close reports EINTR: that is no failure.
    if (close(fd) != 0 && errno != EINTR) return -1;
    return 0;
}

bool WriteAllWithin(const CPortDescriptor::CUse& use, const std::string& text,
                    std::chrono::steady_clock::time_point deadline) {
    size_t done = 0;
    while (done < text.size()) {
        const char* data = text.data() + done;
        const size_t size = text.size() - done;
        const ssize_t n = use.IsSocket() ? send(use.Fd(), data, size, MSG_NOSIGNAL | MSG_DONTWAIT)
                                         : write(use.Fd(), data, size);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // The time left is cut to whole milliseconds, so a remainder of 0.9 ms already counts as
        // the deadline.
        if (left <= 0) return false;
        if (WaitForDescriptorAlertable(use.Fd(), kDescriptorWritable, static_cast<uint32_t>(left)) != kWaitObject0)
            return false;
    }
    return true;
}
