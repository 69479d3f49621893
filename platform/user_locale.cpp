#include "platform/user_locale.h"

#include <atomic>
#include <clocale>
#include <langinfo.h>
#include <locale.h>

namespace {
std::atomic<char> g_testSeparator{0};
}

char GetUserDecimalSeparator() {
    if (const char forced = g_testSeparator.load(std::memory_order_relaxed)) return forced;
    // A locale object of its own: the process locale (still "C" unless someone set it) is
    // left alone, and no other thread's number formatting changes.
    locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, user);
    const char separator = radix && radix[0] ? radix[0] : '.';
    freelocale(user);
    return separator;
}

void SetUserDecimalSeparatorForTesting(char separator) { g_testSeparator.store(separator, std::memory_order_relaxed); }
