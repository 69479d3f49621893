#pragma once
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

// The process's search and replace texts, most recent first, each once.
std::vector<std::string>& FindHistory();
std::vector<std::string>& ReplaceHistory();
// Puts the text at the front (moving an equal entry there); an empty text is recorded only
// when allowed (replace texts).
void RecordHistory(std::vector<std::string>& history, const std::string& text, bool allowEmpty);

// The controls of the Find and Replace dialogs (Cancel is 2).
enum EFindControl : int {
    kFindText = 28194,
    kWholeWord = 28196,
    kMatchCase = 28197,
    kRegularExpression = 28198,
    kSearchUp = 28199,
    kSearchDown = 28200,
    kReplaceText = 28201,
    kInSelection = 28202,
    kInWholeFile = 28203,
    kFindNext = 28204,
    kMarkAll = 28205,
    kReplaceNext = 28206,
    kReplaceAll = 28207,
};

// The Find dialog: ends with Find Next, Mark All or Cancel; an empty text ends it as
// cancelled.
class CQRFindDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kResource = 28170;
    explicit CQRFindDlg(QWidget* parent);
    int exec() override;

    std::string m_strFind;
    int m_bMatchCase = 0;
    int m_bWholeWord = 0;
    int m_bRegularExpression = 0;
    int m_nDirection = 1; // 1 down, 0 up

private:
    void OnButton(int id);
    QComboBox* m_find;
    QCheckBox* m_matchCase;
    QCheckBox* m_wholeWord;
    QCheckBox* m_regular;
    QRadioButton* m_up;
    QRadioButton* m_down;
};

// The Replace dialog: its buttons act on the control through the command handler while it
// stays open; only Cancel ends it.
class CQRReplaceDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kResource = 28171;
    // Answers whether the control's search selected a match.
    using CommandHandler = std::function<bool(int button, CQRReplaceDlg& dialog)>;

    CQRReplaceDlg(QWidget* parent, CommandHandler handler);
    int exec() override;

    std::string m_strFind;
    std::string m_strReplace;
    int m_bMatchCase = 0;
    int m_bWholeWord = 0;
    int m_bRegularExpression = 0;
    int m_nScope = 0; // 1 the selection, 0 the whole text
    int m_bSelectionAllowed = 0;

private:
    enum class EButtons { Fresh, Found, NotFound, ReplacedAll };
    void OnButton(int id);
    void SetButtons(EButtons situation);
    void ExchangeFromControls();
    QComboBox* m_find;
    QComboBox* m_replace;
    QCheckBox* m_matchCase;
    QCheckBox* m_wholeWord;
    QCheckBox* m_regular;
    QRadioButton* m_whole;
    QRadioButton* m_selection;
    QPushButton* m_findNext;
    QPushButton* m_replaceButton;
    QPushButton* m_replaceAll;
    QPushButton* m_cancel;
    CommandHandler m_handler;
};
