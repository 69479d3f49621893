#pragma once
#include <QPointer>
#include <QWidget>

#include "instruments/operator_dialogs.h"

// The knob and slider property sheets ("Main" and "Ticks" pages) and the switch and valve
// dialogs, run modally over the owner window; after OK the fields are written back into
// the data.
class COperatorDialogsUi : public COperatorDialogs {
public:
    explicit COperatorDialogsUi(QWidget* owner = nullptr) : m_owner(owner) {}

    bool RunKnob(SKnobSheet& data) override;
    bool RunSlider(SSliderSheet& data) override;
    bool RunSwitch(SSwitchDialog& data) override;

private:
    QPointer<QWidget> m_owner;
};

// Makes these dialogs the ones the instruments open, over the window given.
void InstallOperatorDialogs(QWidget* owner);
