#pragma once
#include <string>

// Alerts: the one road of error reporting. Any thread posts; the texts wait in the main
// frame's alert queue (core/alert_queue.h) until the GUI thread drains them.
// PostAlertFromResource (core/string_table.h) posts a string-table text the same way.

// Queues an error alert: the calling thread's error prefix (if any) followed by the text,
// stamped with the program time. A text equal to an error still waiting is not queued
// again, so a repeated error shows once per drain.
void PostAlert(const std::string& text);

// The calling thread's error prefix: a thread names itself in its alerts (a timing
// thread with its interval and offset) and clears it when it ends. The slot keeps a
// copy, so the thread may drop its own text at any time.
void SetThreadErrorPrefix(const std::string& prefix);
void ClearThreadErrorPrefix();
// The calling thread's prefix; empty when none is set.
std::string GetThreadErrorPrefix();

// Under the alert-file lock: reads the store directory again. Called by the remote
// commands that save the persisted data files. (No alert history file is ever open.)
void ResetAlertLog();
// Under the alert-file lock: reads the per-user setting "StoreDirectory" of section
// "Settings" (default: the installation folder followed by "data") into the store
// directory. Blanks around it and one trailing separator are dropped; a value that holds
// no ":" and does not begin with a separator lies under the installation folder.
void LoadAlertStoreDirectory();
// The store directory; empty until the first ResetAlertLog or LoadAlertStoreDirectory.
std::string GetAlertStoreDirectory();
