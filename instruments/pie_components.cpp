/*
 * Keeps a locked list of sections and refills the chart control from it in the ordinary draw pass.
 * Scripts, the dialog, loading and name replacement change the list; Draw then evaluates the
 * expressions and adds the items anew, so a changed section shows at the next draw. Compiled
 * expressions are cached per section and dropped when the text may have changed. Settings go to
 * the control separately, through ApplyPropertiesScaled. The percent bar shares all of this and
 * differs where the code asks m_bPercentBar.
 */
#include "instruments/pie_components.h"

#include <cmath>
#include <memory>

#include "core/exposer.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "core/translation.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "instruments/controls/pie_ctrls.h"
#include "instruments/instrument_values.h"
#include "instruments/set_target.h"
#include "pages/archive_forms.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CPieChartSection, CExposer, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CPieChartComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CPercentBarComponent, CPieChartComponent, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr int kInvalidParameter = 60930;
constexpr int32_t kPieDefaultWidth = 400;

// Dispids the component fills with 0 (pie, percent bar).
constexpr int32_t kPieZeroes[] = {44, 13};
constexpr int32_t kBarZeroes[] = {43, 12};

// InitProperties registers the script functions with its own this, a CPieChartComponent pointer
// for the percent bar too, so this cast gets back the type that went in.
CPieChartComponent& Chart(void* owner) { return *static_cast<CPieChartComponent*>(owner); }

int AddSectionMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int isAssignment) {
    if (isAssignment) return SetErrorTextFromResource(kInvalidParameter, error);
    const int result = Chart(owner).AddSection(spec, error);
    value.SetNumber(result);
    return result;
}

int ClearSectionsMember(CChannelSpecifier&, CValue& value, std::string& error, void* owner, int isAssignment) {
    if (isAssignment) return SetErrorTextFromResource(kInvalidParameter, error);
    value.SetNumber(Chart(owner).ClearSections());
    return 1;
}

// An optional argument; false when it is missing or does not evaluate.
bool OptionalArgument(CChannelSpecifier& spec, int index, CValue& value) {
    if (spec.GetList(index, 0).empty()) return false;
    // A failing optional argument does not fail the call: its message is dropped and the caller
    // keeps its default.
    std::string ignored;
    return spec.EvaluateIndex(index, 0, value, nullptr, nullptr, &ignored);
}

// A colour from any number, truncated toward zero: what lies inside the 32-bit range keeps
// its pattern (negative numbers as two's complement); beyond it the nearest end; not a
// number: 0.
uint32_t ColorOfNumber(double number) {
    // Must come first: ordered comparisons with a NaN are false, so it would pass both range
    // checks and reach the conversion.
    if (std::isnan(number)) return 0;
    if (number >= 4294967295.0) return 0xFFFFFFFFu;
    if (number <= -2147483648.0) return 0x80000000u;
    // For example 255.9 becomes 255, 0x000000FF, and -1.5 becomes -1, 0xFFFFFFFF.
    return TruncateTo32(number);
}

} // namespace

// --- Section ------------------------------------------------------------------------------------

CPieChartSection::CPieChartSection(std::string expression, std::string label, uint32_t color)
    : m_strExpression(std::move(expression)), m_strLabel(std::move(label)), m_nColor(color) {}

CPieChartSection::~CPieChartSection() { DeleteFormulaItems(m_compiled); }

void CPieChartSection::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion << m_nColor;
        ar.WriteString(m_strExpression);
        ar.WriteString(m_strLabel);
        return;
    }
    uint32_t version = 0; // any version reads the same fields
    ar >> version >> m_nColor;
    m_strExpression = ar.ReadString();
    m_strLabel = ar.ReadString();
    // The compiled form belongs to the expression held before loading; if kept, the next draw
    // would still evaluate the old one.
    DeleteFormulaItems(m_compiled);
}

void CPieChartSection::OnMemberChanged() { DeleteFormulaItems(m_compiled); }

// --- Pie chart ----------------------------------------------------------------------------------

CPieChartComponent::CPieChartComponent() {
    // Equal values give three equal slices, 30 of 90 each. The low byte of a colour is red, so
    // they are red, green and blue.
    m_sections.push_back(new CPieChartSection("30", "Item 1", 0x0000FF));
    m_sections.push_back(new CPieChartSection("30", "Item 2", 0x00FF00));
    m_sections.push_back(new CPieChartSection("30", "Item 3", 0xFF0000));
}

CPieChartComponent::~CPieChartComponent() {
    CSingleLock lock(&m_componentLock, true);
    DeleteAllObjects(m_sections);
}

void CPieChartComponent::InitProperties() {
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    // One field serves both charts, and scripts see it under the name that fits; m_bPercentBar
    // must therefore be set before this runs.
    AddVariable(m_bPercentBar ? "BarWidth" : "StartDegrees", kMemberInt32, &StartDegrees, 1, 1, 1, 1);
    AddVariable("strCaption", kMemberText, &Caption, 1, 1, 1, 1);
    AddVariable("LegendMargin", kMemberInt32, &LegendMargin, 1, 1, 1, 1);
    AddVariable("OuterMargin", kMemberInt32, &OuterMargin, 1, 1, 1, 1);
    AddVariable("ShowPercent", kMemberFlag, &ShowPercent, 1, 1, 1, 1);
    AddVariable("PercentPrecision", kMemberUnsignedRead, &PercentPrecision, 1, 1, 1, 1);
    AddVariable("TitleMargin", kMemberInt32, &TitleMargin, 1, 1, 1, 1);
    AddVariable("ShowValue", kMemberFlag, &ShowValue, 1, 1, 1, 1);
    AddVariable("ValuePrecision", kMemberUnsignedRead, &ValuePrecision, 1, 1, 1, 1);
    AddFunction("ClearSections", kClearSectionsHelp, &ClearSectionsMember, this, 1, 1, 1, 1);
    AddFunction("AddSection", kAddSectionHelp, &AddSectionMember, this, 1, 1, 1, 1);
    AddVariable("Caption", kMemberText, &Caption, 1, 1, 0, 0);
}

void CPieChartComponent::Serialize(CArchive& ar) {
    CIoCompComponent::Serialize(ar);
    CSingleLock lock(&m_componentLock, true);
    uint32_t version = kVersion; // read back unchecked
    // ExchangeField works in both directions, so this one order is the record's layout: moving,
    // adding or removing a line makes existing records read wrongly. FontName and FontSize must
    // stay for that reason, although ApplyPropertiesScaled does not put them.
    ExchangeField(ar, version);
    ExchangeField(ar, StartDegrees);
    ExchangeField(ar, ChartOption);
    ExchangeField(ar, FontName);
    ExchangeField(ar, FontSize);
    ExchangeField(ar, LegendMargin);
    ExchangeField(ar, OuterMargin);
    ExchangeField(ar, PercentPrecision);
    ExchangeField(ar, ShowPercent);
    ExchangeField(ar, ShowValue);
    ExchangeField(ar, Caption);
    ExchangeField(ar, TitleMargin);
    ExchangeField(ar, ValuePrecision);
    SerializeObArray(ar, m_sections, KV_RUNTIME_CLASS(CPieChartSection));
}

void CPieChartComponent::ReplaceName(const std::string& find, const std::string& replacement, int matchCase) {
    CSingleLock lock(&m_componentLock, true);
    for (CPieChartSection* section : m_sections) {
        for (std::string* text : {&section->m_strExpression, &section->m_strLabel}) {
            if (matchCase)
                ReplaceText(*text, find, replacement, true);
            else
                ReplaceTextNoCase(*text, find, replacement, true);
        }
        // Runs even when nothing matched; that costs one more compile, while a stale compiled form
        // would keep using the old name.
        section->OnMemberChanged();
    }
}

void CPieChartComponent::SetDefaultSize() { m_rect.right = m_rect.left + kPieDefaultWidth; }

void CPieChartComponent::CreateControl() { MakeControl<CPieChartCtrl>(false); }

void CPieChartComponent::ApplyPropertiesScaled(double s) {
    auto* c = ControlAs<CChartItemsCtrl>();
    if (!c) return;
    using K = CChartItemsCtrl;
    c->PutInt(K::kChartOption, ChartOption);
    c->PutInt(K::kLegendMargin, ScaledSize(LegendMargin, s));
    c->PutBool(K::kShowPercent, ShowPercent != 0);
    c->PutBool(K::kShowValue, ShowValue != 0);
    c->PutInt(K::kPercentPrecision, static_cast<int32_t>(PercentPrecision));
    c->PutInt(K::kValuePrecision, static_cast<int32_t>(ValuePrecision));
    c->PutInt(K::kOuterMargin, ScaledSize(OuterMargin, s));
    // A bar width is a length and scales like the margins; a start angle does not, so 90 degrees
    // stay 90 at any scale.
    c->PutInt(K::kStartOrBarWidth, m_bPercentBar ? ScaledSize(StartDegrees, s) : StartDegrees);
    for (const int32_t dispid : m_bPercentBar ? kBarZeroes : kPieZeroes) c->PutInt(dispid, 0);
    c->PutInt(K::kTitleMargin, ScaledSize(TitleMargin, s));
    c->PutText(K::kCaption, TranslateText(Caption));
}

void CPieChartComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) {
    if (fullBackground || background) return;
    if (NeedsRebuild()) Rebuild();
    if (MakeControlFor(dc)) {
        CSingleLock lock(&m_componentLock, true);
        if (auto* chart = ControlAs<CChartItemsCtrl>()) {
            // The items are made anew on each such pass, since values can change between draws;
            // without the clearing they would pile up.
            chart->ClearItems();
            for (CPieChartSection* section : m_sections) {
                double number = 0;
                // A failing expression counts as 0, whatever the call left in number, and its
                // section still gets an item with label and colour. The compiled list is passed
                // along so that later draws can reuse it.
                if (!EvaluateInstrumentNumber(*this, section->m_strExpression, section->m_compiled, number, false))
                    number = 0;
                chart->AddItem(TranslateText(section->m_strLabel), section->m_nColor, number);
            }
        }
    }
    // Stands outside the block above, so the lock taken there is released by now; it runs even
    // when no control was made.
    CIoCompComponent::Draw(dc, false, false, cancel);
}

int CPieChartComponent::AddSection(CChannelSpecifier& spec, std::string& error) {
    // The arguments are evaluated before the lock is taken: they may run script code.
    CValue argument;
    if (spec.GetList(0, 0).empty() || !spec.EvaluateIndex(0, 0, argument, nullptr, nullptr, &error)) {
        // Keeps the evaluator's own message when there is one; a missing argument has none and
        // gets the general text.
        if (error.empty()) SetErrorTextFromResource(kInvalidParameter, error);
        return 0;
    }
    // The text of the evaluated argument becomes the section's expression, which the draw
    // evaluates again: an argument that yields the text 30 behaves like the constructor's
    // sections.
    auto section = std::make_unique<CPieChartSection>(argument.GetString(), std::string(), kAddedColor);
    if (OptionalArgument(spec, 1, argument)) section->m_nColor = ColorOfNumber(argument.GetNumber());
    if (OptionalArgument(spec, 2, argument)) section->m_strLabel = argument.GetString();
    CSingleLock lock(&m_componentLock, true);
    // The unique_ptr still owns the section while push_back may throw; ownership is given up once
    // the list holds it.
    m_sections.push_back(section.get());
    section.release();
    return 1;
}

int CPieChartComponent::ClearSections() {
    CSingleLock lock(&m_componentLock, true);
    DeleteAllObjects(m_sections);
    return 1;
}

std::vector<SPieSectionRow> CPieChartComponent::Sections() {
    CSingleLock lock(&m_componentLock, true);
    std::vector<SPieSectionRow> rows;
    for (const CPieChartSection* section : m_sections)
        rows.push_back({section->m_strExpression, section->m_strLabel, section->m_nColor});
    return rows;
}

bool CPieChartComponent::HasCompiledSections() {
    CSingleLock lock(&m_componentLock, true);
    for (const CPieChartSection* section : m_sections)
        if (!section->m_compiled.empty()) return true;
    return false;
}

void CPieChartComponent::SetSections(const std::vector<SPieSectionRow>& rows) {
    std::vector<CPieChartSection*> made;
    try {
        // The new sections are made before the lock is taken and before the old ones go, so a
        // failed allocation here leaves the current list untouched.
        for (const SPieSectionRow& row : rows) made.push_back(new CPieChartSection(row.expression, row.label, row.color));
    } catch (...) {
        DeleteAllObjects(made);
        throw;
    }
    CSingleLock lock(&m_componentLock, true);
    DeleteAllObjects(m_sections);
    m_sections = std::move(made);
}

bool CPieChartComponent::EditProperties() {
    CDisplayInstrumentDialogs* dialogs = GetDisplayInstrumentDialogs();
    // The result is true without installed dialogs and after Cancel as well, so it does not tell
    // whether anything changed.
    if (!dialogs) return true;
    SPieChartDialog d;
    d.percentBar = m_bPercentBar;
    d.macroNames = m_macroNames;
    d.macroTexts = m_macroTexts;
    // Sections takes the lock just for the copy, so this function does not hold it while the
    // dialog runs.
    d.sections = Sections();
    d.backColor = BackColor;
    d.startOrBarWidth = StartDegrees;
    d.caption = Caption;
    d.legendMargin = LegendMargin;
    d.outerMargin = OuterMargin;
    d.showPercent = ShowPercent;
    d.percentPrecision = PercentPrecision;
    d.speedKey = m_strSpeedKey;
    d.titleMargin = TitleMargin;
    d.transparent = Transparent;
    d.showValue = ShowValue;
    d.valuePrecision = ValuePrecision;
    if (!dialogs->RunPieChart(d)) return true;
    SetSections(d.sections);
    BackColor = d.backColor;
    StartDegrees = d.startOrBarWidth;
    Caption = d.caption;
    LegendMargin = d.legendMargin;
    OuterMargin = d.outerMargin;
    ShowPercent = d.showPercent;
    PercentPrecision = d.percentPrecision;
    m_strSpeedKey = d.speedKey;
    TitleMargin = d.titleMargin;
    Transparent = d.transparent;
    ShowValue = d.showValue;
    ValuePrecision = d.valuePrecision;
    // Comes after the fields are taken back, so that it works from the new values; the sections
    // need no push, as the next draw adds them again.
    ApplyProperties();
    return true;
}

// --- Percent bar --------------------------------------------------------------------------------

CPercentBarComponent::CPercentBarComponent() { m_bPercentBar = true; }

void CPercentBarComponent::Serialize(CArchive& ar) {
    CPieChartComponent::Serialize(ar);
    // Follows the complete pie chart record in writing and reading alike; left out, whatever comes
    // next in the archive would be read four bytes off.
    uint32_t version = kBarVersion; // read back unchecked
    ExchangeField(ar, version);
}

void CPercentBarComponent::CreateControl() { MakeControl<CPercentBarCtrl>(false); }
