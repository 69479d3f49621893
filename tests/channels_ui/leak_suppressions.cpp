// The font configuration cache that Qt keeps for the process is no leak of ours.
#include "shell/leak_suppressions.h"
