// The registry facts of check, in the order a client meets them.
#include "tools/nuvractl/check.h"

#include "tools/nuvractl/paths.h"
#include "tools/nuvractl/registry_read.h"
#include "tools/nuvractl/served_class.h"
#include "tools/nuvractl/server_library.h"
#include "tools/nuvractl/text.h"
#include "tools/nuvractl/type_library_file.h"

#include "module/com_ref.h"

namespace {

// Case is ignored because registry text may be written either way: "apartment" equals "Apartment",
// and a class id in small letters equals the same id in capitals.
bool SameText(const std::wstring& a, const std::wstring& b)
{
    return lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

// The path is relative to HKCR, so messages put "HKCR\" in front of it themselves.
std::wstring ClassKey(const CLSID& classId)
{
    return L"CLSID\\" + GuidText(classId);
}

void CheckClassKey(CheckContext& context, Report& report)
{
    const std::wstring classKey = ClassKey(CLSID_QelAutoUpdate);
    const std::string shownKey = "HKCR\\" + ToUtf8(classKey);
    if (!ClassesKeyExists(classKey)) {
        report.Fail({Outcome::kClassNotRegistered, "class QelAutoUpdate is not registered: no " + shownKey, REGDB_E_CLASSNOTREG, {}});
        if (ClassesKeyExistsInOtherView(classKey))
            report.Warn(Outcome::kOnlyInOtherView, std::string("the class is registered in the ") + kOtherViewName +
                            " registry view only");
        return;
    }
    context.classRegistered = true;
    std::wstring value;
    if (ReadClassesString(classKey + L"\\InprocServer32", nullptr, &value))
        context.serverPath = ServerFileAsLoaderFinds(value);
    if (context.serverPath.empty()) {
        if (IsBareFileName(value))
            report.Fail({Outcome::kChangedEntry,
                         shownKey + "\\InprocServer32 = " + ToUtf8(value) +
                             " names no folder, and neither the system folders nor PATH hold it: "
                             "only a client whose own folder holds it loads it",
                         HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), {}});
        else
            report.Fail({Outcome::kChangedEntry, shownKey + "\\InprocServer32 names no server file",
                         REGDB_E_INVALIDVALUE, {}});
        return;
    }
    context.serverValue = value;
    report.Ok("class " + shownKey + ": InprocServer32 = " + ToUtf8(context.serverValue));
}

// How the loader came from the value to the file, when it is not the value itself.
std::string HowFound(const CheckContext& context)
{
    if (context.serverPath == context.serverValue)
        return std::string();
    // front() needs a value that is not empty. CheckServerFile ensures this by returning before it
    // calls here when serverPath is empty, as it is after CheckClassKey has cleared the value.
    if (context.serverValue.front() == L'"')
        return " (the value is quoted; the loader reads it without the quotes)";
    // For example, the value nuvra.dll found as C:\Windows\SysWOW64\nuvra.dll gives "the loader's
    // search finds nuvra.dll there".
    return " (the loader's search finds " + ToUtf8(context.serverValue) + " there)";
}

void CheckServerFile(CheckContext& context, Report& report)
{
    if (!context.givenPath.empty() && IsFolder(context.givenPath))
        report.Fail(FolderFailure(context.givenPath));
    else if (!context.givenPath.empty() && !FileExists(context.givenPath))
        report.Fail({Outcome::kNoSuchFile, ToUtf8(context.givenPath) + " does not exist",
                    HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), {}});
    if (context.serverPath.empty())
        return;
    if (!FileExists(context.serverPath)) {
        report.Fail({Outcome::kServerFileGone, "the registered server file " + ToUtf8(context.serverPath) +
                        " does not exist",
                    HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), {}});
        return;
    }
    context.serverFileThere = true;
    if (context.givenPath.empty()) {
        report.Ok("server file " + ToUtf8(context.serverPath) + " exists" + HowFound(context));
    } else if (IsSamePath(context.givenPath, context.serverPath)) {
        report.Ok("server file " + ToUtf8(context.serverPath) + " exists and is the one given" +
                  HowFound(context));
    } else {
        report.Fail({Outcome::kOtherServer, "the class is registered to " + ToUtf8(context.serverPath) + ", not to " +
                        ToUtf8(context.givenPath),
                    REGDB_E_INVALIDVALUE, {}});
    }
}

void CheckThreadingModel(const CheckContext& context, Report& report)
{
    if (!context.classRegistered)
        return;
    std::wstring model;
    const bool present = ReadClassesString(ClassKey(CLSID_QelAutoUpdate) + L"\\InprocServer32",
                                           L"ThreadingModel", &model);
    if (present && SameText(model, kThreadingModel)) {
        report.Ok("ThreadingModel = " + ToUtf8(model));
        return;
    }
    report.Fail({Outcome::kChangedEntry, present ? "ThreadingModel is " + ToUtf8(model) + ", not Apartment"
                        : "InprocServer32 has no ThreadingModel, which means a single-threaded "
                          "server",
                REGDB_E_INVALIDVALUE, {}});
}

void CheckProgIds(Report& report)
{
    const std::wstring classId = GuidText(CLSID_QelAutoUpdate);
    for (const wchar_t* progId : {kProgId, kIndependentProgId}) {
        std::wstring target;
        if (!ReadClassesString(std::wstring(progId) + L"\\CLSID", nullptr, &target))
            report.Fail({Outcome::kClassNotRegistered, "ProgID " + ToUtf8(progId) + " is not registered", CO_E_CLASSSTRING, {}});
        else if (!SameText(target, classId))
            report.Fail({Outcome::kChangedEntry, "ProgID " + ToUtf8(progId) + " points at " + ToUtf8(target) +
                            ", not at " + ToUtf8(classId),
                        REGDB_E_INVALIDVALUE, {}});
        else
            report.Ok("ProgID " + ToUtf8(progId) + " -> " + ToUtf8(classId));
    }
}

// This platform's entry is absent. A 64-bit lookup falls back to the win32 entry, the 32-bit
// build's: its clients then load that library, which is reported, never taken for this build's.
void CheckOtherPlatformLibrary(const LibraryIdentity& library, const std::string& name,
                               HRESULT notRegistered, CheckContext& context, Report& report)
{
    LibraryIdentity other = library;
    other.platform = kOtherLibraryPlatform;
    std::wstring otherPath;
    if (FAILED(RegisteredTypeLibraryPath(other, &otherPath))) {
        report.Fail({Outcome::kTypeLibraryNotRegistered, name + " is not registered", notRegistered, {}});
        return;
    }
    const std::string entry = name + " is not registered for " + PlatformName(library.platform) +
                              ": only the " + PlatformName(other.platform) + " entry, the other build's, is there (" +
                              ToUtf8(WithoutLongPathPrefix(otherPath)) + ")";
    ComRef<ITypeLib> loaded;
    const HRESULT hr =
        LoadRegTypeLib(library.guid, library.majorVersion, library.minorVersion, 0, loaded.Out());
    if (FAILED(hr)) {
        report.Fail({Outcome::kTypeLibraryNotRegistered, entry + ", and this platform's LoadRegTypeLib does not load it", hr, {}});
        return;
    }
    context.typeLibraryLoads = true;
    report.Warn(Outcome::kOtherPlatformTypeLibrary, entry + "; this platform's LoadRegTypeLib loads it in its place");
}

void CheckTypeLibrary(CheckContext& context, Report& report)
{
    LibraryIdentity library;
    library.guid = LIBID_NUVRALib;
    library.majorVersion = kLibraryMajorVersion;
    library.minorVersion = kLibraryMinorVersion;
    const std::string name = "type library " + LibraryName(library);

    std::wstring recorded;
    HRESULT hr = RegisteredTypeLibraryPath(library, &recorded);
    if (FAILED(hr)) {
        CheckOtherPlatformLibrary(library, name, hr, context, report);
        return;
    }
    // Recorded as registered, possibly with the "\\?\" of a long path.
    const std::wstring path = WithoutLongPathPrefix(recorded);
    if (!FileExists(path)) {
        report.Fail({Outcome::kTypeLibraryFileGone, name + " is registered to " + ToUtf8(path) + ", which does not exist",
                    HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), {}});
        return;
    }
    ComRef<ITypeLib> loaded;
    hr = LoadRegTypeLib(library.guid, library.majorVersion, library.minorVersion, 0, loaded.Out());
    if (FAILED(hr)) {
        report.Fail({Outcome::kTypeLibraryDoesNotLoad, name + " is registered to " + ToUtf8(path) + ", and LoadRegTypeLib fails", hr, {}});
        return;
    }
    context.typeLibraryLoads = true;
    report.Ok(name + " registered: " + ToUtf8(path) + "; LoadRegTypeLib loads it");
    if (!context.serverPath.empty() && !IsSamePath(path, context.serverPath))
        report.Warn(Outcome::kOtherTypeLibraryFile, name + " is registered from " + ToUtf8(path) + ", the server from " +
                        ToUtf8(context.serverPath));
}

void CheckProxyStubServer(Report& report)
{
    const std::string proxyClass = ToUtf8(GuidText(ProxyStubClassId()));
    std::wstring proxyPath;
    if (!ReadClassesString(ClassKey(ProxyStubClassId()) + L"\\InprocServer32", nullptr,
                           &proxyPath)) {
        report.Fail({Outcome::kInterfaceNotRegistered, "the proxy/stub class " + proxyClass + " is not registered",
                    REGDB_E_CLASSNOTREG, {}});
        return;
    }
    if (!FileExists(proxyPath)) {
        report.Fail({Outcome::kServerFileGone, "the proxy/stub's server file " + ToUtf8(proxyPath) + " does not exist",
                    HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), {}});
        return;
    }
    report.Ok("interface IQelAutoUpdate is marshalled by nuvra.dll's proxy/stub " + proxyClass +
              " in " + ToUtf8(proxyPath));
}

void CheckInterface(const CheckContext& context, Report& report)
{
    const std::wstring interfaceKey = L"Interface\\" + GuidText(IID_IQelAutoUpdate);
    std::wstring proxyClass;
    if (!ReadClassesString(interfaceKey + L"\\ProxyStubClsid32", nullptr, &proxyClass)) {
        report.Fail({Outcome::kInterfaceNotRegistered, "interface IQelAutoUpdate is not registered: no HKCR\\" +
                        ToUtf8(interfaceKey) + "\\ProxyStubClsid32",
                    REGDB_E_IIDNOTREG, {}});
        return;
    }
    if (SameText(proxyClass, GuidText(ProxyStubClassId()))) {
        CheckProxyStubServer(report);
    } else if (!SameText(proxyClass, GuidText(kTypeLibraryMarshaler))) {
        report.Fail({Outcome::kChangedEntry, "interface IQelAutoUpdate is marshalled by an unknown proxy/stub " +
                        ToUtf8(proxyClass),
                    REGDB_E_INVALIDVALUE, {}});
    } else if (context.typeLibraryLoads) {
        report.Warn(Outcome::kMarshalerTookOver, "interface IQelAutoUpdate is marshalled by the type-library marshaler, not "
                    "by nuvra.dll's proxy/stub");
    } else {
        report.Fail({Outcome::kMarshalerWithoutLibrary, "interface IQelAutoUpdate is handed to the type-library marshaler, which "
                    "cannot marshal it without the type library",
                    TYPE_E_LIBNOTREGISTERED, {}});
    }
}

}  // namespace

// The order matters: CheckClassKey fills the server path that CheckServerFile and CheckTypeLibrary
// read, and CheckTypeLibrary sets the flag that CheckInterface reads. No failure ends the
// sequence. With the class key missing, for example, the threading check stays silent, while
// ProgIDs, type library and interface are still reported.
void CheckRegistration(CheckContext& context, Report& report)
{
    CheckClassKey(context, report);
    CheckServerFile(context, report);
    CheckThreadingModel(context, report);
    CheckProgIds(report);
    CheckTypeLibrary(context, report);
    CheckInterface(context, report);
}
