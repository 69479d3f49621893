#pragma once
#include <cstdint>
#include <string>

// The program-wide alarm sound request: the wave file that the main frame loops while an
// alarm waits for its acknowledgement, and the level it was asked for. Any thread asks;
// the GUI thread reads the request on its timer ticks and starts, changes or stops the
// player. The file and the level change together under a small lock of their own, so the
// reader never sees the file of one request with the level of another.

// Makes the file the alarm sound when the level is at least the current one (an equal
// level replaces the sound); a lower level changes nothing.
void SetAlarmSound(const std::string& file, int32_t level);
// No alarm sound: the file empty, the level 0.
void ClearAlarmSound();
// The current request (empty file and 0 when none).
void GetAlarmSound(std::string& file, int32_t& level);
