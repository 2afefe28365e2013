/*
 * Turns a class id into a CLSID key path and uses it to look into one registry view or delete from
 * another. Both public functions first have ClassIdText write the braced id into a buffer on their
 * own stack. The probe adds the WOW64 flag that OtherView picks, while the removal opens CLSID
 * without one and so works in the process's default view.
 */
#include "registrar/registry_views.h"

#include "module/failure_helpers.h"
#include "module/text_conversion.h"
#include "registrar/registry_key.h"

#include <cstring>

namespace {

// The class id in braces as registry text; false when it cannot be made.
bool ClassIdText(REFCLSID classId, char (&text)[40])
{
    wchar_t wide[40] = {};
    if (StringFromGUID2(classId, wide, 40) == 0)
        return false;
    ConversionBufferList buffers;
    const char* braced = ConvertToAnsi(wide, buffers);
    if (braced == nullptr || std::strlen(braced) >= sizeof(text))
        return false;
    std::memcpy(text, braced, std::strlen(braced) + 1);
    return true;
}

// The access flag that opens the other view, or 0 when there is none.
REGSAM OtherView()
{
#if defined(_WIN64)
    return KEY_WOW64_32KEY;
#else
    BOOL wow64 = FALSE;
    // A failed query gives 0 just as native 32-bit Windows does, so the probe then answers false
    // without touching the registry.
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64 ? KEY_WOW64_64KEY : 0;
#endif
}

}  // namespace

bool OtherViewRegistersClass(REFCLSID classId)
{
    const REGSAM view = OtherView();
    char braced[40];
    if (view == 0 || !ClassIdText(classId, braced))
        return false;
    static constexpr char kPrefix[] = "CLSID\\";
    static constexpr char kServerKey[] = "\\InprocServer32";
    // A braced id has 38 characters, so the path takes 6 + 38 + 15 bytes and a NUL, 60 of the 63
    // here.
    char path[sizeof(kPrefix) + sizeof(braced) + sizeof(kServerKey)];
    const size_t length = std::strlen(braced);
    std::memcpy(path, kPrefix, sizeof(kPrefix) - 1);
    std::memcpy(path + sizeof(kPrefix) - 1, braced, length);
    std::memcpy(path + sizeof(kPrefix) - 1 + length, kServerKey, sizeof(kServerKey));
    CRegistryKey server;
    return server.Open(HKEY_CLASSES_ROOT, path, KEY_QUERY_VALUE | view) == ERROR_SUCCESS;
}

HRESULT RemoveClassKey(REFCLSID classId)
{
    char braced[40];
    if (!ClassIdText(classId, braced))
        return E_OUTOFMEMORY;
    CRegistryKey classes;
    LONG result = classes.Open(HKEY_CLASSES_ROOT, "CLSID", KEY_READ | KEY_WRITE);
    if (result == ERROR_SUCCESS)
        result = classes.DeleteKeyTree(braced);
    // Covers both a missing CLSID key and a missing class key beneath it, so removal can be
    // repeated.
    if (result == ERROR_FILE_NOT_FOUND)
        return S_OK;
    return HresultFromWin32(static_cast<DWORD>(result));
}
