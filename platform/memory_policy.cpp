#include "platform/memory_policy.h"

#include <malloc.h>

void ApplyMemoryPolicy() {
    constexpr int kKeptFreeBytes = 16 * 1024 * 1024;
    mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
}
