#include "shell/dialog_button.h"

#include <QEnterEvent>

#include "pages/kv_dc.h"

CDialogButton::CDialogButton(QWidget* parent, const QString& text) : QPushButton(text, parent) {
    setCursor(Qt::PointingHandCursor);
}

void CDialogButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    m_palette = palette();
    QPalette palette = m_palette;
    palette.setColor(QPalette::ButtonText, CkvDC::ToColor(kHoverTextColor));
    setPalette(palette);
    QPushButton::enterEvent(event);
}

void CDialogButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    setPalette(m_palette);
    QPushButton::leaveEvent(event);
}
