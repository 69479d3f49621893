#include "sequences/ui/sequence_edit_ctrl.h"

#include <QKeyEvent>

#include "core/registry_settings.h"

CSequenceEditCtrl::CSequenceEditCtrl(QWidget* parent) : QLineEdit(parent) {}

void CSequenceEditCtrl::SetupEditor() {
    QFont font(QString::fromStdString(GetRegistryString("SeqFont", "Courier", "")).left(31));
    int size = GetRegistryNumber("SeqFontSize", 10, "");
    if (size <= 0) size = 10;
    font.setPointSize(size);
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
}

void CSequenceEditCtrl::keyPressEvent(QKeyEvent* event) {
    if (m_owner) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_owner->OnEditEnter();
            clear();
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Tab:
            m_owner->OnEditKey(event->key());
            return;
        default:
            break;
        }
    }
    QLineEdit::keyPressEvent(event);
}
