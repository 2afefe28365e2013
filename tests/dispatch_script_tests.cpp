// VBScript and JScript, run by the system's cscript, create the update control by its ProgID
// and call it through automation. The class's keys are written here for the run.
#include "dispatch_test_fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr char kClassIdText[] = "{A38C6108-AFE2-41D7-943C-5186D435B9F7}";
constexpr char kClassKey[] = "CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}";
const char* const kProgIds[] = {"Nuvra.QelAutoUpdate", "Nuvra.QelAutoUpdate.1"};

LONG SetStringValue(const std::string& keyPath, const char* name, const std::string& value)
{
    HKEY key = nullptr;
    LONG result = RegCreateKeyExA(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS)
        return result;
    result = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
    return result;
}

// The keys a scripting host needs to find the in-process class by ProgID.
class ClassKeys {
public:
    ClassKeys()
    {
        for (const char* progId : kProgIds)
            Note(SetStringValue(std::string(progId) + "\\CLSID", nullptr, kClassIdText));
        const std::string server = std::string(kClassKey) + "\\InprocServer32";
        Note(SetStringValue(server, nullptr, LoadedDll::DefaultPath()));
        Note(SetStringValue(server, "ThreadingModel", "Apartment"));
    }
    ClassKeys(const ClassKeys&) = delete;
    ClassKeys& operator=(const ClassKeys&) = delete;
    ~ClassKeys()
    {
        for (const char* progId : kProgIds)
            RegDeleteTreeA(HKEY_CLASSES_ROOT, progId);
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kClassKey);
    }

    LONG result = ERROR_SUCCESS;

private:
    void Note(LONG step)
    {
        if (result == ERROR_SUCCESS)
            result = step;
    }
};

class ProcessHandles {
public:
    ProcessHandles() = default;
    ProcessHandles(const ProcessHandles&) = delete;
    ProcessHandles& operator=(const ProcessHandles&) = delete;
    ~ProcessHandles()
    {
        if (info.hThread != nullptr)
            CloseHandle(info.hThread);
        if (info.hProcess != nullptr)
            CloseHandle(info.hProcess);
    }
    PROCESS_INFORMATION info = {};
};

// Runs the script with the system's console script host; its exit code, or a negative value
// when the host could not be run or did not end in time.
long RunScript(const std::string& script)
{
    char systemFolder[MAX_PATH] = {};
    GetSystemDirectoryA(systemFolder, MAX_PATH);
    std::string commandLine = std::string("\"") + systemFolder + "\\cscript.exe\" //nologo \"" +
                              LoadedDll::ProgramFolder() + "scripts\\" + script + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    ProcessHandles process;
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process.info))
        return -1;
    if (WaitForSingleObject(process.info.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.info.hProcess, 1);
        return -2;
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.info.hProcess, &exitCode);
    return static_cast<long>(exitCode);
}

class ScriptingHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(ClassesRootKeyExists(kClassKey)) << "the class is registered already";
        ASSERT_FALSE(ClassesRootKeyExists(kTypeLibKey)) << "the type library is registered";
        keys.reset(new ClassKeys);
        ASSERT_EQ(keys->result, ERROR_SUCCESS);
        library.reset(new RegisteredTypeLibrary);
        ASSERT_EQ(library->result, S_OK);
    }
    void TearDown() override
    {
        library.reset();
        keys.reset();
        EXPECT_FALSE(ClassesRootKeyExists(kClassKey));
        for (const char* progId : kProgIds)
            EXPECT_FALSE(ClassesRootKeyExists(progId));
        EXPECT_FALSE(ClassesRootKeyExists(kTypeLibKey));
        EXPECT_FALSE(ClassesRootKeyExists(kInterfaceKey));
    }

    std::unique_ptr<ClassKeys> keys;
    std::unique_ptr<RegisteredTypeLibrary> library;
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
