// The module's exception, checked arithmetic and copies, and Win32-to-HRESULT mapping.
#pragma once

#include "platform/windows_api.h"

#include <cstddef>

// Carries one HRESULT; thrown by value, and deliberately without a base class.
class CModuleException {
public:
    explicit CModuleException(HRESULT result) noexcept : hr(result) {}
    HRESULT hr;
};

[[noreturn]] void ThrowModuleException(HRESULT hr);

HRESULT CheckedMultiply(INT32* out, INT32 a, INT32 b) noexcept;
HRESULT CheckedAdd(UINT32* out, UINT32 a, UINT32 b) noexcept;
UINT32 CheckedAddOrThrow(UINT32 a, UINT32 b);

// Maps a run-time copy function's error number: 0 and STRUNCATE return, anything else throws.
void CheckCopyResult(int error);

void CheckedMemoryCopy(void* destination, size_t destinationSize, const void* source, size_t count);
void CheckedStringCopy(char* destination, size_t destinationSize, const char* source);
void CheckedWideStringCopy(wchar_t* destination, size_t destinationSize, const wchar_t* source,
                           size_t count);
void CheckedMultibyteCopy(unsigned char* destination, size_t destinationSize,
                          const unsigned char* source, size_t count);

bool CopyWideString(wchar_t* destination, size_t destinationCharacters,
                    const wchar_t* source) noexcept;

HRESULT HresultFromWin32(DWORD code) noexcept;
// For the moment after a call failed: E_FAIL when the call set no last error.
HRESULT HresultFromLastError() noexcept;

// Inline, as four word comparisons: the class-object path compares on every call, and an
// out-of-line or byte-wise comparison (what a size-optimised build makes of memcmp, or of a
// memcpy into words) costs as much as the rest of that path. The words are read through a type
// that may alias the GUID's fields.
__attribute__((always_inline)) inline bool IsSameGuid(const GUID& a, const GUID& b) noexcept
{
    using GuidWord = UINT32 __attribute__((may_alias));
    static_assert(sizeof(GUID) == 4 * sizeof(GuidWord), "a GUID is four words");
    const auto* left = reinterpret_cast<const GuidWord*>(&a);
    const auto* right = reinterpret_cast<const GuidWord*>(&b);
    return ((left[0] ^ right[0]) | (left[1] ^ right[1]) | (left[2] ^ right[2]) |
            (left[3] ^ right[3])) == 0;
}
