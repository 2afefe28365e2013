/*
 * Keeps a script run's variables as two parallel arrays of owned copies, ANSI names and wide
 * values, matched by index. AddVariable converts the name and passes both texts to the map, which
 * copies them, so the caller's strings need not outlive the call. Lookups scan from the front, and
 * RemoveAll frees the copies and leaves the map ready to fill again.
 */
#include "registrar/reg_object.h"

#include "module/call_guarded.h"
#include "module/crt_array.h"
#include "module/text_conversion.h"

#include <cstdlib>
#include <cstdint>
#include <cstring>

namespace {

template <class T>
T* CopyText(const T* text, size_t characters)
{
    // Adding 1 for the terminator would wrap to 0 here.
    if (characters == SIZE_MAX)
        return nullptr;
    T* copy = AllocateCrtArray<T>(characters + 1);
    if (copy != nullptr)
        std::memcpy(copy, text, (characters + 1) * sizeof(T));
    return copy;
}

// Grows an array of pointers by one element, the new element null; the old block stays valid
// when the heap refuses.
template <class T>
bool GrowByOne(T**& array, INT32 count)
{
    void* grown = std::realloc(array, (static_cast<size_t>(count) + 1) * sizeof(T*));
    if (grown == nullptr)
        return false;
    array = static_cast<T**>(grown);
    array[count] = nullptr;
    return true;
}

}  // namespace

bool ReplacementMap::AddEntry(const char* name, const wchar_t* value)
{
    if (name == nullptr || value == nullptr)
        return false;
    char* nameCopy = CopyText(name, std::strlen(name));
    wchar_t* valueCopy = CopyText(value, static_cast<size_t>(lstrlenW(value)));
    // If names grows and values does not, count stays, so the spare slot goes unseen and the next
    // call asks for the same size again. The copies are still owned here and are freed; free
    // accepts a null one.
    if (nameCopy == nullptr || valueCopy == nullptr || !GrowByOne(names, count) ||
        !GrowByOne(values, count)) {
        std::free(nameCopy);
        std::free(valueCopy);
        return false;
    }
    names[count] = nameCopy;
    values[count] = valueCopy;
    // Raised last, so an index below count has both its name and its value.
    ++count;
    return true;
}

int ReplacementMap::FindIndex(const char* name) const
{
    for (INT32 i = 0; i < count; ++i) {
        // The comparison ignores case, so Module finds an entry added as MODULE.
        if (lstrcmpiA(names[i], name) == 0)
            return i;
    }
    return -1;
}

const wchar_t* ReplacementMap::FindValue(const char* name) const
{
    const int index = FindIndex(name);
    return index < 0 ? nullptr : values[index];
}

void ReplacementMap::RemoveAll()
{
    for (INT32 i = 0; i < count; ++i) {
        std::free(names[i]);
        std::free(values[i]);
    }
    std::free(names);
    std::free(values);
    // Reset because RemoveAll runs again: the CRegObject destructor calls it, then the map's own
    // destructor does, and the second run must find nothing to free.
    names = nullptr;
    values = nullptr;
    count = 0;
}

HRESULT STDMETHODCALLTYPE CRegObject::QueryInterface(REFIID, void**)
{
    return E_NOTIMPL;
}

ULONG STDMETHODCALLTYPE CRegObject::AddRef()
{
    return 1;
}

ULONG STDMETHODCALLTYPE CRegObject::Release()
{
    return 0;
}

HRESULT STDMETHODCALLTYPE CRegObject::AddVariable(const wchar_t* name, const wchar_t* value)
{
    if (name == nullptr || value == nullptr)
        return E_INVALIDARG;
    return CallGuarded([&] {
        ConversionBufferList buffers;
        const char* ansiName = ConvertToAnsi(name, buffers);
        if (ansiName == nullptr)
            return E_OUTOFMEMORY;
        // Both texts are known to be non-null here, so a false from AddEntry means an allocation
        // failed.
        return replacements.AddEntry(ansiName, value) ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT STDMETHODCALLTYPE CRegObject::ClearVariables()
{
    replacements.RemoveAll();
    return S_OK;
}

CRegObject::~CRegObject()
{
    replacements.RemoveAll();
}
