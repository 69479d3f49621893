#pragma once
#include <functional>

// A document read with a document password asks the main window for the runtime layout.
// Only the GUI thread has a main window: called there, the handler the window installs
// acts; called on any other thread, or without a handler, nothing happens. The handler is
// set and cleared on the GUI thread; an empty function removes it.
void RequestRuntimeLayout();
void SetRuntimeLayoutHandler(std::function<void()> handler);
