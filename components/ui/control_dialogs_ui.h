#pragma once
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/control_dialogs.h"
#include "shell/controls/data_grid.h"
#include "shell/help_dialog.h"

class CColorButton;
class CExpressionEdit;
class CExpressionFormater;
class QCheckBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// The choices of a radio or combo box: "Prompt", "Value" and "Order" columns, the rows
// kept sorted on "Order". The owner fills m_choices and calls LoadRows; SaveRows ends an
// open edit, sorts and rebuilds m_choices in row order, leaving out rows without a value.
class CRadioChoicesGrid : public CDataGrid {
    Q_OBJECT

public:
    explicit CRadioChoicesGrid(QWidget* parent = nullptr);
    void OnSetup() override;
    // One row per choice, "Order" the letters A, B, C and onward.
    void LoadRows();
    void SaveRows();

    std::vector<std::pair<std::string, std::string>> m_choices; // (prompt, value)
};

// The properties dialogs of the check box, the radio and combo box, the spin button and
// the scroll bar. Each takes its fields from the data when built (Load) and writes them
// back on OK (Save). Controls carry their ids as object names.
class CControlDialog : public CHelpDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kCheckBoxDialog = 26127,
        kScrollBarDialog = 26129,
        kRadioDialog = 26130,
        kSpinButtonDialog = 249,
        kCaption = 1012,
        kFontSize = 1016,
        kInterval = 1018,
        kSpeedKey = 1024,
        kChoices = 1025,
        kColumns = 1025,
        kAdd = 1026,
        kMargin = 1026,
        kRemove = 1027,
        kRows = 1027,
        kFont = 1047,
        kArray = 1059,
        kBackColor = 1076,
        kTrackColor = 1077,
        kTrackerColor = 1078,
        kTextColor = 1080,
        kRangeMin = 1224,
        kRangeMax = 1225,
        kTarget = 1555,
        kVertical = 1590
    };

    CControlDialog(SControlDialog& data, QWidget* parent);
    ~CControlDialog() override;

    // The data's fields into the controls, and back.
    void Load();
    void Save();

    void accept() override;

private:
    void BuildCheckBox();
    void BuildRadio();
    void BuildSpin(bool scrollBar);
    // The array edits follow the "Array?" check.
    void EnableArray();
    CExpressionEdit* MakeExpressionBox();

    SControlDialog& m_data;
    std::unique_ptr<CExpressionFormater> m_formater;
    CExpressionEdit* m_target = nullptr;
    QLineEdit* m_caption = nullptr;
    QFontComboBox* m_font = nullptr;
    QSpinBox* m_fontSize = nullptr;
    QLineEdit* m_speedKey = nullptr;
    CColorButton* m_textColor = nullptr;
    CColorButton* m_backColor = nullptr;
    QCheckBox* m_array = nullptr;
    QSpinBox* m_columns = nullptr;
    QSpinBox* m_rows = nullptr;
    QSpinBox* m_margin = nullptr;
    CRadioChoicesGrid* m_grid = nullptr;
    QLineEdit* m_interval = nullptr;
    QCheckBox* m_vertical = nullptr;
    QLineEdit* m_rangeMin = nullptr;
    QLineEdit* m_rangeMax = nullptr;
    CColorButton* m_trackColor = nullptr;
    CColorButton* m_trackerColor = nullptr;
};

class CControlDialogsUi : public CControlDialogs {
public:
    explicit CControlDialogsUi(QWidget* owner = nullptr) : m_owner(owner) {}
    void SetOwner(QWidget* owner) { m_owner = owner; }
    bool Run(SControlDialog& data) override;

private:
    QPointer<QWidget> m_owner;
};

// Makes these dialogs the ones the components open, over the window given.
void InstallControlDialogs(QWidget* owner);
