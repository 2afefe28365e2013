/*
 * Renders an HRESULT as its hexadecimal code followed by words. DescribeHresult formats the code,
 * and Words looks for a text first in the system's message tables, then in kCodeNames, and ends
 * with a fixed phrase, so the words are never missing.
 */
#include "tools/nuvractl/hresult_text.h"

#include "tools/nuvractl/text.h"

#include <cstdio>

namespace {

// One row of the fallback table. words points to a string literal, so nothing has to be freed.
struct CodeName {
    HRESULT code;
    const char* words;
};

// The codes that registering and using a COM server returns, for systems whose message tables
// lack them.
const CodeName kCodeNames[] = {
    {E_ACCESSDENIED, "E_ACCESSDENIED: access is denied"},
    {E_FAIL, "E_FAIL: unspecified failure"},
    {E_NOINTERFACE, "E_NOINTERFACE: the object does not offer the interface"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY: out of memory"},
    {E_UNEXPECTED, "E_UNEXPECTED: unexpected failure"},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG: the class is not registered"},
    {REGDB_E_IIDNOTREG, "REGDB_E_IIDNOTREG: the interface is not registered"},
    {REGDB_E_READREGDB, "REGDB_E_READREGDB: the registry could not be read"},
    {REGDB_E_WRITEREGDB, "REGDB_E_WRITEREGDB: the registry could not be written"},
    {REGDB_E_INVALIDVALUE, "REGDB_E_INVALIDVALUE: a registry value is not what it should be"},
    {CO_E_CLASSSTRING, "CO_E_CLASSSTRING: the ProgID or class id is not registered"},
    {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND: the server DLL was not found"},
    {CO_E_ERRORINDLL, "CO_E_ERRORINDLL: the server file is not a loadable DLL"},
    {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED: COM is not initialized"},
    {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE: the DLL does not serve the class"},
    {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION: the class cannot be aggregated"},
    {SELFREG_E_CLASS, "SELFREG_E_CLASS: the class could not be registered"},
    {SELFREG_E_TYPELIB, "SELFREG_E_TYPELIB: the type library could not be registered"},
    {TYPE_E_REGISTRYACCESS, "TYPE_E_REGISTRYACCESS: the system registry could not be opened"},
    {TYPE_E_LIBNOTREGISTERED, "TYPE_E_LIBNOTREGISTERED: the type library is not registered"},
    {TYPE_E_CANTLOADLIBRARY, "TYPE_E_CANTLOADLIBRARY: the type library could not be loaded"},
    {TYPE_E_INVDATAREAD, "TYPE_E_INVDATAREAD: the type library could not be read"},
    {TYPE_E_ELEMENTNOTFOUND, "TYPE_E_ELEMENTNOTFOUND: no such element in the type library"},
    {DISP_E_UNKNOWNNAME, "DISP_E_UNKNOWNNAME: the object has no member of that name"},
    {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND: member not found"},
    {RPC_E_WRONG_THREAD, "RPC_E_WRONG_THREAD: the interface belongs to another apartment"},
    {RPC_E_TIMEOUT, "RPC_E_TIMEOUT: the call timed out"},
    {HRESULT_FROM_WIN32(ERROR_SXS_KEY_NOT_FOUND),
     "ERROR_SXS_KEY_NOT_FOUND: the activation context has no such entry"},
};

// Empty when the system has no text for the code, which Words takes as the sign to look further.
// With inserts ignored, a placeholder such as %1 comes back as it stands: "%1 is not a valid Win32
// application." becomes "the file is not a valid Win32 application."
std::string SystemText(DWORD code)
{
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
    // the pointer passed, hence the cast of &text. The buffer is this function's to release with
    // LocalFree, after the copy into words.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr)
        return std::string();
    std::wstring words(text, length);
    LocalFree(text);
    // System messages end in a line break, which would split the report's line; the closing full
    // stop stays.
    while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' || words.back() == L' '))
        words.pop_back();
    // Inserts are ignored, and the one that some texts carry is always the file.
    for (size_t insert = words.find(L"%1"); insert != std::wstring::npos;
         insert = words.find(L"%1"))
        words.replace(insert, 2, L"the file");
    return ToUtf8(words);
}

// Asks for the full code first. For 0x8007007E without a text it asks again with the low 16 bits,
// 126; codes of other facilities get no second try, because their low bits are not Win32 errors.
std::string Words(HRESULT hr)
{
    std::string words = SystemText(static_cast<DWORD>(hr));
    // Some systems know a Win32 error's text only by its plain code.
    if (words.empty() && HRESULT_FACILITY(hr) == FACILITY_WIN32)
        words = SystemText(HRESULT_CODE(hr));
    if (!words.empty())
        return words;
    // Reached only when the system had no words, so the system's own message takes precedence over
    // a row for the same code.
    for (const CodeName& name : kCodeNames) {
        if (name.code == hr)
            return name.words;
    }
    return "a code without a description";
}

}  // namespace

std::string DescribeHresult(HRESULT hr)
{
    char code[16] = {};
    // The cast matches %lX and keeps the bits of a negative value: E_FAIL prints as 0x80004005.
    // That is ten characters and the terminator, within the 16 of the buffer.
    std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(hr));
    return std::string(code) + " " + Words(hr);
}
