#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/critical_section.h"
#include "platform/object.h"

// One user language: a table from phrase (the text as the designer typed it, compared
// exactly) to its translation, and the language's name.
//
// Threads: pages drawn on refresh threads translate while the GUI thread edits, so
// Translate, SetPhrase, RemovePhrase and the archive transfer take the table's lock. The
// name is set before the language joins the document and not changed after, so it is
// read without the lock.
class CLang : public CObject {
    KV_DECLARE_SERIAL(CLang)

public:
    CLang() = default;
    explicit CLang(std::string name) : m_strName(std::move(name)) {}
    CLang(const CLang&) = delete;
    CLang& operator=(const CLang&) = delete;

    // The phrase's translation, or the phrase itself when the table has none.
    std::string Translate(std::string_view phrase) const;
    // Adds or replaces the phrase's entry.
    void SetPhrase(const std::string& phrase, const std::string& translation);
    // Removes the phrase's entry if there is one.
    void RemovePhrase(const std::string& phrase);
    void RemoveAllPhrases();
    // Appends every phrase, in phrase order, to the array.
    void GetPhrases(std::vector<std::string>& phrases) const;
    // Every phrase with its translation, in phrase order.
    std::vector<std::pair<std::string, std::string>> GetEntries() const;

    const std::string& GetName() const { return m_strName; }
    void SetName(const std::string& name) { m_strName = name; }

    // A 32-bit version (1; read and ignored), the name, then the string-map form: a count,
    // then each phrase followed by its translation, in phrase order. Reading adds to the
    // table; a phrase stored twice keeps its later translation.
    void Serialize(CArchive& ar) override;

private:
    mutable CCriticalSection m_lock; // guards m_phrases
    std::map<std::string, std::string, std::less<>> m_phrases; // found by view, without a copy
    std::string m_strName;
};
