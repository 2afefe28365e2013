#include "module/module.h"

#include <gtest/gtest.h>

TEST(ModuleFrame, CurrentModuleIsSetBeforeMain)
{
    ASSERT_NE(CurrentModule, nullptr);
    EXPECT_NE(CurrentModule->sizeMarker, 0u);
    EXPECT_NE(ServerRecord.sizeMarker, 0u);
}
