// Conversions: their list's bytes, compiling on load (a failure alerts once and the
// conversion stays), conversion by name, and the list's copies between connections.
#include <gtest/gtest.h>

#include "channels/conversion_list.h"
#include "core/object_clone.h"
#include "document/broadcaster.h"
#include "document/control_doc.h"
#include "document/l_connection.h"
#include "expr/value.h"
#include "platform/archive.h"
#include "core/alert_queue.h"
#include "tests/document/document_bytes.h"

namespace {

Bytes Store(CObject& object) {
    CArchive ar;
    object.Serialize(ar);
    return ar.TakeBytes();
}

// The alert queue outlives a case, so it is drained on both sides: a count taken inside a case
// then covers that case's own alerts.
class ConversionTest : public testing::Test {
protected:
    void SetUp() override { DrainAlertQueue(); }
    void TearDown() override { DrainAlertQueue(); }

    // A list holding the pairs, loaded through an archive so that it is compiled.
    static void Load(CConversionList& list, const std::vector<std::pair<std::string, std::string>>& pairs) {
        CConversionList source;
        for (const auto& [name, expression] : pairs)
            source.Add(name, expression);
        // A failed ASSERT here returns from Load alone; the calling case runs on with whatever the
        // list holds.
        ASSERT_TRUE(CopyObjectData(&source, &list));
    }
};

TEST_F(ConversionTest, ListOfTwoStoresVersionCountAndEachClassRecord) {
    CConversionList list;
    list.Add("Scale  ", "Value * 2 ");
    list.Add("Offset", "Value + 1");
    CBytes want;
    // The list's version, 1, then its count, 2.
    want.U32(1).U32(2);
    for (const auto& [name, expression] :
         {std::pair<std::string, std::string>{"Scale", "Value * 2"}, {"Offset", "Value + 1"}}) {
        // Both elements carry the full class record, with no short tag for the second; 11 is the
        // length of "CConversion".
        want.U16(1).U16(11);
        const std::string cls = "CConversion";
        want.Add(Bytes(cls.begin(), cls.end()));
        want.U32(1).Text(name).Text(expression);
    }
    EXPECT_EQ(Store(list), Bytes(want)) << "trailing blanks are dropped when added";
}

TEST_F(ConversionTest, ConvertsByNameWhateverTheCaseAndReportsAMissingName) {
    CConversionList list;
    Load(list, {{"Scale", "Value * 2"}});
    CValue input;
    input.SetNumber(21.0);
    CValue result;
    std::string error;
    // "sCALE" finds "Scale", and 21 * 2 gives the 42 checked below.
    ASSERT_EQ(list.ConvertByName("sCALE", &input, &result, &error), 1) << error;
    EXPECT_EQ(result.GetNumber(), 42.0);

    EXPECT_EQ(list.ConvertByName("Gain", &input, &result, &error), 0);
    EXPECT_EQ(error, "C1006 Conversion not found");
    EXPECT_TRUE(DrainAlertQueue().empty()) << "a missing conversion is the caller's to report";
}

TEST_F(ConversionTest, AConversionThatDoesNotCompileAlertsOnceOnLoadAndStays) {
    CConversionList list;
    // The first expression lacks its closing bracket. "Fine" comes after it, to show that one
    // failure does not end the load.
    Load(list, {{"Broken", "Value * (2"}, {"Fine", "Value"}});
    const auto alerts = DrainAlertQueue();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].text.find(" - in conversion: Broken"), std::string::npos) << alerts[0].text;
    // rfind with position 0 can match at the very start and nowhere else, so this tests a prefix.
    EXPECT_NE(alerts[0].text.rfind("C1", 0), std::string::npos) << "the compiler's message comes first";

    std::string name;
    ASSERT_EQ(list.GetNameAt(name, 0), 1);
    EXPECT_EQ(name, "Broken");
    CValue input;
    input.SetNumber(1.0);
    CValue result;
    std::string error;
    // The broken conversion keeps its name and place in the list, but converting with it reports
    // 0.
    EXPECT_EQ(list.ConvertByName("Broken", &input, &result, &error), 0);
    EXPECT_EQ(list.ConvertByName("Fine", &input, &result, &error), 1);
}

TEST_F(ConversionTest, CopiesByNameAndIndex) {
    CConversionList list;
    Load(list, {{"A", "Value"}, {"B", "Value + 2"}});
    CConversion copy;
    ASSERT_EQ(list.CopyConversionByName("b", copy), 1);
    EXPECT_EQ(copy.GetName(), "B");
    EXPECT_EQ(copy.GetExpression(), "Value + 2");
    EXPECT_EQ(list.CopyConversionAt(0, copy), 1);
    EXPECT_EQ(copy.GetName(), "A");
    // With two conversions the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(list.CopyConversionAt(2, copy), 0);
    EXPECT_EQ(list.CopyConversionByName("", copy), 0);
    std::string name;
    EXPECT_EQ(list.GetNameAt(name, -1), 0);
}

TEST_F(ConversionTest, AFailedLoadEmptiesTheList) {
    CConversionList list;
    Load(list, {{"A", "Value"}});
    Bytes truncated = Store(list);
    // The expression is stored last, so the cut falls inside "Value": its length still says 5
    // while two characters remain, and reading runs out of bytes.
    truncated.resize(truncated.size() - 3);
    CArchive ar(truncated);
    EXPECT_ANY_THROW(list.Serialize(ar));
    std::string name;
    // Index 0 held "A" before the load; neither the old entry nor a partly read one may remain.
    EXPECT_EQ(list.GetNameAt(name, 0), 0);
}

TEST_F(ConversionTest, AListSentToThisInstanceBecomesTheLocalConnectionsAndIsPassedOn) {
    CControlDoc doc;
    doc.GetConnectionList().AddLocalConnection();
    CConnection* local = nullptr;
    ASSERT_TRUE(doc.GetConnectionList().FindConnection("Local", local));
    int sent = 0;
    // The observer is set for the whole class and captures a local by reference, so it has to be
    // removed before this case returns.
    CBroadcaster::SetSendObserver([&](const CBroadcastable& object, int) {
        if (dynamic_cast<const CConversionList*>(&object)) ++sent;
    });
    CConversionList arrived;
    arrived.Add("Twice", "Value * 2");
    CConversionList* copy = nullptr;
    ASSERT_TRUE(CloneObject(&arrived, copy));
    // SendCommand takes ownership of what it is given, so it gets a heap clone; the list on the
    // stack could not be handed over.
    local->SendCommand(std::unique_ptr<CBroadcastable>(copy), 0);
    CBroadcaster::SetSendObserver(nullptr);

    EXPECT_EQ(sent, 1);
    CValue input;
    input.SetNumber(4.0);
    CValue result;
    std::string error;
    // Applying by name on the connection shows that the sent list reached it: 4 * 2 gives 8.
    ASSERT_EQ(local->ApplyConversion("Twice", input, result, error), 1)
        << "compiled when copied in: " << error;
    EXPECT_EQ(result.GetNumber(), 8.0);
}

} // namespace
