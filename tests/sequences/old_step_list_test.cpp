// Old (version-1) step lists turned into text, and that text compiled again.
#include <gtest/gtest.h>

#include "core/object_registry.h"
#include "platform/archive.h"
#include "sequences/sequence.h"
#include "sequences/steps.h"
#include "tests/sequences/step_bytes.h"

namespace {

// The base form of version 2 (a sort text, no line) and of version 1 (neither).
CBytes Base2(double time, const std::string& text) { return CBytes().U32(2).F64(time).U32(0).Str(text); }
CBytes Base1(double time) { return CBytes().U32(1).F64(time).U32(0); }

// Three parts follow the class tag: the base record with its own version, then the version of the
// derived class, here 1, then its one text. The two versions are independent, so a version-1 base
// can sit under the same derived form, as CStepWaitUntil does in the fixture.
CBytes Expression(const char* cls, const CBytes& base, const std::string& expression) {
    return CBytes().Class(cls).Add(base).U32(1).Str(expression);
}
CBytes Bare(const char* cls, const CBytes& base) { return CBytes().Class(cls).Add(base).U32(1); }
// The target is a time in seconds stored as a double, so 0 comes out as "Goto ( 0)".
CBytes Goto(const CBytes& base, double target) { return CBytes().Class("CStepGoto").Add(base).U32(1).F64(target); }
CBytes BeginSeq(const CBytes& base, const std::string& name) {
    return CBytes().Class("CStepBeginEndSequence").Add(base).U32(1).Str(name).I32(1);
}

// A step list as old documents hold it, in stored (unsorted) order: old base versions,
// old kinds, and one object that is not a step.
std::vector<CBytes> FixtureEntries() {
    // Stored order is scrambled on purpose: the conversion has to sort by time and then by sort
    // text. At 60, "a" to "f" give Wait, the two Ifs, WaitFor, ArrayStep and the command. The two
    // version-1 entries at 90 have no sort text to order them; Goto is stored first, yet the
    // expected text has WaitUntil before it.
    return {
        Goto(Base1(90), 0),
        Expression("CStepWait", Base2(60, "a"), "5"),
        Bare("CStepEndWhile", Base2(0, "e")),
        CBytes().Class("CStepSetChannel").Add(Base2(0, "b")).U32(1).Str("Valve").Str("1"),
        Expression("CStepWhile", Base2(0, "c"), "(Level < 5)"),
        Expression("CStepComment", Base2(0, "a"), "Start"),
        Expression("CStepReadChannel", Base2(0, "d"), "Level"),
        Expression("CStepBlockIf", Base2(0, "f"), "(Level > 8)"),
        BeginSeq(Base2(0, "g"), "Drain"),
        Bare("CStepElse", Base2(0, "h")),
        CBytes().Class("CStepLatch").Add(Base2(0, "i")).U32(1).Str("In").Str("Out").U32(0).I32(2),
        Bare("CStepEndIf", Base2(0, "j")),
        CBytes().Class("CStepIf").Add(Base2(60, "b")).Add(Goto(Base1(0), 0)).U32(1).Str("Level < 2"),
        CBytes().Class("CStepIf").Add(Base2(60, "c")).Add(BeginSeq(Base1(0), "Fill")).U32(1).Str("Level > 9"),
        CBytes().Class("CStepWaitFor").Add(Base2(60, "d")).U32(1).Str("Level > 3").F64(2),
        CBytes().Class("CStepArrayStepChannel").Add(Base2(60, "e")).U32(1).Str("Out").Str("{1,2}"),
        CBytes().Class("CStepCommand").U32(1).Add(Base2(60, "f")).U32(1).Str("Zero").I32(3).I32(0).U32(0),
        CBytes().Class("CCommandParam").U32(1).Str("").Str("p").I32(0).Str("").F64(0),
        Expression("CStepWaitUntil", Base1(90), "t"),
    };
}

// The count goes first and covers the entry that is not a step too, because the reader has to
// consume that object before it can be dropped.
std::vector<uint8_t> StepList(const std::vector<CBytes>& entries) {
    CBytes list;
    list.U32(static_cast<uint32_t>(entries.size()));
    for (const CBytes& entry : entries) list.Add(entry);
    return list.bytes;
}

// A failed assertion in here leaves just this helper; the calling test carries on and then fails
// on the text it compares.
void LoadOldList(CSequence& sequence, const std::vector<CBytes>& entries) {
    CArchive ar(StepList(entries));
    SerializeObjectArray(ar, sequence.GetMainSteps());
    // No bytes left over shows that the reader took exactly the fields written above; one field
    // too few in a kind's layout would show up here.
    ASSERT_EQ(ar.BytesLeft(), 0u);
}

// Seconds are padded to two places: 60 gives "1m 0", 90 gives "1m30", and the WaitFor bound 2
// gives ",  2". CStepIf stores its condition bare and gets brackets in the text, while
// CStepBlockIf and CStepWhile are written as stored. The step inside a CStepIf and its EndIf lose
// one level of indent, the CStepCommand leaves a line of blanks, and the CCommandParam leaves
// nothing.
const char* const kExpectedText = "ignore(\"all\")\r\n"
                                  "\r\n"
                                  "Time  0\r\n"
                                  "   // Start\r\n"
                                  "   Valve = 1\r\n"
                                  "   While (Level < 5)\r\n"
                                  "      Read(Level)\r\n"
                                  "   EndWhile\r\n"
                                  "   If (Level > 8)\r\n"
                                  "      BeginSeq(Drain)\r\n"
                                  "   Else\r\n"
                                  "      Latch(In, Out, 2, Mean)\r\n"
                                  "   EndIf\r\n"
                                  "\r\n"
                                  "Time  1m 0\r\n"
                                  "   Wait(5)\r\n"
                                  "   If (Level < 2)\r\n"
                                  "   Goto ( 0)\r\n"
                                  "EndIf\r\n"
                                  "   If (Level > 9)\r\n"
                                  "   BeginSeq(Fill)\r\n"
                                  "EndIf\r\n"
                                  "   WaitFor(Level > 3,  2)\r\n"
                                  "   ArrayStep(Out,{1,2})\r\n"
                                  "   \r\n"
                                  "\r\n"
                                  "Time  1m30\r\n"
                                  "   WaitUntil(t)\r\n"
                                  "   Goto ( 0)\r\n";

} // namespace

TEST(OldStepLists, BecomeTextThatCompilesWithTheirTimes) {
    CObjectRegistry registry;
    CSequence sequence;
    LoadOldList(sequence, FixtureEntries());
    sequence.ConvertStepsToText();
    EXPECT_EQ(sequence.GetSource(), kExpectedText);

    std::string error;
    int line = 0;
    // Compiling fills the main step list anew from the text, so the steps read below are no longer
    // the loaded ones. Block matching comes second because it works on the compiled steps.
    ASSERT_EQ(sequence.CompileText(error, line, 0), 1) << error << " @" << line;
    ASSERT_EQ(sequence.MatchBlocks(nullptr, error, line), 1) << error << " @" << line;
    std::vector<std::pair<std::string, double>> compiled;
    for (CObject* object : sequence.GetMainSteps()) {
        const auto* step = static_cast<const CStepBase*>(object);
        compiled.emplace_back(step->GetRuntimeClass()->m_lpszClassName, step->m_dTime);
    }
    // The 19 stored entries become 21 steps: the parameter object, the comment and the blank
    // command line give none (16), each of the two CStepIf entries opens into three steps (20),
    // and the leading ignore line adds one. Steps take the time of the Time line above them, so
    // "1m30" gives 90 again.
    const std::vector<std::pair<std::string, double>> expected = {
        {"CStepIgnore", 0},       {"CStepSetChannel", 0},
        {"CStepWhile", 0},        {"CStepReadChannel", 0},
        {"CStepEndWhile", 0},     {"CStepBlockIf", 0},
        {"CStepBeginEndSequence", 0}, {"CStepElse", 0},
        {"CStepLatch", 0},        {"CStepEndIf", 0},
        {"CStepWait", 60},        {"CStepBlockIf", 60},
        {"CStepGoto", 60},        {"CStepEndIf", 60},
        {"CStepBlockIf", 60},     {"CStepBeginEndSequence", 60},
        {"CStepEndIf", 60},       {"CStepWaitFor", 60},
        {"CStepArrayStepChannel", 60}, {"CStepWaitUntil", 90},
        {"CStepGoto", 90},
    };
    EXPECT_EQ(compiled, expected);
}

// Lines that the old kinds produce but the compiler refuses, as its rules say.
TEST(OldStepLists, BreakpointsAndBareConditionsDoNotCompile) {
    struct SRow {
        CBytes entry;
        const char* line;
        const char* error;
    };
    const SRow rows[] = {
        {Bare("CStepBreakPoint", Base2(0, "b")), "   Breakpoint\r\n", "C1063 Expression after function"},
        {Expression("CStepBlockIf", Base2(0, "b"), "Level > 8"), "   If Level > 8\r\n",
         "C1060 Improper number of parameters"},
        {Expression("CStepWhile", Base2(0, "b"), "Level > 8"), "   While Level > 8\r\n",
         "C1060 Improper number of parameters"},
    };
    for (const SRow& row : rows) {
        CSequence sequence;
        // Sort text "b" puts the tested entry after the Wait, which makes it the last line of the
        // text. The If and While have no closing step, but that plays no part: CompileText already
        // refuses the line, and MatchBlocks is not called.
        LoadOldList(sequence, {Expression("CStepWait", Base2(0, "a"), "1"), row.entry});
        sequence.ConvertStepsToText();
        EXPECT_EQ(sequence.GetSource(), std::string("ignore(\"all\")\r\n\r\nTime  0\r\n   Wait(1)\r\n") + row.line);
        std::string error;
        int line = 0;
        EXPECT_EQ(sequence.CompileText(error, line, 0), 0);
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(line, 4);
    }
}
