#pragma once
#include <chrono>
#include <string>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// The open descriptor of a port (a serial line or a socket), shared by the threads that
// use it: each transfer holds a use of it, and closing waits until the uses are gone, so a
// port that reopens on one thread never closes a descriptor that another thread is using
// (whose number the system could then hand to something else). A socket is shut down
// before that wait, so that a transfer blocked on it ends at once; a line's transfers are
// bounded by their own time-outs.
//
// A thread must release its own use before it closes the descriptor.
class CPortDescriptor {
public:
    // A use of the open descriptor; empty when there was none. Releases itself.
    class CUse {
    public:
        CUse() = default;
        CUse(CUse&& other) noexcept;
        CUse& operator=(CUse&& other) noexcept;
        ~CUse() { Release(); }
        CUse(const CUse&) = delete;
        CUse& operator=(const CUse&) = delete;

        int Fd() const { return m_fd; }
        // Which opening of the descriptor this use belongs to (see CloseIfCurrent).
        uint64_t Generation() const { return m_generation; }
        bool IsSocket() const { return m_isSocket; }
        explicit operator bool() const { return m_fd >= 0; }
        void Release();

    private:
        friend class CPortDescriptor;
        CPortDescriptor* m_owner = nullptr;
        int m_fd = -1;
        uint64_t m_generation = 0;
        bool m_isSocket = false;
    };

    CPortDescriptor() = default;
    ~CPortDescriptor() { Close(); }
    CPortDescriptor(const CPortDescriptor&) = delete;
    CPortDescriptor& operator=(const CPortDescriptor&) = delete;

    // A use of the descriptor, empty when it is closed.
    CUse Use();
    bool IsOpen();
    // Counts the openings: a use whose Generation differs belongs to an earlier one.
    uint64_t Generation();
    // Takes a newly opened descriptor, closing the one held before.
    void Set(int fd, bool isSocket);
    // Refuses new uses, shuts a socket down, waits for the uses under way and closes the
    // descriptor: 0, or -1 with errno when the system's close failed (nothing open: 0).
    int Close();
    // Close, but only while the descriptor is still the one of that opening.
    int CloseIfCurrent(uint64_t generation);

private:
    int CloseLocked(std::unique_lock<std::mutex>& lock);

    std::mutex m_lock;
    std::condition_variable m_idle;
    int m_fd = -1;
    bool m_isSocket = false;
    int m_uses = 0;
    uint64_t m_generation = 0; // counts openings
};

// Writes the whole text to the descriptor of the use before the deadline, going on after
// partial writes, EINTR and EAGAIN and waiting alertably while it is full (a socket never
// raises SIGPIPE). False on an error, at the deadline, or when an APC ends a wait.
bool WriteAllWithin(const CPortDescriptor::CUse& use, const std::string& text,
                    std::chrono::steady_clock::time_point deadline);
