#pragma once
#include <QDialog>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The modeless find dialog (find only) or find-and-replace dialog of the sequence editor:
// the find text, the replacement, match case, whole word, the direction (find only) and
// "Regular &expression". Its buttons emit the request with the options as they stand;
// closing it emits Closing. Controls have readable names and keep their ids: 1152 find
// text, 1153 replacement, 1041 match case, 1040 whole word, 1056 up, 1057 down, 1042
// regular expression, 1 find next, 1024 replace, 1025 replace all, 2 cancel.
class CSeqFindReplaceDialog : public QDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kFindTemplate = 28203,
        kReplaceTemplate = 102,
        kFindNext = 1,
        kCancel = 2,
        kFind = 1152,
        kReplace = 1153,
        kMatchCase = 1041,
        kWholeWord = 1040,
        kRegex = 1042,
        kUp = 1056,
        kDown = 1057,
        kReplaceOne = 1024,
        kReplaceAll = 1025
    };

    CSeqFindReplaceDialog(bool findOnly, const std::string& find, const std::string& replacement, bool down,
                          bool matchCase, bool wholeWord, bool regex, QWidget* owner);

    bool IsFindOnly() const { return m_findOnly; }
    std::string FindString() const;
    std::string ReplaceString() const;
    bool SearchDown() const;
    bool MatchCase() const;
    bool MatchWholeWord() const;
    // The regular-expression check box, kept as the user leaves it.
    int m_bRegex = 0;

signals:
    void FindNextRequested();
    void ReplaceRequested();
    void ReplaceAllRequested();
    void Closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool m_findOnly;
    QLineEdit* m_find;
    QLineEdit* m_replace = nullptr;
    QCheckBox* m_matchCase;
    QCheckBox* m_wholeWord;
    QCheckBox* m_regex;
    QRadioButton* m_up = nullptr;
    QRadioButton* m_down = nullptr;
};
