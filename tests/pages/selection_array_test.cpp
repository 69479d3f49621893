// The selection reports its changes to the property bars unless it is detached.
#include <gtest/gtest.h>

#include <string>

#include "pages/component.h"
#include "pages/selection_array.h"

namespace {

class SelectionArrayTest : public testing::Test {
protected:
    void SetUp() override {
        // A show names the whole selection as it stands.
        CSelectionArray::SetReporter({[this](const CSelectionArray& selection) {
                                          log += "show";
                                          for (CComponent* c : selection.Items())
                                              log += " " + c->GetName();
                                          log += ";";
                                      },
                                      [this] { log += "clear;"; }});
        a.SetName("A");
        b.SetName("B");
    }
    void TearDown() override { CSelectionArray::SetReporter({}); }

    std::string log;
    CComponent a, b;
};

TEST_F(SelectionArrayTest, ChangesReachThePropertyBarsOnlyWhileAttached) {
    {
        CSelectionArray selection;
        selection.Add(&a);
        selection.Add(&b);
        EXPECT_TRUE(selection.Remove(&a));
        EXPECT_FALSE(selection.Remove(&a));
        EXPECT_EQ(selection.GetAt(0), &b);
        selection.Clear();
        selection.Add(&a);
        EXPECT_EQ(log, "show A;show A B;clear;show A;");
        log.clear();
        CSelectionArray copy(selection); // a copy is detached: silent
        copy.Add(&b);
        copy.Clear();
        EXPECT_EQ(log, "");
    }
    EXPECT_EQ(log, "clear;"); // the attached one, as it goes
}

} // namespace
