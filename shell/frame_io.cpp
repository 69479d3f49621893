#include "shell/frame_io.h"

#include <QEventLoop>
#include <QMetaObject>

CFrameIo::CFrameIo() : m_thread([this] { Work(); }) {}

CFrameIo::~CFrameIo() {
    {
        std::lock_guard guard(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CFrameIo::Post(std::function<void()> job) {
    {
        std::lock_guard guard(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_all();
}

void CFrameIo::Run(const std::function<void()>& job) {
    RunWhilePainting(job, [this](std::function<void()> wrapped) { Post(std::move(wrapped)); });
}

namespace {

// Any thread: asks the loop's thread to end the loop.
void PostLoopQuit(QEventLoop& loop) {
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
}

} // namespace

void RunWhilePainting(const std::function<void()>& job, const std::function<void(std::function<void()>)>& start) {
    QEventLoop loop;
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    start([&] {
        job();
        // Under the lock, so that the loop still exists while it is told to end.
        std::lock_guard guard(doneMutex);
        PostLoopQuit(loop);
        done = true;
        doneChanged.notify_all();
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop also ends when the whole application leaves its loops; the job is still
    // waited for then, since it uses what lies on this stack.
    std::unique_lock lock(doneMutex);
    doneChanged.wait(lock, [&] { return done; });
}

void RunOnOwnThreadWhilePainting(const std::function<void()>& job) {
    std::thread worker;
    RunWhilePainting(job, [&worker](std::function<void()> wrapped) { worker = std::thread(std::move(wrapped)); });
    worker.join();
}

void CFrameIo::Work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty()) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}
