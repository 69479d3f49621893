#pragma once
// The LED bar of a page: a row of LED segments that lights as many of them as its
// expression's value fills between RangeMin and RangeMax, in up to three coloured
// sections. It only displays: mouse presses do not reach its control. Its properties are
// edited on the gauge sheet's two LED bar pages ("Main" and "Sections").
//
// Every draw puts the properties at the drawing scale (the segment size and the margin
// scaled, the spacing not) and the range with the smaller bound first as the lower one,
// then the evaluated value as the bar's position.
//
// Threads: as the instrument base. The compiled expression is used by the drawing thread
// (under the page lock) and by loading; a member write or the sheet's OK marks the
// component for rebuild, and the next draw drops it.
#include <cstdint>

#include "instruments/io_comp_component.h"

struct SGaugeSheet;

class CLEDBarComponent : public CIoCompComponent {
    KV_DECLARE_SERIAL(CLEDBarComponent)

public:
    static constexpr uint32_t kVersion = 1;

    CLEDBarComponent();
    ~CLEDBarComponent() override;

    // The instrument record, the version (read and ignored), the expression, DisplayOffSegs,
    // Size, Spacing, Margin, Orientation, Style, RangeMax, RangeMin, the three section
    // colours, SectionCount and the two section ends. After a read the compiled
    // expression is dropped and the properties put again.
    void Serialize(CArchive& ar) override;
    // The instrument base's rebuild, then the compiled expression is dropped.
    void Rebuild() override;
    // Ordinary pass: rebuild when marked; with an LED bar control, evaluate the expression
    // (0 when it fails) and put it as the position; then the instrument base's draw.
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    void InitProperties() override;
    // The "LED Bar Gauge Component" sheet. True.
    bool EditProperties() override;
    bool FilterMessage(const SWindowMessage&) override { return false; }
    void CreateControl() override;
    void ApplyPropertiesScaled(double scale) override;

    // The fields the sheet edits, copied out and back.
    void FillSheet(SGaugeSheet& sheet) const;
    void TakeSheet(const SGaugeSheet& sheet);

    double RangeMax = 10.0;
    double RangeMin = 0.0;
    int32_t DisplayOffSegs = 1;
    uint32_t Size = 5;
    uint32_t Spacing = 2;
    uint32_t Margin = 2;
    uint32_t Orientation = 0; // 0 up, 1 down, 2 right, 3 left
    uint32_t Style = 0;       // 0 rectangle, 1 circle, 2 triangle
    int32_t SectionCount = 3;
    double SectionEnd1 = 5.0;
    double SectionEnd2 = 8.0;
    uint32_t SectionColor1 = 0x00FF00;
    uint32_t SectionColor2 = 0x00FFFF;
    uint32_t SectionColor3 = 0x0000FF;
};
