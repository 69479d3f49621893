#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Work that only the GUI thread may do, handed over by any thread without waiting: the
// call queue, and the few program-wide values that the main frame's timer applies at its
// next tick (the one-shot sound request, the system-menu state, the on-screen keyboard
// word, the mouse pointer). They exist from the first moment of the process; the GUI
// thread (the main frame's timer, or the headless program's main loop) drains and reads
// them every 500 ms.

// --- Call queue -----------------------------------------------------------------------

// A call that runs later on the GUI thread. What it needs it owns (captured by value or
// shared): a call that is dropped is destroyed without running, and frees what it holds.
using MainThreadCall = std::function<void()>;

// Appends the call under the queue's lock. Nothing is returned and nothing waits.
void QueueMainThreadCall(MainThreadCall call);
// The same for a plain function and its two pointer-sized arguments.
void QueueMainThreadCall(void (*function)(void*, void*), void* first, void* second);

// On the GUI thread only (elsewhere nothing happens): takes every waiting call and runs
// them in order, without any lock held. A call that throws ends its batch: the calls
// after it in the same batch are dropped; later ones are unaffected. A drain reached
// from inside a running call (a nested tick) does nothing. Answers how many calls ran.
size_t RunMainThreadCalls();

// The number of calls waiting (for tests and diagnostics).
size_t GetMainThreadCallCount();

// --- Values the main frame's timer applies ----------------------------------------------

// The one-shot sound: a file to play once, or "STOP". An empty file name is stored as
// "STOP". The timer peeks at the request and takes it when it starts or stops the sound.
void PlaySoundOnce(const std::string& file);
std::string GetSoundRequest();
// Answers the request and empties it.
std::string TakeSoundRequest();

// The system menu of the main window: hidden while the flag is set.
void SetSystemMenuHidden(bool hidden);
bool IsSystemMenuHidden();

// The on-screen keyboard word. Bit 0: the main window shows its keyboard bar; bit 1:
// value prompts open the keyboard with them.
void SetOnScreenKeyboard(uint32_t word);
uint32_t GetOnScreenKeyboard();

// Set while scripts have hidden the mouse pointer.
void SetCursorHidden(bool hidden);
bool IsCursorHidden();
