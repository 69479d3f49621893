#pragma once
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "logging/local_logging.h"

class CExpressionEdit;
class CExpressionFormater;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;

// The list of the document's local logging sets (220): their display texts in list 1266,
// OK (edit the selected one, result 1), Cancel (2), New (3) and Delete (4, after a
// confirmation, at once through the document). GUI thread only.
class CLocalLoggingConfirmDlg : public QDialog {
    Q_OBJECT

public:
    enum EControl : int { kDialogId = 220, kOK = 1, kCancel = 2, kNew = 3, kDelete = 4, kList = 1266 };

    explicit CLocalLoggingConfirmDlg(const std::vector<std::string>& names, QWidget* parent = nullptr);
    // The selected text when the dialog ended with OK.
    const std::string& Selection() const { return m_selection; }
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnDelete();

    std::vector<std::string> m_names;
    std::string m_selection;
    QListWidget* m_list;
};

// The settings of one local logging set (212), on a copy of them. The name list (1141)
// offers every channel of every connection, checked where the settings name it (letters
// without case); OK keeps the checked names in list order. GUI thread only.
class CLocalLoggingDlg : public QDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kDialogId = 212,
        kNameLabel = 1502,
        kFileName = 1061,
        kDataSource = 1062,
        kLinesPerFile = 1063,
        kMethod = 1054,
        kCloseAfterWrite = 1220,
        kExcelTime = 1221,
        kSplitFiles = 1222,
        kKeepFileNumber = 1223,
        kFixedName = 1493,
        kNameFromExpression = 1494,
        kCondition = 1056,
        kInterval = 1057,
        kFileNameExpression = 1492,
        kNames = 1141
    };

    explicit CLocalLoggingDlg(const SLocalLoggingSettings& settings, QWidget* parent = nullptr);
    ~CLocalLoggingDlg() override;
    const SLocalLoggingSettings& Values() const { return m_values; }
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Values to controls (`in`) or controls to values, then the enabled states; false when
    // the lines-per-file text is no unsigned number.
    bool Exchange(bool in);
    void UpdateStates();

    SLocalLoggingSettings m_values;
    std::unique_ptr<CExpressionFormater> m_formater;
    QLabel* m_nameLabel;
    QLineEdit *m_fileName, *m_dataSource, *m_linesPerFile;
    QComboBox* m_method;
    QCheckBox *m_closeAfterWrite, *m_excelTime, *m_splitFiles, *m_keepFileNumber;
    QRadioButton *m_fixedName, *m_nameFromExpression;
    CExpressionEdit *m_condition, *m_interval, *m_fileNameExpression;
    QListWidget* m_names;
    bool m_shown = false;
};

// Runs the settings dialog on a copy of the set's settings and, on OK, hands the changes
// to the set (its thread compiles anew): true when confirmed.
bool EditLocalLogging(CLocalLogging& set, QWidget* parent);
// The File menu's "Local Conditional Lo&gging...": the list of sets when the document has
// some (OK edits the selected one, New or an unknown selection makes a new set), else a
// new set at once. A new set joins the document only when its settings were confirmed; a
// confirmed edit marks the document modified.
void RunLocalLoggingCommand(QWidget* parent);
