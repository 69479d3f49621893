#pragma once
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "comm/comm_windows.h"

class CSequenceEditCtrl;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

// "Polling Protocol Configuration": edits copies of a user device's or user protocol's
// name, file name, I/O types with one script each, functions with a text and a public or
// private mark each, and event scripts. The caller fills the members, runs it and on OK
// reads them back. Lists only grow here: nothing is deleted.
class CPollProtocolDlg : public QDialog {
    Q_OBJECT

public:
    explicit CPollProtocolDlg(QWidget* parent = nullptr);

    std::string m_strSelected;
    // The contents being edited; the caller fills them and reads them back after OK.
    CCommWindows::SUserScriptForm m_form;
    // -1 OnLoad, -2 OnUnload, -3 OnReceive, -4 OnSend, 0 and above an I/O type, -10 - j
    // the function j.
    int m_nSelection = 0;

    void accept() override;

    void OnAddIOType();
    void OnAddFunction();

protected:
    // The first show loads the members into the controls and shows the selection.
    void showEvent(QShowEvent* event) override;
    // Messages and the questions of the two add buttons (tests answer them).
    virtual void ShowMessage(const std::string& text, const std::string& key);
    // False when cancelled.
    virtual bool AskFunctionName(std::string& name);
    // Runs the "New I/O Type" dialog over the values; false when cancelled.
    virtual bool AskIOType(std::string& name, int32_t& number, bool& output, bool& isString,
                           const std::vector<int32_t>& used);

private:
    void FillList();
    void ShowSelection();
    void SaveCurrent();
    void OnSelChange();
    void SelectEntryStartingWith(const std::string& prefix);
    void PutText(const std::string& text);
    static std::string KindText(uint32_t flags);

    QLabel* m_nameLabel;
    QLineEdit* m_name;
    QLineEdit* m_fileName;
    QListWidget* m_list;
    QLabel* m_itemLabel;
    QRadioButton* m_public;
    QRadioButton* m_private;
    CSequenceEditCtrl* m_editor;
    QPushButton* m_addIOType;
    QPushButton* m_addFunction;
    QPushButton* m_delete;
    std::string m_strOnLoadLabel = "On Load";
    std::string m_strOnUnloadLabel = "On Unload";
    int m_nPrivate = 0;
    bool m_filling = false;
    bool m_shown = false;
};

// "New I/O Type": the name, number and kind of a new I/O type. OK refuses a name with a
// dash and a number already in use, and stays open.
class CNewIOTypeDlg : public QDialog {
    Q_OBJECT

public:
    explicit CNewIOTypeDlg(QWidget* parent = nullptr);

    std::string m_strName;
    int32_t m_nNumber = 0;
    int m_nOutput = 0;
    int m_nString = 0;
    std::vector<int32_t> m_usedCodes;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    virtual void ShowMessage(const std::string& text);

private:
    QLineEdit* m_name;
    QLineEdit* m_number;
    QRadioButton* m_stringButton;
    QRadioButton* m_numericButton;
    QRadioButton* m_outputButton;
    QRadioButton* m_inputButton;
    bool m_shown = false;
};
