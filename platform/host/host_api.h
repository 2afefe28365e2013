// The host build's stand-in for the Windows SDK: the types, constants and functions that the
// registrar and the text helpers use, with the semantics they rely on. The registry lives in
// memory (platform/host/host_registry.h adds what a test or a tool needs beyond the API).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>

// Types
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using INT32 = std::int32_t;
using UINT32 = std::uint32_t;
using UINT = unsigned int;
using BOOL = int;
using CHAR = char;
using WCHAR = wchar_t;
using OLECHAR = wchar_t;
using VARTYPE = std::uint16_t;
using HRESULT = std::int32_t;
using LCID = DWORD;
using REGSAM = DWORD;
using SIZE_T = std::size_t;
using ULONG_PTR = std::uintptr_t;
using PULONG_PTR = ULONG_PTR*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using PVOID = void*;
using VOID = void;

// Left incomplete on purpose of type checking: HKEY and HINSTANCE point to different structs, so
// passing one where the other is expected does not compile.
struct HKEY__;
using HKEY = HKEY__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    void* lpSecurityDescriptor;
    BOOL bInheritHandle;
};

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using REFIID = const IID&;

// Five DWORDs and 128 characters make 20 + 128 = 148 bytes, the size that ChooseConversionCodePage
// asserts. The caller stores that size in dwOSVersionInfoSize before it calls GetVersionExA.
struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};

#define WINAPI
#define STDMETHODCALLTYPE

extern const IID IID_IUnknown;

// The order of the three virtual functions is the COM binary layout, so nothing may be put before
// or between them.
class IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    // Protected and not virtual: a virtual destructor would add entries to the function table, and
    // an object must not be deleted through an interface pointer, because Release governs its
    // lifetime.
    ~IUnknown() = default;
};

// Constants
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
// Counts the terminator, so a path in a buffer of this size has at most 259 characters.
constexpr int MAX_PATH = 260;

constexpr HRESULT S_OK = 0;
// A success code although it is not zero: SUCCEEDED(S_FALSE) holds, so a comparison with S_OK is
// the stricter test.
constexpr HRESULT S_FALSE = 1;
// The failure codes have the top bit set and do not fit a signed 32-bit literal; the cast turns
// them negative, which is what SUCCEEDED and FAILED test.
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
// VarUI4FromStr answers this for text that is not a number in form, and DISP_E_OVERFLOW for a
// well-formed number outside 0 to 4294967295.
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr int FACILITY_WIN32 = 7;
constexpr int SEVERITY_ERROR = 1;
constexpr int HRESULT_CODE(HRESULT hr) { return hr & 0xFFFF; }
// The shift of a negative code copies the sign into the upper bits, and the mask removes them:
// 0x80070057 becomes 0xFFFF8007, then 7, which is FACILITY_WIN32.
constexpr int HRESULT_FACILITY(HRESULT hr) { return (hr >> 16) & 0x1FFF; }
// The shift alone yields -1 for a failure; the mask makes it 1, equal to SEVERITY_ERROR.
constexpr int HRESULT_SEVERITY(HRESULT hr) { return (hr >> 31) & 1; }
// Zero stays S_OK, and a value with the top bit set passes through unchanged, so converting twice
// does no harm. ERROR_ACCESS_DENIED, 5, becomes 0x80070005. Only the low 16 bits of a positive
// code survive.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD code)
{
    return static_cast<HRESULT>(code) <= 0 ? static_cast<HRESULT>(code)
                                           : static_cast<HRESULT>((code & 0xFFFFu) | 0x80070000u);
}

// The Win32 error codes the registry answers with.
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_OUTOFMEMORY = 14;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
// ConvertToAnsi measures the text and tries again only when GetLastError gives this code; after
// any other failure it returns null.
constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_BADKEY = 1010;
constexpr LONG ERROR_KEY_DELETED = 1018;
constexpr LONG ERROR_NO_UNICODE_TRANSLATION = 1113;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM DELETE = 0x00010000;
constexpr REGSAM READ_CONTROL = 0x00020000;
constexpr REGSAM WRITE_DAC = 0x00040000;
constexpr REGSAM WRITE_OWNER = 0x00080000;
// Comes to 0x20019, and KEY_WRITE to 0x20006; they share only READ_CONTROL.
constexpr REGSAM KEY_READ = READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
constexpr REGSAM KEY_WRITE = READ_CONTROL | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
// The four standard rights from DELETE to WRITE_OWNER (0xF0000) and the six key rights (0x3F). The
// two KEY_WOW64 flags are not among them and must be added separately.
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// The predefined roots carry the values that a 32-bit Windows process sees.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
// The roots are macros because a reinterpret_cast from an integer to a pointer cannot initialise a
// constexpr variable.
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u)))
#define HKEY_PERFORMANCE_DATA (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000004u)))
#define HKEY_CURRENT_CONFIG (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000005u)))
#define HKEY_DYN_DATA (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000006u)))

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_UI4 = 19;
constexpr VARTYPE VT_BSTR = 8;
// A flag to be combined with a type, not a type of its own: VT_BYREF | VT_UI1 is 0x4011.
constexpr VARTYPE VT_BYREF = 0x4000;

constexpr UINT CP_ACP = 0;
constexpr UINT CP_THREAD_ACP = 3;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
// The answer is decimal text, not a number. LocaleAnsiCodePage builds the value digit by digit:
// "932" gives 9, 93, 932.
constexpr DWORD LOCALE_IDEFAULTANSICODEPAGE = 0x1004;

// Registry (ANSI): an in-memory tree below the predefined roots.
LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* className,
                     DWORD options, REGSAM access, SECURITY_ATTRIBUTES* security,
                     HKEY* result, DWORD* disposition);
LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);
LONG RegCloseKey(HKEY key);
LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type,
                    const BYTE* data, DWORD size);
LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size);
// The size is a signed LONG here, whereas RegQueryValueExA takes a DWORD, so one variable cannot
// serve both calls.
LONG RegQueryValueA(HKEY key, const char* subKey, char* data, LONG* size);
LONG RegDeleteValueA(HKEY key, const char* valueName);
LONG RegDeleteKeyA(HKEY key, const char* subKey);
LONG RegDeleteTreeA(HKEY key, const char* subKey);
LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved,
                   char* className, DWORD* classLength, FILETIME* written);
LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved,
                   DWORD* type, BYTE* data, DWORD* size);
LONG RegQueryInfoKeyA(HKEY key, char* className, DWORD* classLength, DWORD* reserved,
                      DWORD* subKeys, DWORD* longestSubKey, DWORD* longestClass, DWORD* values,
                      DWORD* longestValueName, DWORD* longestValue, DWORD* securityBytes,
                      FILETIME* written);
LONG RegOverridePredefKey(HKEY predefined, HKEY target);

// Text: the ANSI code page is 932 when LC_ALL names a Japanese locale, else 1252.
UINT GetACP();
// The low ten bits are the primary language: CurrencySign masks 0x0411 with 0x3FF, gets 0x11 and
// so chooses the yen sign.
LCID GetThreadLocale();
int GetLocaleInfoA(LCID locale, DWORD type, char* data, int size);
BOOL IsDBCSLeadByte(BYTE byte);
char* CharNextA(const char* current);
// Leaves out the terminator, so the conversions add one before they size a buffer: three
// characters need 4 * 2 = 8 bytes in ConvertToAnsi.
int lstrlenA(const char* text);
int lstrlenW(const wchar_t* text);
int lstrcmpiA(const char* a, const char* b);
// A byte count of -1 means the text runs to its terminator, which is then converted too. The
// capacity is in wide characters, hence the division by kWideBytes in ConvertToWide. Zero means
// failure.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int bytes, wchar_t* wide,
                        int characters);
// With a capacity of 0 nothing is written and the bytes needed are returned, which AnsiBytesNeeded
// relies on.
int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* wide, int characters,
                        char* text, int bytes, const char* defaultCharacter,
                        BOOL* usedDefault);
// Locale 0 stands for the thread's locale, and the flags are ignored. Halves round to even: "2.5"
// gives 2 and "3.5" gives 4. "-1" overflows, but "-0.4" rounds to 0 and is accepted, and "-&H1F"
// gives 31 because a based number ignores its sign. On failure *out keeps its old value.
HRESULT VarUI4FromStr(const OLECHAR* text, LCID locale, ULONG flags, ULONG* out);

// COM task memory.
void* CoTaskMemAlloc(SIZE_T bytes);
// A null block makes this a plain allocation, and a size of 0 is raised to 1. When it returns null
// the old block is still allocated, so the caller must keep the old pointer until the result is
// checked.
void* CoTaskMemRealloc(void* block, SIZE_T bytes);
void CoTaskMemFree(void* block);

// The little of the system that the conversions ask.
BOOL GetVersionExA(OSVERSIONINFOA* version);
// Read it directly after the call that failed, as ConvertToAnsi does, since a later call may
// replace the code.
DWORD GetLastError();
void* InterlockedExchangePointer(void* volatile* target, void* value);

#ifndef _WIN32
// The bounded copies of the Windows C run time; 0 or an errno value, as there.
int memcpy_s(void* destination, size_t destinationSize, const void* source, size_t count);
int strcpy_s(char* destination, size_t destinationSize, const char* source);
// The destination size is in wide characters and includes the terminator, while the count limits
// the characters taken from the source.
int wcsncpy_s(wchar_t* destination, size_t destinationSize, const wchar_t* source, size_t count);
int _mbsnbcpy_s(unsigned char* destination, size_t destinationSize, const unsigned char* source,
                size_t count);
#endif
