#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The main frame's file work (documents, the recent-file list, the saved layouts) on a
// thread of its own, so that the GUI thread never waits on a disk. Jobs run one at a
// time in the order given. GUI thread only, except the jobs themselves.
class CFrameIo {
public:
    CFrameIo();
    // Finishes every job given, then ends the thread.
    ~CFrameIo();
    CFrameIo(const CFrameIo&) = delete;
    CFrameIo& operator=(const CFrameIo&) = delete;

    // Runs the job later; nothing waits for it.
    void Post(std::function<void()> job);
    // Runs the job and returns once it has ended; meanwhile the GUI thread goes on with
    // its timers, queued calls and painting, while the user's input waits.
    void Run(const std::function<void()>& job);

private:
    void Work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

// Hands `job` to `start`, which runs it on some other thread, and returns once it has
// ended; meanwhile the GUI thread goes on with its timers, queued calls and painting,
// while the user's input waits. GUI thread only.
void RunWhilePainting(const std::function<void()>& job, const std::function<void(std::function<void()>)>& start);
// RunWhilePainting on a thread made for the job: for work that may wait on a model lock
// a running script holds.
void RunOnOwnThreadWhilePainting(const std::function<void()>& job);
