#pragma once
// The repeat timing of a held stepping switch: a callback on the GUI thread after a number
// of milliseconds. By default the application's event loop runs it (nothing happens in a
// program without one); tests install a scheduler of their own and run the callbacks when
// they choose, so no test waits for real time.
#include <cstdint>
#include <functional>

using SwitchRepeatScheduler = std::function<void(int32_t milliseconds, std::function<void()> callback)>;

// Replaces the scheduler (an empty one restores the default); GUI thread.
void SetSwitchRepeatScheduler(SwitchRepeatScheduler scheduler);
// Runs the callback once after the delay (0 for a negative one); GUI thread.
void ScheduleSwitchRepeat(int32_t milliseconds, std::function<void()> callback);
