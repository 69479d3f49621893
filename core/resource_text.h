#pragma once
// The program's window texts, menu texts and string-table entries, by resource id: the
// language pack's text where it replaces one, else the program's own English text.
// Every text a window shows goes through ResourceText, keyed by the id of the resource it
// belongs to (the dialog, the menu, the string-table entry) and its English text. Texts
// that several resources share through one helper (a page base class, a message box) use
// id 0: a pack replaces them wherever they appear.
#include <string>
#include <vector>

struct SResourceText {
    int id = 0;
    // The English text replaced; empty: the resource's one text (a string-table entry).
    std::string source;
    std::string text;
};

// The text of resource `id` whose English form is `english`: the pack's text for that
// resource and text, else the pack's text for the whole resource, else `english`. A pack's
// text whose conversion codes ("%d", "%s", ...) differ from the English text's, in kind or
// in count, is never used: the English text is, and one alert names the pack and the id.
// The pointer stays valid for the run. Any thread; takes no lock and, but for that alert,
// allocates nothing.
const char* ResourceText(int id, const char* english);

// Makes `texts` the texts of the pack `packName` (empty: the program's own texts only). At
// start-up, as the language pack loads, before windows are made; texts handed out before
// stay valid. The texts whose English form is known here (string-table texts, texts named
// by their source) are checked at once, so a refused one is reported at start-up.
void SetResourceTexts(const std::vector<SResourceText>& texts, const std::string& packName = {});
