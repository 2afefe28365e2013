#include "module/module_path.h"

#include "module/failure_helpers.h"

namespace {

constexpr HRESULT kNoTranslation = HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);

// Exactly, or not at all: no best-fit character and no default character stands in for one that
// the code page lacks.
HRESULT ToAnsiPath(const wchar_t* widePath, char* path, DWORD* length) noexcept
{
    // UTF-8 holds every character, and refuses both the flag and the question.
    const bool exact = GetACP() == CP_UTF8;
    BOOL substituted = FALSE;
    const int bytes = WideCharToMultiByte(CP_ACP, exact ? 0 : WC_NO_BEST_FIT_CHARS, widePath, -1,
                                          path, MAX_PATH, nullptr, exact ? nullptr : &substituted);
    if (bytes == 0)
        return HresultFromLastError();
    if (substituted)
        return kNoTranslation;
    *length = static_cast<DWORD>(bytes - 1);
    return S_OK;
}

}  // namespace

HRESULT GetModulePath(HINSTANCE module, char* path, DWORD* length) noexcept
{
    *length = 0;
    wchar_t widePath[MAX_PATH];
    const DWORD wideLength = GetModuleFileNameW(module, widePath, MAX_PATH);
    if (wideLength == 0)
        return HresultFromLastError();
    // The buffer is full: the path arrived cut, without its NUL.
    if (wideLength == MAX_PATH)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    const HRESULT hr = ToAnsiPath(widePath, path, length);
    if (hr != kNoTranslation)
        return hr;
    wchar_t shortPath[MAX_PATH];
    const DWORD shortLength = GetShortPathNameW(widePath, shortPath, MAX_PATH);
    if (shortLength == 0 || shortLength >= MAX_PATH)
        return kNoTranslation;
    return ToAnsiPath(shortPath, path, length);
}
