#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "expr/compiler.h"
#include "expr/formula_code.h"
#include "platform/archive.h"
#include "tests/expr/formula_render.h"
#include "tests/support/archive_bytes.h"

namespace {

// Each item archived and loaded again, as a list.
std::string RoundTrip(const std::string& text) {
    CFormulaList list;
    std::string error;
    EXPECT_EQ(CompileExpression(text, list, error), 1) << error;
    CFormulaList loaded;
    for (CFormulaCode* item : list) {
        CArchive store;
        store.WriteObject(item);
        CArchive load(store.TakeBytes());
        std::unique_ptr<CObject> object(load.ReadObject(KV_RUNTIME_CLASS(CFormulaCode)));
        loaded.push_back(dynamic_cast<CFormulaCode*>(object.get()));
        if (loaded.back()) object.release();
        else loaded.pop_back();
    }
    std::string out = RenderFormula(loaded);
    DeleteFormulaItems(list);
    DeleteFormulaItems(loaded);
    return out;
}

TEST(FormulaCode, ArchiveRoundTripsAndTheirLosses) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"Value * 2.5 - 'abc'", "Value 2.5 * 'abc' -"},
        {"{1,2,3}", "{3,1,1:1,2,3}"},
        {"@Tank", "ptr:Tank"},
        // A reference's subsets are part of its text and come back.
        {"x[1, a][2]", "ref:x[1,a][2][0.0: 1][0.1: ref:a][1.0: 2]"},
        // A date literal reloads as the constant 0.
        {"12h30m", "0"},
        // A function item reloads without its argument lists (and a called reference
        // without its call flag: its text is the plain name).
        {"Sin(x) + f(1, 2)", "fn98 ref:f +"},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundTrip(c.text), c.expected) << c.text;
}

// The value form of a constant: times and numbers (counts and doubles) before version 5,
// the reserved byte, current index, add counter, columns, rows, texts, depth, kind word,
// extra word, text and handle flag.
Bytes ConstantRecord(const std::vector<double>& numbers, uint32_t kind, const std::string& text) {
    CBytes b;
    b.Count(0).Count(static_cast<uint16_t>(numbers.size()));
    for (double n : numbers) b.F64(n);
    b.U32(5).U8(0).U32(0).U32(0).U32(1).U32(static_cast<uint32_t>(numbers.size()));
    b.Count(0).U32(1).U32(kind).U32(0).Text(text).U32(0);
    return b;
}

TEST(FormulaCode, ArchiveRecordFieldByField) {
    // The constant, then kind, code, library function index and library entry (32 bits
    // each), then the reference text.
    CFormulaCode constant;
    constant.SetKind(kItemConstant);
    constant.GetConstant().SetNumber(2.5);
    CFormulaCode reference;
    reference.SetKind(kItemReference);
    reference.GetReference().SetCompiledName("Tank.Level", true, false);
    CFormulaCode pointer;
    pointer.SetKind(kItemPointer);
    pointer.GetConstant().SetKind(1);
    pointer.GetConstant().SetPointerName("Tank");
    CFormulaCode op;
    op.SetKind(kItemOperator);
    op.SetCode(12);
    const struct {
        const char* what;
        CFormulaCode& item;
        Bytes expected;
    } cases[] = {
        {"constant", constant, CBytes().Add(ConstantRecord({2.5}, 0, "")).U32(2).U32(0).U32(0).U32(0).Text("")},
        {"reference", reference,
         CBytes().Add(ConstantRecord({}, 0, "")).U32(3).U32(0).U32(0).U32(0).Text("Tank.Level")},
        {"pointer", pointer, CBytes().Add(ConstantRecord({}, 1, "Tank")).U32(8).U32(0).U32(0).U32(0).Text("")},
        {"operator", op, CBytes().Add(ConstantRecord({}, 0, "")).U32(5).U32(12).U32(0).U32(0).Text("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CArchive store;
        c.item.Serialize(store);
        EXPECT_EQ(store.Bytes(), c.expected);
        CFormulaCode loaded;
        CArchive load(c.expected);
        loaded.Serialize(load);
        EXPECT_EQ(load.BytesLeft(), 0u);
        EXPECT_EQ(loaded.GetKind(), c.item.GetKind());
        EXPECT_EQ(loaded.GetCode(), c.item.GetCode());
        EXPECT_EQ(loaded.GetReference().GetText(), c.item.GetReference().GetText());
        EXPECT_EQ(loaded.GetConstant().GetKind(), c.item.GetConstant().GetKind());
    }
}

TEST(FormulaCode, ArchiveFieldsNeverStoreAnAddress) {
    CFormulaCode item;
    item.SetKind(kItemLibraryFunction);
    item.SetLibraryFunction(3, reinterpret_cast<UserFunctionEntry>(0x1234));
    item.GetReference().SetCompiledName("MyFunc", false, false);
    CArchive store;
    item.Serialize(store);
    const std::vector<uint8_t> bytes = store.TakeBytes();
    // ... kind 6, code 0, index 3, entry 0, then the reference text.
    const std::vector<uint8_t> tail(bytes.end() - 23, bytes.end());
    const std::vector<uint8_t> expected = {6, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0,
                                           6, 'M', 'y', 'F', 'u', 'n', 'c'};
    EXPECT_EQ(tail, expected);

    // Loading binds the entry again by name: no loaded library offers "MyFunc".
    CArchive load(bytes);
    CFormulaCode loaded;
    loaded.Serialize(load);
    EXPECT_EQ(loaded.GetKind(), kItemLibraryFunction);
    EXPECT_EQ(loaded.GetLibraryIndex(), 3u);
    EXPECT_EQ(loaded.GetLibraryEntry(), nullptr);
    EXPECT_EQ(loaded.GetReference().GetText(), "MyFunc");
}

TEST(FormulaCode, CloneIsDeepAndDeletingFreesTheTree) {
    CFormulaList list;
    std::string error;
    ASSERT_EQ(CompileExpression("f(g(h(x[1][Sin(2h)]), {1,2}), 'a')", list, error), 1);
    const std::string text = RenderFormula(list);
    CFormulaList copy;
    CopyFormulaItems(list, copy);
    DeleteFormulaItems(list);
    EXPECT_EQ(RenderFormula(copy), text);
    EXPECT_EQ(text, "ref:f()[0.0: ref:g()[0.0: ref:h()[0.0: ref:x[1][Sin(2h)][0.0: 1][1.0: fn98[0.0: date(2h)]]]]"
                    "[1.0: {2,1,1:1,2}]][1.0: 'a']");
    DeleteFormulaItems(copy);
}

} // namespace
