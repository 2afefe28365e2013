// Makes nuvra's QelAutoUpdate object by ProgID and by class id and calls both of its methods
// through the vtable and by name through IDispatch; one line a step, exit code 0 when every
// step held and 1 when one failed (its HRESULT in hex).
#include <nuvra.h>

#include <cstdio>

#ifndef CLIENT_MODE
#define CLIENT_MODE "registered"
#endif

namespace {

int failures = 0;

bool Step(HRESULT hr, const char* what)
{
    if (FAILED(hr)) {
        std::printf("FAIL %s: 0x%08lX\n", what, static_cast<unsigned long>(hr));
        ++failures;
        return false;
    }
    std::printf("ok   %s\n", what);
    return true;
}

void CallByName(IDispatch* object, const wchar_t* name, const char* what)
{
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 0;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (SUCCEEDED(hr)) {
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        VARIANT result;
        VariantInit(&result);
        hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result,
                            nullptr, nullptr);
        VariantClear(&result);
    }
    Step(hr, what);
}

void Use(IQelAutoUpdate* object, const char* how)
{
    std::printf("-- made %s\n", how);
    Step(object->SetForceUpdateFlag(), "SetForceUpdateFlag through the vtable");
    Step(object->ExecUpdate(), "ExecUpdate through the vtable");
    CallByName(object, L"SetForceUpdateFlag", "SetForceUpdateFlag by name");
    CallByName(object, L"ExecUpdate", "ExecUpdate by name");
}

void Make(REFCLSID classId, const char* how)
{
    IQelAutoUpdate* object = nullptr;
    if (Step(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IQelAutoUpdate),
                              reinterpret_cast<void**>(&object)),
             how)) {
        Use(object, how);
        object->Release();
    }
}

}  // namespace

int main()
{
    std::printf("nuvra client (%s), built against nuvra %s\n", CLIENT_MODE, NUVRA_VERSION_STRING);
    if (!Step(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), "CoInitializeEx"))
        return 1;
    Make(__uuidof(QelAutoUpdate), "the object by class id");
    CLSID byProgId = {};
    if (Step(CLSIDFromProgID(L"Nuvra.QelAutoUpdate", &byProgId),
             "class of ProgID Nuvra.QelAutoUpdate"))
        Make(byProgId, "the object by ProgID Nuvra.QelAutoUpdate");
    CoUninitialize();
    std::printf(failures == 0 ? "client: every step held\n" : "client: %d steps failed\n", failures);
    return failures == 0 ? 0 : 1;
}
