// Members by name: the script road, the native road, the value read and document forwarding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "core/doc_exposer.h"
#include "core/exposer.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"

namespace {

// A child reached through a kind-14 or kind-15 member.
class CRoadChild : public CExposer {
public:
    // The table keeps the address of this object's own field, so a child has to stay where it was
    // built. CRoadObject holds its pumps through unique_ptr for that reason: a growing vector then
    // moves pointers, not children.
    explicit CRoadChild(const std::string& name) {
        SetName(name);
        AddVariable("Level", kMemberDouble, &level, 1, 1, 1, 1);
    }
    double level = 0;
};

// An object with a member of every kind, registered once for the class.
class CRoadObject : public CExposer {
public:
    CRoadObject() : child("Inner"), childList(pumps) {
        // childList was built over pumps while the vector was still empty, so reaching Pump1 or
        // Pump2 through it depends on it looking at the live vector and not at a snapshot.
        pumps.push_back(std::make_unique<CRoadChild>("Pump1"));
        pumps.push_back(std::make_unique<CRoadChild>("Pump2"));
        // One table for the class, built from the first object.
        static const CExposerMembers members = CExposerMembers::Build(*this, [](auto& t, CRoadObject& o) {
            t.AddVariable("Timing", kMemberDouble, &o.d1, 1, 1, 1, 1);
            t.AddVariable("CurrentLine", kMemberInt, &o.i2, 1, 1, 1, 1);
            t.AddVariable("Count3", kMemberInt32, &o.i3, 1, 1, 1, 1);
            t.AddVariable("Proportion", kMemberFloat, &o.f4, 1, 1, 1, 1);
            t.AddVariable("Row", kMemberUnsignedRead, &o.u5, 1, 1, 1, 1);
            t.AddVariable("Baud", kMemberUnsigned, &o.u6, 1, 1, 1, 1);
            t.AddVariable("PlottingStyle", kMemberChar, &o.c7, 1, 1, 1, 1);
            t.AddVariable("Enabled", kMemberFlag, &o.flag8, 1, 1, 1, 1);
            t.AddVariable("BackColor", kMemberColor, &o.color9, 1, 1, 1, 1);
            t.AddVariable("Description", kMemberText, &o.text10, 1, 1, 1, 1);
            t.AddVariable("Source", kMemberSpecifier, &o.spec11, 1, 1, 1, 1);
            // A handler is a static function, so the object travels as the owner pointer and the
            // handler casts it back. Start and Color differ in the third flag and the handler:
            // with 0 Start acts as a kind-12 call, with 1 Color acts as a kind-13 property.
            t.AddFunction("Start", kNoMemberHelp, &CallHandler, &o, 1, 1, 0, 1);
            t.AddFunction("Color", kNoMemberHelp, &PropertyHandler, &o, 1, 1, 1, 1);
            t.AddVariable("Pumps", kMemberChildArray, &o.childList, 1, 1, 1, 1);
            t.AddVariable("Inner", kMemberChild, &o.child, 1, 1, 1, 1);
            t.AddVariable("Small", kMemberByte, &o.b16, 1, 1, 1, 1);
            t.AddVariable("OnPaint", kMemberEventScript, &o.script18, 1, 1, 1, 1);
            // The first two flags allow reading and assigning by script. Fixed with 1, 0 can be
            // read but not assigned; Secret with 0, 1 can be assigned but not read.
            t.AddVariable("Fixed", kMemberDouble, &o.fixed, 1, 0, 1, 1);
            t.AddVariable("Secret", kMemberDouble, &o.secret, 0, 1, 1, 1);
            // Lookup takes the first record of a name, so shadowed stays 0 as long as the first
            // Timing record stands. RemoveMember can take that one away and bring this one into
            // reach.
            t.AddVariable("Timing", kMemberDouble, &o.shadowed, 1, 1, 1, 1); // never found
        });
        // This runs in every constructor, but the static table above is built in the first one
        // alone. The addresses in its records were taken from that first object, so attaching the
        // table has to make the same records lead to the fields of the present object.
        UseClassMembers(members);
    }

    // Counting the hook lets the tests tell which roads report a change and which store silently.
    void OnMemberChanged() override { ++changes; }

    // Logs the assign flag and the segment index before the failure check, so refused calls are
    // logged too. A read yields 42; an assignment leaves the value alone and answers 1.
    static int CallHandler(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner, int assign) {
        auto* self = static_cast<CRoadObject*>(owner);
        self->calls.push_back(assign);
        self->indexInHandler = spec.GetSegmentIndex();
        if (self->failCalls) return SetFailure(error);
        if (!assign) value.SetNumber(42);
        return 1;
    }
    // Stands in for a property with its own storage. The failure check comes before the store, so
    // a refused assignment leaves property as it was.
    static int PropertyHandler(CChannelSpecifier&, CValue& value, std::string& error, void* owner, int assign) {
        auto* self = static_cast<CRoadObject*>(owner);
        self->calls.push_back(assign);
        if (self->failCalls) return SetFailure(error);
        if (assign)
            self->property = value.GetNumber();
        else
            value.SetNumber(self->property);
        return 1;
    }
    // Returns the handlers' failure answer, so that setting the error and answering 0 take one
    // statement.
    static int SetFailure(std::string& error) {
        error = "handler failed";
        return 0;
    }

    double d1 = 0;
    int32_t i2 = 0;
    int32_t i3 = 0;
    float f4 = 0;
    uint32_t u5 = 0;
    uint32_t u6 = 0;
    int8_t c7 = 0;
    int32_t flag8 = 0;
    uint32_t color9 = 0;
    std::string text10;
    CChannelSpecifier spec11;
    uint8_t b16 = 0;
    std::string script18;
    // Fixed and secret start away from zero, so a store that should have been refused shows up as
    // a changed number.
    double fixed = 7;
    double secret = 8;
    double shadowed = 0;
    double property = 0;
    CRoadChild child;
    // Fields are initialised in declaration order, whatever the constructor's list says. pumps has
    // to stay above childList, which is built over it.
    std::vector<std::unique_ptr<CRoadChild>> pumps;
    CExposerChildrenOf<std::vector<std::unique_ptr<CRoadChild>>> childList;

    int changes = 0;
    std::vector<int> calls;
    // Starts at -1, an index no walk gives, so a test can tell that the handler ran at all.
    int indexInHandler = -1;
    bool failCalls = false;
};

// A value made in place (values are not copyable).
struct Val {
    explicit Val(double n) { v.SetNumber(n); }
    explicit Val(const char* t) { v.SetString(t); }
    CValue v;
};

// Each call gets a fresh specifier, so no position is carried over from an earlier one. indexAfter
// hands out where SetMember left the walk, which is how the tests check that segments are consumed
// or given back.
int Assign(CExposer& object, const std::string& name, Val&& value, std::string* error = nullptr,
           int32_t* indexAfter = nullptr) {
    CChannelSpecifier spec;
    spec.SetText(name);
    std::string scratch;
    const int answer = object.SetMember(spec, value.v, error ? *error : scratch);
    if (indexAfter) *indexAfter = spec.GetSegmentIndex();
    return answer;
}

// The counterpart of Assign for GetMember. The value belongs to the caller, so one CValue can
// serve several reads in a row.
int Read(CExposer& object, const std::string& name, CValue& value, std::string* error = nullptr,
         int32_t* indexAfter = nullptr) {
    CChannelSpecifier spec;
    spec.SetText(name);
    std::string scratch;
    const int answer = object.GetMember(spec, value, error ? *error : scratch);
    if (indexAfter) *indexAfter = spec.GetSegmentIndex();
    return answer;
}

} // namespace

TEST(ExposerScriptRoad, StoresAndReadsEveryVariableKind) {
    struct Case {
        const char* name;
        double assigned;
        double readBack;
    };
    // Stores cut the fraction towards zero and then keep the low bits of the field's width. 3.9
    // becomes 3 and -3.9 becomes -3; -1.5 becomes -1, which in 32 unsigned bits is 4294967295; 200
    // in a signed byte is 200 - 256 = -56; 300 in an unsigned byte is 300 - 256 = 44.
    const Case cases[] = {
        {"Timing", 3.9, 3.9},          {"CurrentLine", 3.9, 3},      {"Count3", -3.9, -3},
        {"Proportion", 1.25, 1.25},    {"Row", -1, 4294967295.0},    {"Baud", -1.5, 4294967295.0},
        {"PlottingStyle", 3.9, 3},     {"PlottingStyle", 200, -56},  {"Enabled", 1, 1},
        {"BackColor", 16777215, 16777215}, {"Small", 3.9, 3},        {"Small", 300, 44},
        {"timing", 5, 5}, // names compare without case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object per case keeps the count of changes at exactly 1; a shared one would add
        // them up.
        CRoadObject object;
        int32_t index = -1;
        EXPECT_EQ(Assign(object, c.name, Val(c.assigned), nullptr, &index), 1);
        EXPECT_EQ(index, 1) << "a successful store leaves the segment consumed";
        EXPECT_EQ(object.changes, 1);
        CValue read;
        EXPECT_EQ(Read(object, c.name, read, nullptr, &index), 1);
        EXPECT_EQ(index, 0) << "a read gives its segment back";
        EXPECT_DOUBLE_EQ(read.GetNumber(), c.readBack);
    }
    CRoadObject object;
    ASSERT_EQ(Assign(object, "Baud", Val(-1.5)), 1);
    // Looks at the field itself, because the number read back would not show a conversion that
    // went wrong in both directions.
    EXPECT_EQ(object.u6, 0xFFFFFFFFu);
    EXPECT_EQ(object.shadowed, 0);
}

// A specifier member is assigned as text and split on the dot, so "Tank.Level" gives two segments,
// while a read returns the whole dotted text again.
TEST(ExposerScriptRoad, TextAndSpecifierMembers) {
    CRoadObject object;
    ASSERT_EQ(Assign(object, "Description", Val("Main tank")), 1);
    EXPECT_EQ(object.text10, "Main tank");
    ASSERT_EQ(Assign(object, "Source", Val("Tank.Level")), 1);
    EXPECT_EQ(object.spec11.GetText(), "Tank.Level");
    EXPECT_EQ(object.spec11.GetSegmentCount(), 2u);
    CValue read;
    ASSERT_EQ(Read(object, "Source", read), 1);
    EXPECT_EQ(read.GetString(), "Tank.Level");
    ASSERT_EQ(Read(object, "Description", read), 1);
    EXPECT_EQ(read.GetString(), "Main tank");
}

TEST(ExposerScriptRoad, FailuresStepBackAndWriteNoError) {
    CRoadObject object;
    // Two of the cases concern the child array: "Pumps" fails because a kind-14 member does not
    // answer to its own name, and "Pump3.Level" because the constructor makes only Pump1 and
    // Pump2.
    struct Case {
        const char* name;
        bool assign;
    };
    // Missing, read-only, write-only, event script (no road handles kind 18), empty.
    const Case cases[] = {{"Nothing", true}, {"Nothing", false}, {"Fixed", true}, {"Secret", false},
                          {"OnPaint", true}, {"OnPaint", false}, {"", true},     {"", false},
                          {"Pumps", false},  {"Pump3.Level", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.assign ? " assign" : " read"));
        // The preset text proves that the road leaves the caller's error alone. Callers must
        // therefore go by the answer 0, not by an error text.
        std::string error = "untouched";
        // Starting at -1 makes the 0 expected below a value that the call really reported.
        int32_t index = -1;
        CValue value;
        const int answer = c.assign ? Assign(object, c.name, Val(1), &error, &index)
                                    : Read(object, c.name, value, &error, &index);
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(index, 0);
        EXPECT_EQ(error, "untouched");
    }
    // The loop tried to assign 1 to Fixed, so 7 shows that the refusal came before the store.
    EXPECT_EQ(object.fixed, 7);
}

TEST(ExposerScriptRoad, DottedNamesWalkIntoChildren) {
    CRoadObject object;
    int32_t index = -1;
    // Kind 15: the child resolves the second segment.
    ASSERT_EQ(Assign(object, "Inner.Level", Val(2.5), nullptr, &index), 1);
    EXPECT_EQ(object.child.level, 2.5);
    // A store keeps the segments it used: one for Inner and one for Level make 2, where a plain
    // name leaves 1.
    EXPECT_EQ(index, 2);
    CValue read;
    ASSERT_EQ(Read(object, "Inner.Level", read, nullptr, &index), 1);
    EXPECT_EQ(read.GetNumber(), 2.5);
    EXPECT_EQ(index, 0) << "after GetMember the index is back where it was";

    // Kind 14: children by their own names; the member's own name is never matched.
    ASSERT_EQ(Assign(object, "PUMP2.Level", Val(9)), 1);
    // "PUMP2" finds the child named "Pump2", the second in the vector, so child names compare
    // without case just as member names do.
    EXPECT_EQ(object.pumps[1]->level, 9);
    ASSERT_EQ(Read(object, "Pump2.Level", read, nullptr, &index), 1);
    EXPECT_EQ(read.GetNumber(), 9);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(Assign(object, "Pumps.Level", Val(1)), 0);

    // A child that fails gives back its segment and so does its parent.
    EXPECT_EQ(Assign(object, "Inner.Missing", Val(1), nullptr, &index), 0);
    // The walk had passed Inner before the child looked for Missing. Both steps are undone, so a
    // caller can try the same specifier elsewhere from its start.
    EXPECT_EQ(index, 0);
}

TEST(ExposerScriptRoad, HandlersGetTheirArgumentsAndChangeHooks) {
    CRoadObject object;
    CValue value;
    // Kind 12: a call; the specifier stands after the member's segment; a successful
    // call counts as a change.
    ASSERT_EQ(Read(object, "Start", value), 1);
    // 42 is what CallHandler sets when it is not assigning, so the value came from the handler and
    // not from a field.
    EXPECT_EQ(value.GetNumber(), 42);
    EXPECT_EQ(object.indexInHandler, 1);
    EXPECT_EQ(object.changes, 1);
    // Kind 13: a read is no change; an assignment goes to the handler.
    ASSERT_EQ(Assign(object, "Color", Val(5)), 1);
    EXPECT_EQ(object.property, 5);
    // One change comes from the call of Start and one from the assignment to Color. The read of
    // Color that follows must leave the count at 2.
    EXPECT_EQ(object.changes, 2);
    ASSERT_EQ(Read(object, "Color", value), 1);
    EXPECT_EQ(value.GetNumber(), 5);
    EXPECT_EQ(object.changes, 2);
    // The assign flags in order: Start read, Color assigned, Color read.
    EXPECT_EQ(object.calls, (std::vector<int>{0, 1, 0}));

    // A failing handler writes its own error; an assignment still answers 1 (its
    // answer is not used), a read answers what the handler answered.
    object.failCalls = true;
    std::string error;
    EXPECT_EQ(Read(object, "Start", value, &error), 0);
    EXPECT_EQ(error, "handler failed");
    EXPECT_EQ(Assign(object, "Start", Val(1)), 1);
}

TEST(ExposerNativeRoad, ConversionsByKind) {
    CRoadObject object;
    // A text counts up to the first character that does not fit a number, so "12abc" gives 12 and
    // "x" gives 0. Narrow fields wrap as on the script road: "258" in a byte is 258 - 256 = 2, and
    // "-1" in an unsigned field is 4294967295.
    struct Case {
        const char* name;
        const char* text;
        double number;
    };
    // Kinds 5, 6 and 9 read texts as integers.
    const Case cases[] = {
        {"Timing", "12abc", 12},       {"CurrentLine", "3.9", 3},  {"Row", "-1", 4294967295.0},
        {"Baud", "-1", 4294967295.0},  {"BackColor", "255", 255},  {"Proportion", "0.5", 0.5},
        {"PlottingStyle", "-3", -3},   {"Small", "258", 2},        {"Enabled", "x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(object.SetMemberText(c.name, c.text), 1);
        // -99 is not the result of any case, so a read that answered 1 without storing would be
        // noticed.
        double number = -99;
        EXPECT_EQ(object.GetMemberNumber(c.name, number), 1);
        EXPECT_DOUBLE_EQ(number, c.number);
        // A number member's text read answers 1 and leaves the text as it was.
        std::string text = "kept";
        EXPECT_EQ(object.GetMemberText(c.name, text), 1);
        EXPECT_EQ(text, "kept");
    }
    // One object serves all nine cases. Each SetMemberText ran the hook once, and the reads
    // between them added nothing.
    EXPECT_EQ(object.changes, 9);
    EXPECT_EQ(object.SetMemberNumber("Baud", -1.5), 1);
    EXPECT_EQ(object.u6, 0xFFFFFFFFu);
    EXPECT_EQ(object.changes, 9) << "SetMemberNumber never runs the change hook";

    // The native road checks no flags.
    EXPECT_EQ(object.SetMemberText("Fixed", "3"), 1);
    EXPECT_EQ(object.fixed, 3);
}

TEST(ExposerNativeRoad, TextsSpecifiersAndHandlers) {
    CRoadObject object;
    ASSERT_EQ(object.SetMemberText("Description", "abc"), 1);
    ASSERT_EQ(object.SetMemberText("Source", "A.B"), 1);
    std::string text;
    ASSERT_EQ(object.GetMemberText("Source", text), 1);
    EXPECT_EQ(text, "A.B");
    ASSERT_EQ(object.GetMemberText("Description", text), 1);
    EXPECT_EQ(text, "abc");
    double number = -99;
    // The answer 1 means only that the member was found. A text has no number here, so the
    // caller's -99 survives and the answer alone does not prove that a number was delivered.
    EXPECT_EQ(object.GetMemberNumber("Description", number), 1);
    EXPECT_EQ(number, -99);
    // Taken after the two text stores above, so that whatever they added to the count does not
    // disturb the comparison further down.
    const int changesBefore = object.changes;

    // SetMemberNumber on kinds 10 to 13 stores nothing and answers 1.
    for (const char* name : {"Description", "Source", "Start", "Color"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(object.SetMemberNumber(name, 7), 1);
    }
    EXPECT_EQ(object.text10, "abc");
    // No handler ran, although Start and Color both answered 1.
    EXPECT_TRUE(object.calls.empty());

    // Handlers: kind 12 is refused; kind 13 takes the text as an assignment, answers 1
    // whatever the handler says, and runs no change hook.
    EXPECT_EQ(object.SetMemberText("Start", "1"), 0);
    object.failCalls = true;
    EXPECT_EQ(object.SetMemberText("Color", "6"), 1);
    object.failCalls = false;
    EXPECT_EQ(object.SetMemberText("Color", "6"), 1);
    // Only the second assignment reached the property: during the first, failCalls made the
    // handler return before its store, yet the answer was 1 both times.
    EXPECT_EQ(object.property, 6);
    EXPECT_EQ(object.changes, changesBefore);
    // A kind-13 member can be set by text on this road but not read back through it;
    // GetMemberAsValue is the way to read it by name.
    EXPECT_EQ(object.GetMemberText("Color", text), 0);
    EXPECT_EQ(object.GetMemberNumber("Color", number), 0);
    EXPECT_EQ(object.GetMemberNumber("Start", number), 0);

    // Children and scripts are not on this road.
    for (const char* name : {"Inner", "Pump1", "OnPaint", "Missing"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(object.SetMemberText(name, "1"), 0);
        EXPECT_EQ(object.SetMemberNumber(name, 1), 0);
        EXPECT_EQ(object.GetMemberText(name, text), 0);
        EXPECT_EQ(object.GetMemberNumber(name, number), 0);
    }
}

TEST(ExposerNativeRoad, MyNameNeedsAMemberTable) {
    // A plain CExposer registers nothing, so even the built-in name "MyName" goes unanswered. The
    // four calls must fail and leave the name alone, including the number forms.
    CExposer bare;
    bare.SetName("Bare");
    std::string text;
    double number = 0;
    EXPECT_EQ(bare.SetMemberText("MyName", "X"), 0);
    EXPECT_EQ(bare.GetMemberText("MyName", text), 0);
    EXPECT_EQ(bare.SetMemberNumber("MyName", 1), 0);
    EXPECT_EQ(bare.GetMemberNumber("MyName", number), 0);
    EXPECT_EQ(bare.GetName(), "Bare");

    CRoadObject object;
    // CRoadObject has a table, and with it "MyName" works in any case without having a record of
    // its own. It sets the object's name directly, which is why no change is counted at the end.
    EXPECT_EQ(object.SetMemberText("myname", "Tank1"), 1);
    EXPECT_EQ(object.GetName(), "Tank1");
    EXPECT_EQ(object.GetMemberText("MYNAME", text), 1);
    EXPECT_EQ(text, "Tank1");
    EXPECT_EQ(object.changes, 0);
}

TEST(ExposerValueRead, GetMemberAsValueByKind) {
    CRoadObject object;
    // Both are set on the fields directly, so what is read below does not depend on a store road
    // working.
    object.i2 = -4;
    object.property = 3;
    CValue value;
    ASSERT_EQ(object.GetMemberAsValue("CurrentLine", value), 1);
    EXPECT_EQ(value.GetNumber(), -4);
    ASSERT_EQ(object.GetMemberAsValue("Color", value), 1);
    EXPECT_EQ(value.GetNumber(), 3);
    // Secret is refused here although the native stores ignore flags, so this read does respect
    // the read flag. Start is refused as well, so asking for a value by name never runs a call.
    for (const char* name : {"Start", "Inner", "Pump1", "Secret", "", "Missing", "OnPaint"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(object.GetMemberAsValue(name, value), 0);
    }
    // No dotted walk on this road.
    EXPECT_EQ(object.GetMemberAsValue("Inner.Level", value), 0);
}

TEST(ExposerRegistration, RemoveMemberUncoversTheNextRecord) {
    CRoadObject object;
    // Removal compares names without case and takes one record, not every record of that name. The
    // second Timing record then comes first and leads to shadowed, so the 4 lands there and d1
    // stays 0.
    object.RemoveMember("TIMING");
    CValue value;
    ASSERT_EQ(Assign(object, "Timing", Val(4)), 1);
    EXPECT_EQ(object.shadowed, 4);
    EXPECT_EQ(object.d1, 0);
}

// A class whose base registered a class table: its own records follow the base's.
class CRoadDerived : public CRoadObject {
public:
    // The base constructor has finished by now and attached its table, so Build starts from the
    // base's records and appends these two. The first match wins, so the Baud record below never
    // gets an assignment.
    CRoadDerived() {
        static const CExposerMembers members = CExposerMembers::Build(*this, [](auto& t, CRoadDerived& o) {
            t.AddVariable("Extra", kMemberDouble, &o.extra, 1, 1, 1, 1);
            t.AddVariable("Baud", kMemberDouble, &o.extra, 1, 1, 1, 1); // the base's wins
        });
        UseClassMembers(members);
    }
    double extra = 0;
};

TEST(ExposerClassTable, InstancesShareOneTableAndReachTheirOwnFields) {
    CRoadObject first, second;
    // Two null pointers would compare equal, so the table has to be shown to exist before the
    // comparison below means anything.
    ASSERT_NE(first.GetMemberTable(), nullptr);
    EXPECT_EQ(first.GetMemberTable(), second.GetMemberTable()) << "one table for the class";
    ASSERT_EQ(Assign(first, "Timing", Val(1)), 1);
    ASSERT_EQ(Assign(second, "Timing", Val(2)), 1);
    ASSERT_EQ(Assign(second, "Pump2.Level", Val(5)), 1);
    ASSERT_EQ(Assign(second, "Color", Val(9)), 1);
    EXPECT_EQ(first.d1, 1);
    EXPECT_EQ(second.d1, 2);
    // The children are separate too: "Pump2.Level" assigned through the second object must not
    // touch the first one's pump.
    EXPECT_EQ(first.pumps[1]->level, 0);
    EXPECT_EQ(second.pumps[1]->level, 5);
    EXPECT_EQ(first.property, 0) << "the handler gets its own object as owner";
    EXPECT_EQ(second.property, 9);

    CRoadDerived derived;
    const auto* table = derived.GetMemberTable();
    // Records are added even when the name exists already, so Extra and the second Baud make two
    // more. Baud is last, which puts Extra at size - 2.
    ASSERT_EQ(table->size(), first.GetMemberTable()->size() + 2);
    EXPECT_EQ(table->at(table->size() - 2).name, "Extra");
    ASSERT_EQ(Assign(derived, "Extra", Val(3)), 1);
    ASSERT_EQ(Assign(derived, "Baud", Val(4)), 1);
    // Both derived records target extra. Had the derived Baud won, the 4 would have replaced this
    // 3.
    EXPECT_EQ(derived.extra, 3);
    EXPECT_EQ(derived.u6, 4u);
}

TEST(ExposerClassTable, ChangesOfOneObjectStayWithIt) {
    CRoadObject changed, other;
    double own = 0;
    // Added to one object only, and for that its target may be a local variable outside the
    // object; a class table refuses such a target.
    changed.AddVariable("Own", kMemberDouble, &own, 1, 1, 1, 1);
    changed.RemoveMember("Fixed");
    ASSERT_EQ(changed.SetMemberNumber("Own", 6), 1);
    EXPECT_EQ(own, 6);
    ASSERT_EQ(changed.SetMemberNumber("Timing", 7), 1) << "the class's records stay reachable";
    EXPECT_EQ(changed.d1, 7);
    // The two objects give opposite answers for both names: changed has Own and lacks Fixed, other
    // lacks Own and has Fixed. The shared class table was therefore not edited by either change.
    EXPECT_EQ(changed.SetMemberNumber("Fixed", 1), 0);
    EXPECT_EQ(other.SetMemberNumber("Own", 1), 0);
    // Fixed is read-only for scripts, but the native road checks no flags, so 1 is the answer for
    // a record that is still there.
    EXPECT_EQ(other.SetMemberNumber("Fixed", 1), 1);
    EXPECT_EQ(changed.d1, 7);
    EXPECT_EQ(other.d1, 0);
}

TEST(ExposerClassTable, RefusesATargetOutsideTheObject) {
    // A static variable lies in no object, so a record for it could not lead each instance of a
    // class to a field of its own.
    static double elsewhere = 0;
    struct CStray : public CExposer {
        CStray() {
            // Build throws while the constructor runs, so no CStray comes into being and a wrong
            // record is noticed at the first construction of the class.
            CExposerMembers::Build(*this, [](auto& t, CStray&) {
                t.AddVariable("Elsewhere", kMemberDouble, &elsewhere, 1, 1, 1, 1);
            });
        }
    };
    EXPECT_THROW(CStray(), std::logic_error);
}

TEST(DocExposer, WithoutADocumentEveryForwardFails) {
    // An empty and a named scope must fail alike, since without a document there is nothing to
    // forward to.
    for (const std::string& scope : {std::string(), std::string("Local")}) {
        SCOPED_TRACE(scope);
        CDocExposer object;
        object.SetScope(scope);
        CChannelSpecifier spec;
        spec.SetText("Unknown.Name");
        // Index 2 stands for a walk that has used both segments. The forward must put it back to 0
        // on failure.
        spec.SetSegmentIndex(2);
        CValue value;
        std::string error;
        EXPECT_EQ(object.GetOuterMember(spec, value, error), 0);
        EXPECT_EQ(error, "C1041 Internal error.  Document not found.");
        EXPECT_EQ(spec.GetSegmentIndex(), 0);
        // Cleared between calls, so that each message is known to come from the call just made.
        error.clear();
        EXPECT_EQ(object.CallOuterFunction(spec, value, error), 0);
        EXPECT_EQ(error, "C1041 Internal error.  Document not found.");
        error.clear();
        spec.SetSegmentIndex(1);
        // This forward answers 1 even when it fails, unlike the two above. A caller has to look at
        // the error text to learn that nothing was accessed.
        EXPECT_EQ(object.AccessOuterVariable(spec, value, error), 1);
        EXPECT_EQ(error, "C1041 Internal error.  Document not found.");
        EXPECT_EQ(spec.GetSegmentIndex(), 0);
    }
    // Values are document exposers with their own class record; other document objects
    // carry the exposer's.
    CValue value;
    CDocumentObject documentObject;
    EXPECT_STREQ(value.GetRuntimeClass()->m_lpszClassName, "CValue");
    EXPECT_STREQ(documentObject.GetRuntimeClass()->m_lpszClassName, "CExposer");
}

TEST(ChannelSpecifierSegments, WalksTheDottedName) {
    CChannelSpecifier spec;
    spec.SetText("Tank.Level");
    std::string segment;
    std::string following;
    // True means that more segments follow. The last segment is delivered together with false, so
    // a loop that stops on false must still use the segment it just got.
    EXPECT_TRUE(spec.GetNextSegment(segment, &following));
    EXPECT_EQ(segment, "Tank");
    EXPECT_EQ(following, "Level");
    EXPECT_FALSE(spec.GetNextSegment(segment, &following));
    EXPECT_EQ(segment, "Level");
    segment = "kept";
    EXPECT_FALSE(spec.GetNextSegment(segment));
    EXPECT_EQ(segment, "kept");
    // The third call found nothing and still moved the index, so the index can pass the number of
    // segments.
    EXPECT_EQ(spec.GetSegmentIndex(), 3);

    CChannelSpecifier split;
    split.SplitSegments("a..b");
    // The empty part between the two dots does not yield three segments; the count is 1.
    EXPECT_EQ(split.GetSegmentCount(), 1u);
    split.SplitSegments("x.y");
    EXPECT_TRUE(split.GetNextSegment(segment, &following));
    EXPECT_EQ(segment, "x") << "split segments go in front";

    // An index above the limit restarts at 0.
    spec.SetSegmentIndex(CChannelSpecifier::kMaxSegmentIndex + 1);
    EXPECT_TRUE(spec.GetNextSegment(segment));
    EXPECT_EQ(segment, "Tank");
}

TEST(ValueScalars, NumberAndTextViews) {
    CValue value;
    EXPECT_EQ(value.GetNumber(), 0);
    EXPECT_EQ(value.GetString(), "");
    // The number view of a text reads its leading digits, so "12abc" counts as 12 while the value
    // stays a string.
    value.SetString("12abc");
    EXPECT_TRUE(value.IsString());
    EXPECT_EQ(value.GetNumber(), 12);
    value.SetNumber(2.5, 100);
    EXPECT_FALSE(value.IsString());
    EXPECT_TRUE(value.IsSingleValue());
    EXPECT_EQ(value.GetString(), "2.5");
    value.Clear();
    // Clear leaves no rows at all, which differs from a value that holds a single 0.
    EXPECT_EQ(value.GetRows(), 0u);
}

// Two threads mark objects, some of them the same ones, and read the list between marks:
// each object is flagged and listed once, and leaves the list when it is destroyed.
TEST(ExposerChanged, MarkedObjectsAreFlaggedAndListedOnceUntilDestroyed) {
    constexpr size_t kEach = 200;
    std::vector<std::unique_ptr<CExposer>> objects;
    // The 600 objects form three groups of 200: 0 to 199 for thread one, 200 to 399 for thread
    // two, and 400 to 599 for both.
    for (size_t i = 0; i < 3 * kEach; ++i) objects.push_back(std::make_unique<CExposer>());
    EXPECT_EQ(objects[0]->GetChanged(), 0);
    // The objects of this test that the list holds, and how often each.
    const auto listed = [&] {
        std::map<const CExposer*, int> counts;
        for (const CExposer* object : CExposer::GetChangedObjects())
            for (const auto& own : objects)
                if (own.get() == object) ++counts[object];
        return counts;
    };
    EXPECT_TRUE(listed().empty());

    // Thread one marks the first and the shared third, thread two the second and the third.
    const auto mark = [&](size_t first) {
        for (size_t i = 0; i < kEach; ++i) {
            objects[first + i]->MarkChanged();
            // Both threads walk the shared group in the same order, which makes them likely to
            // mark one object at about the same time.
            objects[2 * kEach + i]->MarkChanged();
            (void)CExposer::GetChangedObjects();
        }
    };
    std::thread one(mark, 0);
    std::thread two(mark, kEach);
    one.join();
    two.join();
    // Taken after both joins, so the counts show the finished list and no mark is still under way.
    const std::map<const CExposer*, int> counts = listed();
    EXPECT_EQ(counts.size(), objects.size());
    for (const auto& object : objects) {
        EXPECT_EQ(object->GetChanged(), 1);
        EXPECT_EQ(counts.count(object.get()) ? counts.at(object.get()) : 0, 1);
    }

    // Destroyed objects leave the list; the others stay.
    objects.erase(objects.begin(), objects.begin() + static_cast<std::ptrdiff_t>(kEach));
    // The first 200 are gone, so 400 must remain both here and in the list.
    EXPECT_EQ(listed().size(), objects.size());
    // The addresses are noted while the objects still live. After clear they are only compared,
    // never followed.
    std::vector<const CExposer*> destroyed;
    for (const auto& object : objects) destroyed.push_back(object.get());
    objects.clear();
    for (const CExposer* object : CExposer::GetChangedObjects())
        EXPECT_EQ(std::count(destroyed.begin(), destroyed.end(), object), 0);
}
