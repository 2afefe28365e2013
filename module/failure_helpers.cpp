/*
 * Brings arithmetic overflow, C run-time copy errors and Win32 codes to one form, the HRESULT. The
 * noexcept functions report by their result, while CheckedAddOrThrow and the void copy functions
 * throw CModuleException, so their callers need a handler such as CallGuarded further up.
 */
#include "module/failure_helpers.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mbstring.h>

#ifndef STRUNCATE
#define STRUNCATE 80
#endif

void ThrowModuleException(HRESULT hr)
{
    throw CModuleException(hr);
}

HRESULT CheckedMultiply(INT32* out, INT32 a, INT32 b) noexcept
{
    // The 64-bit product cannot overflow: 65536 * 65536 gives 4294967296, which is above
    // INT32_MAX, so the call fails and leaves *out untouched.
    const long long product = static_cast<long long>(a) * static_cast<long long>(b);
    if (product < INT32_MIN || product > INT32_MAX)
        return E_INVALIDARG;
    *out = static_cast<INT32>(product);
    return S_OK;
}

HRESULT CheckedAdd(UINT32* out, UINT32 a, UINT32 b) noexcept
{
    // Compares with the room left, because a + b itself could wrap: a = 0xFFFFFFF0 leaves 0xF, so
    // b = 0x10 is refused.
    if (b > 0xFFFFFFFFu - a)
        return E_INVALIDARG;
    *out = a + b;
    return S_OK;
}

UINT32 CheckedAddOrThrow(UINT32 a, UINT32 b)
{
    UINT32 sum = 0;
    const HRESULT hr = CheckedAdd(&sum, a, b);
    if (FAILED(hr))
        ThrowModuleException(hr);
    return sum;
}

void CheckCopyResult(int error)
{
    switch (error) {
    case 0:
    // A copy cut to fit its destination counts as success.
    case STRUNCATE:
        return;
    case ENOMEM:
        ThrowModuleException(E_OUTOFMEMORY);
    case EINVAL:
    case ERANGE:
        ThrowModuleException(E_INVALIDARG);
    default:
        ThrowModuleException(E_FAIL);
    }
}

void CheckedMemoryCopy(void* destination, size_t destinationSize, const void* source, size_t count)
{
    CheckCopyResult(memcpy_s(destination, destinationSize, source, count));
}

void CheckedStringCopy(char* destination, size_t destinationSize, const char* source)
{
    CheckCopyResult(strcpy_s(destination, destinationSize, source));
}

void CheckedWideStringCopy(wchar_t* destination, size_t destinationSize, const wchar_t* source,
                           size_t count)
{
    CheckCopyResult(wcsncpy_s(destination, destinationSize, source, count));
}

void CheckedMultibyteCopy(unsigned char* destination, size_t destinationSize,
                          const unsigned char* source, size_t count)
{
    CheckCopyResult(_mbsnbcpy_s(destination, destinationSize, source, count));
}

bool CopyWideString(wchar_t* destination, size_t destinationCharacters,
                    const wchar_t* source) noexcept
{
    // The terminator is copied too: three characters take 8 bytes, so a destination of three
    // characters (6 bytes) gets false, not a shortened text.
    const size_t sourceBytes = (static_cast<size_t>(lstrlenW(source)) + 1) * sizeof(wchar_t);
    return memcpy_s(destination, destinationCharacters * sizeof(wchar_t), source, sourceBytes) == 0;
}

HRESULT HresultFromWin32(DWORD code) noexcept
{
    const auto value = static_cast<HRESULT>(code);
    // Zero and values with the top bit set, which are failure HRESULTs already, pass unchanged;
    // code 5 goes on and becomes 0x80070005.
    if (value <= 0)
        return value;
    return static_cast<HRESULT>((code & 0x0000FFFFu) | 0x80070000u);
}

HRESULT HresultFromLastError() noexcept
{
    // Called after a call that failed: one that set no last error has still failed.
    const DWORD code = GetLastError();
    return code == ERROR_SUCCESS ? E_FAIL : HresultFromWin32(code);
}
