// Precompiled for the benchmarks.
#include "gui.h"

#include <benchmark/benchmark.h>
