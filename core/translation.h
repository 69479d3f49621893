#pragma once
#include <string>

// The user translation of texts shown to operators. A text that begins with "@" is a
// key: with translation active it is looked up (without the "@") in the user's
// translation table; otherwise it is shown without the "@". Other texts come back
// unchanged.
//
// Translation is never active yet (no translation table is loaded), so keys always
// lose their "@".
std::string TranslateText(const std::string& text);
