#pragma once
#include <functional>

// The wake-up of the GUI thread's timer work. Whoever hands the GUI thread work through one
// of its queues (a call, a popup, a sound, a DDE value, a script setting) wakes it here, so
// that the main frame's fast timers run only while there is work and sleep otherwise.
//
// One wake-up is in flight at a time: the waker runs once until the GUI thread takes the
// wake-up, however many items are queued meanwhile; so waking is cheap on a busy road.

// The main frame installs the waker (it only posts to the GUI thread) and removes it (an
// empty function) before it goes. Installing one gives a wake-up at once, for the work
// queued while there was none.
void SetGuiWorkWaker(std::function<void()> waker);

// Any thread, after queuing the work. Runs the waker unless a wake-up is in flight.
void WakeGuiWork();

// The GUI thread, as it takes the wake-up and before it looks at the queues: the next
// piece of work wakes it again.
void TakeGuiWorkWake();
