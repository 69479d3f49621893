#pragma once
#include <functional>
#include <string_view>

// The program's one debug trace: the lines that components write for a developer
// ("EndGroupRead1\n", "Invalid Packet\n", "NV Init 1\r\n", "sum:0.033333\n", ...). It is
// silent unless a sink is set; callers that must format their line first ask
// IsDebugTraceOn, so that a silent trace costs one atomic load. Any thread may write; the
// sink is called outside the trace's lock, on the writer's thread, and must not block.
void SetDebugTraceSink(std::function<void(std::string_view)> sink);
bool IsDebugTraceOn();
void DebugTrace(std::string_view text);
