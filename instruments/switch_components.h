#pragma once
// The switch components. The toggle, lever and rocker switches show whether the number
// their set target holds is non-zero (truncated toward zero) and write 1 or 0 when the
// operator flips them. The three-way and four-way switches step the number they name by
// their interval at each push (and at each repeat while the operator holds them), then
// spring back to the centre; they show nothing of the value. A switch whose Enabled is 0
// writes nothing. Presses inside a switch go to its control.
//
// Threads: draws on the thread that draws the page; control events, repeats and dialogs
// on the GUI thread. Reads and writes of the set targets run with no component lock held.
#include <cstdint>
#include <memory>
#include <string>

#include "expr/channel_specifier.h"
#include "instruments/io_comp_component.h"

struct SSwitchDialog;

// What the toggle, lever and rocker share: one set target shown as on or off.
class CTwoStateSwitchComponent : public CIoCompComponent {
public:
    static constexpr uint32_t kVersion = 1;

    // Ordinary pass with a document and a control: rebuild when marked, read the set target
    // and, when it reads, show its state. Then the instrument's draw.
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    // While enabled and with a document: the control's state written as 1 or 0.
    void OnControlChanged() override;

    CChannelSpecifier SetChannel;
    int32_t Enabled = 1;

protected:
    // The read of the set target: the component's own resolution unless the class reads
    // global names only.
    virtual bool GlobalRead() const { return false; }
    // The dialog's common fields from and back into the component.
    void FillDialog(SSwitchDialog& dialog);
    void TakeDialog(const SSwitchDialog& dialog);
};

class CTwoWaySwitchComponent : public CTwoStateSwitchComponent {
    KV_DECLARE_SERIAL(CTwoWaySwitchComponent)

public:
    CTwoWaySwitchComponent() = default;
    void Serialize(CArchive& ar) override;
    void InitProperties() override;
    bool EditProperties() override;
    void CreateControl() override;
    void ApplyPropertiesScaled(double scale) override;

    uint32_t Horizontal = 0;
    uint32_t SwitchHeight = 22;
    int32_t m_nSetting = 1; // the control's setting 5; stored, never edited

protected:
    bool GlobalRead() const override { return true; }
};

class CLeverSwitchComponent : public CTwoStateSwitchComponent {
    KV_DECLARE_SERIAL(CLeverSwitchComponent)

public:
    CLeverSwitchComponent() = default;
    void Serialize(CArchive& ar) override;
    void InitProperties() override;
    bool EditProperties() override;
    void CreateControl() override;
    bool ApplyProperties() override;
};

class CRockerSwitchComponent : public CTwoStateSwitchComponent {
    KV_DECLARE_SERIAL(CRockerSwitchComponent)

public:
    CRockerSwitchComponent() = default;
    void Serialize(CArchive& ar) override;
    void InitProperties() override;
    bool EditProperties() override;
    void CreateControl() override;
    bool ApplyProperties() override;

    uint32_t LEDColor = 0x24C000;
};

// What the three-way and four-way switches share: the draw that only rebuilds, and the
// repeats while the operator holds the switch (the control's delay, then its rate, on the
// GUI thread), each of which runs OnControlChanged as a push does.
class CSteppingSwitchComponent : public CIoCompComponent {
public:
    static constexpr uint32_t kVersion = 1;

    CSteppingSwitchComponent();
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    // The instrument's forwarding; a press the control holds starts the repeats.
    bool FilterMessage(const SWindowMessage& message) override;

    int32_t Enabled = 1;
    uint32_t RepeatDelay = 500;
    uint32_t RepeatRate = 50;

protected:
    // The dialog's common fields (timing, look, speed key) from and back into the component.
    void FillDialog(SSwitchDialog& dialog);
    void TakeDialog(const SSwitchDialog& dialog);

private:
    void ScheduleRepeat(int32_t milliseconds, uint64_t generation);
    void RepeatOnce(uint64_t generation);

    // Counts the presses; a repeat of an earlier press finds it changed and stops. The
    // scheduled callbacks hold it weakly, so none runs after the component is gone.
    std::shared_ptr<uint64_t> m_pressCount;
};

class CThreeWaySwitchComponent : public CSteppingSwitchComponent {
    KV_DECLARE_SERIAL(CThreeWaySwitchComponent)

public:
    CThreeWaySwitchComponent() = default;
    void Serialize(CArchive& ar) override;
    void InitProperties() override;
    bool EditProperties() override;
    void CreateControl() override;
    bool ApplyProperties() override;
    // While enabled and with a document: a position p other than 0 writes the target's
    // number (0 when it does not read) plus p times the interval; then the switch is
    // centred again in every case.
    void OnControlChanged() override;

    CChannelSpecifier SetChannel;
    double Interval = 1.0;
};

class CFourWaySwitchComponent : public CSteppingSwitchComponent {
    KV_DECLARE_SERIAL(CFourWaySwitchComponent)

public:
    CFourWaySwitchComponent() = default;
    void Serialize(CArchive& ar) override;
    void InitProperties() override;
    bool EditProperties() override;
    void CreateControl() override;
    void ApplyPropertiesScaled(double scale) override;
    // The three-way switch's step for X, then for Y, each through the component's own read,
    // then both axes centred.
    void OnControlChanged() override;

    CChannelSpecifier SetChannelX;
    CChannelSpecifier SetChannelY;
    double IntervalX = 1.0;
    double IntervalY = 1.0;
};
