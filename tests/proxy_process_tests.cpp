// IQelAutoUpdate across processes: a host process serves the update class, this process
// calls it through the DLL's proxy/stub.
#include "common/kernel_handle.h"
#include "common/loaded_dll.h"
#include "common/wide_text.h"
#include "program_run.h"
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
          host(Widen("\"" + LoadedDll::ProgramFolder() + "proxy_host.exe\" " + token))
    {
    }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;
    ~HostProcess() { Stop(); }

    // True once the host serves its class object; false if it ended or did not get there.
    bool WaitUntilServing()
    {
        if (!host.IsStarted())
            return false;
        HANDLE handles[] = {ready.Get(), host.Get()};
        return WaitForMultipleObjects(2, handles, FALSE, kHostReadyLimit) == WAIT_OBJECT_0;
    }

    // Tells the host to stop; its exit code, or -1 if it did not end in time.
    long Stop()
    {
        SetEvent(quit.Get());
        return host.WaitForEnd(kHostReadyLimit);
    }

private:
    std::string token;
    ObjectHandle ready;
    ObjectHandle quit;
    ChildProcess host;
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
