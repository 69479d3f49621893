#pragma once
// Makes Qt's warnings fail the test that was running when they came, so that a fault Qt
// only reports on standard error shows as a failed test; a warning outside any test fails
// the program. Every test program's main installs the check, which always fails on the
// item views' warnings (an in-place editor committed or closed through a view it does not
// belong to, an edit that could not start: the edit's end went wrong, a typed text may be
// lost, though the view goes on). The drawing and window tests that call
// FailTestsOnQtWarnings in one unit of their program fail on every warning (a painter
// ended with saved states, a font of no size, a widget made on the wrong thread).

// Installs the check in front of Qt's own output; the shared main calls it once.
void InstallQtWarningCheck();
// Makes the check fail on every warning of the program, not only the item views'. True, for
// a static's initialiser.
bool FailTestsOnQtWarnings();
