// IQelAutoUpdate across processes: a host process serves the update class, this process
// calls it through the DLL's proxy/stub.
#include "common/loaded_dll.h"
#include "proxy_host_protocol.h"

#include "interface/qel_auto_update.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The host process and the events that pace it; the host is told to stop and waited for
// (bounded) when this goes out of scope.
class HostProcess {
public:
    HostProcess()
        : token(std::to_string(GetCurrentProcessId())),
          ready(CreateEventA(nullptr, TRUE, FALSE, HostEventName("ready", token).c_str())),
          quit(CreateEventA(nullptr, TRUE, FALSE, HostEventName("quit", token).c_str())),
          process{}
    {
        std::string command = "\"" + LoadedDll::ProgramFolder() + "proxy_host.exe\" " + token;
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process))
            process = {};
    }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;
    ~HostProcess()
    {
        Stop();
        if (process.hProcess != nullptr) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        CloseHandle(quit);
        CloseHandle(ready);
    }

    // True once the host serves its class object; false if it ended or did not get there.
    bool WaitUntilServing()
    {
        if (process.hProcess == nullptr)
            return false;
        HANDLE handles[] = {ready, process.hProcess};
        return WaitForMultipleObjects(2, handles, FALSE, kHostReadyLimit) == WAIT_OBJECT_0;
    }

    // Tells the host to stop; its exit code, or -1 if it did not end in time.
    long Stop()
    {
        SetEvent(quit);
        if (process.hProcess == nullptr)
            return -1;
        if (WaitForSingleObject(process.hProcess, kHostReadyLimit) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 1);
            return -1;
        }
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        return static_cast<long>(code);
    }

private:
    std::string token;
    HANDLE ready;
    HANDLE quit;
    PROCESS_INFORMATION process;
};

class CrossProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        ASSERT_TRUE(dll.IsLoaded());
        ASSERT_EQ(dll.DllRegisterServer(), S_OK);
    }
    void TearDown() override
    {
        dll.DllUnregisterServer();
        CoUninitialize();
    }

    LoadedDll dll;
};

TEST_F(CrossProcess, BothMethodsReturnOkThroughTheProxy)
{
    HostProcess host;
    ASSERT_TRUE(host.WaitUntilServing());

    ComRef<IQelAutoUpdate> proxy;
    ASSERT_EQ(CoCreateInstance(kHostedUpdateClass, nullptr, CLSCTX_LOCAL_SERVER,
                               IID_IQelAutoUpdate, proxy.OutVoid()),
              S_OK);
    EXPECT_TRUE(dll.Contains(*reinterpret_cast<void**>(proxy.Get())));
    EXPECT_EQ(proxy->SetForceUpdateFlag(), S_OK);
    EXPECT_EQ(proxy->ExecUpdate(), S_OK);
    proxy.Close();

    EXPECT_EQ(host.Stop(), 0);
}

}  // namespace
