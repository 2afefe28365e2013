// The proxy/stub's registration as the system records it, and how its failures shape the
// exports' results.
#include "import_patch.h"
#include "common/loaded_dll.h"
#include "registry_reads.h"
#include "regsvr32_run.h"

#include "interface/identifiers.h"
#include "platform/rpc_proxy_api.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char kInterfaceKey[] = "Interface\\{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}";
// The proxy/stub's class id is the interface's own id, so the same GUID appears under both
// Interface and CLSID.
const char kProxyClassKey[] = "CLSID\\{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}";
const char kProxyClassId[] = "{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}";
// The update class's own keys, apart from the proxy/stub's; whether they exist shows how far an
// export got.
const char* const kClassKeys[] = {
    "CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}",
    "Nuvra.QelAutoUpdate.1",
    "Nuvra.QelAutoUpdate",
};
// ERROR_ACCESS_DENIED is 5, which makes this 0x80070005. A code this specific shows that
// DllRegisterServer hands the failure back unchanged instead of replacing it with a general one.
const HRESULT kStandInFailure = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);

// A value of HKCR\path as text, or kMissingValue.
std::string ReadValue(const std::string& path, const char* name = nullptr)
{
    return ReadStringValue(HKEY_CLASSES_ROOT, path, name);
}

// What the DLL handed the NDR registration entries, and whether they are to fail.
struct NdrCallRecord {
    int calls = 0;
    HMODULE module = nullptr;
    std::string firstName;
    CLSID classId = {};
    bool fail = false;
    void* original = nullptr;

    // Copies the name and the class id instead of keeping pointers, and puts neutral values in
    // place of null arguments, so a wrong argument shows up as a failed comparison and not as a
    // crash.
    void Record(HMODULE moduleHandle, const ProxyFileInfo** files, const CLSID* proxyClassId)
    {
        ++calls;
        module = moduleHandle;
        firstName = files != nullptr && files[0] != nullptr ? files[0]->pNamesArray[0] : "";
        classId = proxyClassId != nullptr ? *proxyClassId : GUID_NULL;
    }
};

using NdrRegistrationCall = HRESULT(RPC_ENTRY*)(HMODULE, const ProxyFileInfo**, const CLSID*);

NdrCallRecord RegisterRecord;
NdrCallRecord UnregisterRecord;

HRESULT RPC_ENTRY StandInRegisterProxy(HMODULE module, const ProxyFileInfo** files,
                                       const CLSID* classId)
{
    // Recorded before the outcome is decided, so failed calls are counted as well.
    RegisterRecord.Record(module, files, classId);
    if (RegisterRecord.fail)
        return kStandInFailure;
    return reinterpret_cast<NdrRegistrationCall>(RegisterRecord.original)(module, files, classId);
}

HRESULT RPC_ENTRY StandInUnregisterProxy(HMODULE module, const ProxyFileInfo** files,
                                         const CLSID* classId)
{
    UnregisterRecord.Record(module, files, classId);
    if (UnregisterRecord.fail)
        return E_FAIL;
    return reinterpret_cast<NdrRegistrationCall>(UnregisterRecord.original)(module, files,
                                                                            classId);
}

class ProxyRegistration : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dll.IsLoaded());
        RegisterRecord = NdrCallRecord();
        UnregisterRecord = NdrCallRecord();
    }
    void TearDown() override
    {
        dll.DllUnregisterServer();
        EXPECT_FALSE(KeyExists(kInterfaceKey));
        EXPECT_FALSE(KeyExists(kProxyClassKey));
    }

    void ExpectProxyKeys(const std::string& dllPath)
    {
        EXPECT_EQ(ReadValue(kInterfaceKey), "IQelAutoUpdate");
        EXPECT_EQ(ReadValue(std::string(kInterfaceKey) + "\\ProxyStubClsid32"), kProxyClassId);
        // Counts the whole vtable: three IUnknown methods, four of IDispatch and two of the
        // interface's own make 9.
        EXPECT_EQ(ReadValue(std::string(kInterfaceKey) + "\\NumMethods"), "9");
        EXPECT_EQ(ReadValue(kProxyClassKey), "PSFactoryBuffer");
        EXPECT_EQ(ReadValue(std::string(kProxyClassKey) + "\\InprocServer32"), dllPath);
        EXPECT_EQ(ReadValue(std::string(kProxyClassKey) + "\\InprocServer32", "ThreadingModel"),
                  "Both");
    }

    LoadedDll dll;
};

TEST_F(ProxyRegistration, RegisterServerNamesTheDllAsTheInterfacesProxyStub)
{
    ImportPatch registerPatch(dll.Get(), "rpcrt4.dll", "NdrDllRegisterProxy",
                              reinterpret_cast<void*>(StandInRegisterProxy));
    ImportPatch unregisterPatch(dll.Get(), "rpcrt4.dll", "NdrDllUnregisterProxy",
                                reinterpret_cast<void*>(StandInUnregisterProxy));
    ASSERT_TRUE(registerPatch.IsApplied());
    ASSERT_TRUE(unregisterPatch.IsApplied());
    RegisterRecord.original = registerPatch.Original();
    UnregisterRecord.original = unregisterPatch.Original();

    ASSERT_EQ(dll.DllRegisterServer(), S_OK);
    ExpectProxyKeys(ModulePath(dll.Get()));
    // The class's own keys follow the proxy/stub's; the failure cases below rely on that.
    for (const char* key : kClassKeys)
        EXPECT_TRUE(KeyExists(key)) << key;

    ASSERT_EQ(dll.DllUnregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(kInterfaceKey));
    EXPECT_FALSE(KeyExists(kProxyClassKey));
    for (const char* key : kClassKeys)
        EXPECT_FALSE(KeyExists(key)) << key;

    for (const NdrCallRecord* record : {&RegisterRecord, &UnregisterRecord}) {
        EXPECT_EQ(record->calls, 1);
        EXPECT_EQ(record->module, dll.Get());
        EXPECT_EQ(record->firstName, "IQelAutoUpdate");
        EXPECT_TRUE(IsEqualGUID(record->classId, IID_IQelAutoUpdate));
    }
}

TEST_F(ProxyRegistration, Regsvr32RegistersAndUnregistersTheProxyStub)
{
    const std::string dllPath = ModulePath(dll.Get());
    ASSERT_EQ(RunRegsvr32("/s", dllPath), 0);
    ExpectProxyKeys(dllPath);
    ASSERT_EQ(RunRegsvr32("/u /s", dllPath), 0);
    EXPECT_FALSE(KeyExists(kInterfaceKey));
    EXPECT_FALSE(KeyExists(kProxyClassKey));
}

TEST_F(ProxyRegistration, FailedProxyRegistrationStopsBeforeAnyClassKey)
{
    ImportPatch registerPatch(dll.Get(), "rpcrt4.dll", "NdrDllRegisterProxy",
                              reinterpret_cast<void*>(StandInRegisterProxy));
    ASSERT_TRUE(registerPatch.IsApplied());
    RegisterRecord.fail = true;

    EXPECT_EQ(dll.DllRegisterServer(), kStandInFailure);
    EXPECT_EQ(RegisterRecord.calls, 1);
    for (const char* key : kClassKeys)
        EXPECT_FALSE(KeyExists(key)) << key;
    EXPECT_FALSE(KeyExists(kInterfaceKey));
}

TEST_F(ProxyRegistration, FailedProxyUnregistrationStillRemovesTheClass)
{
    ASSERT_EQ(dll.DllRegisterServer(), S_OK);
    {
        ImportPatch unregisterPatch(dll.Get(), "rpcrt4.dll", "NdrDllUnregisterProxy",
                                    reinterpret_cast<void*>(StandInUnregisterProxy));
        ASSERT_TRUE(unregisterPatch.IsApplied());
        UnregisterRecord.fail = true;

        EXPECT_EQ(dll.DllUnregisterServer(), S_OK);
        EXPECT_EQ(UnregisterRecord.calls, 1);
        for (const char* key : kClassKeys)
            EXPECT_FALSE(KeyExists(key)) << key;
        // The stand-in removed nothing: the proxy/stub's entries are still there.
        EXPECT_EQ(ReadValue(kInterfaceKey), "IQelAutoUpdate");
    }
}

}  // namespace
