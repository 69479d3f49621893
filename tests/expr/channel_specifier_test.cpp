/*
 * Checks how a channel reference text becomes a base text, name segments and a table of compiled
 * item lists, and how that state is stored, copied, reset and replaced. SetText supplies the text,
 * and a lookup parses it again if the parsed state was dropped. Copying, loading from an archive
 * and taking over a compiled list each carry a different part of the state, so each has its own
 * tests of what stays behind.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/formula_code.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "tests/expr/formula_render.h"

namespace {

// Every non-empty table entry as "[i.j: items]".
std::string Table(CChannelSpecifier& spec) {
    std::string out;
    // The first number is the bracket group or call argument, the second the index within a
    // bracket, 0 or 1.
    for (int i = 0; i < CChannelSpecifier::kMaxArguments; ++i)
        for (int j = 0; j < 2; ++j)
            if (!spec.GetList(i, j).empty())
                out += "[" + std::to_string(i) + "." + std::to_string(j) + ": " + RenderFormula(spec.GetList(i, j)) + "]";
    return out;
}

TEST(ChannelSpecifier, ParsesSubsetsAndArguments) {
    CChannelSpecifier spec;
    // The first bracket fills 0.0 and 0.1, the second 1.0. Call arguments, further down, each take
    // a first number of their own.
    spec.SetText("Tank.Level[1, 2][Col]");
    EXPECT_EQ(spec.GetBaseText(), "Tank.Level");
    EXPECT_EQ(spec.GetSegments(), (std::vector<std::string>{"Tank", "Level"}));
    EXPECT_EQ(Table(spec), "[0.0: 1][0.1: 2][1.0: ref:Col]");
    EXPECT_TRUE(spec.HasSubsets());
    EXPECT_EQ(spec.GetCallFlag(), 0u);

    CChannelSpecifier call;
    call.SetText("dev.Read(a, 2, 'x')");
    EXPECT_EQ(Table(call), "[0.0: ref:a][1.0: 2][2.0: 'x']");
    EXPECT_EQ(call.GetText(), "dev.Read(a, 2, 'x')");
    // Argument 3 is empty: no evaluation, false and -1; failing entries give -2.
    CValue result;
    result.SetNumber(5);
    EXPECT_FALSE(call.EvaluateIndex(3, 0, result));
    EXPECT_EQ(result.GetRows(), 0u) << "the result is cleared";
    // Positions outside the table are answered like empty entries, not as errors.
    EXPECT_FALSE(call.EvaluateIndex(20, 0, result));
    EXPECT_FALSE(call.EvaluateIndex(0, 2, result));
    EXPECT_EQ(call.GetIndexRange(3, 0), -1);
    EXPECT_EQ(call.GetIndexRange(-1, 0), -1);
    std::string error;
    EXPECT_EQ(spec.GetIndexRange(1, 0, nullptr, nullptr, &error), -2); // "Col" names nothing
    EXPECT_FALSE(error.empty());

    // The trailing items of a text that holds more than the reference.
    CChannelSpecifier sum;
    sum.SetText("a.b + 1");
    EXPECT_EQ(sum.GetBaseText(), "a.b");
    // Items are in postfix order, and the reference itself is not among them.
    EXPECT_EQ(RenderFormula(sum.GetTrailingItems()), "1 +");
}

TEST(ChannelSpecifier, TextThatDoesNotCompile) {
    CChannelSpecifier spec;
    spec.SetText("Tank[(1]");
    EXPECT_EQ(spec.GetBaseText(), "Tank[(1]");
    EXPECT_FALSE(spec.HasSubsets());
    EXPECT_TRUE(spec.GetSegments().empty());
    // Counts as parsed although nothing compiled, so IsParsed does not mean that there are
    // segments to use.
    EXPECT_TRUE(spec.IsParsed());

    // A text that compiles to something other than a reference leaves the state alone.
    spec.SetText("Tank.Level");
    // A constant compiles but is no reference, so the answers still belong to the text before.
    spec.SetText("5");
    EXPECT_EQ(spec.GetBaseText(), "Tank.Level");
    EXPECT_EQ(spec.GetSegments().size(), 2u);
}

TEST(ChannelSpecifier, SubsetTextsAndTheirMessages) {
    CChannelSpecifier spec;
    spec.SetText("f(a.b, 2)");
    std::string text, error;
    // The reference a.b gives its text, while the constant 2 is refused as a parameter. Argument 2
    // is absent and 25 lies outside the table, and both give C1060.
    EXPECT_TRUE(spec.GetSubsetText(0, 0, text, error));
    EXPECT_EQ(text, "a.b");
    EXPECT_FALSE(spec.GetSubsetText(1, 0, text, error));
    EXPECT_EQ(error, "Invalid Parameter Specified");
    EXPECT_FALSE(spec.GetSubsetText(2, 0, text, error));
    EXPECT_EQ(error, "C1060 Improper number of parameters");
    EXPECT_FALSE(spec.GetSubsetText(25, 0, text, error));
    EXPECT_EQ(error, "C1060 Improper number of parameters");
}

TEST(ChannelSpecifier, ArchiveFormIsTheTextAndLoadingParsesAgain) {
    CChannelSpecifier spec;
    spec.SetText("Tank.Level[i+1]");
    std::string segment;
    // Moves the segment position on, so that index 0 after loading shows it was not stored.
    spec.GetNextSegment(segment);
    CArchive store;
    store.WriteObject(&spec);
    const std::vector<uint8_t> bytes = store.TakeBytes();
    // The class record, then the text alone.
    const std::string tail(bytes.end() - 16, bytes.end());
    // 0x0f is the length, 15 characters, and with the text it makes up the 16 bytes taken above.
    EXPECT_EQ(tail, std::string("\x0f") + "Tank.Level[i+1]");

    CArchive load(bytes);
    std::unique_ptr<CObject> object(load.ReadObject(KV_RUNTIME_CLASS(CChannelSpecifier)));
    auto* loaded = dynamic_cast<CChannelSpecifier*>(object.get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->GetRuntimeClass()->m_lpszClassName, "CChannelSpecifier");
    EXPECT_EQ(loaded->GetText(), "Tank.Level[i+1]");
    EXPECT_EQ(loaded->GetSegments(), spec.GetSegments());
    EXPECT_EQ(loaded->GetSegmentIndex(), 0);
    EXPECT_EQ(Table(*loaded), Table(spec));
    EXPECT_EQ(Table(*loaded), "[0.0: ref:i 1 +]");
}

TEST(ChannelSpecifier, CopyIsDeepAndIndependent) {
    // Serves only as an address to compare. Declared first, it is destroyed last, after the
    // specifiers that point to it.
    CChannelSpecifier context;
    auto source = std::make_unique<CChannelSpecifier>();
    // Set before the text, so that $n$ can be replaced by Level when the text is parsed.
    source->SetPlaceholders({"n"}, {"Level"});
    // Mixes a built-in function, a date literal and a call with a subset inside, as each holds
    // nested data that a shallow copy would share.
    source->SetText("Tank.$n$(Sin(x), 5h, g(y[1]))");
    source->SetContextObject(&context);
    source->SetContextWord(0, 7);
    source->SetContextWord(1, 8);
    source->SetCallPointer(0, &context);
    source->SetCallPointer(3, &context);
    source->SetFurtherText("more");
    source->SaveCursor(&context, nullptr);
    const std::string table = Table(*source);
    EXPECT_EQ(table, "[0.0: fn98[0.0: ref:x]][1.0: date(5h)][2.0: ref:g()[0.0: ref:y[1][0.0: 1]]]");
    EXPECT_EQ(source->GetSegments(), (std::vector<std::string>{"Tank", "Level"}));

    auto copy = std::make_unique<CChannelSpecifier>();
    copy->Copy(*source);
    EXPECT_EQ(copy->GetPlaceholderNames(), source->GetPlaceholderNames());
    EXPECT_EQ(copy->GetPlaceholderValues(), source->GetPlaceholderValues());
    EXPECT_EQ(copy->GetText(), source->GetText());
    EXPECT_EQ(copy->GetBaseText(), "Tank.Level");
    EXPECT_EQ(copy->GetSegments(), source->GetSegments());
    EXPECT_EQ(copy->GetContextObject(), &context);
    EXPECT_EQ(copy->GetContextWord(0), 0u) << "the first context word is not copied";
    EXPECT_EQ(copy->GetContextWord(1), 8u);
    EXPECT_EQ(copy->GetCallPointer(0), &context);
    EXPECT_EQ(copy->GetCallPointer(3), &context);
    EXPECT_EQ(copy->GetFurtherText(), "more");
    EXPECT_EQ(copy->GetCursor().first, nullptr) << "the cursor record is not copied";
    // Call arguments and date literals survive the copy.
    EXPECT_EQ(Table(*copy), table);
    // Same content at different addresses: the items are cloned, not shared.
    EXPECT_NE(copy->GetList(0, 0).front(), source->GetList(0, 0).front());

    // Each goes without touching the other's items (the sanitizer sees any sharing).
    source.reset();
    EXPECT_EQ(Table(*copy), table);
    // A copy must itself serve as a source, and its own copy must outlive it.
    auto again = std::make_unique<CChannelSpecifier>();
    again->Copy(*copy);
    copy.reset();
    EXPECT_EQ(Table(*again), table);
}

TEST(ChannelSpecifier, CopyReplacesWhatTheTargetHad) {
    // The target's lists, call record and further text go where the source has none.
    CChannelSpecifier context;
    CChannelSpecifier target;
    target.SetText("t(1, 2)");
    EXPECT_EQ(Table(target), "[0.0: 1][1.0: 2]");
    target.SetCallPointer(0, &context);
    target.SetContextWord(1, 4);
    target.SetFurtherText("more");
    CChannelSpecifier source;
    // The empty first argument leaves 0.0 without a list, so the target's old 0.0 has to be
    // removed, not just overwritten where the source has one.
    source.SetText("s(, 5)");
    EXPECT_EQ(Table(source), "[1.0: 5]");
    target.Copy(source);
    EXPECT_EQ(Table(target), "[1.0: 5]");
    EXPECT_EQ(target.GetCallPointer(0), nullptr);
    EXPECT_EQ(target.GetContextWord(1), 0u);
    EXPECT_EQ(target.GetFurtherText(), "");
}

TEST(ChannelSpecifier, ResetKeepsTextAndTable) {
    CChannelSpecifier context;
    CChannelSpecifier spec;
    spec.SetText("a.b[2]");
    spec.SetContextObject(&context);
    spec.SetCallFlag(1);
    spec.SetCallPointer(0, &context);
    // Two slots are set because Reset clears slot 0 and keeps slot 2.
    spec.SetCallPointer(2, &context);
    spec.SaveCursor(&context, &context);
    EXPECT_EQ(spec.GetCursor().context, &context);
    spec.Reset();
    EXPECT_EQ(spec.GetText(), "a.b[2]");
    EXPECT_TRUE(spec.HasSubsets());
    EXPECT_FALSE(spec.IsParsed());
    // Asking for the segment count does not parse; the lookup further down does.
    EXPECT_EQ(spec.GetSegmentCount(), 0u);
    EXPECT_EQ(spec.GetContextObject(), nullptr);
    EXPECT_EQ(spec.GetCallFlag(), 0u);
    EXPECT_EQ(spec.GetCallPointer(0), nullptr);
    EXPECT_EQ(spec.GetCallPointer(2), &context);
    EXPECT_EQ(spec.GetCursor().context, nullptr);
    // The next lookup parses again.
    EXPECT_EQ(spec.GetIndexRange(1, 0), -1);
    // The -1 above is expected, as a.b[2] has only one bracket; the call is there to trigger the
    // parsing.
    EXPECT_TRUE(spec.IsParsed());
    EXPECT_EQ(spec.GetSegmentCount(), 2u);
}

TEST(ChannelSpecifier, SetFromFormulaCodeTakesTheItemsOver) {
    CFormulaList list;
    std::string error;
    ASSERT_EQ(CompileExpression("x[1] * 2", list, error), 1);
    CChannelSpecifier spec;
    // Gives the specifier earlier state, so leftovers of old[9] would show in the table.
    spec.SetText("old[9]");
    spec.SetFromFormulaCode(list);
    // Ownership passes with the items, so the test must not delete them here.
    EXPECT_TRUE(list.empty()) << "every item moved: the reference deleted, the rest trailing";
    EXPECT_EQ(spec.GetBaseText(), "x");
    EXPECT_EQ(Table(spec), "[0.0: 1]");
    EXPECT_EQ(RenderFormula(spec.GetTrailingItems()), "2 *");

    // The reference item of a parsed text goes while its specifier's lock is no longer
    // held (memcheck saw the unlock of a freed lock here).
    CChannelSpecifier parsed;
    parsed.SetText("a.b + 1");
    EXPECT_EQ(parsed.GetBaseText(), "a.b");
    EXPECT_EQ(parsed.GetSegments(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(RenderFormula(parsed.GetTrailingItems()), "1 +");

    // A list that does not start with a reference is left alone.
    ASSERT_EQ(CompileExpression("1 + y", list, error), 1);
    spec.SetFromFormulaCode(list);
    // The refused list, 1, y and +, still belongs to the caller, hence DeleteFormulaItems below.
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(spec.GetBaseText(), "x");
    DeleteFormulaItems(list);
}

} // namespace
