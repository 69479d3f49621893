/*
 * Keeps a phrase table that several threads may use and moves it to and from an archive. Lookups
 * and listings hand out copies made under the lock, so results stay valid after later edits.
 */
#include "core/lang.h"

#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CLang, CObject, VERSIONABLE_SCHEMA | 1)

std::string CLang::Translate(std::string_view phrase) const {
    CSingleLock lock(&m_lock, true);
    const auto found = m_phrases.find(phrase);
    return found == m_phrases.end() ? std::string(phrase) : found->second;
}

void CLang::SetPhrase(const std::string& phrase, const std::string& translation) {
    CSingleLock lock(&m_lock, true);
    m_phrases[phrase] = translation;
}

void CLang::RemovePhrase(const std::string& phrase) {
    CSingleLock lock(&m_lock, true);
    m_phrases.erase(phrase);
}

void CLang::RemoveAllPhrases() {
    CSingleLock lock(&m_lock, true);
    m_phrases.clear();
}

void CLang::GetPhrases(std::vector<std::string>& phrases) const {
    CSingleLock lock(&m_lock, true);
    for (const auto& entry : m_phrases)
        phrases.push_back(entry.first);
}

std::vector<std::pair<std::string, std::string>> CLang::GetEntries() const {
    CSingleLock lock(&m_lock, true);
    return {m_phrases.begin(), m_phrases.end()};
}

void CLang::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t{1} << m_strName;
        // Held across the count and the entries, so that an edit cannot make them disagree.
        CSingleLock lock(&m_lock, true);
        ar.WriteCount(static_cast<uint32_t>(m_phrases.size()));
        for (const auto& [phrase, translation] : m_phrases)
            ar << phrase << translation;
        return;
    }
    // The fields must be read in the order the storing branch writes them.
    uint32_t version = 0;
    ar >> version >> m_strName;
    const uint32_t count = ar.ReadCount();
    CSingleLock lock(&m_lock, true);
    for (uint32_t i = 0; i < count; ++i) {
        // Read into a local first: an assignment evaluates its right side before its left, so
        // reading both in one statement would swap phrase and translation.
        std::string phrase = ar.ReadString();
        m_phrases[std::move(phrase)] = ar.ReadString();
    }
}
