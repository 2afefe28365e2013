#include "module/failure_helpers.h"

#include <gtest/gtest.h>

TEST(HresultFromWin32, MapsCodes)
{
    EXPECT_EQ(HresultFromWin32(0), S_OK);
    EXPECT_EQ(HresultFromWin32(5), static_cast<HRESULT>(0x80070005));
}
