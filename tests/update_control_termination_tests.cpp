// Module termination with the real object map: the row's reference to the cached factory is
// given back exactly once. A program of its own, because termination ends the module object.
#include "allocation_hooks.h"
#include "module/object_map.h"

#include <gtest/gtest.h>

namespace {

class ModuleTermination : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CurrentModule->InitializeModule(ObjectMap, ThisModuleHandle(), &LIBID_NUVRALib),
                  S_OK);
    }

    IClassFactory* GetFactory()
    {
        void* factory = nullptr;
        EXPECT_EQ(CurrentModule->GetModuleClassObject(CLSID_QelAutoUpdate, IID_IClassFactory,
                                                      &factory),
                  S_OK);
        return static_cast<IClassFactory*>(factory);
    }
};

TEST_F(ModuleTermination, FactoryHeldByAClientOutlivesTheModulesRelease)
{
    const LONG before = CurrentModule->GetModuleLockCount();
    IClassFactory* factory = GetFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(CurrentModule->GetModuleLockCount(), before + 1);

    CurrentModule->TerminateModule();
    EXPECT_EQ(ObjectMap[0].classObject, nullptr);
    EXPECT_EQ(CurrentModule->GetModuleLockCount(), before);  // count 2 to 1 gave the lock back
    EXPECT_EQ(factory->AddRef(), 2u);  // only the client's reference was left
    EXPECT_EQ(factory->Release(), 1u);
    EXPECT_EQ(factory->Release(), 0u);
}

TEST_F(ModuleTermination, FactoryOnlyTheRowHeldIsDestroyed)
{
    AllocationHooks hooks;
    IClassFactory* factory = GetFactory();
    ASSERT_NE(factory, nullptr);
    factory->Release();
    EXPECT_NE(ObjectMap[0].classObject, nullptr);
    EXPECT_EQ(AllocationHooks::frees, 0);

    CurrentModule->TerminateModule();
    EXPECT_EQ(ObjectMap[0].classObject, nullptr);
    EXPECT_EQ(AllocationHooks::allocations, 1);
    EXPECT_EQ(AllocationHooks::frees, 1);
}

}  // namespace
