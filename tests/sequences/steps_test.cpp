// The statement step classes: constructed values, kinds, run-state reset, the archive
// forms byte by byte, older versions, copies through the archive and the kind and depth
// checks of nested steps.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

#include "core/object_clone.h"
#include "core/registry_settings.h"
#include "expr/compiler.h"
#include "platform/archive.h"
#include "sequences/steps.h"
#include "tests/sequences/step_bytes.h"
#include "tools/seqc/step_dump.h"

namespace {

std::vector<uint8_t> Store(CObject& object) {
    CArchive ar;
    object.Serialize(ar);
    return ar.TakeBytes();
}

// Loads the bytes into a new object of the named class; the bytes must be used up.
std::unique_ptr<CStepBase> Load(const std::string& className, const std::vector<uint8_t>& bytes) {
    const CRuntimeClass* cls = CRuntimeClass::FromName(className);
    EXPECT_NE(cls, nullptr) << className;
    if (!cls) return nullptr;
    std::unique_ptr<CStepBase> step(dynamic_cast<CStepBase*>(cls->CreateObject()));
    EXPECT_NE(step, nullptr) << className;
    CArchive ar(bytes);
    step->Serialize(ar);
    // A reader that takes too few bytes would make the next object in a stream start in the wrong
    // place, so leftovers count as a failure.
    EXPECT_EQ(ar.BytesLeft(), 0u) << className;
    return step;
}

// Returns a maker, so each call builds a new step that the caller owns. fill is captured by value
// because the maker is kept in the static table after this call returns. The base values are the
// ones GoldenBytesAndReload expects in front of the class's own bytes.
template <class T> std::function<CStepBase*()> Filled(std::function<void(T&)> fill) {
    return [fill] {
        auto* step = new T;
        step->m_dTime = 1.5;
        step->m_strText = "t";
        step->m_nLine = 7;
        fill(*step);
        return step;
    };
}

CStepSetChannel* Assignment(const std::string& target, const std::string& expression) {
    auto* step = new CStepSetChannel;
    step->m_Channel.SetText(target);
    step->m_strExpression = expression;
    return step;
}

// A nested step carries a class record, which a step stored on its own does not. For ("i", "0")
// that makes 19 bytes of class record, 21 of base form, 4 of version and 1 + 2 + 2 for the three
// texts, 49 in all. The target is stored last although it is the first argument.
CBytes AssignmentBytes(const std::string& target, const std::string& expression) {
    return CBytes().Class("CStepSetChannel").Base(0, "", 0).U32(2).Str("").Str(expression).Str(target);
}

struct SGolden {
    const char* name;
    std::function<CStepBase*()> make;
    CBytes own; // what follows the base form
};

template <class T> SGolden ExpressionRow(const char* name) {
    return {name, Filled<T>([](T& s) { s.m_strExpression = "x > 1"; }), CBytes().U32(1).Str("x > 1")};
}

template <class T> SGolden BareRow(const char* name) { return {name, Filled<T>([](T&) {}), CBytes().U32(1)}; }

const std::vector<SGolden>& GoldenTable() {
    static const std::vector<SGolden> table = [] {
        std::vector<SGolden> rows = {
            {"CStepBase", Filled<CStepBase>([](CStepBase&) {}), CBytes()},
            {"CStepSetChannel", Filled<CStepSetChannel>([](CStepSetChannel& s) {
                 s.m_Channel.SetText("Tank.Level");
                 s.m_strExpression = "x + (2)";
             }),
             CBytes().U32(2).Str("").Str("x + (2)").Str("Tank.Level")},
            {"CStepArrayStepChannel", Filled<CStepArrayStepChannel>([](CStepArrayStepChannel& s) {
                 s.m_Channel.SetText("Out");
                 s.m_strExpression = "{1, 2}";
                 s.m_nIndex = 1; // run state: not stored
             }),
             CBytes().U32(2).Str("").Str("{1, 2}").Str("Out")},
            {"CStepFunction", Filled<CStepFunction>([](CStepFunction& s) { s.m_Call.SetText("foo(1)"); }),
             CBytes().U32(1).Str("foo(1)")},
            {"CStepDeclare", Filled<CStepDeclare>([](CStepDeclare& s) {
                 // The scope is stored as a number, the 5 in the bytes below, ahead of the initial
                 // value and the name. Persist is set to 0 because it is constructed as 1, so a
                 // value lost on loading would show.
                 s.m_nScope = CStepDeclare::kStatic;
                 s.m_strInitial = "'a'";
                 s.m_strName = "s";
                 s.m_bString = 1;
                 s.m_bPersist = 0;
             }),
             CBytes().U32(1).I32(5).Str("'a'").Str("s").I32(1).I32(0)},
            {"CStepWaitFor", Filled<CStepWaitFor>([](CStepWaitFor& s) {
                 s.m_strExpression = "x > 1";
                 s.m_dInterval = 0.25;
             }),
             CBytes().U32(1).Str("x > 1").F64(0.25)},
            {"CStepFor", Filled<CStepFor>([](CStepFor& s) {
                 s.m_strExpression = "i < 3";
                 // Both assignments are stored whole, class record included, right after the
                 // expression.
                 s.m_pInit = Assignment("i", "0");
                 s.m_pIncrement = Assignment("i", "i + 1");
                 // This field and the next are moved off their constructed values, 1 and -1, yet
                 // are absent from the expected bytes: the run state and the link to the matching
                 // end are not archived.
                 s.m_bInit = 0;
                 s.m_nEnd = 4;
             }),
             CBytes().U32(1).Str("i < 3").Add(AssignmentBytes("i", "0")).Add(AssignmentBytes("i", "i + 1"))},
            {"CStepGoto", Filled<CStepGoto>([](CStepGoto& s) {
                 s.m_dTargetTime = 90;
                 s.m_nTarget = 3;
             }),
             CBytes().U32(1).F64(90)},
            {"CStepBeginEndSequence", Filled<CStepBeginEndSequence>([](CStepBeginEndSequence& s) {
                 s.m_strName = "Fill";
                 s.m_bBegin = 1;
                 s.m_bLogging = 1;
             }),
             CBytes().U32(4).Str("Fill").I32(1).I32(0).I32(1).I32(0)},
            {"CStepReadChannel", Filled<CStepReadChannel>([](CStepReadChannel& s) { s.m_strChannel = "Tank"; }),
             CBytes().U32(1).Str("Tank")},
            {"CStepComment", Filled<CStepComment>([](CStepComment& s) { s.m_strComment = "note"; }),
             CBytes().U32(1).Str("note")},
            {"CStepLatch", Filled<CStepLatch>([](CStepLatch& s) {
                 s.m_strChannel = "In";
                 s.m_strOutput = "Out";
                 s.m_nCount = 4;
                 s.m_strMode = "Max";
             }),
             CBytes().U32(2).Str("In").Str("Out").U32(0).I32(4).Str("Max")},
            // The action comes before the version word.
            {"CStepIf", Filled<CStepIf>([](CStepIf& s) {
                 s.m_strExpression = "x > 1";
                 auto* jump = new CStepGoto;
                 jump->m_dTargetTime = 60;
                 s.m_pAction = jump;
             }),
             CBytes().Class("CStepGoto").Base(0, "", 0).U32(1).F64(60).U32(1).Str("x > 1")},
        };
        // Classes with one of the two common forms: 11 with an expression, 12 with the version
        // word alone. Together with the 13 rows above, one of them the base class itself, the
        // table has 36 rows; CStepCommand is tested apart.
        for (SGolden row : {ExpressionRow<CStepPrint>("CStepPrint"), ExpressionRow<CStepBlockIf>("CStepBlockIf"),
                            ExpressionRow<CStepWhile>("CStepWhile"), ExpressionRow<CStepCase>("CStepCase"),
                            ExpressionRow<CStepReturn>("CStepReturn"), ExpressionRow<CStepThrow>("CStepThrow"),
                            ExpressionRow<CStepIgnore>("CStepIgnore"), ExpressionRow<CStepWait>("CStepWait"),
                            ExpressionRow<CStepDelay>("CStepDelay"), ExpressionRow<CStepWaitUntil>("CStepWaitUntil"),
                            ExpressionRow<CStepCatch>("CStepCatch"), BareRow<CStepEndWhile>("CStepEndWhile"),
                            BareRow<CStepElse>("CStepElse"), BareRow<CStepEndIf>("CStepEndIf"),
                            BareRow<CStepBreak>("CStepBreak"), BareRow<CStepContinue>("CStepContinue"),
                            BareRow<CStepBreakPoint>("CStepBreakPoint"), BareRow<CStepEndFor>("CStepEndFor"),
                            BareRow<CStepSwitch>("CStepSwitch"), BareRow<CStepDefault>("CStepDefault"),
                            BareRow<CStepEndSwitch>("CStepEndSwitch"), BareRow<CStepEndCatch>("CStepEndCatch"),
                            BareRow<CStepTry>("CStepTry")})
            rows.push_back(row);
        return rows;
    }();
    return table;
}

} // namespace

// Every class: constructed fields, kind code, run-state reset.
TEST(StepClasses, ConstructedValuesKindsAndReset) {
    struct SRow {
        const char* name;
        int kind;
        const char* described;
    };
    // The described texts pin the constructed values: block links start at -1, not yet matched,
    // while persist, the wait interval and the latch count start at 1.
    const SRow rows[] = {
        {"CStepSetChannel", 3, "CStepSetChannel expression='' target=''"},
        {"CStepFunction", 3, "CStepFunction call=''"},
        {"CStepDeclare", 3, "CStepDeclare scope=0 name='' string=0 persist=1 initial=''"},
        {"CStepPrint", 3, "CStepPrint expression=''"},
        {"CStepBlockIf", 2, "CStepBlockIf expression='' else=-1 endif=-1"},
        {"CStepElse", 3, "CStepElse endif=-1"},
        {"CStepEndIf", 0, "CStepEndIf"},
        {"CStepWhile", 4, "CStepWhile expression='' end=-1"},
        {"CStepEndWhile", 0, "CStepEndWhile while=-1"},
        {"CStepFor", 3, "CStepFor expression='' init={(none)} increment={(none)} end=-1"},
        {"CStepEndFor", 3, "CStepEndFor for=-1 reset=none"},
        {"CStepBreak", 0, "CStepBreak end=-1 reset=none"},
        {"CStepContinue", 0, "CStepContinue loop=-1 reset=none"},
        {"CStepSwitch", 3, "CStepSwitch"},
        {"CStepCase", 3, "CStepCase expression='' next=-1 end=-1 matched=none"},
        {"CStepDefault", 3, "CStepDefault end=-1 matched=none"},
        {"CStepEndSwitch", 3, "CStepEndSwitch"},
        {"CStepReturn", 3, "CStepReturn expression=''"},
        {"CStepTry", 3, "CStepTry"},
        {"CStepCatch", 3, "CStepCatch expression='' end=-1"},
        {"CStepEndCatch", 3, "CStepEndCatch"},
        {"CStepThrow", 3, "CStepThrow expression=''"},
        {"CStepIgnore", 3, "CStepIgnore expression=''"},
        {"CStepWait", 3, "CStepWait expression=''"},
        {"CStepDelay", 3, "CStepDelay expression=''"},
        {"CStepWaitUntil", 3, "CStepWaitUntil expression=''"},
        {"CStepWaitFor", 3, "CStepWaitFor expression='' interval=1"},
        {"CStepGoto", 1, "CStepGoto time=0 target=-1"},
        {"CStepBeginEndSequence", 3, "CStepBeginEndSequence name='' begin=0 pid=0 logging=0 export=0"},
        {"CStepReadChannel", 3, "CStepReadChannel channel=''"},
        {"CStepLatch", 3, "CStepLatch channel='' output='' count=1 mode=''"},
        {"CStepArrayStepChannel", 3, "CStepArrayStepChannel expression='' target=''"},
        {"CStepIf", 2, "CStepIf expression='' action={(none)}"},
        {"CStepCommand", 3, "CStepCommand command='' device=0"},
        {"CStepComment", 3, "CStepComment comment=''"},
        {"CStepBreakPoint", 3, "CStepBreakPoint"},
    };
    // Catches a row lost or added by accident; a new step class needs its row here as well as a
    // byte test.
    EXPECT_EQ(std::size(rows), 36u);
    for (const SRow& row : rows) {
        const CRuntimeClass* cls = CRuntimeClass::FromName(row.name);
        ASSERT_NE(cls, nullptr) << row.name;
        EXPECT_TRUE(cls->IsDerivedFrom(KV_RUNTIME_CLASS(CStepBase))) << row.name;
        EXPECT_EQ(cls->m_pBaseClass, KV_RUNTIME_CLASS(CStepBase)) << row.name; // kind tests rely on it
        std::unique_ptr<CStepBase> step(dynamic_cast<CStepBase*>(cls->CreateObject()));
        ASSERT_NE(step, nullptr) << row.name;
        EXPECT_EQ(step->GetKind(), row.kind) << row.name;
        EXPECT_EQ(DescribeStep(step.get()), row.described);
        EXPECT_EQ(step->m_dTime, 0);
        EXPECT_EQ(step->m_nLine, 0);
        EXPECT_EQ(step->m_strText, "");
    }
    EXPECT_EQ(CStepBase().GetKind(), 3);

    CStepFor loop;
    // Here and in the next two steps, the field is first moved off its constructed value, so the
    // check after the reset cannot pass by itself.
    loop.m_bInit = 0;
    loop.ResetRunState();
    EXPECT_EQ(loop.m_bInit, 1);
    CStepSwitch choice;
    choice.m_bMatched = 1;
    choice.ResetRunState();
    EXPECT_EQ(choice.m_bMatched, 0);
    CStepArrayStepChannel array;
    array.m_nIndex = 5;
    array.ResetRunState();
    EXPECT_EQ(array.m_nIndex, 0);
    CStepWhile other; // the others keep their state
    // The end index is a link made by matching blocks, not run state; a reset that cleared it
    // would cost the loop its end.
    other.m_nEnd = 3;
    other.ResetRunState();
    EXPECT_EQ(other.m_nEnd, 3);
}

TEST(StepClasses, GoldenBytesAndReload) {
    for (const SGolden& row : GoldenTable()) {
        std::unique_ptr<CStepBase> step(row.make());
        // The base form comes first, with the values Filled() sets. No class record goes in front,
        // since the step is serialized directly.
        const std::vector<uint8_t> expected = CBytes().Base(1.5, "t", 7).Add(row.own).bytes;
        const std::vector<uint8_t> stored = Store(*step);
        EXPECT_EQ(stored, expected) << row.name;
        std::unique_ptr<CStepBase> loaded = Load(row.name, stored);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->m_dTime, 1.5);
        EXPECT_EQ(loaded->m_nLine, 7);
        EXPECT_EQ(loaded->m_strText, "t");
        // Storing the loaded step again checks its own fields too, without naming them: a value
        // dropped on loading would change the bytes.
        EXPECT_EQ(Store(*loaded), expected) << row.name;
    }
    EXPECT_GE(GoldenTable().size(), 35u); // with CStepCommand below: all 36
}

// The old device-command step writes its version word before the base form.
TEST(StepClasses, CommandStepBytes) {
    // Tested apart because GoldenBytesAndReload puts the base form first for each row, and here a
    // version word precedes it.
    CStepCommand step;
    step.m_dTime = 2;
    step.m_Command.m_strName = "Reset";
    step.m_Command.m_nDeviceId = 9;
    step.m_Command.m_strIOTypeName = "Command";
    // After the base form the command part brings a version word of its own, 2, followed by the
    // name, the device and, further on, the type name.
    const CBytes expected =
        CBytes().U32(1).Base(2, "", 0).U32(2).Str("Reset").I32(9).I32(0).Str("Command").U32(0);
    EXPECT_EQ(Store(step), expected.bytes);
    std::unique_ptr<CStepBase> loaded = Load("CStepCommand", expected.bytes);
    EXPECT_EQ(DescribeStep(loaded.get()), "CStepCommand command='Reset' device=9");
    EXPECT_EQ(loaded->m_dTime, 2);
}

TEST(StepClasses, OlderVersionsLoad) {
    struct SRow {
        const char* name;
        CBytes bytes;
        const char* described;
    };
    // The first base form has a version, a time and a zero word, but no text and no line. Version
    // 2 adds the text and version 3, spelled by CBytes::Base(), the line.
    const CBytes baseV1 = CBytes().U32(1).F64(4).U32(0);
    // Version 1 of the two channel steps writes the target before the expression, where version 2
    // puts it last. Version 1 of the latch has no mode and loads as 'Mean', not as the empty mode
    // of a constructed step. The begin/end step gained one flag per version: begin, pid, logging,
    // then export in version 4. Flags that are absent load as 0.
    const SRow rows[] = {
        {"CStepBase", CBytes().U32(1).F64(4).U32(0), "CStepBase"},
        {"CStepBase", CBytes().U32(2).F64(4).U32(0).Str("text"), "CStepBase"},
        {"CStepSetChannel", CBytes().Add(baseV1).U32(1).Str("Tank.Level").Str("5"),
         "CStepSetChannel expression='5' target='Tank.Level'"},
        {"CStepArrayStepChannel", CBytes().Add(baseV1).U32(1).Str("Out").Str("{1}"),
         "CStepArrayStepChannel expression='{1}' target='Out'"},
        {"CStepLatch", CBytes().Add(baseV1).U32(1).Str("In").Str("Out").U32(0).I32(3),
         "CStepLatch channel='In' output='Out' count=3 mode='Mean'"},
        {"CStepBeginEndSequence", CBytes().Add(baseV1).U32(1).Str("A").I32(1),
         "CStepBeginEndSequence name='A' begin=1 pid=0 logging=0 export=0"},
        {"CStepBeginEndSequence", CBytes().Add(baseV1).U32(2).Str("A").I32(0).I32(1),
         "CStepBeginEndSequence name='A' begin=0 pid=1 logging=0 export=0"},
        {"CStepBeginEndSequence", CBytes().Add(baseV1).U32(3).Str("A").I32(1).I32(0).I32(1),
         "CStepBeginEndSequence name='A' begin=1 pid=0 logging=1 export=0"},
        {"CStepCommand",
         CBytes().U32(1).Add(baseV1).U32(1).Str("Zero").I32(3).I32(6).U32(0),
         "CStepCommand command='Zero' device=3"},
    };
    for (const SRow& row : rows) {
        std::unique_ptr<CStepBase> step = Load(row.name, row.bytes.bytes);
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(DescribeStep(step.get()), row.described);
        EXPECT_EQ(step->m_dTime, 4) << row.described;
        EXPECT_EQ(step->m_nLine, 0) << row.described;
        // The first byte is the low byte of the first version word, and it is 2 for the one row
        // whose base form holds a text. CStepCommand begins with its own version instead, but that
        // is 1, as is its base version, so the empty text holds there too.
        EXPECT_EQ(step->m_strText, row.bytes.bytes[0] == 2 ? "text" : "") << row.described;
    }
}

// A copy keeps only what is archived: links, run state and compiled expressions start
// fresh, and the print step reads its setting again.
TEST(StepClasses, CopiesStartFresh) {
    CObArray steps;
    auto* loop = new CStepFor;
    loop->m_strExpression = "i < 3";
    loop->m_pInit = Assignment("i", "0");
    loop->m_pIncrement = Assignment("i", "i + 1");
    steps.push_back(loop);
    steps.push_back(new CStepEndFor);
    std::string error;
    // Matching links the loop at index 0 to the CStepEndFor at index 1. With the run state and the
    // compiled code set below, the original then differs from a new step in all three things a
    // copy should lose.
    loop->MatchBlock(&steps, &error, 0);
    ASSERT_EQ(error, "");
    ASSERT_EQ(loop->m_nEnd, 1);
    loop->m_bInit = 0;
    ASSERT_EQ(CompileExpression(loop->m_strExpression, loop->m_arCode, error), 1);
    ASSERT_FALSE(loop->m_arCode.empty());

    CStepFor* copy = nullptr;
    ASSERT_EQ(CloneObject(loop, copy), 1);
    std::unique_ptr<CStepFor> owned(copy);
    EXPECT_EQ(copy->m_bInit, 1);
    EXPECT_EQ(copy->m_nEnd, -1);
    EXPECT_TRUE(copy->m_arCode.empty());
    EXPECT_EQ(DescribeStep(copy),
              "CStepFor expression='i < 3' init={CStepSetChannel expression='0' target='i'} "
              "increment={CStepSetChannel expression='i + 1' target='i'} end=-1");
    // The nested steps must be separate, so that freeing one loop does not free the parts of the
    // other. The check has to come before DeleteAllObjects(), which frees the original.
    EXPECT_NE(copy->m_pInit, loop->m_pInit);
    DeleteAllObjects(steps);

    // The setting is read when a print step is constructed. Changing it to 0 before the copy tells
    // the two possible sources apart: a copied field would be 1, a field read again is 0.
    SetRegistryNumber(1, "WhiteOnBlack", "");
    CStepPrint print;
    EXPECT_EQ(print.m_bWhiteOnBlack, 1);
    SetRegistryNumber(0, "WhiteOnBlack", "");
    CStepPrint* printCopy = nullptr;
    ASSERT_EQ(CloneObject(&print, printCopy), 1);
    EXPECT_EQ(printCopy->m_bWhiteOnBlack, 0);
    delete printCopy;
}

// Nested steps must be steps, and nest only so deep.
TEST(StepClasses, NestedStepChecks) {
    // A complete record of a class that is not a step, so the refusal has to come from the type
    // check and not from damaged bytes.
    const CBytes notAStep = CBytes().Class("CCommandParam").U32(1).Str("").Str("p").I32(0).Str("").F64(0);
    const CBytes forWithParam =
        CBytes().Base(0, "", 0).U32(1).Str("i < 3").Add(notAStep).Add(AssignmentBytes("i", "1"));
    const CBytes ifWithParam = CBytes().Base(0, "", 0).Add(notAStep).U32(1).Str("x");
    const CBytes forWithUnknown =
        CBytes().Base(0, "", 0).U32(1).Str("").Class("CNoSuchStep").Add(AssignmentBytes("i", "1"));
    for (const auto& [name, bytes] : {std::pair{"CStepFor", forWithParam}, std::pair{"CStepIf", ifWithParam},
                                      std::pair{"CStepFor", forWithUnknown}}) {
        std::unique_ptr<CStepBase> step(dynamic_cast<CStepBase*>(CRuntimeClass::FromName(name)->CreateObject()));
        CArchive ar(bytes.bytes);
        // Caught by hand rather than with EXPECT_THROW so that the cause can be checked as well. A
        // normal return is the failure; another type of exception escapes and fails the test too.
        try {
            step->Serialize(ar);
            ADD_FAILURE() << name << " loaded a part that is not a step";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::invalidFile);
        }
    }

    // A for whose init is a for, and so on: `levels` nested steps below the outer one.
    auto nestedFor = [](int levels) {
        // The innermost step is an assignment and counts as the first level, so the loop wraps it
        // levels - 1 times. With levels = 3 it adds two for steps, and the outer for, which needs
        // no class record because it is read directly, then holds for, for, assignment.
        CBytes inner = AssignmentBytes("i", "1");
        for (int level = 0; level < levels - 1; ++level)
            inner = CBytes().Class("CStepFor").Base(0, "", 0).U32(1).Str("c").Add(inner).Add(AssignmentBytes("i", "2"));
        return CBytes().Base(0, "", 0).U32(1).Str("c").Add(inner).Add(AssignmentBytes("i", "2"));
    };
    // The limit itself still loads, and copying the result goes through loading again at the same
    // depth.
    std::unique_ptr<CStepBase> deepest = Load("CStepFor", nestedFor(kMaxNestedStepLoad).bytes);
    ASSERT_NE(deepest, nullptr);
    CStepBase* copy = nullptr;
    ASSERT_EQ(CloneObject(deepest.get(), copy), 1);
    delete copy;

    CStepFor tooDeep;
    CArchive ar(nestedFor(kMaxNestedStepLoad + 1).bytes);
    EXPECT_THROW(tooDeep.Serialize(ar), CFileException);
    // The failed load left the depth count as it was: a plain nested load still works.
    std::unique_ptr<CStepBase> again = Load("CStepFor", nestedFor(2).bytes);
    EXPECT_NE(again, nullptr);
}

TEST(StepClasses, CompareStepsOrdersOldLists) {
    auto step = [](auto* made, double time, const char* text) {
        made->m_dTime = time;
        made->m_strText = text;
        return static_cast<CObject*>(made);
    };
    // These five share time and text, so the kind decides, highest first: while 4, wait 3, if 2,
    // goto 1, end of while 0.
    CObject* whileStep = step(new CStepWhile, 1, "a");
    CObject* plain = step(new CStepWait, 1, "a");
    CObject* ifStep = step(new CStepIf, 1, "a");
    CObject* jump = step(new CStepGoto, 1, "a");
    CObject* closing = step(new CStepEndWhile, 1, "a");
    // By kind alone, 3 would put it before the closing step's 0; its text "b" sorts it behind, so
    // text weighs more than kind.
    CObject* laterText = step(new CStepWait, 1, "b");
    // Its late text "z" and lowest kind do not matter, because the smaller time decides first.
    CObject* earlier = step(new CStepEndWhile, 0.5, "z");
    // Less-than and greater-than are both false for a NaN, so a plain comparison would take it as
    // equal to any time and spoil the order for a sort.
    CObject* noNumber = step(new CStepWait, std::numeric_limits<double>::quiet_NaN(), ""); // sorts last
    CObject* none = nullptr;
    const std::vector<CObject*> ordered = {earlier, whileStep, plain, ifStep, jump, closing, laterText, noNumber};
    // All 64 pairs are compared, in both directions, so the order is also shown to be consistent:
    // swapping two steps flips the sign, and a step is equal to itself alone.
    for (size_t i = 0; i < ordered.size(); ++i)
        for (size_t j = 0; j < ordered.size(); ++j) {
            const int answer = CompareSteps(&ordered[i], &ordered[j]);
            EXPECT_EQ(answer < 0, i < j) << i << " " << j;
            EXPECT_EQ(answer == 0, i == j) << i << " " << j;
        }
    // A null entry counts as equal to a step, on either side.
    EXPECT_EQ(CompareSteps(&none, &plain), 0);
    EXPECT_EQ(CompareSteps(&plain, &none), 0);
    for (CObject* object : ordered) delete object;
}
