/*
 * Keeps a control's values by dispid and turns puts, calls, paints and mouse messages into the
 * subclass's hooks. The common setters write through the kind's own dispids into the same store,
 * and PaintTo reads the size back from there, so nothing is drawn until a width and a height above
 * 0 have been put. Mouse handling leaves its result in two flags, the capture and the pending
 * change, which the component reads afterwards.
 */
#include "instruments/controls/io_comp_ctrl.h"

#include <QPainter>
#include <cmath>

#include "pages/kv_dc.h"
#include "pages/window_message.h"

// The table gets its full size here with every slot empty, so later puts below kTableDispids find
// their slot by index and never grow it.
CIoCompCtrl::CIoCompCtrl(const SIoCompDispids& dispids) : m_dispids(dispids), m_table(kTableDispids) {}

CIoCompCtrl::~CIoCompCtrl() = default;

bool CIoCompCtrl::CreateControl() {
    return true;
}

void CIoCompCtrl::AfterCreate() {
    if (m_dispids.afterCreate >= 0) Call(m_dispids.afterCreate);
}

CtrlValue& CIoCompCtrl::SlotOf(int32_t dispid) {
    if (dispid >= 0 && dispid < kTableDispids) return m_table[static_cast<size_t>(dispid)];
    auto it = m_others.begin();
    while (it != m_others.end() && it->first != dispid) ++it;
    if (it != m_others.end()) return it->second;
    // Growing the list can move its entries, so a reference or pointer to one holds only until
    // another new dispid is added. Negative dispids land here too.
    auto& added = m_others.emplace_back();
    added.first = dispid;
    return added.second;
}

void CIoCompCtrl::Put(int32_t dispid, const CtrlValue& value) {
    CtrlValue& slot = SlotOf(dispid);
    // Compared before the old value is overwritten. The kind counts as well: an integer 5 followed
    // by a double 5.0 is a change.
    const bool changed = !(slot == value);
    slot = value;
    // The hooks may put values themselves and so move the side list; slot must not be used from
    // here on.
    OnPut(dispid);
    if (changed) OnValueChanged(dispid);
}

void CIoCompCtrl::PutText(int32_t dispid, const std::string& value) {
    // Into the text held before, in its storage.
    CtrlValue& slot = SlotOf(dispid);
    // Stays true when the slot held no text, so a first put of an empty text still counts as a
    // change.
    bool changed = true;
    if (auto* text = std::get_if<std::string>(&slot)) {
        changed = *text != value;
        text->assign(value);
    } else {
        slot = value;
    }
    OnPut(dispid);
    if (changed) OnValueChanged(dispid);
}

const CtrlValue* CIoCompCtrl::Find(int32_t dispid) const {
    if (dispid >= 0 && dispid < kTableDispids) {
        const CtrlValue& value = m_table[static_cast<size_t>(dispid)];
        // An empty slot means nothing was put, which lets the getters fall back to their default
        // or to GetReported.
        return std::holds_alternative<std::monostate>(value) ? nullptr : &value;
    }
    for (const auto& [id, value] : m_others)
        if (id == dispid) return &value;
    return nullptr;
}

CtrlValue CIoCompCtrl::Get(int32_t dispid) const {
    if (const CtrlValue* value = Find(dispid)) return *value;
    return GetReported(dispid);
}

double CIoCompCtrl::GetDouble(int32_t dispid, double defaultValue) const {
    const CtrlValue* value = Find(dispid);
    if (!value) return defaultValue;
    if (const auto* d = std::get_if<double>(value)) return *d;
    if (const auto* i = std::get_if<int32_t>(value)) return *i;
    if (const auto* b = std::get_if<bool>(value)) return *b ? 1.0 : 0.0;
    return defaultValue;
}

int32_t CIoCompCtrl::GetInt(int32_t dispid, int32_t defaultValue) const {
    const CtrlValue* value = Find(dispid);
    if (!value) return defaultValue;
    if (const auto* i = std::get_if<int32_t>(value)) return *i;
    if (const auto* b = std::get_if<bool>(value)) return *b ? 1 : 0;
    if (const auto* d = std::get_if<double>(value)) {
        // Converting a double outside the int32_t range is undefined behaviour, so the range is
        // tested before the cast, which then cuts towards zero: -2.7 gives -2.
        if (!std::isfinite(*d) || std::fabs(*d) > 2147483647.0) return defaultValue;
        return static_cast<int32_t>(*d);
    }
    return defaultValue;
}

bool CIoCompCtrl::GetBool(int32_t dispid, bool defaultValue) const {
    const CtrlValue* value = Find(dispid);
    if (!value) return defaultValue;
    if (const auto* b = std::get_if<bool>(value)) return *b;
    if (const auto* i = std::get_if<int32_t>(value)) return *i != 0;
    if (const auto* d = std::get_if<double>(value)) return *d != 0.0;
    return defaultValue;
}

const std::string* CIoCompCtrl::GetText(int32_t dispid) const {
    const CtrlValue* value = Find(dispid);
    // The pointer leads into the store itself, so a later put under this dispid can change or end
    // the text it points to.
    return value ? std::get_if<std::string>(value) : nullptr;
}

bool CIoCompCtrl::Call(int32_t dispid) {
    // The test for 0 and above keeps a call of -1 from matching a kind without an after-creation
    // dispid; it goes on to Invoke.
    if (dispid >= 0 && dispid == m_dispids.afterCreate) {
        OnAfterCreate();
        return true;
    }
    return Invoke(dispid);
}

void CIoCompCtrl::SetWidth(int32_t pixels) {
    if (m_dispids.width >= 0) PutInt(m_dispids.width, pixels);
}

void CIoCompCtrl::SetHeight(int32_t pixels) {
    if (m_dispids.height >= 0) PutInt(m_dispids.height, pixels);
}

void CIoCompCtrl::SetBackColor(uint32_t color) {
    // The colour is stored as a signed integer with the same bits, and GetColor casts it back.
    if (m_dispids.backColor >= 0) PutInt(m_dispids.backColor, static_cast<int32_t>(color));
}

void CIoCompCtrl::EnableUpdates(bool on) {
    if (m_dispids.enableUpdates >= 0) PutBool(m_dispids.enableUpdates, on);
}

void CIoCompCtrl::MoveWindow(int32_t left, int32_t top, int32_t, int32_t) {
    m_left = left;
    m_top = top;
}

int32_t CIoCompCtrl::Width() const {
    return m_dispids.width >= 0 ? GetInt(m_dispids.width, 0) : 0;
}

int32_t CIoCompCtrl::Height() const {
    return m_dispids.height >= 0 ? GetInt(m_dispids.height, 0) : 0;
}

uint32_t CIoCompCtrl::BackColor(uint32_t defaultValue) const {
    return m_dispids.backColor >= 0 ? GetColor(m_dispids.backColor, defaultValue) : defaultValue;
}

void CIoCompCtrl::PaintTo(CDC& dc, int32_t x, int32_t y, bool transparent) {
    const int32_t width = Width();
    const int32_t height = Height();
    if (width <= 0 || height <= 0) return;
    QPainter* painter = dc.GetPainter(CRect(x, y, x + width, y + height));
    if (!painter) return;
    // The lent painter's state is the context's: its next call resets the move, the clip
    // and whatever the paint set, so the paint needs no saved state of its own.
    painter->translate(x, y);
    // Set after the move, so the rectangle starts at (0, 0) in the control's own pixels.
    // Intersecting narrows a clip already on the painter instead of replacing it.
    painter->setClipRect(0, 0, width, height, Qt::IntersectClip);
    Paint(*painter, width, height, transparent);
}

bool CIoCompCtrl::MouseMessage(uint32_t message, uint32_t flags, int32_t x, int32_t y) {
    const bool used = OnMouse(message, flags, x, y);
    // Only a press that OnMouse took starts the capture, while a release ends it whether or not it
    // was used.
    if (message == kMsgLButtonDown && used) m_bCapture = true;
    if (message == kMsgLButtonUp) m_bCapture = false;
    return used;
}

bool CIoCompCtrl::TakeChange() {
    const bool changed = m_bChanged;
    // Clearing the flag makes each raised change count once; several raised between two calls are
    // reported as one.
    m_bChanged = false;
    return changed;
}

void CIoCompCtrl::OnControlEvent() {
    if (Owner) Owner->OnControlChanged();
}
