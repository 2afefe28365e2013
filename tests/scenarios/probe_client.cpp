// probe_client: a C++ client as the scenario test's oracle. Makes the update control by its
// version-independent ProgID and by its class id, and through each calls both methods through
// the vtable, by name through IDispatch and from a second apartment through the registered
// proxy/stub, as any client of the registered server does. Prints
// one line: "probe BITS: progid=R clsid=R", each R "ok" or the first failing step with its
// HRESULT. Exit codes: 0 both ways held, 1 a way failed, 2 usage.
#include "interface/qel_auto_update.h"
#include "module/com_ref.h"
#include "tools/nuvractl/com_apartment.h"
#include "tools/nuvractl/invoke_by_name.h"
#include "tools/nuvractl/second_apartment.h"
#include "tools/nuvractl/update_methods.h"

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string FailedStep(const char* step, HRESULT hr)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%s:0x%08lX", step, static_cast<unsigned long>(hr));
    return text;
}

// Both methods through the vtable, then by name: "ok" or the failing step.
std::string CallBoth(IQelAutoUpdate* object)
{
    for (const UpdateMethod& method : kUpdateMethods) {
        const HRESULT hr = (object->*method.call)();
        if (hr != S_OK)
            return FailedStep("vtable", hr);
    }
    ComRef<IDispatch> dispatch;
    HRESULT hr = object->QueryInterface(IID_IDispatch, dispatch.OutVoid());
    if (FAILED(hr))
        return FailedStep("idispatch", hr);
    for (const UpdateMethod& method : kUpdateMethods) {
        hr = InvokeByName(dispatch.Get(), method.name);
        if (hr != S_OK)
            return FailedStep("byname", hr);
    }
    std::wstring proxyModule;
    Failure failure;
    if (!CallFromSecondApartment(object, Outcome::kFaultsFound, &proxyModule, &failure))
        return FailedStep("apartment", failure.hr);
    return "ok";
}

std::string MakeAndCall(const CLSID& classId)
{
    ComRef<IQelAutoUpdate> object;
    const HRESULT hr = CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IQelAutoUpdate, object.OutVoid());
    if (FAILED(hr))
        return FailedStep("create", hr);
    return CallBoth(object.Get());
}

std::string ByProgId()
{
    CLSID named = {};
    const HRESULT hr = CLSIDFromProgID(L"Nuvra.QelAutoUpdate", &named);
    if (FAILED(hr))
        return FailedStep("progid", hr);
    if (!IsEqualCLSID(named, CLSID_QelAutoUpdate))
        return FailedStep("progid-names-another-class", REGDB_E_CLASSNOTREG);
    return MakeAndCall(named);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc > 1) {
        const bool help = std::wcscmp(argv[1], L"--help") == 0 || std::wcscmp(argv[1], L"-h") == 0;
        std::fputs("usage: probe_client\n"
                   "Makes Nuvra.QelAutoUpdate by ProgID and by class id and calls both methods\n"
                   "through the vtable, by name and from a second apartment; one line of results.\n"
                   "exit codes: 0 both ways held, 1 a way failed, 2 usage\n",
                   help ? stdout : stderr);
        return help ? 0 : 2;
    }
    const ComApartment apartment;
    if (FAILED(apartment.result)) {
        std::printf("probe %u: %s\n", static_cast<unsigned>(sizeof(void*) * 8),
                    FailedStep("coinitialize", apartment.result).c_str());
        return 1;
    }
    const std::string progId = ByProgId();
    const std::string classId = MakeAndCall(CLSID_QelAutoUpdate);
    std::printf("probe %u: progid=%s clsid=%s\n", static_cast<unsigned>(sizeof(void*) * 8),
                progId.c_str(), classId.c_str());
    return progId == "ok" && classId == "ok" ? 0 : 1;
}
