#include "core/translation.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <string_view>

#include "core/lang.h"

namespace {

// Translating holds the lock shared for as long as it uses the table; changing the table
// holds it alone, so a table that stops being active is no longer in use when the change
// returns. Texts without the marker, and every text while no language is active, take no
// lock.
std::shared_mutex g_tableLock;
std::atomic<CLang*> g_table{nullptr};
std::atomic<uint64_t> g_translationNumber{0};

} // namespace

std::string TranslateText(const std::string& text) {
    if (text.empty() || text[0] != '@') return text;
    // The phrase is looked up in place; only the text shown is built.
    const std::string_view phrase = std::string_view(text).substr(1);
    if (!g_table.load(std::memory_order_acquire)) return std::string(phrase);
    std::shared_lock lock(g_tableLock);
    const CLang* table = g_table.load(std::memory_order_acquire);
    return table ? table->Translate(phrase) : std::string(phrase);
}

CLang* GetLangTable() {
    return g_table.load(std::memory_order_acquire);
}

std::string GetLangTableName() {
    std::shared_lock lock(g_tableLock);
    const CLang* table = g_table.load(std::memory_order_acquire);
    return table ? table->GetName() : std::string();
}

uint64_t GetTranslationNumber() {
    return g_translationNumber.load(std::memory_order_acquire);
}

void SetLangTable(CLang* table) {
    std::unique_lock lock(g_tableLock);
    if (g_table.load(std::memory_order_relaxed) == table) return;
    g_table.store(table, std::memory_order_release);
    g_translationNumber.fetch_add(1, std::memory_order_acq_rel);
}

void ResetLangTable() {
    std::unique_lock lock(g_tableLock);
    g_table.store(nullptr, std::memory_order_release);
    g_translationNumber.fetch_add(1, std::memory_order_acq_rel);
}
