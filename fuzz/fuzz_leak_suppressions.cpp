// Linked into every harness: the blocks the program leaves by design are no finding of
// the fuzzer's (the harnesses that draw text meet the font configuration's cache).
#include "shell/leak_suppressions.h"
