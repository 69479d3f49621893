#pragma once
#include <string>

#include "shell/controls/expression_formater.h"
#include "shell/frame_view.h"

class CDialogButton;
class CExpressionEdit;
class CPropSheetAutoSize;
class CSequenceProp;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The "Main" page of the alarm view (28180): the two conditions in coloured single-line
// expression boxes, description, priority, sound, enabled flag and help. The page keeps
// the values between its controls and the view (UpdateData). GUI thread only.
class CAlarmMainProp : public QWidget {
    Q_OBJECT

public:
    enum EControl : int {
        kPageId = 28180,
        kCondition = 1160,
        kResetCondition = 1161,
        kDescription = 1009,
        kPriority = 1438,
        kSound = 1010,
        kBrowse = 1081,
        kEnabled = 1059,
        kHelp = 1018
    };

    explicit CAlarmMainProp(QWidget* parent = nullptr);
    ~CAlarmMainProp() override;

    // Saving: the fields take the controls' values; otherwise the controls show the fields.
    void UpdateData(bool save);
    // The connection whose names both boxes offer, and the keyword lists reloaded.
    void SetConnection(const std::string& connection);

    std::string m_strCondition;
    std::string m_strResetCondition;
    std::string m_strDescription;
    std::string m_strPriority;
    std::string m_strSound;
    std::string m_strHelp;
    bool m_bEnabled = true;

private:
    void OnBrowse();
    void OnPriorityChanged();

    CExpressionFormater m_formater;
    CExpressionEdit* m_condition;
    CExpressionEdit* m_resetCondition;
    QLineEdit* m_description;
    QComboBox* m_priority;
    QLineEdit* m_sound;
    QCheckBox* m_enabled;
    QPlainTextEdit* m_help;
};

// The view of one alarm (26066, view kind 8): the alarm's name, a sheet with the "Main"
// page and the three event pages, "A&pply" and "Dis&card". It edits a copy read through
// its connection; the edits reach the alarm list only through Apply, or a Yes when the
// view is left, and only on the Local connection. GUI thread only; no model lock is held
// while a question is open.
class CAlarmView : public CFrameView {
    Q_OBJECT

public:
    static constexpr int kViewKind = 8;
    enum EControl : int {
        kViewId = 26066,
        kApply = 1028,
        kDiscard = 1135,
        kSheetPlace = 1605,
        kCaption = 1627,
        kAlarmName = 1609
    };

    explicit CAlarmView(QWidget* parent = nullptr);
    ~CAlarmView() override;

    void SetUpView() override { CreatePages(); }
    void LoadView() override;
    bool CanLeaveView() override { return ApplyChanges(false); }

    void CreatePages();
    // Compares the pages with the alarm and applies them; without `noPrompt` it asks
    // first. False keeps the view.
    bool ApplyChanges(bool noPrompt);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceSheet();
    // All four pages to their fields.
    void TakePages();

    CDialogButton* m_apply;
    QLabel* m_alarmName;
    QFrame* m_sheetPlace;
    CPropSheetAutoSize* m_sheet = nullptr;
    CAlarmMainProp* m_main = nullptr;
    CSequenceProp* m_events[3] = {};
};
