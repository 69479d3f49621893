#include "channels/ui/notes_edit.h"

CNotesEdit::CNotesEdit(QWidget* parent) : QPlainTextEdit(parent) {}

void CNotesEdit::SetNotes(const std::string& notes) {
    const QString text = QString::fromStdString(notes);
    const QString now = toPlainText();
    if (now != text && !(notes == m_notes && now == m_shown)) setPlainText(text);
    m_notes = notes;
    m_shown = toPlainText();
}

std::string CNotesEdit::Notes() const {
    const QString now = toPlainText();
    return now == m_shown ? m_notes : now.toStdString();
}
