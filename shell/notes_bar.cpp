/*
 * Records notes and lists them in a pane, and supplies the dialog in which a note is typed. The
 * two classes do not call each other: a caller takes the dialog's Text() and hands it to AddNote
 * with a time. AddNote passes the note to the history first and touches the list only outside
 * runtime mode.
 */
#include "shell/notes_bar.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/command_line.h"
#include "core/time_text.h"
#include "document/note_history.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"
#include "core/resource_text.h"

const QColor CNotesBar::kFirstColor(0, 18, 129);
const QColor CNotesBar::kSecondColor(20, 128, 23);

CNotesBar::CNotesBar(QWidget* parent) : QWidget(parent), m_list(new QListWidget(this)) {
    Named(m_list, kNotes, "notes");
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}

void CNotesBar::AddNote(const QString& text, double time) {
    const QColor color = m_alternate ? kFirstColor : kSecondColor;
    // Flipped before the runtime check, so an unlisted note uses up a colour too: two listed notes
    // with one runtime note between them look alike. The flag starts clear, so the first note gets
    // kSecondColor.
    m_alternate = !m_alternate;
    // Settled once here, so the recorded time and the listed one agree.
    if (time == 0) time = GetClockTime();
    RecordNote(text.toStdString(), time);
    // The list shows only what was noted while the development layout showed.
    if (IsRuntimeMode()) return;
    const QColor background = palette().color(QPalette::Base);
    for (const QString& line : {QString::fromStdString(FormatTimeLocale(time)), text}) {
        auto* item = new QListWidgetItem(line, m_list);
        item->setForeground(color);
        item->setBackground(background);
    }
    // The two items just added guarantee a last row to scroll to.
    m_list->setCurrentRow(m_list->count() - 1);
    m_list->scrollToItem(m_list->item(m_list->count() - 1));
}

CQuickNoteDlg::CQuickNoteDlg(QWidget* parent) : CHelpDialog(parent), m_edit(new QPlainTextEdit(this)) {
    Named(this, kDialogId, "quickNote");
    setWindowTitle(m_caption);
    Named(m_edit, kNote, "note");
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves on to the buttons instead of typing a tab into the note.
    m_edit->setTabChangesFocus(true);
    auto* ok = Named(new CDialogButton(this, ResourceText(162, "&OK")), kOkButton, "ok");
    auto* cancel = Named(new CDialogButton(this, ResourceText(162, "Cancel")), kCancelButton, "cancel");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter belongs to the edit box, so no button is the default.
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_edit, 1);
    layout->addLayout(buttons);
    resize(770, 295);
}

QString CQuickNoteDlg::Text() const {
    return m_edit->toPlainText();
}

void CQuickNoteDlg::showEvent(QShowEvent* event) {
    CHelpDialog::showEvent(event);
    // SetCaption only stores its text, so a caption set after construction reaches the title bar
    // here.
    setWindowTitle(m_caption);
    m_edit->setFocus();
}
