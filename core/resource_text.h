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
// resource and text, else the pack's text for the whole resource, else `english`. The
// pointer stays valid for the run. Any thread; takes no lock and allocates nothing.
const char* ResourceText(int id, const char* english);

// Makes `texts` the pack's texts (empty: the program's own texts only). At start-up, as
// the language pack loads, before windows are made; texts handed out before stay valid.
void SetResourceTexts(const std::vector<SResourceText>& texts);
