// The worker threads: states, failures, stop requests and abandoned threads.
#include <gtest/gtest.h>

#include <future>

#include "connector/qkv_thread.h"

namespace {

using nubravor::QKVException;
using nubravor::QKVThread;
using namespace std::chrono_literals;

// Runs the given work; by default waits for a stop request.
class CWorker : public QKVThread {
public:
    // With no work given, m_work is an empty std::function, which run() tests as false and so
    // waits for a stop.
    explicit CWorker(std::function<void(CWorker&)> work = {}) : QKVThread("Worker"), m_work(std::move(work)) {}
    bool WaitStop(double seconds) { return WaitForStop(seconds); }

protected:
    // An exception from m_work is not caught here. It leaves run(), and the base class turns it
    // into kFailed and a failure text, which the failure cases below rely on.
    void run() override {
        if (m_work)
            m_work(*this);
        else
            WaitForStop(60);
    }

private:
    std::function<void(CWorker&)> m_work;
};

TEST(ConnectorThread, StartOnceAndStop) {
    auto thread = std::make_shared<CWorker>();
    EXPECT_EQ(thread->GetState(), QKVThread::kCreated);
    EXPECT_TRUE(thread->Start());
    // A thread object starts once: the second call is refused while it runs, and the call after
    // Stop() is refused too.
    EXPECT_FALSE(thread->Start());
    EXPECT_TRUE(thread->IsRunning());
    // A stop request ends the wait at once.
    thread->Stop();
    EXPECT_EQ(thread->GetState(), QKVThread::kStopped);
    EXPECT_FALSE(thread->IsRunning());
    EXPECT_FALSE(thread->IsAbandoned());
    EXPECT_FALSE(thread->Start());
}

TEST(ConnectorThread, FailuresAndFinishedThreads) {
    struct SCase {
        std::function<void(CWorker&)> work;
        int state;
        const char* failure;
    };
    // The text of a QKVException is kept as it is. Another exception loses its own text, so
    // "other" gives way to a fixed message with the thread's name.
    const SCase cases[] = {
        {[](CWorker&) {}, QKVThread::kFinished, nullptr},
        {[](CWorker&) { throw QKVException("broken"); }, QKVThread::kFailed, "broken"},
        {[](CWorker&) { throw std::runtime_error("other"); }, QKVThread::kFailed, "Unknown Thread Exception: Worker"},
    };
    for (const SCase& c : cases) {
        auto thread = std::make_shared<CWorker>(c.work);
        ASSERT_TRUE(thread->Start());
        // The work runs on another thread, so its final state can be checked only after this wait.
        ASSERT_TRUE(thread->WaitUntilEnded(10s));
        EXPECT_EQ(thread->GetState(), c.state);
        EXPECT_FALSE(thread->IsRunning());
        const auto failure = thread->GetFailure();
        EXPECT_EQ(failure.has_value(), c.failure != nullptr);
        if (failure && c.failure) EXPECT_STREQ(failure->what(), c.failure);
        // Stop on an ended thread only records the request.
        thread->Stop();
        EXPECT_TRUE(thread->IsStopRequested());
        EXPECT_EQ(thread->GetState(), c.state);
    }
}

TEST(ConnectorThread, ThreadThatIgnoresTheStopIsAbandoned) {
    std::promise<void> release;
    // std::function needs a callable that can be copied. A shared_future can be captured by value,
    // where a plain future would make the lambda move-only.
    std::shared_future<void> released = release.get_future().share();
    std::weak_ptr<CWorker> watch;
    {
        auto thread = std::make_shared<CWorker>([released](CWorker&) { released.wait(); });
        watch = thread;
        ASSERT_TRUE(thread->Start());
        thread->Stop(); // waits 3000 ms
        EXPECT_TRUE(thread->IsAbandoned());
        EXPECT_EQ(thread->GetState(), QKVThread::kStopped);
    }
    // The owner let go; the thread still holds its object and frees it when it ends.
    EXPECT_FALSE(watch.expired());
    // This has to follow the expired() check, since the worker may end and free its object as soon
    // as it is released.
    release.set_value();
    EXPECT_TRUE(QKVThread::WaitForAllThreads(10s));
    EXPECT_TRUE(watch.expired());
}

TEST(ConnectorBodies, CountedReferences) {
    struct SCounted : nubravor::QKVBody {
        explicit SCounted(bool& freed) : m_freed(freed) {}
        ~SCounted() override { m_freed = true; }
        bool& m_freed;
    };
    // Declared outside the block because the body's destructor writes through its reference when
    // `second` goes out of scope.
    bool freed = false;
    {
        nubravor::QKVRef<SCounted> first(new SCounted(freed));
        nubravor::QKVRef<SCounted> second = first;
        EXPECT_EQ(first->GetReferenceCount(), 2);
        first.Reset();
        EXPECT_FALSE(freed);
        EXPECT_THROW(*first, QKVException);
        try {
            (void)first->GetReferenceCount();
        } catch (const QKVException& e) {
            // The whole text is compared, so its spelling must stay equal to the thrown message.
            EXPECT_STREQ(e.what(), "Attempt to deference null body");
        }
    }
    EXPECT_TRUE(freed);
}

} // namespace
