#pragma once
#include <poll.h>

#include <cstdint>

#include "platform/event.h"

// The alertable wait on a file descriptor, beside SleepAlertable and CEvent::WaitAlertable:
// a port thread waits for its socket or line this way, and stopping the thread (an APC)
// ends the wait at once.

// What to wait for: readable, writable (poll's event bits; both may be given).
constexpr short kDescriptorReadable = POLLIN;
constexpr short kDescriptorWritable = POLLOUT;

// The answer of a wait that could not be made; errno tells why.
constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;

// Waits until the descriptor is ready for `events` or reports an error or a hang-up
// (kWaitObject0: the next call on it will not block), until queued APCs have run on this
// thread (kWaitIoCompletion; APCs already waiting at the call count too), or until `ms`
// milliseconds have passed (kWaitTimeout; kInfinite: no limit). A descriptor that cannot be
// waited on answers kWaitFailed with errno set (EBADF for one that is not open). Signals
// that interrupt the wait do not end it early.
uint32_t WaitForDescriptorAlertable(int fd, short events, uint32_t ms);
