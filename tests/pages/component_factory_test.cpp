// Type codes make the class of their code, or a plain component where the code names none.
#include <gtest/gtest.h>

#include <string>

#include "pages/component.h"
#include "pages/component_factory.h"

namespace {

TEST(ComponentFactoryTest, CodesMakeTheirClassOrAPlainComponent) {
    const struct {
        int code;
        const char* className;
    } cases[] = {
        {0, "CComponent"},  {5, "CComponent"},      {6, "CComponent"},  {17, "CComponent"},
        {20, "CComponent"}, {49, "CComponent"},     {60, "CComponent"}, {-1, "CComponent"},
        {4, "CGraphComponent"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CComponent> component = MakeComponentOfCode(c.code);
        ASSERT_NE(component, nullptr) << c.code;
        EXPECT_STREQ(component->GetRuntimeClass()->m_lpszClassName, c.className) << c.code;
    }
}

} // namespace
