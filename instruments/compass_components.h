#pragma once
// The compass and the dual compass: display-only instruments that show headings. At every
// draw they evaluate their expressions with the component as the scope and put the numbers
// into their controls (an expression that does not compile or evaluate shows 0); every
// property is put again at the draw's scale. Neither takes the mouse. The sliding compass
// is a fixed-look instrument of its own.
//
// Threads: as the instrument base. The compiled expressions are used by the drawing thread
// (under the page lock) and by loading, the dialogs and Rebuild; a script's member write
// marks the component for rebuild and the next draw drops them.
#include <cstdint>
#include <string>

#include "expr/formula_list.h"
#include "instruments/display_dialogs.h"
#include "instruments/io_comp_component.h"

class CCompassComponent : public CIoCompComponent, public SCompassFields {
    KV_DECLARE_SERIAL(CCompassComponent)

public:
    static constexpr uint32_t kVersion = 1;

    CCompassComponent() = default;
    ~CCompassComponent() override;

    // The instrument record, then version 1 (read unchecked), the expression and the fields
    // from DirectionColor to TickWidth; after a read the compiled expression is dropped and
    // the properties put.
    void Serialize(CArchive& ar) override;
    // Drops the compiled expression (and clears the rebuild mark).
    void Rebuild() override;
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    void InitProperties() override;
    // The "Compass Component Settings" dialog; true.
    bool EditProperties() override;
    bool FilterMessage(const SWindowMessage&) override { return false; }
    void CreateControl() override;
    void ApplyPropertiesScaled(double scale) override;
    // The expression is the display base's strExpression.
};

class CDualCompassComponent : public CIoCompComponent, public SDualCompassFields {
    KV_DECLARE_SERIAL(CDualCompassComponent)

public:
    static constexpr uint32_t kVersion = 1;

    CDualCompassComponent();
    ~CDualCompassComponent() override;

    // The instrument record, then version 1 (read unchecked) and the fields in the
    // alphabetical order of their names; after a read the compiled expressions are dropped
    // and the properties put.
    void Serialize(CArchive& ar) override;
    // ApplyProperties, the display base's rebuild, then the compiled expressions dropped.
    void Rebuild() override;
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    void InitProperties() override;
    // The "Dual Compass Component Settings" dialog; true.
    bool EditProperties() override;
    bool FilterMessage(const SWindowMessage&) override { return false; }
    void CreateControl() override;
    // Labels through the user translation; the pointer 1 width truncated after scaling;
    // 0.5 x scale into the control's properties 10 and 7.
    void ApplyPropertiesScaled(double scale) override;

    std::string DisplayExpression;
    std::string Pointer1Expression;
    std::string Pointer2Expression;
    std::string TopLabel = "Label";
    std::string BottomLabel = "Label";

    CFormulaList m_compiledDisplay; // owned; compiled by the draw
    CFormulaList m_compiledPointer1;
    CFormulaList m_compiledPointer2;

private:
    void DropCompiledExpressions();
};
