/*
 * Lays a Qt date or time edit over a page window and links it to the owner that hosts it. The
 * component drives it through Place, SetTime, SetFormat and SendMouse; an edit by the operator
 * comes back through dateTimeChanged to ValueChanged and on to the owner, with m_setting telling
 * the two directions apart. m_widget is a QPointer that turns null when the parent window deletes
 * the widget, so methods test it before use.
 */
#include "components/ui/component_date_time_ctrl.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QFocusEvent>

#include "components/picker_format.h"
#include "components/ui/component_edit.h"

namespace {

class CPickerWidget : public QDateTimeEdit {
public:
    CPickerWidget(QWidget* parent, CComponentDateTimeCtrl* picker) : QDateTimeEdit(parent), m_picker(picker) {}
    CComponentDateTimeCtrl* m_picker;

protected:
    void focusOutEvent(QFocusEvent* event) override {
        QDateTimeEdit::focusOutEvent(event);
        // Opening the calendar takes the focus away with this reason; hiding here would take the
        // picker away from under its own calendar.
        if (event->reason() == Qt::PopupFocusReason) return;
        QWidget* focus = QApplication::focusWidget();
        QWidget* window = parentWidget();
        // Focus on the parent window or one of its ancestors leaves the picker up; focus on
        // another widget, or on none (focusWidget is null), hides it.
        const bool toWindow = focus && window && (focus == window || focus->isAncestorOf(window));
        if (!toWindow) hide();
    }
};

} // namespace

CComponentDateTimeCtrl::CComponentDateTimeCtrl(QWidget* host, bool timePicker, CHostedDateTimeOwner& owner)
    : m_owner(&owner), m_timePicker(timePicker) {
    auto* widget = new CPickerWidget(host, this);
    widget->setObjectName(timePicker ? "CComponentDateTimeCtrl.Time" : "CComponentDateTimeCtrl.Date");
    widget->setTimeSpec(Qt::LocalTime);
    widget->setCalendarPopup(!timePicker);
    widget->setButtonSymbols(timePicker ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
    // Set before the signal is connected, so it reports no change. Even 14 hours ahead of UTC this
    // bound is 86400 - 50400 = 36000 seconds, still above zero.
    widget->setMinimumDateTime(QDateTime(QDate(1970, 1, 2), QTime(0, 0), Qt::LocalTime));
    QObject::connect(widget, &QDateTimeEdit::dateTimeChanged, widget, [this] { ValueChanged(); });
    widget->hide();
    m_widget = widget;
}

CComponentDateTimeCtrl::~CComponentDateTimeCtrl() {
    if (!m_widget) return;
    // The connected lambda holds this, and a widget whose deletion is deferred outlives it, so the
    // connections go first.
    QObject::disconnect(m_widget, nullptr, nullptr, nullptr);
    static_cast<CPickerWidget*>(m_widget.data())->m_picker = nullptr;
    DeleteEditorWidget(m_widget);
}

QDateTimeEdit* CComponentDateTimeCtrl::Widget() const {
    return m_widget;
}

QWidget* CComponentDateTimeCtrl::Parent() const {
    return m_widget ? m_widget->parentWidget() : nullptr;
}

bool CComponentDateTimeCtrl::HasFocus() const {
    return m_widget && m_widget->hasFocus();
}

void CComponentDateTimeCtrl::TakeFocus() {
    if (!m_widget) return;
    if (!m_widget->isVisible()) {
        m_widget->setGeometry(m_place);
        m_widget->show();
        m_widget->raise();
    }
    m_widget->setFocus(Qt::MouseFocusReason);
}

void CComponentDateTimeCtrl::Place(const CRect& rect, bool shown) {
    if (!m_widget) return;
    m_place = QRect(rect.left, rect.top, rect.Width(), rect.Height());
    PlaceEditorWidget(*m_widget, m_place, shown);
}

void CComponentDateTimeCtrl::SetFont(const std::string& face, int height) {
    if (!m_widget || (face == m_face && height == m_height)) return;
    m_face = face;
    m_height = height;
    SetBoldFont(*m_widget, face, height);
}

void CComponentDateTimeCtrl::SendMouse(const SWindowMessage& message, int32_t x, int32_t y, const CRect& fallback) {
    if (!m_widget) return;
    if (message.message == kMsgLButtonDown && !m_widget->isVisible()) {
        // With no place stored yet, the fallback becomes the stored place and serves until the
        // next Place call.
        if (m_place.isEmpty()) m_place = QRect(fallback.left, fallback.top, fallback.Width(), fallback.Height());
        TakeFocus();
    }
    SendMouseToWidget(*m_widget, message, x, y);
}

int64_t CComponentDateTimeCtrl::GetTime() const {
    return m_widget ? m_widget->dateTime().toSecsSinceEpoch() : 0;
}

void CComponentDateTimeCtrl::SetTime(int64_t time) {
    if (!m_widget) return;
    // setDateTime emits dateTimeChanged before it returns, so the flag must be up around the call
    // for ValueChanged to ignore it.
    m_setting = true;
    m_widget->setDateTime(QDateTime::fromSecsSinceEpoch(time, Qt::LocalTime));
    m_setting = false;
}

void CComponentDateTimeCtrl::SetFormat(const std::string& format) {
    if (!m_widget || format == m_format) return;
    m_format = format;
    m_setting = true;
    m_widget->setDisplayFormat(QString::fromStdString(PickerFormatToQt(format)));
    m_setting = false;
}

void CComponentDateTimeCtrl::ValueChanged() {
    if (!m_setting && m_owner) m_owner->OnPickerChanged(*this);
}
