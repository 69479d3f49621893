#pragma once
// The valve of a page: it shows whether the number its set target holds is non-zero
// (truncated toward zero: open) and, when the operator switches it, writes 1 (open) or 0
// (closed) there at once. A valve whose Enabled is 0 is disabled on its control and writes
// nothing. Presses inside the valve go to its control.
//
// Threads: draws on the thread that draws the page; the control's event and the dialog on
// the GUI thread. Reads and writes of the set target run with no component lock held.
#include <cstdint>

#include "expr/channel_specifier.h"
#include "instruments/io_comp_component.h"

class CValveComponent : public CIoCompComponent {
    KV_DECLARE_SERIAL(CValveComponent)

public:
    static constexpr uint32_t kVersion = 1;

    CValveComponent() = default;

    // The instrument record, then version 1 (read unchecked), Horizontal, Enabled,
    // ChangeBodyColor, OpenColor, CloseColor and the set target.
    void Serialize(CArchive& ar) override;
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    void InitProperties() override;
    bool EditProperties() override;
    void OnControlChanged() override;
    void CreateControl() override;
    // Puts the orientation, the colours and Enabled; the valve has no sizes, so nothing is
    // put at each draw.
    bool ApplyProperties() override;

    CChannelSpecifier SetChannel;
    int32_t Enabled = 1;
    uint32_t Horizontal = 1;
    uint32_t OpenColor = 0x00FF00;
    uint32_t CloseColor = 0x0000FF;
    int32_t ChangeBodyColor = 1;
};
