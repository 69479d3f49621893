/*
 * Evaluates expressions at draw time and hands the results to a spectrum control as bars. A draw
 * rebuilds if needed, makes the control, then fills it from the elements of one expression or from
 * one expression per bar. Compiled forms are kept between draws; loading drops them at once, while
 * the dialog and the name replacement set a mark that the next rebuild acts on. Expressions are
 * evaluated outside WithControl, and only the results are put to the control inside it.
 */
#include "instruments/spectrum_component.h"

#include <algorithm>
#include <cmath>

#include "core/exposer.h"
#include "core/string_ops.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/value.h"
#include "instruments/controls/spectrum_ctrl.h"
#include "instruments/instrument_values.h"
#include "instruments/set_target.h"
#include "pages/archive_forms.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CSpectrumComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)

CSpectrumComponent::CSpectrumComponent() : m_value(std::make_unique<CValue>()) {
    Transparent = 0;
    BackColor = 0;
}

CSpectrumComponent::~CSpectrumComponent() { DropCompiledExpressions(); }

// The lists own their items, so these are deleted before the vector lets the lists go. An empty
// array list makes the next DrawArray compile again.
void CSpectrumComponent::DropCompiledExpressions() {
    DeleteFormulaItems(m_compiledArray);
    for (CFormulaList& list : m_compiledBars) DeleteFormulaItems(list);
    m_compiledBars.clear();
}

void CSpectrumComponent::InitProperties() {
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddVariable("BarColor", kMemberColor, &BarColor, 1, 1, 1, 1);
    AddVariable("PeakColor", kMemberColor, &PeakColor, 1, 1, 1, 1);
    AddVariable("ShowPeak", kMemberFlag, &ShowPeak, 1, 1, 1, 1);
    AddVariable("Max", kMemberDouble, &Max, 1, 1, 1, 1);
    AddVariable("Min", kMemberDouble, &Min, 1, 1, 1, 1);
}

// One sequence serves both directions, so its order is the record's layout: a field inserted in
// the middle would shift all later ones when existing records are read. Loading drops the compiled
// forms because they belong to the texts just replaced.
void CSpectrumComponent::Serialize(CArchive& ar) {
    CIoCompComponent::Serialize(ar);
    uint32_t version = kVersion; // read back unchecked
    ExchangeField(ar, version);
    ExchangeField(ar, Mode);
    ExchangeField(ar, BarColor);
    ExchangeField(ar, BarCount);
    ExchangeField(ar, Spacing);
    ExchangeField(ar, BarWidth);
    ExchangeField(ar, ArrayExpression);
    ExchangeField(ar, PeakColor);
    ExchangeField(ar, ShowPeak);
    ExchangeField(ar, Max);
    ExchangeField(ar, Min);
    SerializeStringArray(ar, BarExpressions);
    if (ar.IsLoading()) {
        DropCompiledExpressions();
        ApplyProperties();
    }
}

void CSpectrumComponent::ReplaceName(const std::string& find, const std::string& replacement, int matchCase) {
    const auto replace = [&](std::string& text) {
        if (matchCase)
            ReplaceText(text, find, replacement, true);
        else
            ReplaceTextNoCase(text, find, replacement, true);
    };
    replace(ArrayExpression);
    for (std::string& expression : BarExpressions) replace(expression);
    // Marked before OnMemberChanged asks for the rebuild. In the other order a draw could rebuild
    // in between, find no mark and go on using the bars' old compiled forms.
    m_bDropBars = true;
    OnMemberChanged();
}

void CSpectrumComponent::Rebuild() {
    ApplyProperties();
    CDisplayComponentBase::Rebuild();
    DeleteFormulaItems(m_compiledArray);
    // The exchange tests and clears the mark in one step, so a mark set by the GUI thread just
    // afterwards is kept for the next rebuild. The array's form is dropped at each rebuild, the
    // bars' forms only when marked.
    if (m_bDropBars.exchange(false))
        for (CFormulaList& list : m_compiledBars) DeleteFormulaItems(list);
}

void CSpectrumComponent::CreateControl() { MakeControl<CSpectrumCtrl>(false); }

// BarCount is not put here, as the draw sets the control's count from what it evaluates. Sizes are
// truncated after scaling: at 0.5 a BarWidth of 10 becomes 5 and a Spacing of 1 becomes 0.
void CSpectrumComponent::ApplyPropertiesScaled(double s) {
    auto* c = ControlAs<CSpectrumCtrl>();
    if (!c) return;
    using K = CSpectrumCtrl;
    c->PutInt(K::kBarColor, static_cast<int32_t>(BarColor));
    c->PutInt(K::kSpacing, ScaledSize(Spacing, s));
    c->PutInt(K::kBarWidth, ScaledSize(BarWidth, s));
    c->PutInt(K::kFixedSixteen, 0);
    c->PutBool(K::kFixedSeven, false);
    c->PutInt(K::kPeakColor, static_cast<int32_t>(PeakColor));
    c->PutBool(K::kShowPeak, ShowPeak != 0);
    c->PutDouble(K::kMax, Max);
    c->PutDouble(K::kMin, Min);
}

void CSpectrumComponent::DrawArray(CIoCompCtrl& control) {
    CValue& value = *m_value;
    std::string error;
    bool evaluated = false;
    // A failed compile leaves the list empty, so nothing half built is evaluated and the next draw
    // tries again.
    if (m_compiledArray.empty() && !CompileFormula(ArrayExpression, m_compiledArray, m_macroNames, m_macroTexts, error))
        DeleteFormulaItems(m_compiledArray);
    if (!m_compiledArray.empty()) evaluated = EvaluateFormula(&m_compiledArray, nullptr, value, this, &error) != 0;
    if (!evaluated) value.SetNumber(0);
    // Capped while still unsigned, so a huge row count cannot turn negative in the cast.
    const auto count = static_cast<int32_t>(std::min<uint32_t>(value.GetNumRows(), CSpectrumCtrl::kMaxBars));
    WithControl([&](CIoCompCtrl* current) {
        auto* spectrum = dynamic_cast<CSpectrumCtrl*>(current);
        if (spectrum != &control) return;
        spectrum->PutInt(CSpectrumCtrl::kBarCount, count);
        for (int32_t i = 0; i < count; ++i) {
            double number = 0;
            if (!value.GetFlatNumber(static_cast<uint64_t>(i), number)) number = 0;
            spectrum->SetBar(i, number);
        }
    });
}

void CSpectrumComponent::DrawList(CIoCompCtrl& control) {
    const size_t count = BarExpressions.size();
    // Grown but not shrunk, so list i stays with expression i. If five expressions become three,
    // the last two lists remain unused until DropCompiledExpressions clears the vector.
    if (m_compiledBars.size() < count) m_compiledBars.resize(count);
    WithControl([&](CIoCompCtrl* current) {
        auto* spectrum = dynamic_cast<CSpectrumCtrl*>(current);
        if (spectrum == &control)
            spectrum->PutInt(CSpectrumCtrl::kBarCount, static_cast<int32_t>(std::min<size_t>(count, INT32_MAX)));
    });
    for (size_t i = 0; i < count; ++i) {
        // Evaluated without the component lock: an expression may run script code.
        double number = 0;
        if (!EvaluateInstrumentNumber(*this, BarExpressions[i], m_compiledBars[i], number)) number = 0;
        WithControl([&](CIoCompCtrl* current) {
            auto* spectrum = dynamic_cast<CSpectrumCtrl*>(current);
            if (spectrum == &control) spectrum->SetBar(static_cast<int32_t>(i), number);
        });
    }
}

void CSpectrumComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) {
    if (!fullBackground && !background) {
        if (NeedsRebuild()) Rebuild();
        if (MakeControlFor(dc)) {
            // The control lives as long as the component: only its kind is asked here.
            CIoCompCtrl* control = WithControl([](CIoCompCtrl* c) { return dynamic_cast<CSpectrumCtrl*>(c); });
            if (control) {
                // Any Mode other than kListMode takes the array path, so a stored value of 7 draws
                // as an array.
                if (Mode != kListMode)
                    DrawArray(*control);
                else
                    DrawList(*control);
            }
        }
    }
    CIoCompComponent::Draw(dc, fullBackground, background, cancel);
}

// Acts when `pressed` is false. The result is that of the control's own call, or false when the
// control is not a spectrum.
bool CSpectrumComponent::OnClick(const std::string&, bool pressed) {
    if (pressed) return false;
    return WithControl([](CIoCompCtrl* control) {
        auto* spectrum = dynamic_cast<CSpectrumCtrl*>(control);
        return spectrum && spectrum->Call(CSpectrumCtrl::kMethodClearPeaks);
    });
}

bool CSpectrumComponent::EditProperties() {
    CDisplayInstrumentDialogs* dialogs = GetDisplayInstrumentDialogs();
    if (!dialogs) return true;
    SSpectrumDialog d;
    d.macroNames = m_macroNames;
    d.macroTexts = m_macroTexts;
    d.mode = Mode;
    d.backColor = BackColor;
    d.barCount = BarCount;
    d.barColor = BarColor;
    d.spacing = Spacing;
    d.barWidth = BarWidth;
    d.arrayExpression = ArrayExpression;
    d.peakColor = PeakColor;
    d.showPeak = ShowPeak;
    d.max = Max;
    d.min = Min;
    d.transparent = Transparent;
    d.speedKey = m_strSpeedKey;
    d.barExpressions = BarExpressions;
    // The dialog edited a copy, so returning here leaves the fields and the compiled forms as they
    // were and asks for no rebuild.
    if (!dialogs->RunSpectrum(d)) return true;
    Mode = d.mode;
    BackColor = d.backColor;
    BarCount = d.barCount;
    BarColor = d.barColor;
    Spacing = d.spacing;
    BarWidth = d.barWidth;
    ArrayExpression = d.arrayExpression;
    PeakColor = d.peakColor;
    ShowPeak = d.showPeak;
    Max = d.max;
    Min = d.min;
    Transparent = d.transparent;
    m_strSpeedKey = d.speedKey;
    BarExpressions = d.barExpressions;
    // The next draw drops every compiled expression on the drawing thread.
    m_bDropBars = true;
    OnMemberChanged();
    ApplyProperties();
    return true;
}
