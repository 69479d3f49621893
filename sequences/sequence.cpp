#include "sequences/sequence.h"

#include <memory>
#include <mutex>

KV_IMPLEMENT_DYNAMIC(CSequence, CBroadcastable)

namespace {

std::mutex g_observerMutex;
std::shared_ptr<CSequence::CallObserver> g_observer;

} // namespace

CSequence::CSequence() = default;

CSequence::~CSequence() { DeleteAllObjects(m_MainSteps); }

void CSequence::UpdateTreeItem() {
    if (m_bHidden) return;
}

int CSequence::CallSynchronous(const std::string& text, std::string& error, int, int, int, const std::string&) {
    error.clear();
    if (!m_bCallCompiled || text != m_strCompiled) {
        m_strCompiled = text;
        m_bCallCompiled = true;
        ++m_nCompiles;
    }
    std::shared_ptr<CallObserver> observer;
    {
        std::lock_guard guard(g_observerMutex);
        observer = g_observer;
    }
    return observer ? (*observer)(*this, text, error) : 1;
}

void CSequence::SetCallObserver(CallObserver observer) {
    std::lock_guard guard(g_observerMutex);
    g_observer = observer ? std::make_shared<CallObserver>(std::move(observer)) : nullptr;
}
