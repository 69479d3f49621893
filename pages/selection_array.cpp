/*
 * Keeps the selection as a plain list of pointers and tells one process-wide reporter about
 * additions, clearing and destruction, unless the list is detached. The reporter is shared by all
 * lists and guarded by a lock.
 */
#include "pages/selection_array.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex g_reporterLock;
CSelectionArray::SReporter g_reporter;

// Returns a copy, so the callbacks run without the lock held and may themselves call SetReporter
// without a deadlock.
CSelectionArray::SReporter CurrentReporter() {
    std::lock_guard guard(g_reporterLock);
    return g_reporter;
}

} // namespace

void CSelectionArray::SetReporter(SReporter reporter) {
    std::lock_guard guard(g_reporterLock);
    g_reporter = std::move(reporter);
}

CSelectionArray::~CSelectionArray() {
    if (!m_bDetached) ReportCleared();
}

int CSelectionArray::Find(const CComponent* component) const {
    auto found = std::find(m_items.begin(), m_items.end(), component);
    return found == m_items.end() ? -1 : static_cast<int>(found - m_items.begin());
}

// Duplicates are not checked: a component added twice is held twice, and Remove takes out the
// first.
void CSelectionArray::Add(CComponent* component) {
    m_items.push_back(component);
    if (m_bDetached) return;
    SReporter reporter = CurrentReporter();
    if (reporter.showSelectionProperties) reporter.showSelectionProperties(*this);
}

bool CSelectionArray::Remove(const CComponent* component) {
    const int index = Find(component);
    if (index < 0) return false;
    RemoveAt(static_cast<size_t>(index));
    return true;
}

// An index past the end is ignored.
void CSelectionArray::RemoveAt(size_t index) {
    if (index < m_items.size()) m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
}

void CSelectionArray::Clear() {
    m_items.clear();
    if (!m_bDetached) ReportCleared();
}

void CSelectionArray::ReportCleared() const {
    SReporter reporter = CurrentReporter();
    if (reporter.clearPropertyBars) reporter.clearPropertyBars();
}
