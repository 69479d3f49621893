/*
 * Hosts a drawing control inside a page component. Draw puts the properties in, makes the control
 * when none exists, sizes it and has it paint into the page's context; FilterMessage passes mouse
 * messages on to it and runs the owner's handler when they changed something. Both share m_control
 * under the re-entrant component lock, which is why these methods can call one another while
 * holding it. Click actions, the focus handler and the change handler are called with that lock
 * released.
 */
#include "instruments/io_comp_component.h"

#include <cmath>
#include <mutex>

#include "core/exposer.h"
#include "document/global_accessors.h"
#include "pages/kv_dc.h"
#include "pages/window_message.h"
#include "platform/archive.h"

// The run-time record names the component as the base: a kind test for the display base
// is false for every instrument.
KV_IMPLEMENT_SERIAL(CIoCompComponent, CComponent, VERSIONABLE_SCHEMA | 1)

namespace {
std::mutex g_focusLock;
// Built on first use, so a handler can be installed while other static objects are still being set
// up. Callers hold g_focusLock.
std::function<void(QWidget*)>& FocusHandler() {
    static std::function<void(QWidget*)> handler;
    return handler;
}

int32_t Truncated(int32_t value, double scale) {
    // Toward zero on both sides: -3 at scale 0.5 gives -1, not -2.
    return static_cast<int32_t>(std::trunc(value * scale));
}

bool IsMouseMessage(uint32_t message) {
    return message == kMsgMouseMove || message == kMsgLButtonDown || message == kMsgLButtonUp ||
           message == kMsgLButtonDblClk;
}
} // namespace

void SetInstrumentFocusHandler(std::function<void(QWidget*)> handler) {
    std::lock_guard lock(g_focusLock);
    FocusHandler() = std::move(handler);
}

CIoCompComponent::CIoCompComponent() {
    AddVariable("Transparent", kMemberFlag, &Transparent, 1, 1, 1, 1);
    AddVariable("BackColor", kMemberColor, &BackColor, 1, 1, 1, 1);
}

CIoCompComponent::~CIoCompComponent() {
    CSingleLock lock(&m_componentLock, true);
    m_control.reset();
}

void CIoCompComponent::Serialize(CArchive& ar) {
    CComponent::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion << BackColor << Transparent;
        return;
    }
    uint32_t version = 0; // any version reads the same fields
    ar >> version >> BackColor >> Transparent;
}

void CIoCompComponent::Rebuild() {
    ApplyProperties();
    CDisplayComponentBase::Rebuild();
}

bool CIoCompComponent::ApplyProperties() {
    CSingleLock lock(&m_componentLock, true);
    ApplyPropertiesScaled(1.0);
    return true;
}

void CIoCompComponent::ApplyPropertiesScaled(double) {}

bool CIoCompComponent::HasControl() {
    CSingleLock lock(&m_componentLock, true);
    return m_control != nullptr;
}

bool CIoCompComponent::CreateControlWindow() {
    CSingleLock lock(&m_componentLock, true);
    if (!m_control) return false;
    bool created = false;
    try {
        // An exception from the control counts as a failed creation and goes no further than this
        // function.
        created = m_control->CreateControl();
    } catch (...) {
        created = false;
    }
    if (!created) {
        m_control.reset();
        return false;
    }
    return ApplyProperties();
}

void CIoCompComponent::SetDefaultSize() {
    m_rect.right = m_rect.left + kDefaultSize;
    m_rect.bottom = m_rect.top + kDefaultSize;
}

CRect CIoCompComponent::ScaledRect(double scale) const {
    return {Truncated(m_rect.left, scale), Truncated(m_rect.top, scale), Truncated(m_rect.right, scale),
            Truncated(m_rect.bottom, scale)};
}

bool CIoCompComponent::MakeControlFor(CDC& dc) {
    if (!Visible || !dc.RectVisible(ScaledRect(CkvDC::ScaleOf(&dc)))) return false;
    CSingleLock lock(&m_componentLock, true);
    if (!m_control) {
        CreateControl();
        // CreateControl can leave m_control null, as the base's does and as a failed creation
        // does, so it is tested again before use.
        if (m_control) m_control->AfterCreate();
    }
    return m_control != nullptr;
}

void CIoCompComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t*) {
    if (fullBackground || background) return;
    if (!Visible) return;
    const double scale = CkvDC::ScaleOf(&dc);
    const CRect r = ScaledRect(scale);
    if (!dc.RectVisible(r)) return;
    CSingleLock lock(&m_componentLock, true);
    ApplyPropertiesScaled(scale);
    if (!MakeControlFor(dc)) return;
    m_control->EnableUpdates(true);
    // The size comes from the truncated edges, not from scaling the width: edges 5 and 10 at 1.5
    // become 7 and 15, a width of 8, so components that share an edge still meet.
    m_control->SetWidth(r.right - r.left);
    m_control->SetHeight(r.bottom - r.top);
    if (Transparent == 0) m_control->SetBackColor(BackColor);
    m_control->MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top);
    m_control->PaintTo(dc, r.left, r.top, Transparent != 0);
}

bool CIoCompComponent::FilterMessage(const SWindowMessage& message) {
    if (!IsMouseMessage(message.message)) return false;
    const int32_t x = message.x;
    const int32_t y = message.y;
    bool captured = false;
    {
        CSingleLock lock(&m_componentLock, true);
        if (!m_control) return false;
        captured = m_control->HasCapture();
    }
    const bool inside = x >= m_rect.left && x < m_rect.right && y >= m_rect.top && y < m_rect.bottom;
    if (!inside && !captured) {
        if (message.message == kMsgLButtonDown) {
            std::function<void(QWidget*)> focus;
            {
                std::lock_guard focusLock(g_focusLock);
                // Copied under its lock and called without it, so a handler that installs another
                // one does not deadlock.
                focus = FocusHandler();
            }
            if (focus) focus(message.window);
        }
        return false;
    }
    // The click actions may run a dialog: no lock of the component while they run.
    if (inside && message.message == kMsgLButtonDown) OnClick(std::string(), false);
    bool changed = false;
    CIoCompCtrlOwner* owner = nullptr;
    {
        CSingleLock lock(&m_componentLock, true);
        // The lock was free while the click actions ran, so the control may be gone by now.
        if (!m_control) return false;
        // For a captured control the point can lie outside: x 90 with the left edge at 100 is
        // passed as -10.
        m_control->MouseMessage(message.message, message.flags, x - m_rect.left, y - m_rect.top);
        changed = m_control->TakeChange();
        owner = m_control->Owner;
    }
    Invalidate();
    if (changed) RunControlEvent(owner);
    return true;
}

void CIoCompComponent::RunControlEvent(CIoCompCtrlOwner* owner) {
    Invalidate();
    RequestRedraw();
    if (owner) owner->OnControlChanged();
}
