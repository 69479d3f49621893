#include "shell/controls/color_button.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>

CColorButton::CColorButton(QWidget* parent) : CDialogButton(parent) {
    setMinimumSize(40, 20);
}

QColor CColorButton::ToQColor(uint32_t color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

uint32_t CColorButton::FromQColor(const QColor& color) {
    return static_cast<uint32_t>(color.red()) | static_cast<uint32_t>(color.green()) << 8 |
           static_cast<uint32_t>(color.blue()) << 16;
}

uint32_t CColorButton::SetColor(uint32_t color) {
    const uint32_t previous = m_nColor;
    m_nColor = color;
    update();
    return previous;
}

void CColorButton::paintEvent(QPaintEvent*) {
    // The colour fills the whole button inside a one-pixel black frame.
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(m_nColor));
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CColorButton::mouseReleaseEvent(QMouseEvent* event) {
    // The release opens the dialog itself; the button's own click handling does not run.
    event->accept();
    setDown(false);
    if (event->button() != Qt::LeftButton || !isEnabled() || !rect().contains(event->position().toPoint())) return;
    QColorDialog dialog(ToQColor(m_nColor), this);
    dialog.setObjectName("CColorDialog");
    if (dialog.exec() != QDialog::Accepted) return;
    SetColor(FromQColor(dialog.selectedColor()));
    emit ColorChanged(m_nColor);
}
