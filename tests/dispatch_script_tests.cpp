// VBScript and JScript, run by the system's cscript, create the update control by its ProgID
// and call it through automation, with nuvra.dll and its type library registered for the run.
#include "common/wide_text.h"
#include "dispatch_test_fixtures.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr char kClassKey[] = "CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}";
const char* const kProgIds[] = {"Nuvra.QelAutoUpdate", "Nuvra.QelAutoUpdate.1"};

// The class registered by the DLL's own entry point, as regsvr32 does it, and taken away again.
class ServerRegistration {
public:
    ServerRegistration() : result(dll.IsLoaded() ? dll.DllRegisterServer() : E_FAIL) {}
    ServerRegistration(const ServerRegistration&) = delete;
    ServerRegistration& operator=(const ServerRegistration&) = delete;
    ~ServerRegistration() { Unregister(); }

    HRESULT Unregister()
    {
        if (FAILED(result))
            return S_FALSE;
        result = E_FAIL;
        return dll.DllUnregisterServer();
    }

    LoadedDll dll;
    HRESULT result;
};

// Runs the script with the system's console script host; its exit code, or -1 when the host
// could not be run or did not end in time.
long RunScript(const std::string& script)
{
    char systemFolder[MAX_PATH] = {};
    GetSystemDirectoryA(systemFolder, MAX_PATH);
    std::string commandLine = std::string("\"") + systemFolder + "\\cscript.exe\" //nologo \"" +
                              LoadedDll::ProgramFolder() + "scripts\\" + script + "\"";
    return RunToEnd(Widen(commandLine));
}

class ScriptingHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(ClassesRootKeyExists(kClassKey)) << "the class is registered already";
        ASSERT_FALSE(ClassesRootKeyExists(kTypeLibKey)) << "the type library is registered";
        // The type library first: its registration overwrites the interface's proxy/stub entry.
        library.reset(new RegisteredTypeLibrary);
        ASSERT_EQ(library->result, S_OK);
        server.reset(new ServerRegistration);
        ASSERT_EQ(server->result, S_OK);
        for (const char* progId : kProgIds)
            ASSERT_TRUE(ClassesRootKeyExists(progId));
    }
    void TearDown() override
    {
        if (server != nullptr) {
            EXPECT_EQ(server->Unregister(), S_OK);
        }
        server.reset();
        if (library != nullptr) {
            EXPECT_EQ(library->Unregister(), S_OK);
        }
        library.reset();
        EXPECT_FALSE(ClassesRootKeyExists(kClassKey));
        for (const char* progId : kProgIds)
            EXPECT_FALSE(ClassesRootKeyExists(progId));
        EXPECT_FALSE(ClassesRootKeyExists(kTypeLibKey));
        EXPECT_FALSE(ClassesRootKeyExists(kInterfaceKey));
    }

    std::unique_ptr<RegisteredTypeLibrary> library;
    std::unique_ptr<ServerRegistration> server;
};

// Each script quits with 10 when every step went as it should; 0 would be an unhandled error.
constexpr long kScriptSucceeded = 10;

TEST_F(ScriptingHost, ScriptsCreateTheClassByProgIdAndCallBothMethods)
{
    const char* const kScripts[] = {"automation.vbs", "automation.js"};
    for (const char* script : kScripts) {
        SCOPED_TRACE(script);
        EXPECT_EQ(RunScript(script), kScriptSucceeded);
    }
}

TEST_F(ScriptingHost, MissingMethodIsAnErrorTheScriptCanHandle)
{
    const char* const kScripts[] = {"missing_method.vbs", "missing_method.js"};
    for (const char* script : kScripts) {
        SCOPED_TRACE(script);
        EXPECT_EQ(RunScript(script), kScriptSucceeded);
    }
}

}  // namespace
