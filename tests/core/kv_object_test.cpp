// The root object: its defaults answer every member request as not handled.
#include <gtest/gtest.h>

#include <cstdarg>

#include "core/kv_object.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "platform/archive.h"

namespace {
// Packs the number into the argument struct that Notify takes, so the test can make the call in
// one line.
int CallNotify(CkvObject& object, int code, int64_t number) {
    SNotifyArgs args;
    args.number = number;
    return object.Notify(code, args);
}
} // namespace

TEST(KvObject, DefaultsAnswerNotHandled) {
    CkvObject object;
    EXPECT_EQ(object.GetName(), "");
    EXPECT_EQ(object.GetId(), 0u);
    EXPECT_EQ(object.GetReferenceCount(), 0);
    EXPECT_EQ(object.GetUseCount(), 0);
    EXPECT_EQ(object.GetDestroyOnGuiThread(), 0);

    // The outputs are filled beforehand. The checks after the calls then show that the defaults
    // not only answer 0 but also leave text, number and error untouched, so a caller may pass its
    // own variables without losing them.
    std::string text = "kept";
    double number = 7;
    CChannelSpecifier spec;
    spec.SetText("A.B");
    CValue value;
    std::string error = "kept";
    std::vector<std::string> list;
    EXPECT_EQ(object.SetMemberText("MyName", "X"), 0);
    EXPECT_EQ(object.SetMemberNumber("A", 1), 0);
    EXPECT_EQ(object.GetMemberText("MyName", text), 0);
    EXPECT_EQ(object.GetMemberNumber("A", number), 0);
    EXPECT_EQ(object.SetValue(spec, value, error), 0);
    EXPECT_EQ(object.GetValue(spec, value, error), 0);
    EXPECT_EQ(object.GetMemberHelp(spec, text), 0);
    EXPECT_EQ(object.CallOuterFunction(spec, value, error), 0);
    EXPECT_EQ(object.AccessOuterVariable(spec, value, error), 0);
    EXPECT_EQ(CallNotify(object, 1, 2), 0);
    // The listing functions have no answer to check, so the list that is still empty afterwards
    // shows that they added nothing.
    object.GetMemberNames("", 1, list);
    object.GetVariableNames("", list);
    object.GetFunctionNames("", list);
    // Called on an object that was never started or filled, which the default has to accept.
    object.Shutdown();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(number, 7);
    EXPECT_EQ(error, "kept");

    object.SetName("Tank");
    EXPECT_EQ(object.GetName(), "Tank");
    // The name is set before archiving, so the empty byte list really means that it was left out.
    CArchive store;
    object.Serialize(store);
    EXPECT_TRUE(store.Bytes().empty()) << "the root archives nothing, not even the name";
}
