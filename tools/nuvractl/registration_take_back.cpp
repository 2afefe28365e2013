#include "tools/nuvractl/registration_take_back.h"

#include "tools/nuvractl/paths.h"
#include "tools/nuvractl/registry_read.h"
#include "tools/nuvractl/registry_removal.h"
#include "tools/nuvractl/text.h"

namespace {

std::string Join(const std::vector<std::wstring>& items)
{
    std::string joined;
    for (const std::wstring& item : items)
        joined += (joined.empty() ? "" : ", ") + ToUtf8(item);
    return joined;
}

}  // namespace

RegistryBefore NoteRegistryBefore(const std::wstring& path)
{
    RegistryBefore before;
    // Only absent keys are kept. If the ProgID was there and the class key was not, the list holds
    // the class key alone and the ProgID is never deleted.
    for (const std::wstring& key : NuvraKeyPaths()) {
        if (!ClassesKeyExists(key))
            before.absentKeys.push_back(key);
    }
    // When the file's library cannot be read, both flags stay false, and TakeBack neither warns
    // about a library nor unregisters one.
    before.libraryRead = SUCCEEDED(ReadTypeLibraryOf(path, &before.library));
    if (before.libraryRead)
        before.libraryWasRegistered = SUCCEEDED(
            RegisteredTypeLibraryPath(before.library, &before.libraryPathBefore));
    return before;
}

void TakeBack(const RegistryBefore& before, bool libraryRegistered, const std::wstring& path,
              Report& report)
{
    // A registration that was there before is another's: it stays, and the report says where
    // this call pointed it.
    const std::wstring previous = WithoutLongPathPrefix(before.libraryPathBefore);
    if (libraryRegistered && before.libraryWasRegistered && !IsSamePath(previous, path))
        report.Warn(Outcome::kLibraryWasElsewhere,
                    "type library " + LibraryName(before.library) + " was registered from " +
                        ToUtf8(previous) + " before this call, which registered it from " +
                        ToUtf8(path),
                    ToUtf8(previous));
    if (libraryRegistered && before.libraryRead && !before.libraryWasRegistered) {
        const HRESULT hr = UnregisterTypeLibrary(before.library);
        if (SUCCEEDED(hr))
            report.Ok("took back type library " + LibraryName(before.library) +
                      ", which this call had registered");
        else
            report.Fail({Outcome::kRegistrationFailed,
                         "type library " + LibraryName(before.library) +
                             " is left registered: removing it again failed",
                         hr, {}});
    }
    for (const std::wstring& key : before.absentKeys) {
        if (!ClassesKeyExists(key))
            continue;
        const LONG error = RemoveClassesTree(key);
        if (error == ERROR_SUCCESS)
            report.Ok("took back HKCR\\" + ToUtf8(key) + ", which this call had written");
        else
            report.Fail({Outcome::kRegistrationFailed,
                         "HKCR\\" + ToUtf8(key) + " is left: removing it again failed",
                         HRESULT_FROM_WIN32(error), {}});
    }
}

void ReportLeftovers(Report& report)
{
    const std::vector<std::wstring> left = NuvraKeysPresent();
    if (left.empty())
        report.Ok("no key of nuvra.dll is left in the registry");
    else
        report.Warn(Outcome::kKeysLeft, "left in the registry: " + Join(left));
}

