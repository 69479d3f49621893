/*
 * Describes two linear gauges, one plain and one logarithmic, as tables for CGaugeComponentBase.
 * Each gauge has a list of named members, a list of archived fields and a list of fields paired
 * with numbers for its control; LinearTraits and LogTraits gather these with further numbers and
 * the control test into one constant, which the constructor hands to the base. The classes
 * themselves add only starting values, the control and the default width. A new field may
 * therefore need a row in more than one table.
 */
#include "instruments/linear_gauges.h"

#include "core/exposer.h"
#include "instruments/controls/linear_gauge_ctrl.h"

// Both name CIoCompComponent as their base here, although their constructors go through
// CGaugeComponentBase.
KV_IMPLEMENT_SERIAL(CLinearGaugeComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CLinearLogGaugeComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)

namespace {
using G = CGaugeComponentBase;
// Row endings for the put tables: S for a field put at the drawing scale, N for one put as stored.
constexpr auto S = SGaugePut::kScaled;
constexpr auto N = SGaugePut::kPlain;

// Each row ties a name to a field, and the kind has to suit the field's type. The last three rows
// are second names: Expression, Max and Min lead to strExpression, strMax and strMin, and carry
// false.
const SGaugeMember kLinearMembers[] = {
    {"strExpression", kMemberText, &G::strExpression}, {"RangeMin", kMemberDouble, &G::RangeMin},
    {"RangeMax", kMemberDouble, &G::RangeMax},         {"PointerSize", kMemberInt, &G::PointerSize},
    {"PointerMargin", kMemberInt, &G::PointerMargin},  {"PointerColor", kMemberColor, &G::PointerColor},
    {"PointerType", kMemberByte, &G::PointerType},     {"Orientation", kMemberByte, &G::Orientation},
    {"strMax", kMemberText, &G::strMax},               {"strMin", kMemberText, &G::strMin},
    {"MaxColor", kMemberColor, &G::MaxColor},          {"MinColor", kMemberColor, &G::MinColor},
    {"MMSize", kMemberInt, &G::MMSize},                {"MMMargin", kMemberInt, &G::MMMargin},
    {"TickMargin", kMemberInt, &G::TickMargin},        {"LabelPrecision", kMemberInt, &G::LabelPrecision},
    {"LabelMargin", kMemberInt, &G::LabelMargin},      {"LabelColor", kMemberColor, &G::LabelColor},
    {"MajorTickCount", kMemberInt, &G::MajorTickCount}, {"MinorTickCount", kMemberInt, &G::MinorTickCount},
    {"MajorTickLength", kMemberInt, &G::MajorTickLength}, {"MajorTickColor", kMemberColor, &G::MajorTickColor},
    {"MinorTickLength", kMemberInt, &G::MinorTickLength}, {"MinorTickColor", kMemberColor, &G::MinorTickColor},
    {"MinorAlignment", kMemberByte, &G::MinorAlignment}, {"ShowMinor", kMemberFlag, &G::ShowMinor},
    {"ShowMajor", kMemberFlag, &G::ShowMajor},         {"ShowLabels", kMemberFlag, &G::ShowLabels},
    {"SectionCount", kMemberInt, &G::SectionCount},    {"SectionEnd1", kMemberDouble, &G::SectionEnd1},
    {"SectionEnd2", kMemberDouble, &G::SectionEnd2},   {"SectionEnd3", kMemberDouble, &G::SectionEnd3},
    {"SectionEnd4", kMemberDouble, &G::SectionEnd4},   {"SectionColor1", kMemberColor, &G::SectionColor1},
    {"SectionColor2", kMemberColor, &G::SectionColor2}, {"SectionColor3", kMemberColor, &G::SectionColor3},
    {"SectionColor4", kMemberColor, &G::SectionColor4}, {"SectionColor5", kMemberColor, &G::SectionColor5},
    {"Expression", kMemberText, &G::strExpression, false}, {"Max", kMemberText, &G::strMax, false},
    {"Min", kMemberText, &G::strMin, false},
};

// Differs from the linear list in more than order: Orientation is reached as TickOrientation,
// LabelStyle is added, and ShowMinor, ShowMajor and ShowLabels have no name.
const SGaugeMember kLogMembers[] = {
    {"strExpression", kMemberText, &G::strExpression}, {"RangeMin", kMemberDouble, &G::RangeMin},
    {"RangeMax", kMemberDouble, &G::RangeMax},         {"PointerSize", kMemberInt, &G::PointerSize},
    {"PointerMargin", kMemberInt, &G::PointerMargin},  {"PointerColor", kMemberColor, &G::PointerColor},
    {"PointerType", kMemberByte, &G::PointerType},     {"TickOrientation", kMemberByte, &G::Orientation},
    {"strMax", kMemberText, &G::strMax},               {"strMin", kMemberText, &G::strMin},
    {"MaxColor", kMemberColor, &G::MaxColor},          {"MinColor", kMemberColor, &G::MinColor},
    {"MMSize", kMemberInt, &G::MMSize},                {"MMMargin", kMemberInt, &G::MMMargin},
    {"TickMargin", kMemberInt, &G::TickMargin},        {"LabelPrecision", kMemberInt, &G::LabelPrecision},
    {"LabelMargin", kMemberInt, &G::LabelMargin},      {"LabelColor", kMemberColor, &G::LabelColor},
    {"MajorTickLength", kMemberInt, &G::MajorTickLength}, {"MajorTickColor", kMemberColor, &G::MajorTickColor},
    {"MinorTickLength", kMemberInt, &G::MinorTickLength}, {"MinorTickColor", kMemberColor, &G::MinorTickColor},
    {"MinorAlignment", kMemberByte, &G::MinorAlignment}, {"MajorTickCount", kMemberInt, &G::MajorTickCount},
    {"MinorTickCount", kMemberInt, &G::MinorTickCount}, {"LabelStyle", kMemberUnsigned, &G::LabelStyle},
    {"SectionCount", kMemberInt, &G::SectionCount},    {"SectionEnd1", kMemberDouble, &G::SectionEnd1},
    {"SectionEnd2", kMemberDouble, &G::SectionEnd2},   {"SectionEnd3", kMemberDouble, &G::SectionEnd3},
    {"SectionEnd4", kMemberDouble, &G::SectionEnd4},   {"SectionColor1", kMemberColor, &G::SectionColor1},
    {"SectionColor2", kMemberColor, &G::SectionColor2}, {"SectionColor3", kMemberColor, &G::SectionColor3},
    {"SectionColor4", kMemberColor, &G::SectionColor4}, {"SectionColor5", kMemberColor, &G::SectionColor5},
    {"Expression", kMemberText, &G::strExpression, false}, {"Max", kMemberText, &G::strMax, false},
    {"Min", kMemberText, &G::strMin, false},
};

// The two forms differ only in the log gauge's LabelStyle at the end.
#define KV_LINEAR_ARCHIVE                                                                                      \
    &G::strExpression, &G::LabelMargin, &G::LabelPrecision, &G::MajorTickColor, &G::MajorTickCount,           \
        &G::MajorTickLength, &G::MaxColor, &G::strMax, &G::MinColor, &G::strMin, &G::MinorAlignment,           \
        &G::MinorTickCount, &G::MinorTickLength, &G::MMMargin, &G::MMSize, &G::Reserved1, &G::PointerColor,    \
        &G::PointerMargin, &G::PointerSize, &G::PointerType, &G::RangeMax, &G::RangeMin, &G::SectionColor1,    \
        &G::SectionColor2, &G::SectionColor3, &G::SectionColor4, &G::SectionColor5, &G::SectionCount,         \
        &G::SectionEnd1, &G::SectionEnd2, &G::SectionEnd3, &G::SectionEnd4, &G::ShowLabels, &G::ShowMajor,     \
        &G::ShowMinor, &G::TickMargin, &G::LabelColor, &G::MinorTickColor, &G::Reserved2, &G::Orientation
// The order of this list is the layout of the record, so entries must not be moved, dropped or
// inserted. Reserved1 and Reserved2 keep their places here, though no member or put table mentions
// them.
const GaugeField kLinearArchive[] = {KV_LINEAR_ARCHIVE};
// With LabelStyle last, what precedes it is laid out as in the linear form.
const GaugeField kLogArchive[] = {KV_LINEAR_ARCHIVE, &G::LabelStyle};
#undef KV_LINEAR_ARCHIVE

// Each row gives the field, the control's number for it and whether it scales. The scaled rows are
// sizes, lengths and margins; counts, colours and section ends are not lengths and go plain.
// RangeMax and RangeMin have no row, since the traits carry upperBound and lowerBound separately.
const SGaugePut kLinearPuts[] = {
    {&G::LabelMargin, 40, N},     {&G::LabelPrecision, 42, N}, {&G::MajorTickColor, 33, N},
    {&G::MajorTickCount, 32, N},  {&G::MajorTickLength, 34, S}, {&G::MaxColor, 27, N},
    {&G::MinColor, 28, N},        {&G::MinorAlignment, 35, N}, {&G::MinorTickCount, 36, N},
    {&G::MinorTickLength, 38, S}, {&G::MinorTickColor, 37, N}, {&G::MMMargin, 26, S},
    {&G::MMSize, 25, S},          {&G::PointerColor, 4, N},    {&G::PointerSize, 6, S},
    {&G::PointerType, 7, N},      {&G::PointerMargin, 5, S},   {&G::SectionColor1, 11, N},
    {&G::SectionColor2, 12, N},   {&G::SectionColor3, 13, N},  {&G::SectionColor4, 14, N},
    {&G::SectionColor5, 15, N},   {&G::SectionCount, 16, N},   {&G::SectionEnd1, 17, N},
    {&G::SectionEnd2, 18, N},     {&G::SectionEnd3, 19, N},    {&G::SectionEnd4, 20, N},
    {&G::ShowLabels, 31, N},      {&G::ShowMajor, 29, N},      {&G::ShowMinor, 30, N},
    {&G::TickMargin, 39, S},      {&G::LabelColor, 80, N},     {&G::Orientation, 3, N},
};

// The numbers belong to this control: 13 is MajorTickLength here but SectionColor3 in the linear
// table, so a row cannot be copied across without checking its number. The two tick counts have no
// row here.
const SGaugePut kLogPuts[] = {
    {&G::LabelMargin, 18, S},     {&G::LabelPrecision, 20, N}, {&G::MajorTickColor, 12, N},
    {&G::MajorTickLength, 13, S}, {&G::MaxColor, 37, N},       {&G::MinColor, 38, N},
    {&G::MinorAlignment, 14, N},  {&G::MinorTickLength, 16, S}, {&G::MinorTickColor, 15, N},
    {&G::MMMargin, 36, S},        {&G::MMSize, 35, S},         {&G::PointerColor, 4, N},
    {&G::PointerSize, 6, S},      {&G::PointerType, 7, N},     {&G::PointerMargin, 5, S},
    {&G::SectionColor1, 21, N},   {&G::SectionColor2, 22, N},  {&G::SectionColor3, 23, N},
    {&G::SectionColor4, 24, N},   {&G::SectionColor5, 25, N},  {&G::SectionCount, 26, N},
    {&G::SectionEnd1, 27, N},     {&G::SectionEnd2, 28, N},    {&G::SectionEnd3, 29, N},
    {&G::SectionEnd4, 30, N},     {&G::TickMargin, 17, S},     {&G::LabelColor, 64, N},
    {&G::Orientation, 3, N},
};

// Kept apart from kLogPuts because the traits take it separately, as tailPuts.
const SGaugePut kLogTail[] = {{&G::LabelStyle, 9, N}};

// Accepts T or a class derived from it; null gives false.
template <class T> bool IsControl(const CIoCompCtrl* control) {
    return dynamic_cast<const T*>(control) != nullptr;
}

// What is not assigned keeps the default of SGaugeTraits; here that goes for logarithmic and
// tailPuts, which LogTraits sets.
SGaugeTraits LinearTraits() {
    SGaugeTraits t;
    t.sheetKind = SGaugeSheet::kLinear;
    t.isOwnControl = &IsControl<CiLinearGaugeX>;
    t.members = kLinearMembers;
    t.archive = kLinearArchive;
    t.puts = kLinearPuts;
    t.trueAfterPuts = 114;
    t.reversed = 60;
    t.upperBound = 48;
    t.lowerBound = 49;
    t.finalOne = 22;
    t.pointer = 47;
    t.pointerSet = 58;
    t.maxShown = 23;
    t.maxPosition = 44;
    t.minShown = 24;
    t.minPosition = 45;
    t.horizontal = 2;
    return t;
}

// As with the puts, the same number can mean something else: 48 is pointerSet here and upperBound
// for the linear gauge.
SGaugeTraits LogTraits() {
    SGaugeTraits t;
    t.sheetKind = SGaugeSheet::kLogLinear;
    t.isOwnControl = &IsControl<CiLogGaugeX>;
    t.members = kLogMembers;
    t.archive = kLogArchive;
    t.puts = kLogPuts;
    t.trueAfterPuts = 105;
    t.tailPuts = kLogTail;
    t.reversed = 50;
    t.logarithmic = true;
    t.upperBound = 44;
    t.lowerBound = 45;
    t.finalOne = 32;
    t.pointer = 43;
    t.pointerSet = 48;
    t.maxShown = 33;
    t.maxPosition = 40;
    t.minShown = 34;
    t.minPosition = 41;
    t.horizontal = 2;
    return t;
}

// Built once and const, so the gauges of one kind start from a single description.
const SGaugeTraits kLinearTraits = LinearTraits();
const SGaugeTraits kLogTraits = LogTraits();

// What both linear gauges start with beyond the shared defaults.
void LinearDefaults(CGaugeComponentBase& gauge) {
    gauge.PointerColor = 0x0000FF;
    gauge.SectionCount = 0;
}
} // namespace

// The base constructor runs first with the traits; LinearDefaults then overrides PointerColor and
// SectionCount.
CLinearGaugeComponent::CLinearGaugeComponent() : CGaugeComponentBase(kLinearTraits) {
    LinearDefaults(*this);
}

// Has to make the class that isOwnControl tests for in LinearTraits.
void CLinearGaugeComponent::CreateControl() {
    MakeControl<CiLinearGaugeX>(false);
}

// Sets the width alone; the top and bottom edges stay as they were.
void CLinearGaugeComponent::SetDefaultSize() {
    m_rect.right = m_rect.left + kDefaultWidth;
}

CLinearLogGaugeComponent::CLinearLogGaugeComponent() : CGaugeComponentBase(kLogTraits) {
    LinearDefaults(*this);
    // A logarithmic scale has no place for 0, so the range starts at 1; 1 to 100 spans two
    // decades.
    RangeMin = 1.0;
    RangeMax = 100.0;
}

// Pairs with the isOwnControl test in LogTraits; the two have to change together.
void CLinearLogGaugeComponent::CreateControl() {
    MakeControl<CiLogGaugeX>(false);
}

// Takes the linear gauge's width, so changing that constant changes both.
void CLinearLogGaugeComponent::SetDefaultSize() {
    m_rect.right = m_rect.left + CLinearGaugeComponent::kDefaultWidth;
}
