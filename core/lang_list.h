#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "core/object_clone.h"

class CArchive;
class CLang;

// The document's user languages, in list order. The list owns them and is the only one
// that makes a language active (SetLangTable), so an active language is always one of
// its own: deleting them first turns translation off.
//
// Threads: scripts read the names and choose the active language from their own
// threads while the GUI thread replaces or reads the list, so every member takes the
// list's mutex. Lock order: the list's mutex, then the active table's lock.
class CLangList {
public:
    CLangList() = default;
    ~CLangList();
    CLangList(const CLangList&) = delete;
    CLangList& operator=(const CLangList&) = delete;

    // The names, in list order.
    std::vector<std::string> GetNames() const;
    // Makes the first language whose name matches (IsSameName) the active one; a name no
    // language has turns translation off.
    void SelectLanguage(const std::string& name);
    // The list's pointers (the languages themselves stay the list's).
    CTypedObArray<CLang> GetLanguages() const;
    // The list becomes that array, which holds every language of the list and maybe new
    // ones; the list owns them all from now on.
    void AdoptLanguages(const CTypedObArray<CLang>& languages);
    // Turns translation off (raising the translation number) and deletes every language.
    void DeleteAll();

    // The framework's object-array form: a count, then each language as an object (its
    // class on first use). Reading appends.
    void Serialize(CArchive& ar);

private:
    mutable std::mutex m_mutex; // guards m_languages
    CTypedObArray<CLang> m_languages;
};
