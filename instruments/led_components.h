#pragma once
// The LEDs of a page: a round, a diamond, a rectangular and an arrow LED that light while
// their expression is a number other than 0 (0, a text reading 0, a failed evaluation and
// not-a-number leave them unlit; the empty value 1e308 lights them). They share one base
// with the expression, the two colours, the bevel and the arrow's settings, one record and
// one dialog; each class adds its control, its dispids and its default size. LEDs only
// display: mouse presses do not reach their controls.
//
// The round LED puts its colours and bevel when its properties are applied (on load,
// after the dialog, on rebuild), not at each draw; the others put theirs at every draw
// with the drawing scale, the arrow's body and head lengths multiplied by it.
//
// Threads: as the instrument base. The compiled expression is used by the drawing thread
// (under the page lock) and by loading; a member write or the dialog's OK marks the
// component for rebuild, and the next draw drops it.
#include <cstdint>

#include "instruments/io_comp_component.h"

// The dispids of one LED kind and the test for its control.
struct SLEDKind {
    bool (*isOwnControl)(const CIoCompCtrl* control);
    int32_t lit;
    int32_t activeColor;
    int32_t fixedFalse;
    int32_t bevel;
    int32_t inactiveColor;
};

class CLEDComponentBase : public CIoCompComponent {
    KV_DECLARE_SERIAL(CLEDComponentBase)

public:
    static constexpr int32_t kDefaultSize = 20;

    CLEDComponentBase();
    ~CLEDComponentBase() override;

    // The instrument record, then (no version of its own) ActiveColor, Bevel, the body
    // length, the expression, the head size, InactiveColor and Style. After a read the
    // compiled expression is dropped and the properties put again.
    void Serialize(CArchive& ar) override;
    // The instrument base's rebuild, then the compiled expression is dropped.
    void Rebuild() override;
    // Ordinary pass: rebuild when marked; with a control of the class's own kind, evaluate
    // the expression and put the lit state; then the instrument base's draw.
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    void InitProperties() override;
    // The "LED Component" dialog without the arrow's settings. True.
    bool EditProperties() override;
    // 20 x 20 at the top-left corner.
    void SetDefaultSize() override;
    bool FilterMessage(const SWindowMessage&) override { return false; }

    // Whether the value lights an LED: any number but 0 (not-a-number does not).
    static bool IsLit(double value) { return value < 0 || value > 0; }

    uint32_t ActiveColor = 0x00FF00;
    uint32_t InactiveColor = 0x008000;
    uint32_t Bevel = 2;     // 0 none, 1 raised, 2 lowered
    uint32_t Style = 0;     // the arrow's direction: 0 right, 1 left, 2 up, 3 down, 4 both across, 5 both along
    int32_t BodyLength = 49; // the arrow's, in pixels
    int32_t HeadSize = 41;

protected:
    explicit CLEDComponentBase(const SLEDKind* kind);
    // The dialog, with the arrow's settings or without; the fields back after OK.
    bool RunDialog(bool arrow);
    // The colours and the bevel into the control when it is of the class's kind, between
    // the update switch off and on. Called with the component lock held.
    void PutColors(CIoCompCtrl* control) const;
    const SLEDKind* Kind() const { return m_kind; }

private:
    const SLEDKind* m_kind; // null for the base itself, which shows no control
};

class CLEDComponent : public CLEDComponentBase {
    KV_DECLARE_SERIAL(CLEDComponent)

public:
    CLEDComponent();
    void CreateControl() override;
    // Puts the colours and the bevel, whatever the scale; nothing at each draw.
    bool ApplyProperties() override;
};

class CLEDDiamond : public CLEDComponentBase {
    KV_DECLARE_SERIAL(CLEDDiamond)

public:
    CLEDDiamond();
    void CreateControl() override;
    void ApplyPropertiesScaled(double scale) override;
};

class CLEDRectangle : public CLEDComponentBase {
    KV_DECLARE_SERIAL(CLEDRectangle)

public:
    CLEDRectangle();
    void CreateControl() override;
    void ApplyPropertiesScaled(double scale) override;
};

class CLEDArrowComponent : public CLEDComponentBase {
    KV_DECLARE_SERIAL(CLEDArrowComponent)

public:
    CLEDArrowComponent();
    // The base's members with Style.
    void InitProperties() override;
    // The dialog with the arrow's settings. True.
    bool EditProperties() override;
    // 40 x 20 at the top-left corner.
    void SetDefaultSize() override;
    void CreateControl() override;
    // The colours, the bevel and the style as stored; the body and head lengths at the scale.
    void ApplyPropertiesScaled(double scale) override;
};
