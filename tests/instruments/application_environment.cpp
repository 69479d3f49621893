// The program's tests open windows as well as draw: one widget application, made before
// the first test, which the drawing tests then find and use.
#include <gtest/gtest.h>

#include "tests/shell/shell_fixture.h"

namespace {

class CApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override { TestApplication(); }
};

[[maybe_unused]] testing::Environment* const g_application =
    testing::AddGlobalTestEnvironment(new CApplicationEnvironment);

} // namespace
