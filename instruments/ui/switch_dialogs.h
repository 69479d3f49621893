#pragma once
#include <QString>
#include <array>
#include <memory>

#include "instruments/operator_dialogs.h"
#include "shell/help_dialog.h"

class CColorButton;
class CExpressionEdit;
class CExpressionFormater;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;

// The base of the switch and valve dialogs: the fields in m_data fill the controls when
// the dialog runs, and OK takes them back only when every number reads (else the box at
// fault is named and the dialog stays open). Cancel leaves m_data as it was.
class CSwitchDialogBase : public CHelpDialog {
    Q_OBJECT

public:
    // The dialog is named `name` and keeps its number dialogId.
    CSwitchDialogBase(const SSwitchDialog& data, int dialogId, const char* name, const QString& caption,
                      const QString& helpKey, QWidget* parent);
    ~CSwitchDialogBase() override;

    int exec() override;

    SSwitchDialog m_data;

public slots:
    void accept() override;

protected:
    virtual void Load() = 0;
    virtual bool Save() = 0;
    // The set-target box of that number and name, given the component's name lists when the
    // dialog runs.
    CExpressionEdit* TargetBox(int id, const char* name);
    // The grid the subclass fills, above the OK and Cancel row.
    QGridLayout* Grid() const { return m_grid; }
    // "vertical" / "horizontal" radios that store 0 or 1 into m_data.horizontal.
    void AddOrientation(int row, int verticalId, int horizontalId);
    void ShowOrientation();

private:
    std::unique_ptr<CExpressionFormater> m_formater;
    QGridLayout* m_grid;
    std::array<QRadioButton*, 2> m_orientation{};
};

// "Toggle Switch Component".
class CToggleSwitchDlg : public CSwitchDialogBase {
    Q_OBJECT

public:
    enum EControl : int {
        kDialog = 28176,
        kSpeedKey = 1024,
        kEnabled = 1059,
        kTransparent = 1229,
        kSetChannel = 1555,
        kVertical = 1632,
        kHorizontal = 1633,
        kHeight = 1634
    };

    explicit CToggleSwitchDlg(const SSwitchDialog& data, QWidget* parent = nullptr);

protected:
    void Load() override;
    bool Save() override;

private:
    CExpressionEdit* m_setChannel;
    QCheckBox* m_enabled;
    QLineEdit* m_height;
    QCheckBox* m_transparent;
    QLineEdit* m_speedKey;
};

// "Switch Component" of the lever and the rocker: its colour button edits the background
// colour of the lever and the LED colour of the rocker (the label says which).
class CSwitchComponentDlg : public CSwitchDialogBase {
    Q_OBJECT

public:
    enum EControl : int {
        kDialog = 276,
        kSpeedKey = 1024,
        kColor = 1042,
        kEnabled = 1059,
        kTransparent = 1229,
        kSetChannel = 1555,
        kColorLabel = 1635
    };

    explicit CSwitchComponentDlg(const SSwitchDialog& data, QWidget* parent = nullptr);

protected:
    void Load() override;
    bool Save() override;

private:
    CExpressionEdit* m_setChannel;
    QCheckBox* m_enabled;
    QCheckBox* m_transparent;
    QLabel* m_colorLabel;
    CColorButton* m_color;
    QLineEdit* m_speedKey;
};

// "Four-Way Switch Component".
class CFourWaySwitchDlg : public CSwitchDialogBase {
    Q_OBJECT

public:
    enum EControl : int {
        kDialog = 28178,
        kSpeedKey = 1024,
        kIntervalX = 1025,
        kIntervalY = 1026,
        kRepeatDelay = 1027,
        kRepeatRate = 1028,
        kBackground = 1042,
        kEnabled = 1059,
        kTransparent = 1229,
        kSetChannelY = 1556,
        kSetChannelX = 1639
    };

    explicit CFourWaySwitchDlg(const SSwitchDialog& data, QWidget* parent = nullptr);

protected:
    void Load() override;
    bool Save() override;

private:
    CExpressionEdit* m_setChannelX;
    CExpressionEdit* m_setChannelY;
    QLineEdit* m_intervalX;
    QLineEdit* m_intervalY;
    QLineEdit* m_repeatDelay;
    QLineEdit* m_repeatRate;
    QCheckBox* m_enabled;
    QCheckBox* m_transparent;
    CColorButton* m_background;
    QLineEdit* m_speedKey;
};

// "Valve Component" (no help key).
class CValveDialog : public CSwitchDialogBase {
    Q_OBJECT

public:
    enum EControl : int {
        kDialog = 28177,
        kSpeedKey = 1024,
        kCloseColor = 1043,
        kBackground = 1044,
        kEnabled = 1059,
        kTransparent = 1229,
        kChangeBodyColor = 1230,
        kSetChannel = 1555,
        kVertical = 1632,
        kHorizontal = 1633,
        kOpenColor = 1638
    };

    explicit CValveDialog(const SSwitchDialog& data, QWidget* parent = nullptr);

protected:
    void Load() override;
    bool Save() override;

private:
    CExpressionEdit* m_setChannel;
    QCheckBox* m_enabled;
    CColorButton* m_openColor;
    CColorButton* m_closeColor;
    QCheckBox* m_changeBodyColor;
    QCheckBox* m_transparent;
    CColorButton* m_background;
    QLineEdit* m_speedKey;
};
