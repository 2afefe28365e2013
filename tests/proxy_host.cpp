// A local server for the cross-process test: serves the update class's class object from
// nuvra.dll under a test class id until it is told to stop. Usage: proxy_host TOKEN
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
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, HostEventName("ready", token).c_str());
    HANDLE quit = OpenEventA(SYNCHRONIZE, FALSE, HostEventName("quit", token).c_str());
    if (ready == nullptr || quit == nullptr)
        return kBadUsage;

    int result = kNoDll;
    LoadedDll dll;
    if (dll.IsLoaded()) {
        IUnknown* classObject = nullptr;
        result = kNoClassObject;
        if (SUCCEEDED(dll.DllGetClassObject(CLSID_QelAutoUpdate, IID_IClassFactory,
                                            reinterpret_cast<void**>(&classObject)))) {
            DWORD cookie = 0;
            result = kNotRegistered;
            if (SUCCEEDED(CoRegisterClassObject(kHostedUpdateClass, classObject,
                                                CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                                &cookie))) {
                // Set only after the registration succeeded, so a client woken by it can activate
                // the class at once; an earlier failure ends the process with the event unset.
                SetEvent(ready);
                // Calls from other processes reach a single-threaded apartment as window messages,
                // so this thread has to pump while it waits.
                PumpMessagesUntil(quit, kHostServeLimit);
                CoRevokeClassObject(cookie);
                result = kServed;
            }
            classObject->Release();
        }
    }
    CloseHandle(quit);
    CloseHandle(ready);
    return result;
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
