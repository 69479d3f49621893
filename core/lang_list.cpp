/*
 * Keeps the owning array of languages and connects it to the active translation table. Selecting,
 * replacing, deleting and serializing all run under one mutex, and deletion resets the active
 * table before the objects go.
 */
#include "core/lang_list.h"

#include "core/lang.h"
#include "core/string_ops.h"
#include "core/translation.h"
#include "platform/archive.h"

CLangList::~CLangList() {
    DeleteAll();
}

std::vector<std::string> CLangList::GetNames() const {
    std::lock_guard guard(m_mutex);
    std::vector<std::string> names;
    names.reserve(m_languages.size());
    for (const CLang* language : m_languages)
        names.push_back(language->GetName());
    return names;
}

void CLangList::SelectLanguage(const std::string& name) {
    std::lock_guard guard(m_mutex);
    CLang* chosen = nullptr;
    for (CLang* language : m_languages) {
        if (IsSameName(language->GetName(), name)) {
            chosen = language;
            break;
        }
    }
    // Still under the mutex, so DeleteAll cannot free the chosen language between the search and
    // this call; chosen is null when no name matched.
    SetLangTable(chosen);
}

CTypedObArray<CLang> CLangList::GetLanguages() const {
    std::lock_guard guard(m_mutex);
    return m_languages;
}

void CLangList::AdoptLanguages(const CTypedObArray<CLang>& languages) {
    std::lock_guard guard(m_mutex);
    // Only pointers are replaced: a language absent from the new array would be neither deleted
    // nor owned any more.
    m_languages = languages;
}

void CLangList::DeleteAll() {
    std::lock_guard guard(m_mutex);
    ResetLangTable();
    DeleteAllObjects(m_languages);
}

void CLangList::Serialize(CArchive& ar) {
    std::lock_guard guard(m_mutex);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<uint32_t>(m_languages.size()));
        for (const CLang* language : m_languages)
            ar.WriteObject(language);
        return;
    }
    const uint32_t count = ar.ReadCount();
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<CLang> language = ReadNewObjectOf<CLang>(ar, KV_RUNTIME_CLASS(CLang));
        // Appended before the release, so the unique_ptr still frees the language if push_back
        // throws.
        m_languages.push_back(language.get());
        language.release();
    }
}
