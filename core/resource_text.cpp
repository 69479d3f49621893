#include "core/resource_text.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

// One pack's texts, never changed once published.
class CResourceTextTable {
public:
    explicit CResourceTextTable(const std::vector<SResourceText>& texts) {
        for (const SResourceText& t : texts) m_byId[t.id].emplace_back(t.source, t.text);
    }

    const char* Find(int id, std::string_view english) const {
        const auto resource = m_byId.find(id);
        if (resource == m_byId.end()) return nullptr;
        const Texts& texts = resource->second;
        // A resource holds a handful of texts: a scan beats hashing the text.
        const char* whole = nullptr;
        for (const auto& [source, text] : texts) {
            if (source == english) return text.c_str();
            if (source.empty() && !whole) whole = text.c_str();
        }
        return whole;
    }

private:
    // Source and text, in the pack's order: the first entry for a source wins.
    using Texts = std::vector<std::pair<std::string, std::string>>;
    std::unordered_map<int, Texts> m_byId;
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

void SetResourceTexts(const std::vector<SResourceText>& texts) {
    if (texts.empty()) {
        g_table.store(nullptr, std::memory_order_release);
        return;
    }
    std::lock_guard lock(g_tablesMutex);
    Tables().push_back(std::make_unique<CResourceTextTable>(texts));
    g_table.store(Tables().back().get(), std::memory_order_release);
}

// ResourceText under a plain name for the libraries the program loads
// (core/loaded_resource_text.h).
extern "C" __attribute__((visibility("default"))) const char* KvResourceText(int id, const char* english) {
    return ResourceText(id, english);
}
