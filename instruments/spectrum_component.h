#pragma once
// The spectrum display: a display-only instrument that shows a row of bars with peak
// marks. In array mode (the default) one expression's value gives one bar per element (at
// most 999); in list mode each of a list of expressions gives one bar. A press on the
// component clears the control's peaks (its method 21) and then goes on to the control.
//
// Threads: as the instrument base. The expressions and their compiled forms are used by
// the drawing thread (under the page lock), by loading, the dialog and the name
// replacement (GUI thread); the dialog and the name replacement mark the component for
// rebuild, so the compiled forms are dropped by the next draw.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "expr/formula_list.h"
#include "instruments/display_dialogs.h"
#include "instruments/io_comp_component.h"

class CValue;

class CSpectrumComponent : public CIoCompComponent {
    KV_DECLARE_SERIAL(CSpectrumComponent)

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr int32_t kArrayMode = 1;
    static constexpr int32_t kListMode = 0;

    CSpectrumComponent();
    ~CSpectrumComponent() override;

    // The instrument record, then version 1 (read unchecked), the settings and the bar
    // expressions; after a read every compiled expression is dropped and the properties put.
    void Serialize(CArchive& ar) override;
    // In the array expression and every bar expression; the compiled ones are dropped by
    // the next draw.
    void ReplaceName(const std::string& find, const std::string& replacement, int matchCase) override;
    // ApplyProperties, the display base's rebuild, then the compiled array expression is
    // dropped (and, after a dialog or a name replacement, the bar expressions' too).
    void Rebuild() override;
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    void InitProperties() override;
    // The "Spectrum Component" dialog; true.
    bool EditProperties() override;
    // A press (flag 0) on a spectrum control clears its peaks: true. Otherwise false; the
    // display base's click actions never run.
    bool OnClick(const std::string& text, bool pressed) override;
    void CreateControl() override;
    void ApplyPropertiesScaled(double scale) override;

    int32_t Mode = kArrayMode;
    std::string ArrayExpression = "RandUniform(0,100,15)";
    std::vector<std::string> BarExpressions;
    int32_t BarCount = 15; // rows of the dialog's grid
    int32_t BarWidth = 10;
    int32_t Spacing = 1;
    uint32_t BarColor = 0x0000FF;
    int32_t ShowPeak = 1;
    uint32_t PeakColor = 0xFF0000;
    double Max = 100;
    double Min = 0;

    CFormulaList m_compiledArray;             // owned; compiled by the draw
    std::vector<CFormulaList> m_compiledBars; // owned; grown by the draw

private:
    void DropCompiledExpressions();
    void DrawArray(CIoCompCtrl& control);
    void DrawList(CIoCompCtrl& control);

    std::atomic<bool> m_bDropBars{false}; // the next rebuild drops the bar expressions' forms too
    std::unique_ptr<CValue> m_value; // the array's value, kept for its buffer
};
