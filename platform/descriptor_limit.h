#pragma once

// Raises the process's soft limit on open descriptors to its hard limit, once at start-up.
// Every client of the web and DDE servers holds a descriptor; the usual soft limit of
// 1,024 is reached by clients alone, while the hard limit is what the system grants.
// Nothing in the program waits on descriptors with select(), so descriptors past 1,024
// are safe to use. False when the limit could not be read or changed.
bool RaiseDescriptorLimit();
