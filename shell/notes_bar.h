#pragma once
#include <QColor>
#include <QString>
#include <QWidget>

#include "shell/help_dialog.h"

class QListWidget;
class QPlainTextEdit;

// The "Notes" pane: the notes added while the development layout shows, each as two
// lines (its time, then its text) in one of two colours that alternate note by note.
// Every note, in either layout, goes to the notes that scripts read as "Note" and to the
// logging sets (document/note_history.h). GUI thread.
class CNotesBar : public QWidget {
    Q_OBJECT

public:
    static const QColor kFirstColor;  // used while the alternation flag is set
    static const QColor kSecondColor; // used while it is clear

    enum EControl : int { kNotes = 145 };
    explicit CNotesBar(QWidget* parent = nullptr);

    // Adds one note; a time of exactly 0 is the clock's time now.
    void AddNote(const QString& text, double time);

private:
    QListWidget* m_list;
    bool m_alternate = false;
};

// "Quick Note": a note typed in a multi-line box where Enter makes a new line.
class CQuickNoteDlg : public CHelpDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 162;
    enum EControl : int { kNote = 1061 };
    explicit CQuickNoteDlg(QWidget* parent = nullptr);

    // The caption, "Quick Note" unless set.
    void SetCaption(const QString& caption) { m_caption = caption; }
    QString Text() const;
    QPlainTextEdit* Edit() const { return m_edit; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPlainTextEdit* m_edit;
    QString m_caption = QStringLiteral("Quick Note");
};
