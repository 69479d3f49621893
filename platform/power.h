#pragma once
#include <functional>

// Asks the system to restart (reboot non-zero) or power off this machine after a short
// warning, closing programs by force. Answers 1 when the system took the request, 0 when
// it refused (an unprivileged process always is refused).
int RequestSystemRestart(int reboot);

// Replaces the system request by a function (tests only); an empty function restores it.
void SetSystemRestartForTesting(std::function<int(int reboot)> fake);
