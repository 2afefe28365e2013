#include "registrar/type_library_registration.h"

#include "module/com_ref.h"
#include "module/failure_helpers.h"
#include "module/lent_type_blocks.h"
#include "module/module_path.h"
#include "module/scoped_bstr.h"
#include "module/text_conversion.h"

namespace {

// Room for the module path (at most 260 bytes) plus an index or the ".tlb" ending.
constexpr size_t kPathBufferBytes = MAX_PATH + 10;
constexpr size_t kHelpDirectoryCharacters = MAX_PATH;
const char kTypeLibraryEnding[] = ".tlb";

// The last '.' after the last '\', or the end of the path: a dot in a folder name is no ending.
char* FindExtension(char* path)
{
    char* extension = nullptr;
    char* position = path;
    while (*position != '\0') {
        if (*position == '.')
            extension = position;
        else if (*position == '\\')
            extension = nullptr;
        position = CharNextA(position);
    }
    return extension != nullptr ? extension : position;
}

// Cuts the help file's text just behind its last separator, which stays.
void KeepDirectoryPart(wchar_t* text)
{
    wchar_t* end = text;
    for (wchar_t* position = text; *position != L'\0'; ++position) {
        if (*position == L'\\' || *position == L'/' || *position == L':')
            end = position + 1;
    }
    *end = L'\0';
}

// The module's type library and the path it came from, held for one registration call.
struct ModuleTypeLibrary {
    HRESULT Load(HINSTANCE module, const wchar_t* index)
    {
        return LoadModuleTypeLibrary(module, index, path.Out(), library.Out());
    }

    ComRef<ITypeLib> library;
    ScopedBstr path;
};

}  // namespace

HRESULT LoadModuleTypeLibrary(HINSTANCE module, const wchar_t* index, BSTR* path,
                              ITypeLib** library)
{
    if (path == nullptr || library == nullptr)
        return E_POINTER;
    *path = nullptr;
    *library = nullptr;
    ConversionBufferList buffers;

    char modulePath[kPathBufferBytes] = {};
    DWORD length = 0;
    HRESULT hr = GetModulePath(module, modulePath, &length);
    if (FAILED(hr))
        return hr;
    char* extension = FindExtension(modulePath);

    if (index != nullptr) {
        const char* ansiIndex = ConvertToAnsi(index, buffers);
        if (ansiIndex == nullptr)
            return E_OUTOFMEMORY;
        UINT32 total = 0;
        if (FAILED(CheckedAdd(&total, length, static_cast<UINT32>(lstrlenA(ansiIndex)))) ||
            total >= kPathBufferBytes)
            return E_FAIL;
        CheckedStringCopy(modulePath + length, kPathBufferBytes - length, ansiIndex);
    }

    const wchar_t* widePath = ConvertToWide(modulePath, buffers);
    if (widePath == nullptr)
        return E_OUTOFMEMORY;
    hr = LoadTypeLib(widePath, library);
    if (FAILED(hr)) {
        const size_t stemLength = static_cast<size_t>(extension - modulePath);
        if (stemLength + sizeof(kTypeLibraryEnding) > MAX_PATH)
            return E_FAIL;
        // Also drops an appended index.
        CheckedMemoryCopy(extension, kPathBufferBytes - stemLength, kTypeLibraryEnding,
                          sizeof(kTypeLibraryEnding));
        widePath = ConvertToWide(modulePath, buffers);
        if (widePath == nullptr)
            return E_OUTOFMEMORY;
        hr = LoadTypeLib(widePath, library);
        if (FAILED(hr))
            return hr;
    }
    *path = SysAllocString(widePath);
    if (*path == nullptr)
        return E_OUTOFMEMORY;  // the library stays with the caller, who releases it
    return hr;
}

HRESULT RegisterModuleTypeLibrary(HINSTANCE module, const wchar_t* index)
{
    ModuleTypeLibrary loaded;
    const HRESULT hr = loaded.Load(module, index);
    if (FAILED(hr))
        return hr;
    ITypeLib* library = loaded.library.Get();

    ScopedBstr helpFile;
    wchar_t helpDirectory[kHelpDirectoryCharacters] = {};
    const wchar_t* directory = nullptr;
    const HRESULT documented =
        library->GetDocumentation(-1, nullptr, nullptr, nullptr, helpFile.Out());
    if (SUCCEEDED(documented)) {
        const UINT helpLength = helpFile.Length();
        // A help file that cannot leave room for the terminating NUL is refused as an argument
        // rather than cut to some other folder.
        if (helpLength >= kHelpDirectoryCharacters)
            return E_INVALIDARG;
        if (helpFile.Get() != nullptr)
            CheckedWideStringCopy(helpDirectory, kHelpDirectoryCharacters, helpFile.Get(),
                                  helpLength);
        helpDirectory[kHelpDirectoryCharacters - 1] = L'\0';
        KeepDirectoryPart(helpDirectory);
        directory = helpDirectory;
    }
    return RegisterTypeLib(library, loaded.path.Get(), const_cast<wchar_t*>(directory));
}

HRESULT UnregisterModuleTypeLibrary(HINSTANCE module, const wchar_t* index)
{
    ModuleTypeLibrary loaded;
    const HRESULT hr = loaded.Load(module, index);
    if (FAILED(hr))
        return hr;
    ScopedLibAttr attributes(loaded.library.Get());
    if (FAILED(attributes.result))
        return attributes.result;
    return UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum,
                             attributes->wMinorVerNum, attributes->lcid, attributes->syskind);
}
