#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/thread.h"

// What a queue of the data road says about itself: its name and the overflow rule, and the
// subscriber it wakes.
//
// Overflow: a push that finds the queue full drops every waiting item and keeps the new
// one; the first such overflow until the consumer next empties the queue posts one alert
// naming the queue and the number of items lost. Waking: with a subscriber (a thread and
// a parameter), the wake-up that TakeWake reads queues the subscriber's APC when given,
// so that a consumer sleeping alertably wakes at once.
//
// Not synchronised: the owning queue guards it with the lock it takes for overflows and
// takes, and posts the overflow alert outside that lock.
class CQueueSignal {
public:
    explicit CQueueSignal(std::string name = {}) : m_name(std::move(name)) {}

    void SetName(const std::string& name) { m_name = name; }
    // Stores the subscriber only when both the thread and the parameter are given.
    void SetSubscriber(ApcRoutine routine, std::shared_ptr<CThreadRecord> thread, uintptr_t parameter);
    bool HasSubscriber() const { return m_routine && m_thread; }

    // A wake-up read under the owning queue's lock and given once that lock is released,
    // so that a consumer woken on a busy core does not run at once into the lock still
    // held by its waker.
    struct SWake {
        ApcRoutine routine = nullptr;
        std::shared_ptr<CThreadRecord> thread;
        uintptr_t parameter = 0;
        // Queues the subscriber's APC: the answer of queuing it, or 1 with no subscriber.
        int Give() const;
    };
    SWake TakeWake() const;

    // An overflow dropped `lost` items: the alert's text for the first overflow of an
    // episode, empty for the later ones.
    std::string Overflowed(size_t lost);
    // The consumer has emptied the queue: the next overflow is a new episode.
    void Emptied() { m_overflowing = false; }
    // Posts an alert text Overflowed gave (nothing for an empty one); call it outside the
    // queue's lock.
    static void PostOverflow(const std::string& alert);

private:
    std::string m_name;
    bool m_overflowing = false;
    ApcRoutine m_routine = nullptr;
    std::shared_ptr<CThreadRecord> m_thread;
    uintptr_t m_parameter = 0;
};
