#include "core/dde_queue.h"

#include <mutex>

#include "core/gui_work_wake.h"
#include "document/control_doc.h"
#include "document/document_access.h"

namespace {

std::mutex g_mutex;
std::vector<SDdeItem> g_items;

bool DdeOn() {
    CControlDoc* doc = nullptr;
    return GetDocument(doc) && doc->GetDdeEnabled();
}

void Append(SDdeItem item) {
    {
        std::lock_guard guard(g_mutex);
        g_items.push_back(std::move(item));
    }
    WakeGuiWork();
}

} // namespace

void QueueDdeValue(const std::string& name, double value, double time) {
    if (DdeOn()) Append({name, false, value, {}, time});
}

void QueueDdeString(const std::string& name, const std::string& text, double time) {
    if (DdeOn()) Append({name, true, 0, text, time});
}

std::vector<SDdeItem> DrainDdeQueue() {
    std::lock_guard guard(g_mutex);
    std::vector<SDdeItem> items;
    items.swap(g_items);
    return items;
}
