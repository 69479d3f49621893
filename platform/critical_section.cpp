/*
 * Default counted release: answers true and leaves the previous count unwritten.
 */
#include "platform/critical_section.h"

bool CSyncObject::Unlock(long, long*) {
    return true;
}
