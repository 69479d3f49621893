// Block matching: which steps the openers link, what they skip, and the block errors
// through the sequence's block check.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

#include "core/string_table.h"
#include "sequences/sequence.h"
#include "sequences/steps.h"
#include "tools/seqc/step_dump.h"

namespace {

// A step array from statement words; each step's line is its index times 10.
CObArray Steps(const std::vector<std::string>& words) {
    static const std::map<std::string, std::function<CStepBase*()>> kinds = {
        {"while", [] { return new CStepWhile; }},       {"endwhile", [] { return new CStepEndWhile; }},
        {"for", [] { return new CStepFor; }},           {"endfor", [] { return new CStepEndFor; }},
        {"if", [] { return new CStepBlockIf; }},        {"else", [] { return new CStepElse; }},
        {"endif", [] { return new CStepEndIf; }},       {"switch", [] { return new CStepSwitch; }},
        {"case", [] { return new CStepCase; }},         {"default", [] { return new CStepDefault; }},
        {"endcase", [] { return new CStepEndSwitch; }}, {"try", [] { return new CStepTry; }},
        {"catch", [] { return new CStepCatch; }},       {"endcatch", [] { return new CStepEndCatch; }},
        {"break", [] { return new CStepBreak; }},       {"continue", [] { return new CStepContinue; }},
        {"x", [] { return new CStepWait; }},
    };
    CObArray steps;
    for (const std::string& word : words) {
        CStepBase* step = kinds.at(word)();
        step->m_nLine = static_cast<int32_t>(steps.size() * 10);
        steps.push_back(step);
    }
    return steps;
}

// The description of every step after a successful block check.
std::vector<std::string> Matched(const std::vector<std::string>& words) {
    CSequence sequence;
    CObArray steps = Steps(words);
    std::string error;
    int line = -1;
    EXPECT_EQ(sequence.MatchBlocks(&steps, error, line), 1) << error;
    std::vector<std::string> described;
    for (CObject* step : steps) described.push_back(DescribeStep(static_cast<CStepBase*>(step)));
    DeleteAllObjects(steps);
    return described;
}

struct SFailure {
    std::string error;
    int line = -1;
    bool emptied = false;
};

SFailure Failed(CObArray steps) {
    CSequence sequence;
    SFailure failure;
    EXPECT_EQ(sequence.MatchBlocks(&steps, failure.error, failure.line), 0);
    failure.emptied = steps.empty();
    EXPECT_EQ(sequence.GetCompiled(), 0);
    DeleteAllObjects(steps);
    return failure;
}

} // namespace

TEST(BlockMatching, BreaksBindToTheirOwnLoop) {
    // A break in an if of a while leaves the while.
    EXPECT_EQ(Matched({"while", "if", "break", "endif", "endwhile"})[2], "CStepBreak end=4 reset=none");
    // A break and continue in a for inside a while belong to the for; the while skips them.
    auto nested = Matched({"while", "for", "break", "continue", "endfor", "endwhile"});
    EXPECT_EQ(nested[2], "CStepBreak end=4 reset=set");
    EXPECT_EQ(nested[3], "CStepContinue loop=1 reset=set");
    EXPECT_EQ(nested[0], "CStepWhile expression='' end=5");
    // A break in a while inside an if of an outer while: the outer registers it too, but
    // the inner while matches later and binds it again.
    auto inner = Matched({"while", "if", "while", "break", "endwhile", "endif", "endwhile"});
    EXPECT_EQ(inner[3], "CStepBreak end=4 reset=none");
    EXPECT_EQ(inner[0], "CStepWhile expression='' end=6");
    EXPECT_EQ(inner[2], "CStepWhile expression='' end=4");
    // Nested whiles: each continue goes to its own loop.
    auto whiles = Matched({"while", "continue", "while", "continue", "endwhile", "break", "endwhile"});
    EXPECT_EQ(whiles[1], "CStepContinue loop=0 reset=none");
    EXPECT_EQ(whiles[3], "CStepContinue loop=2 reset=none");
    EXPECT_EQ(whiles[4], "CStepEndWhile while=2");
    EXPECT_EQ(whiles[5], "CStepBreak end=6 reset=none");
    EXPECT_EQ(whiles[6], "CStepEndWhile while=0");
    // A for links its endfor and the breaks to its run-state flag.
    CSequence sequence;
    CObArray steps = Steps({"for", "break", "endfor"});
    std::string error;
    int line = 0;
    ASSERT_EQ(sequence.MatchBlocks(&steps, error, line), 1);
    auto* loop = static_cast<CStepFor*>(steps[0]);
    EXPECT_EQ(static_cast<CStepBreak*>(steps[1])->m_pLoopReset, &loop->m_bInit);
    EXPECT_EQ(static_cast<CStepEndFor*>(steps[2])->m_pLoopReset, &loop->m_bInit);
    EXPECT_EQ(loop->m_nEnd, 2);
    EXPECT_EQ(sequence.GetCompiled(), 1);
    DeleteAllObjects(steps);
}

TEST(BlockMatching, IfsSwitchesAndCatches) {
    // The last else at the if's level is its else; one in a nested if is not.
    auto ifs = Matched({"if", "else", "if", "else", "endif", "else", "endif"});
    EXPECT_EQ(ifs[0], "CStepBlockIf expression='' else=5 endif=6");
    EXPECT_EQ(ifs[1], "CStepElse endif=-1");
    EXPECT_EQ(ifs[2], "CStepBlockIf expression='' else=3 endif=4");
    EXPECT_EQ(ifs[5], "CStepElse endif=6");

    // A switch without default: the last case goes on to the endcase.
    auto plain = Matched({"switch", "case", "x", "case", "x", "endcase"});
    EXPECT_EQ(plain[1], "CStepCase expression='' next=3 end=5 matched=set");
    EXPECT_EQ(plain[3], "CStepCase expression='' next=5 end=5 matched=set");
    // With a default, and a nested switch whose cases are its own.
    auto full = Matched({"switch", "case", "switch", "case", "endcase", "default", "endcase"});
    EXPECT_EQ(full[1], "CStepCase expression='' next=5 end=6 matched=set");
    EXPECT_EQ(full[3], "CStepCase expression='' next=4 end=4 matched=set");
    EXPECT_EQ(full[5], "CStepDefault end=6 matched=set");

    auto catches = Matched({"try", "x", "catch", "catch", "endcatch", "while", "endcatch", "endwhile", "endcatch"});
    EXPECT_EQ(catches[2], "CStepCatch expression='' end=8");
    EXPECT_EQ(catches[3], "CStepCatch expression='' end=4");
}

TEST(BlockMatching, GotoAndUnclaimedSteps) {
    CSequence sequence;
    CObArray steps = Steps({"x", "x", "x"});
    static_cast<CStepBase*>(steps[1])->m_dTime = 5;
    static_cast<CStepBase*>(steps[2])->m_dTime = 10;
    auto* early = new CStepGoto;
    early->m_dTargetTime = 4;
    auto* late = new CStepGoto;
    late->m_dTargetTime = 60;
    steps.push_back(early);
    steps.push_back(late);
    std::string error;
    int line = 0;
    ASSERT_EQ(sequence.MatchBlocks(&steps, error, line), 1);
    EXPECT_EQ(early->m_nTarget, 1);
    EXPECT_EQ(late->m_nTarget, 5); // beyond every step: the number of steps
    DeleteAllObjects(steps);

    // Closing and branch steps that no opener claims are accepted and keep their links.
    auto stray = Matched({"endwhile", "break", "continue", "else", "endfor", "case", "default", "endcase", "endif"});
    EXPECT_EQ(stray[0], "CStepEndWhile while=-1");
    EXPECT_EQ(stray[1], "CStepBreak end=-1 reset=none");
    EXPECT_EQ(stray[5], "CStepCase expression='' next=-1 end=-1 matched=none");
}

TEST(BlockMatching, ErrorsGiveTheStepsLineAndEmptyTheList) {
    struct SRow {
        std::vector<std::string> words;
        int id;
        int line;
    };
    const SRow rows[] = {
        {{"x", "while", "x"}, 8137, 10},
        {{"for", "endwhile"}, 8139, 0},
        {{"x", "x", "if", "else"}, 8141, 20},
        {{"switch", "case", "default", "case", "endcase"}, 8142, 0},
        {{"switch", "default", "default", "endcase"}, 8143, 0},
        {{"switch", "case"}, 8145, 0},
        {{"x", "catch", "endwhile"}, 8147, 10},
        // The while's end sits inside its if, so the while fails first, in index order.
        {{"while", "if", "endwhile"}, 8137, 0},
        {{"while", "endwhile", "if"}, 8141, 20},
    };
    for (const SRow& row : rows) {
        const SFailure failure = Failed(Steps(row.words));
        EXPECT_EQ(failure.error, LoadStringResource(row.id));
        EXPECT_EQ(failure.line, row.line) << failure.error;
        EXPECT_TRUE(failure.emptied);
    }
    EXPECT_EQ(LoadStringResource(8142), "C1049 Default statement found before last case statement");

    // An entry that is not a step.
    CObArray steps = Steps({"while"});
    steps.push_back(new CStepEndWhile);
    steps.insert(steps.begin() + 1, new CObject);
    const SFailure failure = Failed(steps);
    EXPECT_EQ(failure.error, "C1042 Internal compiler error");
    EXPECT_TRUE(failure.emptied);
}

// The block check of a whole array links and fails exactly as each step's own scan does,
// run step by step, whatever the nesting: deep and wide ifs, ifs among the other blocks,
// and arrays with blocks left open or closed twice.
TEST(BlockMatching, TheWholeArrayMatchesAsEachStepsOwnScan) {
    const std::vector<std::string> words = {"if",    "if",   "if",       "else",  "endif", "endif",   "endif",
                                            "while", "endwhile", "for",  "endfor", "switch", "case", "default",
                                            "endcase", "try", "catch",  "endcatch", "break", "continue", "x"};
    std::mt19937 random(57);
    const auto describe = [](const CObArray& steps) {
        std::vector<std::string> described;
        for (CObject* step : steps) described.push_back(DescribeStep(static_cast<CStepBase*>(step)));
        return described;
    };
    for (int round = 0; round < 1000; ++round) {
        std::vector<std::string> text;
        const size_t length = 1 + random() % 40;
        // Every fourth array is well nested ifs only, the others any words.
        for (size_t i = 0; i < length; ++i) text.push_back(words[random() % (round % 4 == 0 ? 7 : words.size())]);
        CObArray alone = Steps(text);
        CObArray whole = Steps(text);
        std::string aloneError;
        int aloneFailed = -1;
        for (size_t i = 0; i < alone.size() && aloneFailed < 0; ++i) {
            static_cast<CStepBase*>(alone[i])->MatchBlock(&alone, &aloneError, static_cast<int>(i));
            if (!aloneError.empty()) aloneFailed = static_cast<int>(i);
        }
        std::string wholeError;
        const int wholeFailed = MatchAllBlocks(whole, wholeError);
        EXPECT_EQ(wholeFailed, aloneFailed) << testing::PrintToString(text);
        EXPECT_EQ(wholeError, aloneError) << testing::PrintToString(text);
        EXPECT_EQ(describe(whole), describe(alone)) << testing::PrintToString(text);
        DeleteAllObjects(alone);
        DeleteAllObjects(whole);
    }
    // Deep nesting, where the skipping matters.
    std::vector<std::string> deep;
    for (int i = 0; i < 300; ++i) deep.insert(deep.end(), {"if", "x", "else"});
    for (int i = 0; i < 300; ++i) deep.insert(deep.end(), {"while", "endwhile", "endif"});
    CObArray alone = Steps(deep);
    CObArray whole = Steps(deep);
    std::string error;
    for (size_t i = 0; i < alone.size(); ++i)
        static_cast<CStepBase*>(alone[i])->MatchBlock(&alone, &error, static_cast<int>(i));
    ASSERT_EQ(error, "");
    EXPECT_EQ(MatchAllBlocks(whole, error), -1);
    EXPECT_EQ(describe(whole), describe(alone));
    DeleteAllObjects(alone);
    DeleteAllObjects(whole);
}
