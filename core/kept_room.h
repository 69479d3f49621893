#pragma once
// The room of a buffer kept from use to use.
#include <algorithm>
#include <cstddef>
#include <vector>

// Makes room for `count` elements. A buffer that has to grow takes at least twice its room:
// one that grows a little at every use (a graph's data while its time span fills) settles
// after a few uses instead of being made anew at each, as one grown to the size asked is.
template <class T> void ReserveKept(std::vector<T>& buffer, size_t count) {
    if (count > buffer.capacity()) buffer.reserve(std::max(count, 2 * buffer.capacity()));
}

// Fills the kept buffer with `count` copies of the value, in room grown as ReserveKept grows it.
template <class T> void AssignKept(std::vector<T>& buffer, size_t count, const T& value) {
    ReserveKept(buffer, count);
    buffer.assign(count, value);
}
