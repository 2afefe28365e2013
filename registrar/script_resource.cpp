// Runs registry scripts carried in the module's resources.
#include "registrar/script_resource.h"

#include "module/failure_helpers.h"
#include "module/inline_or_heap_buffer.h"
#include "module/loaded_library.h"
#include "module/module.h"
#include "module/module_path.h"
#include "module/text_conversion.h"
#include "registrar/reg_object.h"
#include "registrar/reg_script_parser.h"
#include "registrar/script_map_entry.h"

#include <cstring>

namespace {

const wchar_t kScriptResourceType[] = L"REGISTRY";
constexpr size_t kEscapedPathCharacters = 2 * MAX_PATH;
constexpr size_t kQuotedPathCharacters = kEscapedPathCharacters + 4;
constexpr UINT32 kFixedTextBytes = 1024;

// The script text with its NUL: a fixed buffer for the usual small script, the heap otherwise.
using ScriptText = InlineOrHeapBuffer<char, kFixedTextBytes>;

bool IsProcessExecutable(HINSTANCE module)
{
    return module == nullptr || module == GetModuleHandleA(nullptr);
}

// Runs the steps that both resource forms share, then hands the registrar, holding every
// variable, and the module's wide path to run. The wide path lives in this frame until run
// returns.
template <class Run>
HRESULT ApplyScriptResource(CComModule& module, const ScriptMapEntry* extra, Run run)
{
    CRegObject registrar;
    // A caller's pairs go first: the earliest value of a name is the one a script sees.
    for (const ScriptMapEntry* pair = extra; pair != nullptr && pair->name != nullptr; ++pair)
        registrar.AddVariable(pair->name, pair->value);
    HRESULT hr = module.AddStandardReplacements(&registrar);
    if (FAILED(hr))
        return hr;

    const HINSTANCE moduleHandle = ModuleBaseRecord.moduleHandle;
    char modulePath[MAX_PATH] = {};
    DWORD length = 0;
    hr = GetModulePath(moduleHandle, modulePath, &length);
    if (FAILED(hr))
        return hr;

    ConversionBufferList buffers;
    const wchar_t* widePath = ConvertToWide(modulePath, buffers);
    if (widePath == nullptr)
        return E_OUTOFMEMORY;

    // The script quotes the path ('%MODULE%'), where a doubled apostrophe reads as one.
    wchar_t escapedPath[kEscapedPathCharacters];
    CopyDoublingQuotes(escapedPath, kEscapedPathCharacters, widePath);
    wchar_t quotedPath[kQuotedPathCharacters];
    const wchar_t* moduleValue = escapedPath;
    if (IsProcessExecutable(moduleHandle)) {
        quotedPath[0] = L'"';
        if (!CopyWideString(quotedPath + 1, kQuotedPathCharacters - 1, escapedPath))
            return E_FAIL;
        const int end = lstrlenW(quotedPath);
        quotedPath[end] = L'"';
        quotedPath[end + 1] = L'\0';
        moduleValue = quotedPath;
    }
    hr = registrar.AddVariable(L"Module", moduleValue);
    if (FAILED(hr))
        return hr;
    hr = registrar.AddVariable(L"Module_Raw", escapedPath);
    if (FAILED(hr))
        return hr;
    return run(registrar, widePath);
}

// Each serves both modes: the wide names become the ANSI ones that the resource functions take.
// A null text converts to null, so it is answered like a conversion the heap had no room for.
HRESULT RunScriptResourceById(CRegObject& registrar, const wchar_t* modulePath, UINT id,
                              const wchar_t* type, BOOL registering)
{
    ConversionBufferList buffers;
    const char* ansiType = ConvertToAnsi(type, buffers);
    if (ansiType == nullptr)
        return E_OUTOFMEMORY;
    return registrar.RunScriptResource(modulePath, MAKEINTRESOURCEA(id & 0xFFFF), ansiType,
                                       registering);
}

HRESULT RunScriptResourceByName(CRegObject& registrar, const wchar_t* modulePath,
                                const wchar_t* name, const wchar_t* type, BOOL registering)
{
    if (name == nullptr || type == nullptr)
        return E_INVALIDARG;
    ConversionBufferList buffers;
    const char* ansiName = ConvertToAnsi(name, buffers);
    const char* ansiType = ConvertToAnsi(type, buffers);
    if (ansiName == nullptr || ansiType == nullptr)
        return E_OUTOFMEMORY;
    return registrar.RunScriptResource(modulePath, ansiName, ansiType, registering);
}

}  // namespace

void CopyDoublingQuotes(wchar_t* destination, size_t capacity, const wchar_t* source)
{
    if (capacity == 0)
        return;
    size_t used = 0;
    while (used < capacity - 1 && *source != L'\0') {
        const wchar_t character = *source++;
        destination[used++] = character;
        if (character == L'\'' && used < capacity - 1)
            destination[used++] = L'\'';
    }
    destination[used] = L'\0';
}

HRESULT CComModule::ApplyScriptResourceById(UINT id, BOOL registering,
                                            const ScriptMapEntry* extra)
{
    return ApplyScriptResource(*this, extra, [&](CRegObject& registrar, const wchar_t* path) {
        if (registering)
            return registrar.RegisterScriptResourceById(path, id, kScriptResourceType);
        return registrar.UnregisterScriptResourceById(path, id, kScriptResourceType);
    });
}

HRESULT CComModule::ApplyScriptResourceByName(LPCSTR name, BOOL registering,
                                              const ScriptMapEntry* extra)
{
    return ApplyScriptResource(*this, extra, [&](CRegObject& registrar, const wchar_t* path) {
        if (name == nullptr)
            return E_OUTOFMEMORY;
        ConversionBufferList buffers;
        const wchar_t* wideName = ConvertToWide(name, buffers);
        if (wideName == nullptr)
            return E_OUTOFMEMORY;
        if (registering)
            return registrar.RegisterScriptResourceByName(path, wideName, kScriptResourceType);
        return registrar.UnregisterScriptResourceByName(path, wideName, kScriptResourceType);
    });
}

HRESULT CRegObject::RegisterScriptResourceById(const wchar_t* modulePath, UINT id,
                                               const wchar_t* type)
{
    return RunScriptResourceById(*this, modulePath, id, type, TRUE);
}

HRESULT CRegObject::UnregisterScriptResourceById(const wchar_t* modulePath, UINT id,
                                                 const wchar_t* type)
{
    return RunScriptResourceById(*this, modulePath, id, type, FALSE);
}

HRESULT CRegObject::RegisterScriptResourceByName(const wchar_t* modulePath, const wchar_t* name,
                                                 const wchar_t* type)
{
    return RunScriptResourceByName(*this, modulePath, name, type, TRUE);
}

HRESULT CRegObject::UnregisterScriptResourceByName(const wchar_t* modulePath, const wchar_t* name,
                                                   const wchar_t* type)
{
    return RunScriptResourceByName(*this, modulePath, name, type, FALSE);
}

HRESULT CRegObject::RunScriptResource(const wchar_t* modulePath, const char* resource,
                                      const char* type, BOOL registering)
{
    ConversionBufferList buffers;
    const char* ansiPath = ConvertToAnsi(modulePath, buffers);  // null for a null path too
    if (ansiPath == nullptr)
        return E_OUTOFMEMORY;

    // The module file mapped as data: a second mapping beside the running image, never executed.
    const LoadedLibrary library(ansiPath, LOAD_LIBRARY_AS_DATAFILE);
    if (!library.IsLoaded())
        return HresultFromLastError();
    HRSRC found = FindResourceA(library.Get(), resource, type);
    if (found == nullptr)
        return HresultFromLastError();
    HGLOBAL loaded = LoadResource(library.Get(), found);
    if (loaded == nullptr)
        return HresultFromLastError();
    const DWORD size = SizeofResource(library.Get(), found);
    UINT32 textBytes = 0;
    if (FAILED(CheckedAdd(&textBytes, size, 1)))
        return E_OUTOFMEMORY;

    ScriptText scriptText(textBytes);
    char* text = scriptText.Get();
    if (text == nullptr)
        return E_OUTOFMEMORY;
    if (size != 0)
        std::memcpy(text, LockResource(loaded), size);
    text[size] = '\0';  // the stored script carries no NUL of its own

    CRegScriptParser parser(this);
    return parser.RunScript(text, registering);
}
