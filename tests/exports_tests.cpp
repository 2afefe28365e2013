#include "loaded_dll.h"

#include <gtest/gtest.h>

namespace {

const CLSID kUnknownClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(Exports, ExportsAreFoundByNameAndByOrdinal)
{
    LoadedDll dll;
    ASSERT_TRUE(dll.IsLoaded());
    const char* names[] = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                           "DllUnregisterServer"};
    for (int ordinal = 1; ordinal <= 4; ++ordinal) {
        SCOPED_TRACE(names[ordinal - 1]);
        FARPROC byName = GetProcAddress(dll.Handle(), names[ordinal - 1]);
        FARPROC byOrdinal = GetProcAddress(dll.Handle(), MAKEINTRESOURCEA(ordinal));
        ASSERT_NE(byName, nullptr);
        EXPECT_EQ(byName, byOrdinal);
    }
}

TEST(Exports, UnknownClassIsNotAvailableAndLeavesTargetNull)
{
    LoadedDll dll;
    ASSERT_TRUE(dll.IsLoaded());
    void* out = nullptr;
    EXPECT_EQ(dll.DllGetClassObject(kUnknownClass, IID_IClassFactory, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
}

TEST(Exports, FreshModuleMayUnload)
{
    LoadedDll dll;
    ASSERT_TRUE(dll.IsLoaded());
    EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);
}

}  // namespace
