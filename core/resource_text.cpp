#include "core/resource_text.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "core/alert_queue.h"
#include "core/string_table.h"
#include "core/text_pattern.h"

namespace {

// One pack's texts, never changed once published (but for the note that a refused text
// has been reported).
class CResourceTextTable {
public:
    CResourceTextTable(const std::vector<SResourceText>& texts, const std::string& packName)
        : m_entries(texts), m_packName(packName), m_reported(new std::atomic<bool>[texts.size()]) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            m_reported[i].store(false, std::memory_order_relaxed);
            m_byId[m_entries[i].id].push_back(i);
        }
    }

    // Reports at once every text whose English form is known without a window: the
    // program's own string-table texts and the texts named by their English source.
    void CheckKnownTexts() const {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const SResourceText& entry = m_entries[i];
            const char* english = entry.source.empty() ? ProgramStringText(entry.id) : entry.source.c_str();
            if (english && !SameConversionCodes(english, entry.text)) Refuse(i);
        }
    }

    const char* Find(int id, std::string_view english) const {
        const auto resource = m_byId.find(id);
        if (resource == m_byId.end()) return nullptr;
        // A resource holds a handful of texts: a scan beats hashing the text.
        size_t found = m_entries.size();
        for (const size_t i : resource->second) {
            const SResourceText& entry = m_entries[i];
            if (entry.source == english) {
                found = i;
                break;
            }
            if (entry.source.empty() && found == m_entries.size()) found = i;
        }
        if (found == m_entries.size()) return nullptr;
        // A text that is filled with values must hold the codes the program fills.
        if (!SameConversionCodes(english, m_entries[found].text)) {
            Refuse(found);
            return nullptr;
        }
        return m_entries[found].text.c_str();
    }

private:
    // The English text stays in use; one alert, the first time, names the pack and the id.
    void Refuse(size_t i) const {
        if (m_reported[i].exchange(true)) return;
        PostAlertText(
            "Language pack " + m_packName + ": text " + std::to_string(m_entries[i].id) +
                " has other conversion codes than the program's own text; the program's own text is used.",
            0, 1);
    }

    // In the pack's order: the first entry for a source wins.
    const std::vector<SResourceText> m_entries;
    const std::string m_packName;
    std::unique_ptr<std::atomic<bool>[]> m_reported;
    std::unordered_map<int, std::vector<size_t>> m_byId;
};

std::atomic<const CResourceTextTable*> g_table{nullptr};

// Every table made in the run, so that a text once handed out outlives a later pack.
std::mutex g_tablesMutex;
std::vector<std::unique_ptr<CResourceTextTable>>& Tables() {
    static std::vector<std::unique_ptr<CResourceTextTable>> tables;
    return tables;
}

} // namespace

const char* ResourceText(int id, const char* english) {
    const CResourceTextTable* table = g_table.load(std::memory_order_acquire);
    if (!table) return english;
    const char* text = table->Find(id, english);
    return text ? text : english;
}

void SetResourceTexts(const std::vector<SResourceText>& texts, const std::string& packName) {
    if (texts.empty()) {
        g_table.store(nullptr, std::memory_order_release);
        return;
    }
    std::lock_guard lock(g_tablesMutex);
    Tables().push_back(std::make_unique<CResourceTextTable>(texts, packName));
    Tables().back()->CheckKnownTexts();
    g_table.store(Tables().back().get(), std::memory_order_release);
}

// ResourceText under a plain name for the libraries the program loads
// (core/loaded_resource_text.h).
extern "C" __attribute__((visibility("default"))) const char* KvResourceText(int id, const char* english) {
    return ResourceText(id, english);
}
