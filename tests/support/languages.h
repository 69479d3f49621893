/*
 * Takes the list's languages as a local array of pointers, appends a newly allocated one and hands
 * the array back through AdoptLanguages; the returned pointer lets a test keep using the new
 * language.
 */
#pragma once
// A language with its phrases, appended to a language list.
#include <string>
#include <utility>
#include <vector>

#include "core/lang.h"
#include "core/lang_list.h"

using LangEntries = std::vector<std::pair<std::string, std::string>>;

inline CLang* AddLanguage(CLangList& list, const std::string& name, const LangEntries& entries = {}) {
    CTypedObArray<CLang> languages = list.GetLanguages();
    auto* language = new CLang(name);
    for (const auto& [phrase, translation] : entries)
        language->SetPhrase(phrase, translation);
    languages.push_back(language);
    list.AdoptLanguages(languages);
    return language;
}
