// A local server for the cross-process test: serves the update class's class object from
// nuvra.dll under a test class id until it is told to stop. Usage: proxy_host TOKEN
#include "common/kernel_handle.h"
#include "common/loaded_dll.h"
#include "common/message_pump.h"
#include "proxy_host_protocol.h"

#include "interface/identifiers.h"

namespace {

// Runs a process that lends out one class object: it opens the two events named after the token,
// loads the DLL, registers the class object under the hosted class id, signals ready and then
// serves until quit is set or the time limit passes. The exit code tells how far it got.
enum HostExit { kServed = 0, kBadUsage = 2, kNoDll = 3, kNoClassObject = 4, kNotRegistered = 5 };

int Serve(const std::string& token)
{
    const ObjectHandle ready(
        OpenEventA(EVENT_MODIFY_STATE, FALSE, HostEventName("ready", token).c_str()));
    const ObjectHandle quit(OpenEventA(SYNCHRONIZE, FALSE, HostEventName("quit", token).c_str()));
    if (!ready.IsOpen() || !quit.IsOpen())
        return kBadUsage;

    LoadedDll dll;
    if (!dll.IsLoaded())
        return kNoDll;
    ComRef<IUnknown> classObject;
    if (FAILED(dll.DllGetClassObject(CLSID_QelAutoUpdate, IID_IClassFactory,
                                     classObject.OutVoid())))
        return kNoClassObject;
    DWORD cookie = 0;
    if (FAILED(CoRegisterClassObject(kHostedUpdateClass, classObject.Get(), CLSCTX_LOCAL_SERVER,
                                     REGCLS_MULTIPLEUSE, &cookie)))
        return kNotRegistered;
    SetEvent(ready.Get());
    PumpMessagesUntil(quit.Get(), kHostServeLimit);
    CoRevokeClassObject(cookie);
    return kServed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return kBadUsage;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int result = Serve(argv[1]);
    CoUninitialize();
    return result;
}
