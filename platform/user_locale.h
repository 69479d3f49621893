#pragma once

// The user's locale, as the environment names it (LC_ALL, LC_NUMERIC, LANG).

// The decimal separator of numbers in the user's locale: ',' or '.' (or whatever the
// locale uses); '.' when the locale cannot be loaded.
char GetUserDecimalSeparator();

// Makes GetUserDecimalSeparator answer the given character; 0 returns to the locale
// (tests only).
void SetUserDecimalSeparatorForTesting(char separator);
