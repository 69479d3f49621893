#pragma once
#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/thread.h"

class CObject;

// The APC queued only to wake a thread from an alertable sleep or wait; does nothing.
void NoOpApc(uintptr_t arg);

// Stops the worker in `handle`; the caller has cleared the thread's run flag first.
// Wakes it with NoOpApc and waits for its end: up to `timeoutMs`, or with 0 up to five
// seconds. Answers 1 when the thread is gone (or there was none), 0 when it is the calling
// thread or did not end in time. A thread is never killed: one that does not end within the
// five seconds is left running on its own (it owns what it uses), marked abandoned, and an
// alert is posted. The handle variable is left as it is.
int StopThreadWithApc(CThreadHandle& handle, uint32_t timeoutMs);

// StopThreadWithApc in two halves, for stopping many threads at once within one grace:
// wake every thread (each run flag cleared first), then await each against one deadline.
// WakeThreadToStop queues NoOpApc and answers the thread to await (null when there is none
// or it is the calling thread). AwaitThreadStop answers 1 when the thread ended by the
// deadline or left the handle, else abandons it as StopThreadWithApc does and answers 0.
std::shared_ptr<CWorkerThread> WakeThreadToStop(const CThreadHandle& handle);
std::chrono::steady_clock::time_point StopThreadDeadline();
int AwaitThreadStop(const std::shared_ptr<CWorkerThread>& thread, const CThreadHandle& handle,
                    std::chrono::steady_clock::time_point deadline);

// Shortens the five-second grace of StopThreadWithApc with time-out 0 (tests only);
// answers the grace it replaced.
uint32_t SetStopThreadGraceForTesting(uint32_t ms);

// The per-thread object list: objects that plug-ins leave for the host to delete when the
// thread that made them ends. The list owns the objects it holds.
void RegisterThreadObject(CObject* object);
// Destroys every object the calling thread registered, newest first; others stay.
void ReleaseThreadObjects();
// 1 when the object is in the list (registered by any thread), else 0.
int IsThreadObject(const CObject* object);
