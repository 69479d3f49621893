/*
 * Draws a button filled with its colour and, when the left button is released inside it, runs a
 * modal dialog that can replace that colour or a whole colour table. One mode flag, read at each
 * paint and each release, decides which of the two is shown and edited. Colours are held as 32-bit
 * numbers and turned into QColor for painting and for the dialog. An accepted single colour is
 * stored and then announced by signal; an accepted table is copied back and repainted with no
 * signal.
 */
#include "shell/controls/color_button.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>

#include "shell/controls/multi_color_picker_dlg.h"

namespace {
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0xFF0000;
} // namespace

CColorButton::CColorButton(QWidget* parent) : CDialogButton(parent) {
    setMinimumSize(40, 20);
}

// One byte per channel: 0x00FF8000 gives red 0, green 128, blue 255. The top byte is ignored.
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
    QPainter painter(this);
    const QRect area = rect();
    if (!m_bMultiColor) {
        painter.fillRect(area, ToQColor(m_nColor));
    } else {
        CTypedObArray<CColors>& colors = m_multiColors.m_colors;
        if (colors.size() < 2) {
            // Painting may change the table: an empty one gets a default entry, so that front()
            // below has an object to read.
            if (colors.empty()) colors.push_back(new CColors);
            painter.fillRect(area, ToQColor(colors.front()->m_nColor));
        } else {
            // A table of several colours shows as red, green and blue stripes.
            const int third = area.width() / 3;
            // The last stripe takes what the division leaves over: a width of 100 gives stripes of
            // 33, 33 and 34.
            const int first = area.left() + third;
            const int second = first + third;
            painter.fillRect(QRect(QPoint(area.left(), area.top()), QPoint(first - 1, area.bottom())), ToQColor(kRed));
            painter.fillRect(QRect(QPoint(first, area.top()), QPoint(second - 1, area.bottom())), ToQColor(kGreen));
            painter.fillRect(QRect(QPoint(second, area.top()), area.bottomRight()), ToQColor(kBlue));
        }
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
}

void CColorButton::mouseReleaseEvent(QMouseEvent* event) {
    // The release opens the dialog itself; the button's own click handling does not run.
    event->accept();
    // The base handler is not called, so the pressed look has to be cleared here, before the early
    // return.
    setDown(false);
    if (event->button() != Qt::LeftButton || !isEnabled() || !rect().contains(event->position().toPoint())) return;
    if (m_bMultiColor)
        PickColorTable();
    else
        PickColor();
}

void CColorButton::PickColor() {
    QColorDialog dialog(ToQColor(m_nColor), this);
    dialog.setObjectName("CColorDialog");
    if (dialog.exec() != QDialog::Accepted) return;
    SetColor(FromQColor(dialog.selectedColor()));
    emit ColorChanged(m_nColor);
}

void CColorButton::PickColorTable() {
    // The dialog edits a copy: Cancel leaves the button's table as it was.
    CMultiColorPickerDlg dialog;
    CopyObjectData(&m_multiColors, &dialog.m_colors);
    if (dialog.exec() != QDialog::Accepted) return;
    CopyObjectData(&dialog.m_colors, &m_multiColors);
    update();
}
