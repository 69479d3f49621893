/*
 * Swaps a button's text colour while the mouse is over it, saving the palette on entry and
 * restoring it on leaving, and sets up a dialog's OK and Cancel buttons.
 */
#include "shell/dialog_button.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEnterEvent>
#include <QHBoxLayout>

#include "pages/kv_dc.h"
#include "core/resource_text.h"
#include "shell/control_id.h"

CDialogButton::CDialogButton(QWidget* parent, const QString& text) : QPushButton(text, parent) {
    setCursor(Qt::PointingHandCursor);
}

void CDialogButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    // Copied afresh on each entry, before the colour changes, so leaveEvent restores what the
    // button had just then.
    m_palette = palette();
    QPalette palette = m_palette;
    // 13107200 is 200 * 65536: blue 200, no red or green.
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
    auto* ok = Named(new CDialogButton(&dialog, ResourceText(0, "OK")), kOkButton, "ok");
    ok->setDefault(true);
    auto* cancel = Named(new CDialogButton(&dialog, ResourceText(0, "Cancel")), kCancelButton, "cancel");
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // Has no parent yet: the caller must put it into a layout. The buttons already belong to the
    // dialog.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    return buttons;
}

// The box needs both standard buttons, as button() returns null for one it lacks.
void NameOkCancel(QDialogButtonBox* box) {
    Named(box->button(QDialogButtonBox::Ok), kOkButton, "ok");
    Named(box->button(QDialogButtonBox::Cancel), kCancelButton, "cancel");
}
