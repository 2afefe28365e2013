/*
 * Loads an interface's type information from the registered type library on first use and answers
 * automation calls through it. Callers first test the atomic pointers without a lock; if something
 * is missing, LoadTypeInfo takes the module's data lock and LoadLocked tests again, so that one
 * thread does the loading. The type information is published before the name cache, so calls still
 * work when the cache cannot be built. Cleanup, registered with the module during the load,
 * releases both.
 */
#include "update_control/type_info_holder.h"

#include "module/com_ref.h"
#include "module/critical_section.h"
#include "module/module.h"
#include "update_control/com_allocator.h"
#include "update_control/type_info_blocks.h"

#include <cwchar>

namespace {

// COM guarantees a stable pointer per object for IUnknown alone, so other interface pointers
// cannot be compared directly. A failed query counts as a different object.
bool IsSameObject(IUnknown* first, IUnknown* second)
{
    ComRef<IUnknown> firstIdentity;
    ComRef<IUnknown> secondIdentity;
    if (FAILED(first->QueryInterface(IID_IUnknown, firstIdentity.OutVoid())) ||
        FAILED(second->QueryInterface(IID_IUnknown, secondIdentity.OutVoid())))
        return false;
    return firstIdentity.Get() == secondIdentity.Get();
}

// From the objects' heap; count is a function count, a 16-bit value, so the size cannot overflow.
NameCacheEntry* AllocateNameCache(INT32 count)
{
    void* memory = CComAllocator::Allocate(static_cast<size_t>(count) * sizeof(NameCacheEntry));
    if (memory == nullptr)
        return nullptr;
    auto* entries = static_cast<NameCacheEntry*>(memory);
    // The memory arrives uninitialised. Every entry gets a null name first, so an entry whose
    // description fails can still be searched and passed to SysFreeString.
    for (INT32 index = 0; index < count; ++index)
        entries[index] = {nullptr, 0, DISPID_UNKNOWN};
    return entries;
}

// Fills an entry from the function's description; a step that fails leaves the entry unnamed.
void NameEntryFromFunction(ITypeInfo* info, UINT index, NameCacheEntry& entry)
{
    ScopedFuncDesc desc(info, index);
    if (FAILED(desc.result))
        return;
    BSTR name = nullptr;
    if (SUCCEEDED(info->GetDocumentation(desc->memid, &name, nullptr, nullptr, nullptr))) {
        // The entry takes over the BSTR, which Cleanup frees later.
        entry.name = name;
        entry.length = static_cast<INT32>(SysStringLen(name));
        entry.dispid = desc->memid;
    }
}

}  // namespace

bool CComTypeInfoHolder::IsReady() const
{
    return typeInfo.load(std::memory_order_acquire) != nullptr &&
           nameCache.load(std::memory_order_acquire) != nullptr;
}

ITypeInfo* CComTypeInfoHolder::ReadyTypeInfo(LCID locale, HRESULT* loadResult)
{
    if (!IsReady())
        *loadResult = LoadTypeInfo(locale);
    // Read again whatever the load returned: if just the cache failed, the pointer is set and the
    // caller goes on despite the failure code. The pointer is lent without an added reference.
    return typeInfo.load(std::memory_order_acquire);
}

HRESULT CComTypeInfoHolder::GetTypeInfo(UINT, LCID locale, ITypeInfo** out)
{
    // Every index is served as index 0: the holder describes one interface.
    if (out == nullptr)
        return E_POINTER;
    HRESULT hr = S_OK;
    // Tests the type information alone, so a missing cache does not send this call to the lock.
    if (typeInfo.load(std::memory_order_acquire) == nullptr)
        hr = LoadTypeInfo(locale);
    ITypeInfo* info = typeInfo.load(std::memory_order_acquire);
    *out = info;
    if (info == nullptr)
        return hr;
    // A failed name cache build does not concern a caller that asked for the type information.
    info->AddRef();
    return S_OK;
}

HRESULT CComTypeInfoHolder::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids)
{
    HRESULT hr = S_OK;
    ITypeInfo* info = ReadyTypeInfo(locale, &hr);
    if (info == nullptr)
        return hr;
    // The type information reads both arrays without checking them: a null one is refused here.
    if (names == nullptr || ids == nullptr)
        return E_POINTER;
    // The cache holds function names, not parameter names, so it serves single-name requests. A
    // miss is no error: the type information is asked next.
    if (count == 1 && names[0] != nullptr && FindCachedName(names[0], &ids[0]))
        return S_OK;
    return info->GetIDsOfNames(names, count, ids);
}

HRESULT CComTypeInfoHolder::Invoke(IDispatch* instance, DISPID member, REFIID, LCID locale,
                                   WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError)
{
    HRESULT hr = S_OK;
    ITypeInfo* info = ReadyTypeInfo(locale, &hr);
    if (info == nullptr)
        return hr;
    return info->Invoke(instance, member, flags, params, result, exception, argError);
}

// The comparison is exact and case-sensitive: a cached ExecUpdate, length 10, does not match
// execupdate, which is left to the type information's own lookup. Equal lengths are required
// first, so wmemcmp stays within both strings.
bool CComTypeInfoHolder::FindCachedName(const OLECHAR* name, DISPID* id) const
{
    const NameCacheEntry* entries = nameCache.load(std::memory_order_acquire);
    if (entries == nullptr)
        return false;
    const size_t length = std::wcslen(name);
    // Searches from the last function to the first; nameCount 3 gives indexes 2, 1, 0. The acquire
    // load above makes the count written before the cache was published visible here.
    for (INT32 index = nameCount - 1; index >= 0; --index) {
        const NameCacheEntry& entry = entries[index];
        if (entry.name == nullptr || static_cast<size_t>(entry.length) != length)
            continue;
        if (std::wmemcmp(entry.name, name, length) == 0) {
            *id = entry.dispid;
            return true;
        }
    }
    return false;
}

HRESULT CComTypeInfoHolder::LoadTypeInfo(LCID locale)
{
    if (IsReady())
        return S_OK;
    CComModule* module = CurrentModule;
    if (module == nullptr || !module->IsDataLockReady())
        return E_OUTOFMEMORY;
    // Another thread may finish the load while this one waits, hence the fresh tests in
    // LoadLocked.
    ScopedLock lock(&module->dataLock);
    return LoadLocked(locale);
}

HRESULT CComTypeInfoHolder::LoadLocked(LCID locale)
{
    HRESULT hr = S_OK;
    if (typeInfo.load(std::memory_order_acquire) == nullptr) {
        ComRef<ITypeLib> library;
        // The locale counts only here: once the type information is kept, calls with other locales
        // share it until Cleanup.
        hr = LoadRegTypeLib(*libraryId, majorVersion, minorVersion, locale, library.Out());
        if (FAILED(hr))
            return hr;
        ComRef<ITypeInfo> received;
        hr = library->GetTypeInfoOfGuid(*interfaceId, received.Out());
        if (FAILED(hr))
            return hr;

        // Only type information that the module's stop will release is kept: without its
        // clean-up the reference would outlive the module. The load is then a failed one.
        hr = AddCleanup(&CComTypeInfoHolder::Cleanup, this);
        if (FAILED(hr))
            return hr;
        ITypeInfo* kept = KeptTypeInfo(received.Get());
        typeInfo.store(kept, std::memory_order_release);
    }
    ITypeInfo* info = typeInfo.load(std::memory_order_acquire);
    // Also reached when an earlier call kept the type information but got no cache; then only the
    // cache is tried again.
    if (nameCache.load(std::memory_order_acquire) == nullptr)
        hr = BuildNameCache(info);
    return hr;
}

// Returns a pointer carrying one reference, which the holder owns. The AddRef covers the paths
// that keep the received pointer; on replacement that reference is given back, and the one from
// QueryInterface takes its place.
ITypeInfo* CComTypeInfoHolder::KeptTypeInfo(ITypeInfo* received)
{
    received->AddRef();
    ComRef<ITypeInfo2> extended;
    if (FAILED(received->QueryInterface(IID_ITypeInfo2, extended.OutVoid())) ||
        IsSameObject(extended.Get(), received))
        return received;
    // The extended interface belongs to another object: keep that object's ITypeInfo.
    ITypeInfo* replacement = nullptr;
    if (FAILED(extended->QueryInterface(IID_ITypeInfo, reinterpret_cast<void**>(&replacement))))
        return received;
    received->Release();
    return replacement;
}

// Runs under the data lock when called from LoadLocked. An interface without functions publishes
// no cache, and its names are resolved by the type information.
HRESULT CComTypeInfoHolder::BuildNameCache(ITypeInfo* info)
{
    ScopedTypeAttr attr(info);
    if (FAILED(attr.result))
        return S_OK;  // no cache; the next call that finds none tries again
    const INT32 count = attr->cFuncs;
    nameCount = count;
    if (count <= 0)
        return S_OK;
    NameCacheEntry* entries = AllocateNameCache(count);
    if (entries == nullptr)
        return E_OUTOFMEMORY;
    for (INT32 index = 0; index < count; ++index)
        NameEntryFromFunction(info, static_cast<UINT>(index), entries[index]);
    // Published last, after the count and every entry are written, because readers search the
    // array without the lock.
    nameCache.store(entries, std::memory_order_release);
    return S_OK;
}

void WINAPI CComTypeInfoHolder::Cleanup(void* argument)
{
    auto* holder = static_cast<CComTypeInfoHolder*>(argument);
    // Exchanging each pointer for null before releasing it means a repeated call finds nothing to
    // free, and a later load can start afresh.
    if (ITypeInfo* info = holder->typeInfo.exchange(nullptr))
        info->Release();
    if (NameCacheEntry* entries = holder->nameCache.exchange(nullptr)) {
        // The names are freed before the array that holds them; SysFreeString accepts the null of
        // an unnamed entry.
        for (INT32 index = 0; index < holder->nameCount; ++index)
            SysFreeString(entries[index].name);
        CComAllocator::Free(entries);
    }
}
