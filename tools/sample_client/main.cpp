// sample_client: uses nuvra.dll from its own folder, without registration. The program's
// application manifest (resource RT_MANIFEST 1, made by `nuvractl manifest --client`) depends on
// the assembly nuvra, which nuvra.manifest beside the program describes; COM finds the class,
// its type library and its proxy/stub there instead of in the registry.
#include "interface/qel_auto_update.h"
#include "module/com_ref.h"
#include "resources/nuvra_version.h"
#include "tools/nuvractl/com_apartment.h"
#include "tools/nuvractl/invoke_by_name.h"
#include "tools/nuvractl/paths.h"
#include "tools/nuvractl/report.h"
#include "tools/nuvractl/second_apartment.h"
#include "tools/nuvractl/served_class.h"
#include "tools/nuvractl/text.h"
#include "tools/nuvractl/update_methods.h"

#include <cstdio>
#include <cwchar>

namespace {

const char kUsage[] =
    "usage: sample_client [--version]\n"
    "\n"
    "Uses nuvra.dll from the program's own folder without registration: makes the object by\n"
    "its class id and by both ProgIDs, and calls SetForceUpdateFlag and ExecUpdate through the\n"
    "vtable, by name through IDispatch, and from a second apartment through nuvra.dll's own\n"
    "proxy/stub. nuvra.dll and nuvra.manifest (nuvractl manifest --out nuvra.manifest) must lie\n"
    "beside the program.\n"
    "\n"
    "exit codes:\n"
    "  0  every step held\n"
    "  1  a step failed\n"
    "  2  usage error\n"
    "  3  nuvra's assembly is not in the program's activation context: nuvra.manifest is\n"
    "     missing beside the program, or names another version than the program depends on\n";

std::string ClassName()
{
    return ToUtf8(GuidText(CLSID_QelAutoUpdate));
}

// Windows refuses to start a program whose dependent assembly is missing; other systems start
// it, and the class is then simply not in the program's activation context.
bool AssemblyIsActive(Report& report)
{
    ACTCTX_SECTION_KEYED_DATA found = {};
    found.cbSize = sizeof(found);
    if (!FindActCtxSectionGuid(0, nullptr, ACTIVATION_CONTEXT_SECTION_COM_SERVER_REDIRECTION,
                               &CLSID_QelAutoUpdate, &found)) {
        report.Fail({Outcome::kNotInActivationContext,
                     "class " + ClassName() + " is not in this program's activation context",
                     HRESULT_FROM_WIN32(GetLastError()), {}});
        return false;
    }
    report.Ok("class " + ClassName() + " is in this program's activation context");
    return true;
}

bool MakeByClassId(ComRef<IQelAutoUpdate>& object, Report& report)
{
    const HRESULT hr = CoCreateInstance(CLSID_QelAutoUpdate, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IQelAutoUpdate, object.OutVoid());
    if (FAILED(hr)) {
        report.Fail({Outcome::kAssemblyObjectFailed,
                     "making the object by class id " + ClassName() + " failed", hr, {}});
        return false;
    }
    report.Ok("object made by class id " + ClassName());
    return true;
}

// Asks the class object for IUnknown because COM promises one IUnknown pointer per object: two
// results can then be compared by address, which pointers to other interfaces would not allow.
HRESULT ClassObjectIdentity(REFCLSID classId, ComRef<IUnknown>& identity)
{
    ComRef<IUnknown> classObject;
    const HRESULT hr = CoGetClassObject(classId, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown,
                                        classObject.OutVoid());
    if (FAILED(hr))
        return hr;
    return classObject->QueryInterface(IID_IUnknown, identity.OutVoid());
}

// Under an activation context the class id that a ProgID names may be one made for the process
// alone: what shows that the ProgID leads to nuvra's class is its class object, which is the
// one the class id reaches.
bool MakeByProgId(const wchar_t* progId, Report& report)
{
    const std::string shown = "ProgID " + ToUtf8(progId);
    CLSID named = {};
    ComRef<IUnknown> byProgId, byClassId;
    ComRef<IQelAutoUpdate> object;
    HRESULT hr = CLSIDFromProgID(progId, &named);
    if (SUCCEEDED(hr))
        hr = ClassObjectIdentity(named, byProgId);
    if (SUCCEEDED(hr))
        hr = ClassObjectIdentity(CLSID_QelAutoUpdate, byClassId);
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(named, nullptr, CLSCTX_INPROC_SERVER, IID_IQelAutoUpdate,
                              object.OutVoid());
    if (FAILED(hr)) {
        report.Fail({Outcome::kAssemblyObjectFailed, "making the object by " + shown + " failed", hr,
                     {}});
        return false;
    }
    if (byProgId.Get() != byClassId.Get()) {
        report.Fail({Outcome::kProgIdOfAnotherClass,
                     shown + " leads to another class object than class id " + ClassName(),
                     REGDB_E_CLASSNOTREG, {}});
        return false;
    }
    report.Ok("object made by " + shown + ", whose class object is the one of class id " +
              ClassName());
    return true;
}

bool CallFromAnotherApartment(IQelAutoUpdate* object, Report& report)
{
    std::wstring proxyModule;
    Failure failure;
    if (!CallFromSecondApartment(object, Outcome::kAssemblyProxyStubMissing, &proxyModule,
                                 &failure)) {
        report.Fail(failure);
        return false;
    }
    const std::wstring nuvra = DllBesideProgram();
    if (proxyModule.empty() || !IsSamePath(proxyModule, nuvra)) {
        report.Fail({Outcome::kAssemblyProxyStubMissing,
                     "the call from a second apartment went through a proxy of \"" +
                         ToUtf8(proxyModule) + "\", not of " + ToUtf8(nuvra),
                     E_NOINTERFACE, {}});
        return false;
    }
    report.Ok(std::string(kBothAnswerOk) + "from a second apartment, through nuvra.dll's proxy");
    return true;
}

bool RunSteps(Report& report)
{
    ComRef<IQelAutoUpdate> object;
    ComRef<IDispatch> dispatch;
    return MakeByClassId(object, report) &&
           MakeByProgId(kProgId, report) && MakeByProgId(kIndependentProgId, report) &&
           CallBoth("through the vtable",
                    [&](const UpdateMethod& method) { return (object.Get()->*method.call)(); },
                    Outcome::kAssemblyCallFailed, report) &&
           CallBoth("through IDispatch by name",
                    [&](const UpdateMethod& method) {
                        HRESULT hr = object->QueryInterface(IID_IDispatch, dispatch.OutVoid());
                        return FAILED(hr) ? hr : InvokeByName(dispatch.Get(), method.name);
                    },
                    Outcome::kAssemblyCallFailed, report) &&
           CallFromAnotherApartment(object.Get(), report);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 2 && (std::wcscmp(argv[1], L"--help") == 0 || std::wcscmp(argv[1], L"/?") == 0)) {
        std::fputs(kUsage, stdout);
        return ExitCodeOf(Outcome::kSucceeded);
    }
    if (argc == 2 && std::wcscmp(argv[1], L"--version") == 0) {
        std::fputs("sample_client " NUVRA_VERSION_TEXT "\n", stdout);
        return ExitCodeOf(Outcome::kSucceeded);
    }
    if (argc != 1) {
        std::fprintf(stderr, "sample_client: no arguments are taken but --help and --version\n\n%s", kUsage);
        return ExitCodeOf(Outcome::kUsage);
    }
    Report report(false);
    const ComApartment com;
    if (FAILED(com.result)) {
        report.Fail({Outcome::kComNotStarted, "COM did not start", com.result, {}});
        return ExitCodeOf(Outcome::kFaultsFound);
    }
    if (!AssemblyIsActive(report))
        return ExitCodeOf(Outcome::kNotInActivationContext);
    if (!RunSteps(report))
        return ExitCodeOf(Outcome::kFaultsFound);
    report.Summary("sample_client: every step held");
    return ExitCodeOf(Outcome::kSucceeded);
}
