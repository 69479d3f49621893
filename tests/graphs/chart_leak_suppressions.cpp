// The graph tests draw text: the font library's lifelong cache is no leak of ours.
#include "shell/leak_suppressions.h"
