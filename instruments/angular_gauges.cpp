/*
 * Describes two angular gauges, a plain one and a logarithmic one, as tables for the gauge base
 * they share. For each kind, one table maps registered names to fields, one lists the fields of
 * the stored record, and one pairs fields with the numbers its control knows them by. A traits
 * object ties the three together and adds the numbers kept outside the tables and a test for the
 * control's class. Each constructor hands its traits to the base, and CreateControl must make the
 * same control type that the traits test for.
 */
#include "instruments/angular_gauges.h"

#include "core/exposer.h"
#include "instruments/controls/angular_gauge_ctrl.h"

KV_IMPLEMENT_SERIAL(CGaugeComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CLogGaugeComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)

namespace {
using G = CGaugeComponentBase;
// How a row's value is put to the control: scaled, as an integer, or plain. The mode belongs to
// the row and not to the field, so one field may have different modes in the two put tables.
constexpr auto S = SGaugePut::kScaled;
constexpr auto I = SGaugePut::kInteger;
constexpr auto N = SGaugePut::kPlain;

// The members both angular gauges register, in order; the two kinds differ in the rows
// marked with their names.
const SGaugeMember kAngularMembers[] = {
    {"strExpression", kMemberText, &G::strExpression}, {"RangeMin", kMemberDouble, &G::RangeMin},
    {"RangeMax", kMemberDouble, &G::RangeMax},         {"PointerSize", kMemberInt, &G::PointerSize},
    {"PointerMargin", kMemberInt, &G::PointerMargin},  {"PointerColor", kMemberColor, &G::PointerColor},
    {"PointerType", kMemberByte, &G::PointerType},     {"RangeDegrees", kMemberDouble, &G::RangeDegrees},
    {"StartDegrees", kMemberDouble, &G::StartDegrees}, {"ShowInnerArc", kMemberFlag, &G::ShowInnerArc},
    {"ShowOuterArc", kMemberFlag, &G::ShowOuterArc},   {"ShowHub", kMemberFlag, &G::ShowHub},
    {"HubSize", kMemberInt, &G::HubSize},              {"HubColor", kMemberColor, &G::HubColor},
    {"strMax", kMemberText, &G::strMax},               {"strMin", kMemberText, &G::strMin},
    {"MaxColor", kMemberColor, &G::MaxColor},          {"MinColor", kMemberColor, &G::MinColor},
    {"MMSize", kMemberInt, &G::MMSize},                {"MMMargin", kMemberInt, &G::MMMargin},
    {"MMType", kMemberByte, &G::MMType},               {"TickMargin", kMemberInt, &G::TickMargin},
    {"LabelPrecision", kMemberInt, &G::LabelPrecision}, {"LabelMargin", kMemberInt, &G::LabelMargin},
    {"LabelColor", kMemberColor, &G::LabelColor},      {"MajorTickLength", kMemberInt, &G::MajorTickLength},
    {"MajorTickColor", kMemberColor, &G::MajorTickColor}, {"MajorTickCount", kMemberInt, &G::MajorTickCount},
    {"MinorTickLength", kMemberInt, &G::MinorTickLength}, {"MinorTickColor", kMemberColor, &G::MinorTickColor},
    {"MinorAlignment", kMemberByte, &G::MinorAlignment}, {"MinorTickCount", kMemberInt, &G::MinorTickCount},
    {"ShowMinor", kMemberFlag, &G::ShowMinor},         {"ShowMajor", kMemberFlag, &G::ShowMajor},
    {"ShowLabels", kMemberFlag, &G::ShowLabels},       {"SectionCount", kMemberInt, &G::SectionCount},
    {"SectionEnd1", kMemberDouble, &G::SectionEnd1},   {"SectionEnd2", kMemberDouble, &G::SectionEnd2},
    {"SectionEnd3", kMemberDouble, &G::SectionEnd3},   {"SectionEnd4", kMemberDouble, &G::SectionEnd4},
    {"SectionColor1", kMemberColor, &G::SectionColor1}, {"SectionColor2", kMemberColor, &G::SectionColor2},
    {"SectionColor3", kMemberColor, &G::SectionColor3}, {"SectionColor4", kMemberColor, &G::SectionColor4},
    {"SectionColor5", kMemberColor, &G::SectionColor5}, {"Expression", kMemberText, &G::strExpression, false},
    {"Max", kMemberText, &G::strMax, false},           {"Min", kMemberText, &G::strMin, false},
};

// These are the other table's rows in the same order, without the two tick counts and the flags
// ShowMinor, ShowMajor and ShowLabels, and with LabelStyle added before the sections. The last
// three rows give strExpression, strMax and strMin a second name, so both names reach one field.
const SGaugeMember kLogMembers[] = {
    {"strExpression", kMemberText, &G::strExpression}, {"RangeMin", kMemberDouble, &G::RangeMin},
    {"RangeMax", kMemberDouble, &G::RangeMax},         {"PointerSize", kMemberInt, &G::PointerSize},
    {"PointerMargin", kMemberInt, &G::PointerMargin},  {"PointerColor", kMemberColor, &G::PointerColor},
    {"PointerType", kMemberByte, &G::PointerType},     {"RangeDegrees", kMemberDouble, &G::RangeDegrees},
    {"StartDegrees", kMemberDouble, &G::StartDegrees}, {"ShowInnerArc", kMemberFlag, &G::ShowInnerArc},
    {"ShowOuterArc", kMemberFlag, &G::ShowOuterArc},   {"ShowHub", kMemberFlag, &G::ShowHub},
    {"HubSize", kMemberInt, &G::HubSize},              {"HubColor", kMemberColor, &G::HubColor},
    {"strMax", kMemberText, &G::strMax},               {"strMin", kMemberText, &G::strMin},
    {"MaxColor", kMemberColor, &G::MaxColor},          {"MinColor", kMemberColor, &G::MinColor},
    {"MMSize", kMemberInt, &G::MMSize},                {"MMMargin", kMemberInt, &G::MMMargin},
    {"MMType", kMemberByte, &G::MMType},               {"TickMargin", kMemberInt, &G::TickMargin},
    {"LabelPrecision", kMemberInt, &G::LabelPrecision}, {"LabelMargin", kMemberInt, &G::LabelMargin},
    {"LabelColor", kMemberColor, &G::LabelColor},      {"MajorTickLength", kMemberInt, &G::MajorTickLength},
    {"MajorTickColor", kMemberColor, &G::MajorTickColor}, {"MinorTickLength", kMemberInt, &G::MinorTickLength},
    {"MinorTickColor", kMemberColor, &G::MinorTickColor}, {"MinorAlignment", kMemberByte, &G::MinorAlignment},
    {"LabelStyle", kMemberUnsigned, &G::LabelStyle},   {"SectionCount", kMemberInt, &G::SectionCount},
    {"SectionEnd1", kMemberDouble, &G::SectionEnd1},   {"SectionEnd2", kMemberDouble, &G::SectionEnd2},
    {"SectionEnd3", kMemberDouble, &G::SectionEnd3},   {"SectionEnd4", kMemberDouble, &G::SectionEnd4},
    {"SectionColor1", kMemberColor, &G::SectionColor1}, {"SectionColor2", kMemberColor, &G::SectionColor2},
    {"SectionColor3", kMemberColor, &G::SectionColor3}, {"SectionColor4", kMemberColor, &G::SectionColor4},
    {"SectionColor5", kMemberColor, &G::SectionColor5}, {"Expression", kMemberText, &G::strExpression, false},
    {"Max", kMemberText, &G::strMax, false},           {"Min", kMemberText, &G::strMin, false},
};

// An entry is a bare pointer to a field, with no name or number, so only its place in the list
// identifies it. Keep the order, which is not that of the member table. The list covers the same
// 45 fields as the member table, with the second names not counted again.
const GaugeField kAngularArchive[] = {
    &G::strExpression, &G::HubColor, &G::HubSize, &G::LabelMargin, &G::LabelPrecision, &G::MajorTickColor,
    &G::MajorTickCount, &G::MajorTickLength, &G::MaxColor, &G::strMax, &G::MinColor, &G::strMin,
    &G::MinorAlignment, &G::MinorTickCount, &G::MinorTickLength, &G::MMMargin, &G::MMSize, &G::MMType,
    &G::PointerColor, &G::PointerMargin, &G::PointerSize, &G::PointerType, &G::RangeDegrees, &G::RangeMax,
    &G::RangeMin, &G::SectionColor1, &G::SectionColor2, &G::SectionColor3, &G::SectionColor4, &G::SectionColor5,
    &G::SectionCount, &G::SectionEnd1, &G::SectionEnd2, &G::SectionEnd3, &G::SectionEnd4, &G::ShowHub,
    &G::ShowInnerArc, &G::ShowLabels, &G::ShowMajor, &G::ShowMinor, &G::ShowOuterArc, &G::StartDegrees,
    &G::TickMargin, &G::LabelColor, &G::MinorTickColor,
};

// The same rule of place holds here. The list leaves out the five fields the logarithmic gauge
// does not register and ends with LabelStyle, which makes 41 entries.
const GaugeField kLogArchive[] = {
    &G::strExpression, &G::HubColor, &G::HubSize, &G::LabelMargin, &G::LabelPrecision, &G::MajorTickColor,
    &G::MajorTickLength, &G::MaxColor, &G::strMax, &G::MinColor, &G::strMin, &G::MinorAlignment,
    &G::MinorTickLength, &G::MMMargin, &G::MMSize, &G::MMType, &G::PointerColor, &G::PointerMargin,
    &G::PointerSize, &G::PointerType, &G::RangeDegrees, &G::RangeMax, &G::RangeMin, &G::SectionColor1,
    &G::SectionColor2, &G::SectionColor3, &G::SectionColor4, &G::SectionColor5, &G::SectionCount,
    &G::SectionEnd1, &G::SectionEnd2, &G::SectionEnd3, &G::SectionEnd4, &G::ShowHub, &G::ShowInnerArc,
    &G::ShowOuterArc, &G::StartDegrees, &G::TickMargin, &G::LabelColor, &G::MinorTickColor, &G::LabelStyle,
};

// Each row holds a field, the control's number for it and the mode. The three texts and the two
// range ends have no row here. RangeDegrees and StartDegrees are registered as doubles but put as
// integers.
const SGaugePut kAngularPuts[] = {
    {&G::HubColor, 75, N},        {&G::HubSize, 16, S},         {&G::LabelMargin, 58, S},
    {&G::LabelPrecision, 60, N},  {&G::MajorTickColor, 51, N},  {&G::MajorTickCount, 50, N},
    {&G::MajorTickLength, 52, S}, {&G::MaxColor, 45, N},        {&G::MinColor, 46, N},
    {&G::MinorAlignment, 53, N},  {&G::MinorTickCount, 54, N},  {&G::MinorTickLength, 56, S},
    {&G::MinorTickColor, 55, N},  {&G::MMMargin, 44, S},        {&G::MMSize, 43, S},
    {&G::MMType, 17, N},          {&G::PointerColor, 19, N},    {&G::PointerSize, 20, S},
    {&G::PointerType, 21, N},     {&G::PointerMargin, 18, S},   {&G::RangeDegrees, 2, I},
    {&G::SectionColor1, 29, N},   {&G::SectionColor2, 30, N},   {&G::SectionColor3, 31, N},
    {&G::SectionColor4, 32, N},   {&G::SectionColor5, 33, N},   {&G::SectionCount, 34, N},
    {&G::SectionEnd1, 35, N},     {&G::SectionEnd2, 36, N},     {&G::SectionEnd3, 37, N},
    {&G::SectionEnd4, 38, N},     {&G::ShowHub, 24, N},         {&G::ShowInnerArc, 22, N},
    {&G::ShowLabels, 49, N},      {&G::ShowMajor, 47, N},       {&G::ShowMinor, 48, N},
    {&G::ShowOuterArc, 23, N},    {&G::StartDegrees, 3, I},     {&G::TickMargin, 57, N},
    {&G::LabelColor, 98, N},
};

// The numbers belong to this control alone: HubColor is 67 here and 75 on the plain gauge, where
// 67 is the lower bound. Modes differ too: both tick lengths are plain here and scaled there, and
// TickMargin is the reverse. A row therefore cannot be copied from one table to the other
// unchecked.
const SGaugePut kLogPuts[] = {
    {&G::HubColor, 67, N},        {&G::HubSize, 16, S},         {&G::LabelMargin, 36, S},
    {&G::LabelPrecision, 38, N},  {&G::MajorTickColor, 30, N},  {&G::MajorTickLength, 31, N},
    {&G::MaxColor, 55, N},        {&G::MinColor, 56, N},        {&G::MinorAlignment, 32, N},
    {&G::MinorTickLength, 34, N}, {&G::MinorTickColor, 33, N},  {&G::MMMargin, 54, S},
    {&G::MMSize, 53, S},          {&G::MMType, 17, N},          {&G::PointerColor, 19, N},
    {&G::PointerSize, 20, S},     {&G::PointerType, 21, N},     {&G::PointerMargin, 18, S},
    {&G::RangeDegrees, 2, I},     {&G::SectionColor1, 39, N},   {&G::SectionColor2, 40, N},
    {&G::SectionColor3, 41, N},   {&G::SectionColor4, 42, N},   {&G::SectionColor5, 43, N},
    {&G::SectionCount, 44, N},    {&G::SectionEnd1, 45, N},     {&G::SectionEnd2, 46, N},
    {&G::SectionEnd3, 47, N},     {&G::SectionEnd4, 48, N},     {&G::ShowHub, 24, N},
    {&G::ShowInnerArc, 22, N},    {&G::ShowOuterArc, 23, N},    {&G::StartDegrees, 3, I},
    {&G::TickMargin, 35, S},      {&G::LabelColor, 82, N},      {&G::LabelStyle, 27, N},
};

// The cast gives null for a null pointer or a control of another class, so both answer false; a
// class derived from T answers true.
template <class T> bool IsControl(const CIoCompCtrl* control) {
    return dynamic_cast<const T*>(control) != nullptr;
}

SGaugeTraits AngularTraits() {
    SGaugeTraits t;
    t.sheetKind = SGaugeSheet::kAngular;
    t.isOwnControl = &IsControl<CiAngularGaugeX>;
    t.members = kAngularMembers;
    t.archive = kAngularArchive;
    t.puts = kAngularPuts;
    // Set for this kind only; the logarithmic traits keep the default of SGaugeTraits.
    t.reversed = 74;
    // None of the numbers from here on appears in kAngularPuts, so no row there puts to the same
    // number. Keep the two sets apart when adding a row.
    t.upperBound = 66;
    t.lowerBound = 67;
    t.finalOne = 40;
    t.pointer = 65;
    t.pointerSet = 72;
    t.maxShown = 41;
    t.maxPosition = 62;
    t.minShown = 42;
    t.minPosition = 63;
    return t;
}

SGaugeTraits LogTraits() {
    SGaugeTraits t;
    t.sheetKind = SGaugeSheet::kLogAngular;
    t.isOwnControl = &IsControl<CiAngularLogGaugeX>;
    t.members = kLogMembers;
    t.archive = kLogArchive;
    t.puts = kLogPuts;
    // Only this kind sets the flag; the plain gauge keeps the default.
    t.logarithmic = true;
    // These are the logarithmic control's own numbers, again distinct from those in kLogPuts. The
    // upper bound is 62 here, a number the plain gauge uses for the position of its maximum.
    t.upperBound = 62;
    t.lowerBound = 63;
    t.finalOne = 50;
    t.pointer = 61;
    t.pointerSet = 66;
    t.maxShown = 51;
    t.maxPosition = 58;
    t.minShown = 52;
    t.minPosition = 59;
    return t;
}

// Objects at namespace scope in one source file are initialised from top to bottom, so the traits
// must stay below the tables they refer to. A gauge created during the static initialisation of
// another source file could find them not yet filled.
const SGaugeTraits kAngularTraits = AngularTraits();
const SGaugeTraits kLogTraits = LogTraits();
} // namespace

// All gauges of this kind are built from the one constant traits object, so nothing in it can vary
// between instances.
CGaugeComponent::CGaugeComponent() : CGaugeComponentBase(kAngularTraits) {}

void CGaugeComponent::CreateControl() {
    // This type must match the one in AngularTraits, or isOwnControl would answer false for the
    // gauge's own control.
    MakeControl<CiAngularGaugeX>(false);
}

CLogGaugeComponent::CLogGaugeComponent() : CGaugeComponentBase(kLogTraits) {
    // These assignments run after the base constructor and replace the values it left. The range
    // must start above zero, because zero has no logarithm; 1 to 1000 spans three decades.
    RangeMin = 1.0;
    RangeMax = 1000.0;
    // On a logarithmic scale from 1 to 1000 the first three ends lie at equal steps: 10 at one
    // third, 100 at two thirds and 1000 at the end.
    SectionEnd1 = 10.0;
    SectionEnd2 = 100.0;
    SectionEnd3 = 1000.0;
    SectionEnd4 = 1.0;
}

void CLogGaugeComponent::CreateControl() {
    // Pairs with the type tested in LogTraits; change the two together.
    MakeControl<CiAngularLogGaugeX>(false);
}
