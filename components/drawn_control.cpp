/*
 * Keeps the program's one focus pointer and gives drawn controls their default behaviour.
 * SetFocusControl swaps the pointer under the focus lock and tells both controls, whose focus
 * handlers report to their owners through NotifyChange; ReleaseFocus clears it silently. HasFocus
 * compares with the atomic pointer without locking.
 */
#include "components/drawn_control.h"

#include <atomic>

#include "platform/critical_section.h"

namespace {

// The program-wide focus: written under the lock, read without it.
std::atomic<CDrawnControl*> g_focusControl{nullptr};

CCriticalSection& FocusLock() {
    static CCriticalSection lock;
    return lock;
}

} // namespace

// Leaves no focus pointer to a dead control; inside a destructor this virtual call resolves to the
// base ReleaseFocus.
CDrawnControl::~CDrawnControl() {
    ReleaseFocus();
}

void CDrawnControl::Draw(CDC&, double, int32_t) {}

bool CDrawnControl::OnLButtonDown(uint32_t, int32_t, int32_t) {
    SetFocusControl(this);
    return false;
}

bool CDrawnControl::OnLButtonUp(uint32_t, int32_t, int32_t) {
    return false;
}

bool CDrawnControl::OnMouseMove(uint32_t, int32_t, int32_t) {
    return false;
}

bool CDrawnControl::OnSetCursor(int32_t&, uint32_t, uint32_t, int32_t, int32_t) {
    return false;
}

void CDrawnControl::SetCallback(NotifyFn callback, void* ownerData) {
    m_callback = callback;
    m_ownerData = ownerData;
}

void CDrawnControl::OnKillFocus() {
    NotifyChange(kNotifyFocusLost);
}

void CDrawnControl::OnSetFocus() {
    NotifyChange(kNotifyFocusGained);
}

bool CDrawnControl::HasFocus() const {
    return g_focusControl.load() == this;
}

void CDrawnControl::SetEnabled(bool enabled) {
    m_bEnabled = enabled ? 1 : 0;
    if (!enabled && HasFocus()) ReleaseFocus();
}

bool CDrawnControl::ReleaseFocus() {
    CSingleLock lock(&FocusLock(), true);
    if (g_focusControl.load() != this) return false;
    g_focusControl.store(nullptr);
    return true;
}

int32_t CDrawnControl::NotifyChange(int32_t code, int32_t argument) {
    return m_callback ? m_callback(code, m_ownerData, argument) : 0;
}

void CDrawnControl::SetFocusControl(CDrawnControl* control) {
    CSingleLock lock(&FocusLock(), true);
    // The old control is still the focus while its handler runs; refocusing the same control sends
    // it lost, then gained.
    if (CDrawnControl* old = g_focusControl.load()) old->OnKillFocus();
    g_focusControl.store(control);
    if (control) control->OnSetFocus();
}

CDrawnControl* CDrawnControl::GetFocusControl() {
    return g_focusControl.load();
}
