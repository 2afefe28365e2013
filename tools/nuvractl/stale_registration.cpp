#include "tools/nuvractl/stale_registration.h"

#include "tools/nuvractl/paths.h"
#include "tools/nuvractl/registration_take_back.h"
#include "tools/nuvractl/registry_read.h"
#include "tools/nuvractl/registry_removal.h"
#include "tools/nuvractl/served_class.h"
#include "tools/nuvractl/text.h"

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
    for (const std::wstring& key : NuvraKeyPaths()) {
        if (!ClassesKeyExists(key))
            continue;
        const LONG error = RemoveClassesTree(key);
        if (error == ERROR_SUCCESS) {
            report.Ok("removed HKCR\\" + ToUtf8(key));
        } else {
            report.Fail({Outcome::kRegistrationFailed, "removing HKCR\\" + ToUtf8(key) + " failed",
                         HRESULT_FROM_WIN32(error), {}});
            *outcome = Outcome::kRegistrationFailed;
        }
    }
    if (*outcome != Outcome::kSucceeded)
        ReportLeftovers(report);
    return true;
}

