#pragma once
// The pie chart and the percent bar: display-only instruments that show a list of
// sections (an expression, a colour and a label each) as slices of a pie or parts of one
// bar, each section's share of the total. The sections come from the constructor (three
// of "30"), the properties dialog, loading and the script functions "AddSection" and
// "ClearSections". The percent bar is the pie chart with its own control, its bar width
// in place of the start angle and one more DWORD in its record.
//
// Threads: the section list is read by the draw (page drawing thread, under the page
// lock) and written by the script functions (script threads), the dialog, the name
// replacement (GUI thread) and loading; every one of them holds the component lock while
// it touches the list or a section's compiled expression. The script functions evaluate
// their arguments before they take it: it comes after the page's draw lock
// (pages/component.h).
#include <cstdint>
#include <string>
#include <vector>

#include "core/doc_exposer.h"
#include "expr/formula_list.h"
#include "instruments/display_dialogs.h"
#include "instruments/io_comp_component.h"

class CChannelSpecifier;
class CValue;

class CPieChartSection : public CDocumentObject {
    KV_DECLARE_SERIAL(CPieChartSection)

public:
    static constexpr uint32_t kVersion = 1;

    CPieChartSection() = default;
    CPieChartSection(std::string expression, std::string label, uint32_t color);
    ~CPieChartSection() override;

    // Version 1 (read unchecked), the colour, the expression and the label.
    void Serialize(CArchive& ar) override;
    // Drops the compiled expression (it is compiled again when next drawn).
    void OnMemberChanged() override;

    std::string m_strExpression;
    CFormulaList m_compiled; // owned; built by the draw
    std::string m_strLabel;
    uint32_t m_nColor = 0;
};

class CPieChartComponent : public CIoCompComponent {
    KV_DECLARE_SERIAL(CPieChartComponent)

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr int kClearSectionsHelp = 60902;
    static constexpr int kAddSectionHelp = 60903;
    // The colour of a section added without one (red).
    static constexpr uint32_t kAddedColor = 255;

    CPieChartComponent();
    // Deletes the sections under the component lock.
    ~CPieChartComponent() override;

    // The instrument record, then version 1 (read unchecked), the settings and the section
    // array, under the component lock; reading deletes the sections first.
    void Serialize(CArchive& ar) override;
    // In every section's expression and label (not the caption); the sections' compiled
    // expressions are dropped. Under the component lock.
    void ReplaceName(const std::string& find, const std::string& replacement, int matchCase) override;
    // Ordinary pass: rebuild when marked, then under the component lock the control's items
    // are cleared and one is added per section with its value; then the instrument draw.
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    void InitProperties() override;
    // The "Pie Chart Component" dialog with its sections grid; true.
    bool EditProperties() override;
    // Right = left + 400; the other sides stay.
    void SetDefaultSize() override;
    bool FilterMessage(const SWindowMessage&) override { return false; }
    void CreateControl() override;
    void ApplyPropertiesScaled(double scale) override;

    // "AddSection(Expression, [Color], [Label])": 1 after appending; 0 (nothing added)
    // when the first argument is missing or does not evaluate.
    int AddSection(CChannelSpecifier& spec, std::string& error);
    // Deletes every section: 1.
    int ClearSections();

    // Copies of the sections (expression, label, colour) and whether any holds a compiled
    // expression, under the component lock (tests and the dialog).
    std::vector<SPieSectionRow> Sections();
    bool HasCompiledSections();
    // Replaces the sections by new ones made from the rows, under the component lock.
    void SetSections(const std::vector<SPieSectionRow>& rows);

    std::string Caption = "Pie Chart";
    std::string FontName = "Arial"; // stored only
    int32_t FontSize = 10;          // stored only
    int32_t TitleMargin = 10;
    int32_t OuterMargin = 10;
    int32_t StartDegrees = 90; // the pie's start angle; the percent bar's BarWidth
    int32_t ChartOption = 0;   // stored and put; no script name
    int32_t ShowValue = 0;
    uint32_t ValuePrecision = 1;
    int32_t ShowPercent = 0;
    uint32_t PercentPrecision = 1;
    int32_t LegendMargin = 10;

protected:
    // The percent bar's constructor says so.
    bool m_bPercentBar = false;

private:
    std::vector<CPieChartSection*> m_sections; // owned; under the component lock
};

class CPercentBarComponent : public CPieChartComponent {
    KV_DECLARE_SERIAL(CPercentBarComponent)

public:
    static constexpr uint32_t kBarVersion = 1;

    CPercentBarComponent();

    // The pie chart's record, then a DWORD version of its own (read unchecked).
    void Serialize(CArchive& ar) override;
    // Nothing: the bar keeps the rectangle it was created with.
    void SetDefaultSize() override {}
    void CreateControl() override;
};
