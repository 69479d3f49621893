#pragma once
// The plain instruments: the LED spiral, the LED switch, the multi-position switch (the
// slider switch control) and the panel switch show a control at its own default settings
// and nothing else. They have no properties of their own, no dialog and no set target;
// a press inside reaches the control, and what it changes there goes nowhere. Their record
// is empty (not even the component's): a saved page gives them back with the component
// defaults. The panel switch makes no control, so it draws nothing.
#include "instruments/io_comp_component.h"

class CLEDSpiralComponent : public CIoCompComponent {
    KV_DECLARE_SERIAL(CLEDSpiralComponent)

public:
    void Serialize(CArchive&) override {}
    bool EditProperties() override { return true; }
    void CreateControl() override;
};

class CLEDSwitchComponent : public CIoCompComponent {
    KV_DECLARE_SERIAL(CLEDSwitchComponent)

public:
    void Serialize(CArchive&) override {}
    bool EditProperties() override { return true; }
    void CreateControl() override;
};

class CMultiPosSwitchComponent : public CIoCompComponent {
    KV_DECLARE_SERIAL(CMultiPosSwitchComponent)

public:
    void Serialize(CArchive&) override {}
    bool EditProperties() override { return true; }
    void CreateControl() override;
};

class CPanelSwitchComponent : public CIoCompComponent {
    KV_DECLARE_SERIAL(CPanelSwitchComponent)

public:
    void Serialize(CArchive&) override {}
    bool EditProperties() override { return true; }
};
