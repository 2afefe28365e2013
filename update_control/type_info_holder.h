// The type information behind IDispatchImpl: loaded once per module from the registered type
// library, with a cache of member names, and handed the automation calls of every object.
#pragma once

#include "module/com_ref.h"
#include "platform/windows_api.h"

#include <atomic>
#include <cstddef>

struct NameCacheEntry {
    BSTR name;      // owned; null when the name could not be obtained
    INT32 length;   // in UTF-16 code units; 0 without a name
    DISPID dispid;  // DISPID_UNKNOWN without a name
};
#if defined(_WIN64)
static_assert(sizeof(NameCacheEntry) == 16, "a 64-bit pointer and two 32-bit fields");
#else
static_assert(sizeof(NameCacheEntry) == 12, "three 32-bit fields");
#endif
static_assert(std::atomic<ITypeInfo*>::is_always_lock_free &&
                  sizeof(std::atomic<ITypeInfo*>) == sizeof(ITypeInfo*),
              "the published pointers are plain pointer-wide words");

// An aggregate so that each IDispatchImpl instantiation's holder is constant-initialised and
// usable by static objects. Readers test typeInfo and nameCache without a lock; both are written
// once under dataLock, the cache pointer last.
class CComTypeInfoHolder {
public:
    const GUID* interfaceId;
    const GUID* libraryId;
    WORD majorVersion;
    WORD minorVersion;
    std::atomic<ITypeInfo*> typeInfo;  // one reference owned while set
    LONG reserved;                     // left at 0
    std::atomic<NameCacheEntry*> nameCache;
    INT32 nameCount;

    HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** out);
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids);
    HRESULT Invoke(IDispatch* instance, DISPID member, REFIID riid, LCID locale, WORD flags,
                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError);

    HRESULT LoadTypeInfo(LCID locale);
    HRESULT BuildNameCache(ITypeInfo* info);
    // The type information to keep for one received from the library, with its own reference.
    static ComRef<ITypeInfo> KeptTypeInfo(ITypeInfo* received);
    static void WINAPI Cleanup(void* holder);

private:
    bool IsReady() const;
    // For the calls that want the name cache too: loads what is missing and lends the held type
    // information (no reference of the caller's own), or fails with it null.
    HRESULT ReadyTypeInfo(LCID locale, ITypeInfo** info);
    HRESULT LoadLocked(LCID locale);
    bool FindCachedName(const OLECHAR* name, DISPID* id) const;
};
// Eight fields in their order, the two versions sharing one word.
#if defined(_WIN64)
static_assert(offsetof(CComTypeInfoHolder, libraryId) == 8 &&
                  offsetof(CComTypeInfoHolder, majorVersion) == 16 &&
                  offsetof(CComTypeInfoHolder, minorVersion) == 18 &&
                  offsetof(CComTypeInfoHolder, typeInfo) == 24 &&
                  offsetof(CComTypeInfoHolder, reserved) == 32 &&
                  offsetof(CComTypeInfoHolder, nameCache) == 40 &&
                  offsetof(CComTypeInfoHolder, nameCount) == 48 && sizeof(CComTypeInfoHolder) == 56,
              "the holder's 64-bit layout");
#else
static_assert(offsetof(CComTypeInfoHolder, libraryId) == 4 &&
                  offsetof(CComTypeInfoHolder, majorVersion) == 8 &&
                  offsetof(CComTypeInfoHolder, minorVersion) == 10 &&
                  offsetof(CComTypeInfoHolder, typeInfo) == 12 &&
                  offsetof(CComTypeInfoHolder, reserved) == 16 &&
                  offsetof(CComTypeInfoHolder, nameCache) == 20 &&
                  offsetof(CComTypeInfoHolder, nameCount) == 24 && sizeof(CComTypeInfoHolder) == 28,
              "the holder's 32-bit layout");
#endif
