#include "module/module_path.h"

#include "module/failure_helpers.h"

HRESULT GetModulePath(HINSTANCE module, char* path, DWORD* length) noexcept
{
    *length = GetModuleFileNameA(module, path, MAX_PATH);
    if (*length == 0)
        return HresultFromLastError();
    if (*length == MAX_PATH)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    return S_OK;
}
