// The module object, its static companions and the object map row.
#pragma once

#include "module/failure_helpers.h"
#include "platform/windows_api.h"

#include <atomic>

class IRegistrarBase;
struct ScriptMapEntry;
struct CategoryMapEntry;

using InstanceCreator = HRESULT(WINAPI*)(IUnknown* outer, REFIID riid, void** out);
using ClassObjectCreator = HRESULT(WINAPI*)(InstanceCreator creator, REFIID riid, void** out);

// One row of the object map; a row whose classId is null ends the map.
struct ObjectMapEntry {
    const CLSID* classId;
    HRESULT(WINAPI* updateRegistry)(BOOL registering);
    ClassObjectCreator createClassObject;
    InstanceCreator createInstance;
    // The cached class object; the row owns one reference. Published once, complete, for
    // lookups that read it without a lock.
    std::atomic<IUnknown*> classObject;
    DWORD registrationCookie;
    const wchar_t*(WINAPI* getDescription)();
    const CategoryMapEntry*(WINAPI* getCategoryMap)();
    void(WINAPI* classStartStop)(bool starting);
};
static_assert(std::atomic<IUnknown*>::is_always_lock_free &&
                  sizeof(std::atomic<IUnknown*>) == sizeof(IUnknown*),
              "the published pointer is a plain pointer-wide word");
static_assert(sizeof(ObjectMapEntry) == 9 * sizeof(void*), "nine pointer-wide fields");

using CleanupFunction = void(WINAPI*)(void* argument);

struct CleanupNode {
    CleanupFunction function;
    void* argument;
    CleanupNode* next;
};

struct ModuleStateRecord {
    UINT32 sizeMarker;  // non-zero while dataLock is usable
    std::atomic<LONG> lockCount;
    CleanupNode* cleanupList;  // newest first
    CRITICAL_SECTION dataLock;
};

class CModuleBase : public ModuleStateRecord {
public:
    static GUID libraryId;

    CModuleBase();
    CModuleBase(const CModuleBase&) = delete;
    CModuleBase& operator=(const CModuleBase&) = delete;
    virtual ~CModuleBase();

    virtual LONG AddModuleLock();
    virtual LONG ReleaseModuleLock();
    virtual LONG GetModuleLockCount();
    virtual HRESULT GetInterfaceTable(IGlobalInterfaceTable** table);

    // What the two lock slots do, for the paths that every object and every class-object
    // request take: counted in place, where the slots would cost a call through the table. No
    // module overrides the slots.
    LONG IncrementLockCount() noexcept { return lockCount.fetch_add(1) + 1; }
    LONG DecrementLockCount() noexcept { return lockCount.fetch_sub(1) - 1; }

    void TerminateModuleCore();
    bool IsDataLockReady() const { return sizeMarker != 0; }

    IGlobalInterfaceTable* interfaceTable;

private:
    friend HRESULT AddCleanup(CleanupFunction function, void* argument);
    void RunCleanupList();
};

class CComModule;
extern CComModule* CurrentModule;

// Queues a function for TerminateModule on CurrentModule; clean-ups run newest first.
HRESULT AddCleanup(CleanupFunction function, void* argument);

template <class T>
class CModuleBaseT : public CModuleBase {
protected:
    CModuleBaseT() { CurrentModule = static_cast<T*>(this); }
};

class CComModule : public CModuleBaseT<CComModule> {
public:
    CComModule();
    ~CComModule() override;

    virtual HRESULT AddStandardReplacements(IRegistrarBase* registrar);
    virtual HRESULT ApplyScriptResourceByIdAlt(UINT id, BOOL registering,
                                               const ScriptMapEntry* extra);
    virtual HRESULT ApplyScriptResourceByNameAlt(LPCSTR name, BOOL registering,
                                                 const ScriptMapEntry* extra);
    virtual HRESULT ApplyScriptResourceById(UINT id, BOOL registering,
                                            const ScriptMapEntry* extra);
    virtual HRESULT ApplyScriptResourceByName(LPCSTR name, BOOL registering,
                                              const ScriptMapEntry* extra);

    HRESULT InitializeModule(ObjectMapEntry* map, HINSTANCE instance, const GUID* library);
    void TerminateModule();

    HRESULT GetModuleClassObject(REFCLSID classId, REFIID riid, void** out);

    // The lookup in two steps, so that DllGetClassObject walks the map once: the row that makes
    // class objects of classId (null: none), then GetModuleClassObject's answer from that row,
    // for a target that is null on entry. Inline, with the creation out of line: a request for
    // the cached class object then costs the walk and the class object's QueryInterface.
    ObjectMapEntry* FindClassRow(REFCLSID classId) const
    {
        for (ObjectMapEntry* row = objectMap; row != nullptr && row->classId != nullptr; ++row) {
            if (row->createClassObject != nullptr && IsSameGuid(*row->classId, classId))
                return row;
        }
        return nullptr;
    }
    HRESULT GetRowClassObject(ObjectMapEntry* row, REFIID riid, void** out)
    {
        // Read without creationLock: the pointer is stored only once the class object is
        // complete.
        IUnknown* cached = row != nullptr ? row->classObject.load(std::memory_order_acquire)
                                          : nullptr;
        if (cached == nullptr)
            return CreateRowClassObject(row, riid, out);
        const HRESULT hr = cached->QueryInterface(riid, out);
        return hr == S_OK && *out == nullptr ? NothingFound(out) : hr;
    }
    HRESULT RegisterServerClasses(BOOL registerTypeLibrary);
    HRESULT UnregisterServerClasses(BOOL registerTypeLibrary);

    ObjectMapEntry* objectMap;

private:
    // The row's first request (null row: no class), under creationLock.
    HRESULT CreateRowClassObject(ObjectMapEntry* row, REFIID riid, void** out);
    // A lookup that found nothing and met no failure.
    static HRESULT NothingFound(void** out);
};

struct CServerRecord {
    CServerRecord();
    CServerRecord(const CServerRecord&) = delete;
    CServerRecord& operator=(const CServerRecord&) = delete;
    ~CServerRecord();

    UINT32 sizeMarker;  // non-zero while creationLock is usable
    HINSTANCE typeLibraryModule;
    CRITICAL_SECTION creationLock;
};

struct CModuleBaseRecord {
    CModuleBaseRecord();
    HINSTANCE moduleHandle;
};

extern CServerRecord ServerRecord;
extern CModuleBaseRecord ModuleBaseRecord;
