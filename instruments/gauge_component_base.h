#pragma once
// What the four gauges share: the fields of their pointer, markers, arc, ticks, labels
// and sections, the three expressions (the main one places the pointer, the other two the
// maximum and minimum markers), the draw that evaluates them and puts the results into
// the control, the property sheet hand-off, and an engine that registers, archives and
// puts the fields from one gauge's tables. Each gauge class only gives its tables and its
// control kind (angular_gauges.h, linear_gauges.h).
//
// Threads: as the instrument base. The compiled expressions are used only by the drawing
// thread (under the page lock) and by loading: a member write, the sheet's OK or a script
// marks the component for rebuild and the next draw drops them.
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "components/component_expression.h"
#include "expr/formula_list.h"
#include "instruments/gauge_sheet.h"
#include "instruments/io_comp_component.h"

class CGaugeComponentBase;

// One field of a gauge, by its C++ type: doubles, 32-bit integers and flags, 32-bit
// unsigned colours and words, bytes, texts.
using GaugeField = std::variant<double CGaugeComponentBase::*, int32_t CGaugeComponentBase::*,
                                uint32_t CGaugeComponentBase::*, uint8_t CGaugeComponentBase::*,
                                std::string CGaugeComponentBase::*>;

// A script member: its name, kind code, field and whether the editors list it (a second
// name of a text is not listed).
struct SGaugeMember {
    const char* name;
    int32_t kind;
    GaugeField field;
    bool listed = true;
};

// A put into the control: plain, a pixel size multiplied by the scale, or a double put as
// a truncated integer.
struct SGaugePut {
    enum EMode { kPlain, kScaled, kInteger };
    GaugeField field;
    int32_t dispid;
    EMode mode = kPlain;
};

// Whether the control is of kind T (a gauge's isOwnControl).
template <class T> bool IsControlOf(const CIoCompCtrl* control) {
    return dynamic_cast<const T*>(control) != nullptr;
}

// One gauge's tables and dispids (-1: the gauge has none).
struct SGaugeTraits {
    SGaugeSheet::EKind sheetKind = SGaugeSheet::kAngular;
    bool (*isOwnControl)(const CIoCompCtrl* control) = nullptr; // a control of the gauge's own kind
    std::span<const SGaugeMember> members;   // in registration order
    std::span<const GaugeField> archive;     // after the version, in stored order
    std::span<const SGaugePut> puts;         // in put order
    int32_t trueAfterPuts = -1;              // true put after the list
    std::span<const SGaugePut> tailPuts;     // then these
    int32_t reversed = -1;                   // (RangeMax < RangeMin)
    bool logarithmic = false;                // bounds not above 0: the alert, no bounds
    int32_t upperBound = -1;
    int32_t lowerBound = -1;
    int32_t finalOne = -1;                   // 1 as the last put
    // The draw's puts.
    int32_t pointer = -1;
    int32_t pointerSet = -1;
    int32_t maxShown = -1;
    int32_t maxPosition = -1;
    int32_t minShown = -1;
    int32_t minPosition = -1;
    int32_t horizontal = -1;                 // linear gauges: wider than tall
};

class CGaugeComponentBase : public CIoCompComponent {
public:
    // The alert of a logarithmic range with a bound not above 0.
    static constexpr int kInvalidLogRangeId = 8220;

    ~CGaugeComponentBase() override;

    // The base record, then the version (read unchecked) and the gauge's fields; after a
    // read the compiled expressions are dropped and the properties put again.
    void Serialize(CArchive& ar) override;
    // The instrument base's rebuild, then the compiled expressions are dropped.
    void Rebuild() override;
    // Ordinary pass: rebuild when marked, evaluate the expressions and put the pointer and
    // markers, then the instrument base's draw.
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    // A gauge draws in the foreground only.
    bool DrawsOnBackground() const override { return false; }
    void InitProperties() override;
    // The gauge sheet of the gauge's kind; after OK the fields are taken back, the
    // expressions compiled again at the next draw and the properties put. True.
    bool EditProperties() override;
    // The gauges take no mouse.
    bool FilterMessage(const SWindowMessage&) override { return false; }
    void ApplyPropertiesScaled(double scale) override;

    // The fields the sheet edits, copied out and back.
    void FillSheet(SGaugeSheet& sheet) const;
    void TakeSheet(const SGaugeSheet& sheet);

    // --- Fields (strExpression is the display base's) -------------------------------------
    double RangeMin = 0.0;
    double RangeMax = 10.0;
    int32_t PointerSize = 5;
    int32_t PointerMargin = 2;
    uint32_t PointerColor = 0x000000;
    uint8_t PointerType = 3;
    double RangeDegrees = 270.0;
    double StartDegrees = 225.0;
    int32_t ShowInnerArc = 1;
    int32_t ShowOuterArc = 1;
    int32_t ShowHub = 1;
    int32_t HubSize = 10;
    uint32_t HubColor = 0x000000;
    std::string strMax;
    std::string strMin;
    uint32_t MaxColor = 0xC80000;
    uint32_t MinColor = 0x00C800;
    int32_t MMSize = 5;
    int32_t MMMargin = 5;
    uint8_t MMType = 0;
    int32_t TickMargin = 2;
    int32_t LabelPrecision = 0;
    int32_t LabelMargin = 5;
    uint32_t LabelColor = 0x000000;     // black, our choice
    int32_t MajorTickLength = 10;
    uint32_t MajorTickColor = 0x000000;
    int32_t MajorTickCount = 11;
    int32_t MinorTickLength = 5;
    uint32_t MinorTickColor = 0x000000; // black, our choice
    uint8_t MinorAlignment = 0;
    int32_t MinorTickCount = 4;
    int32_t ShowMinor = 1;
    int32_t ShowMajor = 1;
    int32_t ShowLabels = 1;
    uint32_t LabelStyle = 0;
    int32_t SectionCount = 3;
    double SectionEnd1 = 5.0;
    double SectionEnd2 = 8.0;
    double SectionEnd3 = 10.0;
    double SectionEnd4 = 0.0;
    uint32_t SectionColor1 = 0x00FF00;
    uint32_t SectionColor2 = 0x00FFFF;
    uint32_t SectionColor3 = 0x0000FF;
    uint32_t SectionColor4 = 0x00FFFF;
    uint32_t SectionColor5 = 0x00FFFF;
    uint8_t Orientation = 0; // the linear gauge's Orientation, the log one's TickOrientation
    uint8_t Reserved1 = 0;   // stored by the linear gauges only
    uint8_t Reserved2 = 0;

    CFormulaList m_compiledMax; // owned; emptied by Rebuild, compiled again by the draw
    // The pointer expression's channel row when it is one, read without resolving its name.
    SComponentRowRead m_expressionRow;
    CFormulaList m_compiledMin;

protected:
    explicit CGaugeComponentBase(const SGaugeTraits& traits);
    void DropCompiledExpressions();

private:
    const SGaugeTraits& m_traits;
};
