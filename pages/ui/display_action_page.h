#pragma once
#include <cstdint>
#include <string>

#include "core/object_clone.h"
#include "pages/ui/display_prop_sheet.h"

class CSequenceEditCtrl;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "Action": the component's click actions, one at a time: the action's name, its target
// (a channel expression, or a sequence, PID loop, logging set or connection chosen from a
// list), its values, interval and pages, or the code of a quick sequence. The controls
// that do not apply to the action shown are hidden or disabled.
class CDisplayOnClickProp : public CDisplayPage {
    Q_OBJECT

public:
    enum EControl : int {
        kPageId = 207,
        kAction = 1125,
        kStep = 1672,
        kPosition = 1673,
        kCodePlace = 1674,
        kTarget = 1555,
        kPages = 1051,
        kTargetLabel = 60791
    };
    // The action names in the order the list offers them.
    static const char* const kActionNames[20];

    explicit CDisplayOnClickProp(CDisplayPropSheet& sheet);
    ~CDisplayOnClickProp() override;
    // An empty list first gets one "Nothing" action.
    void LoadControls() override;
    void SaveControls() override;
    void OnSetActive() override;

    // "&Add", "Delete", and the spin control's step.
    void OnAdd();
    void OnDelete();
    void OnStep(int step);
    // "Expand": the code in a larger editor.
    void OnExpand();

    CObArray m_actions; // owned CComponentAction; never empty while the page is open
    int32_t m_nCurrent = 0;

private:
    // Shows and enables the controls for the action name chosen.
    void UpdateControls();
    class CComponentAction* Current() const;

    QComboBox* m_action;
    QLabel* m_position;
    QSpinBox* m_spin;
    QLabel* m_targetLabel;
    QComboBox* m_channelCombo;
    class CExpressionEdit* m_channelBox;
    QLabel* m_valuesLabel;
    QLineEdit* m_values[2];
    QLabel* m_intervalLabel;
    QLineEdit* m_interval;
    QLabel* m_pagesLabel;
    class CExpressionEdit* m_pages;
    QLabel* m_pagesHint;
    QWidget* m_codePlace;
    CSequenceEditCtrl* m_code;
    QPushButton* m_expand;
    QCheckBox* m_mouseDown;
};
