#pragma once
// The analog display: the analog display control with its own settings and nothing of the
// component's but the instrument base's size, back colour and paint. It stores nothing,
// not even the component record, so a stored one reads back with a new one's defaults.
#include "instruments/io_comp_component.h"

class CAnalogDisplayComponent : public CIoCompComponent {
    KV_DECLARE_SERIAL(CAnalogDisplayComponent)

public:
    CAnalogDisplayComponent();
    ~CAnalogDisplayComponent() override;

    // Writes and reads nothing.
    void Serialize(CArchive&) override {}
    // No dialog: true.
    bool EditProperties() override { return true; }
    void CreateControl() override;
    // Puts nothing: the control keeps its own settings.
    bool ApplyProperties() override { return true; }
};
