#pragma once
#include <QPlainTextEdit>
#include <string>

// The notes box of the channel views. A plain-text box gives its text back with "\n" line
// ends and as valid UTF-8, so notes stored with "\r\n" (as the analysis tools write
// theirs) would read back changed though the user touched nothing, and leaving the view
// would ask to apply. The box gives back the notes it was shown, byte for byte, until the
// user changes its text. GUI thread only.
class CNotesEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit CNotesEdit(QWidget* parent = nullptr);

    // Shows the notes; a box already showing that text is left alone (the caret stays).
    void SetNotes(const std::string& notes);
    // The notes last shown while the box's text is still theirs; else the box's text.
    std::string Notes() const;

private:
    std::string m_notes; // the notes last shown
    QString m_shown;     // the box's text as it showed them
};
