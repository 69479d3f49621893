/*
 * Saves and loads traces with their error bars, turns line and point type codes into texts and
 * back, and gives scripts access to a trace's fields by name. One Serialize serves both
 * directions, so the sequence of its calls is the layout of the record and must not be rearranged.
 * Two numbers steer it: the document's format version decides where the error bar and colour table
 * stand, and each record's own version decides which later fields it holds. Only expression texts
 * are stored, so loading ends by dropping compiled code, which would otherwise belong to the texts
 * held before.
 */
#include "graphs/trace.h"

#include "document/document_state.h"
#include "expr/value.h"
#include "graphs/code_table.h"
#include "pages/archive_forms.h"

KV_IMPLEMENT_SERIAL(CErrorBar, CObject, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CTrace, CExposer, VERSIONABLE_SCHEMA | 1)

namespace {

// The code is not the position in the table: after 6 comes 9, so the entry at index 7 holds code
// 9. Look entries up by code.
constexpr std::array<CodeText, 10> kLineTypes = {{
    {0, "Thin Solid"},
    {1, "Dashed"},
    {2, "Dot"},
    {3, "Dash Dot"},
    {4, "Dash Dot Dot"},
    {5, "Medium Solid"},
    {6, "Thick Solid"},
    {9, "Medium Thin Solid"},
    {10, "Medium Thick Solid"},
    {11, "Extra Thick Solid"},
}};

// From 2 on, an even code is an outline shape and the next odd code its solid form: 4 is Square, 5
// Solid Square.
constexpr std::array<CodeText, 12> kPointTypes = {{
    {0, "Plus"},
    {1, "Cross"},
    {2, "Circle"},
    {3, "Solid Circle"},
    {4, "Square"},
    {5, "Solid Square"},
    {6, "Diamond"},
    {7, "Solid Diamond"},
    {8, "Upward Triangle"},
    {9, "Solid Upward Triangle"},
    {10, "Downward Triangle"},
    {11, "Solid Downward Triangle"},
}};

// The format version from which a trace's error bar and colour table follow its fields.
constexpr uint32_t kEmbeddedLastFormat = 13;
// Written into each stored record. A new field needs a higher number and a version test in
// Serialize, so that older records still load.
constexpr uint32_t kTraceVersion = 3;
constexpr uint32_t kErrorBarVersion = 2;

// Color: the colour of a one-entry table (0 for an empty table or several entries); an
// assigned number becomes the only entry, at threshold 0.
int ColorMember(CChannelSpecifier&, CValue& value, std::string&, void* owner, int isAssignment) {
    // The cast holds because the constructor registers this function with a CTrace as its owner.
    auto* trace = static_cast<CTrace*>(owner);
    if (isAssignment) {
        trace->m_color.SetSingleColor(TruncateTo32(value.GetNumber()));
    } else {
        // The answer of GetSingleColor is not looked at, so this preset is what a script reads
        // when no colour is filled in.
        uint32_t color = 0;
        trace->m_color.GetSingleColor(&color);
        value.SetNumber(color);
    }
    return 1;
}

} // namespace

std::string LineTypeText(uint32_t code) {
    return TextOfCode(kLineTypes, code);
}

// "Dashed" gives 1; the fallback 5 is also the LineType a new trace starts with.
uint32_t LineTypeFromText(const std::string& text) {
    return CodeOfText(kLineTypes, text, 5);
}

std::string PointTypeText(uint32_t code) {
    return TextOfCode(kPointTypes, code);
}

uint32_t PointTypeFromText(const std::string& text) {
    return CodeOfText(kPointTypes, text, 2);
}

// Lists the expression members by hand: one added to the class has to be added here too, or its
// code would outlive its text.
void CErrorBar::DiscardCode() {
    for (CGraphExpression* e : {&YPlus, &YMinus, &XPlus, &XMinus, &WindBarbDir, &WindBarbSpeed, &WindBarbLength})
        e->Discard();
}

// The record's order differs from the order of the members in the class: minus comes before plus,
// and the barb length before its speed.
void CErrorBar::Serialize(CArchive& ar) {
    uint32_t version = kErrorBarVersion;
    ExchangeField(ar, version);
    ExchangeField(ar, YMinus.m_strText);
    ExchangeField(ar, YPlus.m_strText);
    ExchangeField(ar, XMinus.m_strText);
    ExchangeField(ar, XPlus.m_strText);
    ExchangeField(ar, YEndWidth);
    ExchangeField(ar, XEndWidth);
    ExchangeField(ar, LineThickness);
    ExchangeField(ar, EndThickness);
    ExchangeField(ar, XYBox);
    // A version-1 record ends here. Reading on would consume the data that follows it, so the barb
    // texts and the bar colour keep the values the object already has.
    if (ar.IsStoring() || version > 1) {
        ExchangeField(ar, WindBarbDir.m_strText);
        ExchangeField(ar, WindBarbLength.m_strText);
        ExchangeField(ar, WindBarbSpeed.m_strText);
        m_barColor.Serialize(ar);
    }
    if (ar.IsLoading()) DiscardCode();
}

CTrace::CTrace() {
    // A function-local static, so the lambda runs for the first trace constructed and later ones
    // share its table. Nothing registered here may depend on the state of one particular trace.
    static const CExposerMembers members = CExposerMembers::Build(*this, [](CExposerMembers& t, CTrace& c) {
        CErrorBar& e = c.m_errorBar;
        t.AddVariable("strYExpression", kMemberText, &c.YExpression.m_strText, 1, 1, 1, 1);
        t.AddVariable("strXExpression", kMemberText, &c.XExpression.m_strText, 1, 1, 1, 1);
        t.AddVariable("strLabel", kMemberText, &c.Label, 1, 1, 1, 1);
        t.AddVariable("LineType", kMemberUnsignedRead, &c.LineType, 1, 1, 1, 1);
        t.AddVariable("PointType", kMemberUnsignedRead, &c.PointType, 1, 1, 1, 1);
        t.AddVariable("strYAxis", kMemberText, &c.YAxis, 1, 1, 1, 1);
        t.AddVariable("strYPlus", kMemberText, &e.YPlus.m_strText, 1, 1, 1, 1);
        t.AddVariable("strYMinus", kMemberText, &e.YMinus.m_strText, 1, 1, 1, 1);
        t.AddVariable("YEndWidth", kMemberDouble, &e.YEndWidth, 1, 1, 1, 1);
        t.AddVariable("strXPlus", kMemberText, &e.XPlus.m_strText, 1, 1, 1, 1);
        t.AddVariable("strXMinus", kMemberText, &e.XMinus.m_strText, 1, 1, 1, 1);
        t.AddVariable("XEndWidth", kMemberDouble, &e.XEndWidth, 1, 1, 1, 1);
        t.AddVariable("EndThickness", kMemberUnsignedRead, &e.EndThickness, 1, 1, 1, 1);
        t.AddVariable("LineThickness", kMemberUnsignedRead, &e.LineThickness, 1, 1, 1, 1);
        t.AddVariable("XYBox", kMemberFlag, &e.XYBox, 1, 1, 1, 1);
        t.AddVariable("strWindBarbDir", kMemberText, &e.WindBarbDir.m_strText, 1, 1, 1, 1);
        t.AddVariable("strWindBarbSpeed", kMemberText, &e.WindBarbSpeed.m_strText, 1, 1, 1, 1);
        t.AddVariable("strWindBarbLength", kMemberText, &e.WindBarbLength.m_strText, 1, 1, 1, 1);
        t.AddFunction("Color", kNoMemberHelp, &ColorMember, &c, 1, 1, 1, 1);
        // Unlisted aliases of the texts above.
        t.AddVariable("YExpression", kMemberText, &c.YExpression.m_strText, 1, 1, 0, 0);
        // Both names lead to the same string: a text assigned to XExpression is read back through
        // strXExpression.
        t.AddVariable("XExpression", kMemberText, &c.XExpression.m_strText, 1, 1, 0, 0);
        t.AddVariable("Label", kMemberText, &c.Label, 1, 1, 0, 0);
        t.AddVariable("YAxis", kMemberText, &c.YAxis, 1, 1, 0, 0);
        t.AddVariable("YPlus", kMemberText, &e.YPlus.m_strText, 1, 1, 0, 0);
        t.AddVariable("YMinus", kMemberText, &e.YMinus.m_strText, 1, 1, 0, 0);
        t.AddVariable("XPlus", kMemberText, &e.XPlus.m_strText, 1, 1, 0, 0);
        t.AddVariable("XMinus", kMemberText, &e.XMinus.m_strText, 1, 1, 0, 0);
        t.AddVariable("WindBarbDir", kMemberText, &e.WindBarbDir.m_strText, 1, 1, 0, 0);
        t.AddVariable("WindBarbSpeed", kMemberText, &e.WindBarbSpeed.m_strText, 1, 1, 0, 0);
        t.AddVariable("WindBarbLength", kMemberText, &e.WindBarbLength.m_strText, 1, 1, 0, 0);
    });
    UseClassMembers(members);
}

CTrace::~CTrace() = default;

// Takes no account of which member changed: the compiled code goes as a whole. Serialize relies on
// this after loading.
void CTrace::OnMemberChanged() {
    YExpression.Discard();
    XExpression.Discard();
    m_colorCode.Discard();
    m_errorBar.DiscardCode();
}

void CTrace::Serialize(CArchive& ar) {
    // Asked once, so that the two tests below agree: at format 12 the embedded objects come first,
    // at 13 last, and they are exchanged exactly once.
    const bool embeddedLast = GetDocumentFormatVersion() >= kEmbeddedLastFormat;
    if (!embeddedLast) {
        m_errorBar.Serialize(ar);
        m_color.Serialize(ar);
    }
    uint32_t version = kTraceVersion;
    ExchangeField(ar, version);
    ExchangeField(ar, YExpression.m_strText);
    ExchangeField(ar, YAxis);
    ExchangeField(ar, Label);
    ExchangeField(ar, LineType);
    ExchangeField(ar, PointType);
    ExchangeField(ar, XExpression.m_strText);
    // Storing writes version 3 and therefore always the name. Loading a version-1 record must skip
    // it, as the string read would come out of the data after the record; the trace then keeps its
    // present name.
    if (ar.IsStoring()) {
        ar << GetName();
    } else if (version > 1) {
        SetName(ar.ReadString());
    }
    if (embeddedLast) {
        m_errorBar.Serialize(ar);
        m_color.Serialize(ar);
    }
    if (ar.IsLoading()) OnMemberChanged();
}
