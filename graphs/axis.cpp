#include "graphs/axis.h"

#include "core/clock.h"
#include "expr/value.h"
#include "graphs/code_table.h"
#include "pages/archive_forms.h"

KV_IMPLEMENT_SERIAL(CAxis, CExposer, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr std::array<CodeText, 13> kPlottingMethods = {{
    {0, "Line"},
    {1, "Bar"},
    {2, "Point"},
    {3, "Area"},
    {4, "Stick"},
    {8, "Points + Fit Line"},
    {12, "Bubble"},
    {13, "Points + Fit Curve"},
    {15, "Point + Spline"},
    {16, "Spline"},
    {17, "Point + Line"},
    {21, "Step"},
    {22, "Ribbon"},
}};

// CurrentScaleFrom and CurrentScaleTo: read-only; an assignment changes nothing and
// succeeds.
template <double CAxis::*End>
int CurrentScaleMember(CChannelSpecifier&, CValue& value, std::string&, void* owner, int isAssignment) {
    const auto* axis = static_cast<const CAxis*>(owner);
    if (!isAssignment) value.SetNumber(axis->ScriptScaleValue(axis->*End));
    return 1;
}

} // namespace

std::string PlottingMethodText(uint32_t code) {
    return TextOfCode(kPlottingMethods, code);
}

uint32_t PlottingMethodFromText(const std::string& text) {
    return CodeOfText(kPlottingMethods, text, 0);
}

CAxis::CAxis() {
    static const CExposerMembers members = CExposerMembers::Build(*this, [](CExposerMembers& t, CAxis& a) {
        t.AddVariable("strLabel", kMemberText, &a.Label, 1, 1, 1, 1);
        t.AddVariable("PlottingMethod", kMemberUnsignedRead, &a.PlottingMethod, 1, 1, 1, 1);
        t.AddVariable("PlottingStyle", kMemberChar, &a.PlottingStyle, 1, 1, 1, 1);
        t.AddVariable("Inverted", kMemberFlag, &a.Inverted, 1, 1, 1, 1);
        t.AddVariable("Proportion", kMemberFloat, &a.Proportion, 1, 1, 1, 1);
        t.AddVariable("Row", kMemberUnsignedRead, &a.Row, 1, 1, 1, 1);
        t.AddVariable("strScaleFrom", kMemberText, &a.ScaleFrom.m_strText, 1, 1, 1, 1);
        t.AddVariable("strScaleTo", kMemberText, &a.ScaleTo.m_strText, 1, 1, 1, 1);
        t.AddVariable("strAutoScaleFrom", kMemberText, &a.AutoScaleFrom.m_strText, 1, 1, 1, 1);
        t.AddVariable("Alignment", kMemberDouble, &a.Alignment, 1, 1, 1, 1);
        t.AddVariable("AxisColor", kMemberColor, &a.AxisColor, 1, 1, 1, 1);
        t.AddVariable("AutoGrid", kMemberFlag, &a.AutoGrid, 1, 1, 1, 1);
        t.AddVariable("GridDensity", kMemberDouble, &a.GridDensity, 1, 1, 1, 1);
        t.AddVariable("AxisTick", kMemberDouble, &a.AxisTick, 1, 1, 1, 1);
        t.AddVariable("LongTick", kMemberFlag, &a.LongTick, 1, 1, 1, 1);
        t.AddVariable("NegativeFromX", kMemberFlag, &a.NegativeFromX, 1, 1, 1, 1);
        t.AddFunction("CurrentScaleFrom", kNoMemberHelp, &CurrentScaleMember<&CAxis::m_dCurrentScaleFrom>, &a, 1, 1,
                      1, 1);
        t.AddFunction("CurrentScaleTo", kNoMemberHelp, &CurrentScaleMember<&CAxis::m_dCurrentScaleTo>, &a, 1, 1, 1,
                      1);
        t.AddVariable("Label", kMemberText, &a.Label, 1, 1, 0, 0);
        t.AddVariable("ScaleFrom", kMemberText, &a.ScaleFrom.m_strText, 1, 1, 0, 0);
        t.AddVariable("ScaleTo", kMemberText, &a.ScaleTo.m_strText, 1, 1, 0, 0);
        t.AddVariable("AutoScaleFrom", kMemberText, &a.AutoScaleFrom.m_strText, 1, 1, 0, 0);
    });
    UseClassMembers(members);
}

CAxis::~CAxis() = default;

double CAxis::ScriptScaleValue(double stored) const {
    return m_bXAxis && PlottingStyle == kPlotDateTime ? DateToTime(stored) : stored;
}

void CAxis::OnMemberChanged() {
    ScaleFrom.Discard();
    ScaleTo.Discard();
    AutoScaleFrom.Discard();
    TimeWidth.Discard();
}

void CAxis::Serialize(CArchive& ar) {
    uint32_t version = 1; // read and ignored
    ExchangeField(ar, version);
    ExchangeField(ar, m_strTitle);
    ExchangeField(ar, Label);
    ExchangeField(ar, PlottingMethod);
    ExchangeField(ar, PlottingStyle);
    ExchangeField(ar, Inverted);
    ExchangeField(ar, Proportion);
    ExchangeField(ar, Row);
    ExchangeField(ar, ScaleFrom.m_strText);
    ExchangeField(ar, ScaleTo.m_strText);
    ExchangeField(ar, UseTimeWidth);
    ExchangeField(ar, m_bAutoScaleFrom);
    ExchangeField(ar, AutoScaleFrom.m_strText);
    ExchangeField(ar, m_strLabelFormat);
    ExchangeField(ar, AxisColor);
    ExchangeField(ar, AutoGrid);
    ExchangeField(ar, GridDensity);
    ExchangeField(ar, AxisTick);
    ExchangeField(ar, LongTick);
    ExchangeField(ar, NegativeFromX);
    ExchangeField(ar, m_bRightSide);
    ExchangeField(ar, m_bXAxis);
    ExchangeField(ar, TimeWidth.m_strText);
    // The current scale is stored twice; a reader takes the later copy.
    for (int copy = 0; copy < 2; ++copy) {
        ExchangeField(ar, m_dCurrentScaleTo);
        ExchangeField(ar, m_dCurrentScaleFrom);
        if (copy == 0) ExchangeField(ar, Alignment);
    }
    ExchangeField(ar, m_dPreviousScaleTo);
    ExchangeField(ar, m_dPreviousScaleFrom);
    if (ar.IsLoading()) OnMemberChanged();
}
