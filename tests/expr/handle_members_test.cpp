// Members read through object handles, on objects whose members are the program's own:
// channels and devices answer from their member tables, which know their members by the
// bare name while the expression writes the member with its leading ".".
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "channels/channel.h"
#include "core/doc_exposer.h"
#include "core/object_registry.h"
#include "devices/device.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "tests/expr/eval_support.h"

namespace {

// A scope that hands out handle values by name.
class CHandleScope : public CDocExposer {
public:
    std::vector<std::pair<std::string, CValue*>> handles;

    int GetOuterMember(CChannelSpecifier& spec, CValue& value, std::string&) override {
        std::string name;
        spec.GetNextSegment(name);
        for (auto& [handleName, handleValue] : handles)
            if (name == handleName) {
                value.Copy(*handleValue);
                return 1;
            }
        return 0;
    }
};

uint64_t Register(CObjectRegistry& registry, CkvObject* object) {
    const uint64_t id = registry.RegisterObject(object);
    registry.AddRef(id);
    return id;
}

void Handles(CValue& column, const std::vector<uint64_t>& ids) {
    for (uint64_t id : ids) {
        CValue handle;
        handle.SetObjectHandle(id);
        column.AppendAlong(handle, 0);
    }
}

TEST(HandleMembers, ChannelsAndDevicesAnswerTheirTableMembers) {
    CObjectRegistry registry;
    auto* tank = new CChannel;
    tank->Name = "Tank";
    tank->HistoryLength = 25;
    tank->Timing = 0.5;
    auto* pump = new CChannel;
    pump->Name = "Pump";
    pump->HistoryLength = 40;
    pump->Timing = 2;
    const uint64_t tankId = Register(registry, tank);
    const uint64_t pumpId = Register(registry, pump);
    const uint64_t meterId = Register(registry, new CDevice("Meter", 12));

    CValue oneChannel, twoChannels, device;
    Handles(oneChannel, {tankId});
    Handles(twoChannels, {tankId, pumpId});
    Handles(device, {meterId});
    CHandleScope scope;
    scope.handles = {{"H", &oneChannel}, {"Both", &twoChannels}, {"D", &device}};
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"(H).HistoryLength", "25"},
        {"(H).timing", "0.5"}, // member names ignore letter case
        {"(Both).HistoryLength", "{25, 40}"},
        {"(Both).Timing + 1", "{1.5, 3}"},
        {"(D).strDevice", "Meter"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvalText(c.text, &scope), c.expected) << c.text;
    EXPECT_EQ(EvalText("(H).NoSuchMember", &scope).rfind("error: ", 0), 0u);

    // The compiled reference keeps its written form: a second evaluation of the same
    // list finds the member again.
    CFormulaList list;
    std::string error;
    ASSERT_TRUE(CompileExpression("(Both).HistoryLength", list, error));
    for (int run = 0; run < 2; ++run) {
        CValue result;
        ASSERT_EQ(EvaluateFormula(&list, nullptr, result, &scope, &error), 1) << error;
        EXPECT_EQ(result.FormatDisplay(-1, 0), "{25, 40}");
    }
    DeleteFormulaItems(list);

    oneChannel.Clear();
    twoChannels.Clear();
    device.Clear();
}

} // namespace
