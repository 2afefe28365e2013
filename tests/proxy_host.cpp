// A local server for the cross-process test: serves the update class's class object from
// nuvra.dll under a test class id until it is told to stop. Usage: proxy_host TOKEN
#include "proxy_host_protocol.h"

#include "interface/identifiers.h"

namespace {

enum HostExit { kServed = 0, kBadUsage = 2, kNoDll = 3, kNoClassObject = 4, kNotRegistered = 5 };

using GetClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);

std::string ProgramFolder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

// Serves incoming calls, which reach this single-threaded apartment as window messages.
void ServeUntil(HANDLE quit)
{
    const DWORD started = GetTickCount();
    while (GetTickCount() - started < kHostServeLimit) {
        if (MsgWaitForMultipleObjects(1, &quit, FALSE, 1000, QS_ALLINPUT) == WAIT_OBJECT_0)
            return;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

int Serve(const std::string& token)
{
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, HostEventName("ready", token).c_str());
    HANDLE quit = OpenEventA(SYNCHRONIZE, FALSE, HostEventName("quit", token).c_str());
    if (ready == nullptr || quit == nullptr)
        return kBadUsage;

    int result = kNoDll;
    HMODULE dll = LoadLibraryA((ProgramFolder() + "nuvra.dll").c_str());
    if (dll != nullptr) {
        auto getClassObject = reinterpret_cast<GetClassObjectFunction>(
            reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
        IUnknown* classObject = nullptr;
        result = kNoClassObject;
        if (getClassObject != nullptr &&
            SUCCEEDED(getClassObject(CLSID_QelAutoUpdate, IID_IClassFactory,
                                     reinterpret_cast<void**>(&classObject)))) {
            DWORD cookie = 0;
            result = kNotRegistered;
            if (SUCCEEDED(CoRegisterClassObject(kHostedUpdateClass, classObject,
                                                CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                                &cookie))) {
                SetEvent(ready);
                ServeUntil(quit);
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
