#include "shell/dialog_button.h"

#include <QDialog>
#include <QEnterEvent>
#include <QHBoxLayout>

#include "pages/kv_dc.h"
#include "core/resource_text.h"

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

QHBoxLayout* AddOkCancelRow(QDialog& dialog) {
    auto* ok = new CDialogButton(&dialog, ResourceText(0, "OK"));
    ok->setObjectName("1");
    ok->setDefault(true);
    auto* cancel = new CDialogButton(&dialog, ResourceText(0, "Cancel"));
    cancel->setObjectName("2");
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    return buttons;
}
