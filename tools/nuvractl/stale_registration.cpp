#include "tools/nuvractl/stale_registration.h"

#include "tools/nuvractl/paths.h"
#include "tools/nuvractl/registration_take_back.h"
#include "tools/nuvractl/registry_read.h"
#include "tools/nuvractl/registry_removal.h"
#include "tools/nuvractl/served_class.h"
#include "tools/nuvractl/text.h"

namespace {

void RemoveKey(const std::wstring& key, Report& report, Outcome* outcome)
{
    const LONG error = RemoveClassesTree(key);
    if (error == ERROR_SUCCESS) {
        report.Ok("removed HKCR\\" + ToUtf8(key));
        return;
    }
    report.Fail({Outcome::kRegistrationFailed, "removing HKCR\\" + ToUtf8(key) + " failed",
                 HRESULT_FROM_WIN32(error), {}});
    *outcome = Outcome::kRegistrationFailed;
}

void RemoveOwnLibraryEntries(Report& report, Outcome* outcome)
{
    const std::string libraryKey = "HKCR\\TypeLib\\" + ToUtf8(GuidText(LIBID_NUVRALib));
    const PlatformEntriesRemoval removal = RemoveOwnTypeLibraryEntries();
    for (const std::wstring& entry : removal.removed)
        report.Ok("removed HKCR\\" + ToUtf8(entry));
    if (removal.error != ERROR_SUCCESS) {
        report.Fail({Outcome::kRegistrationFailed,
                     "removing the type library's entries below " + libraryKey + " failed",
                     HRESULT_FROM_WIN32(removal.error), {}});
        *outcome = Outcome::kRegistrationFailed;
    } else if (removal.otherEntriesRemain) {
        report.Ok("kept " + libraryKey + ": it still registers the library for another platform");
    } else {
        report.Ok("removed " + libraryKey);
    }
}

}  // namespace

std::wstring RegisteredServer()
{
    std::wstring server;
    ReadClassesString(L"CLSID\\" + GuidText(CLSID_QelAutoUpdate) + L"\\InprocServer32", nullptr,
                      &server);
    return ServerFileAsLoaderFinds(server);
}

bool RemoveStaleRegistration(const std::wstring& path, Report& report, Outcome* outcome)
{
    const std::vector<std::wstring> present = NuvraKeysPresent();
    if (present.empty())
        return false;
    const std::wstring server = RegisteredServer();
    if (!server.empty() && FileExists(server))
        return false;  // the registration is another file's, which is there
    report.Ok(ToUtf8(path) + " is gone, and so is the registered server file" +
              (server.empty() ? std::string() : " " + ToUtf8(server)) +
              ": removing nuvra.dll's keys by their fixed identifiers");
    *outcome = Outcome::kSucceeded;
    // The ProgIDs and the type library's key are shared by both registry views: while the other
    // architecture's build still registers the class, they stay for it, as the DLL's own
    // unregistration leaves them.
    const bool otherViewServes = ClassesKeyExistsInOtherView(
        L"CLSID\\" + GuidText(CLSID_QelAutoUpdate) + L"\\InprocServer32");
    const std::wstring libraryKey = L"TypeLib\\" + GuidText(LIBID_NUVRALib);
    for (const std::wstring& key : NuvraKeyPaths()) {
        if (!ClassesKeyExists(key))
            continue;
        if (key == libraryKey) {
            RemoveOwnLibraryEntries(report, outcome);
            continue;
        }
        if (otherViewServes && (key == kProgId || key == kIndependentProgId)) {
            report.Ok("kept HKCR\\" + ToUtf8(key) + ": the " + kOtherViewName +
                      " view still registers the class, whose clients need it");
            continue;
        }
        RemoveKey(key, report, outcome);
    }
    if (*outcome != Outcome::kSucceeded)
        ReportLeftovers(report);
    return true;
}

