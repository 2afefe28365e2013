/*
 * Brings the module up, hands out its shared services and takes it down again. InitializeModule
 * starts each class in the object map, and TerminateModule stops them before the core teardown
 * runs the queued clean-ups, releases the interface table and deletes dataLock. A non-zero
 * sizeMarker means that the critical section beside it was initialised, and both AddCleanup and
 * the teardown test it first.
 */
#include "module/module.h"

#include "module/critical_section.h"

#include <cstring>
#include <new>

GUID CModuleBase::libraryId = {};

CModuleBase::CModuleBase() : interfaceTable(nullptr)
{
    // The lock is only zeroed here; CComModule's constructor initialises it and then sets the
    // marker.
    std::memset(&dataLock, 0, sizeof(dataLock));
    sizeMarker = 0;
    lockCount.store(0, std::memory_order_relaxed);
    cleanupList = nullptr;
}

CModuleBase::~CModuleBase()
{
    // Covers the core alone: the map's cached class objects are released only by TerminateModule.
    // After that call sizeMarker is 0 and this does nothing.
    TerminateModuleCore();
}

LONG CModuleBase::AddModuleLock()
{
    return IncrementLockCount();
}

LONG CModuleBase::ReleaseModuleLock()
{
    return DecrementLockCount();
}

LONG CModuleBase::GetModuleLockCount()
{
    return lockCount.load();
}

HRESULT CModuleBase::GetInterfaceTable(IGlobalInterfaceTable** table)
{
    if (table == nullptr)
        return E_POINTER;
    *table = nullptr;
    HRESULT hr = S_OK;
    if (interfaceTable == nullptr) {
        IGlobalInterfaceTable* created = nullptr;
        hr = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&created));
        if (FAILED(hr))
            return hr;
        // Stored only on success, so a failed creation is tried again at the next call. The module
        // keeps this reference until teardown; the caller gets one of its own from AddRef.
        interfaceTable = created;
    }
    *table = interfaceTable;
    interfaceTable->AddRef();
    return hr;
}

HRESULT AddCleanup(CleanupFunction function, void* argument)
{
    CModuleBase* module = CurrentModule;
    if (module == nullptr)
        return E_INVALIDARG;
    // dataLock failed to initialise, or the stop has deleted it: it must not be entered.
    if (!module->IsDataLockReady())
        return E_OUTOFMEMORY;
    auto* node = new (std::nothrow) CleanupNode;
    if (node == nullptr)
        return E_OUTOFMEMORY;
    node->function = function;
    node->argument = argument;
    // The node is allocated and filled beforehand, so the lock covers just the two pointer writes.
    // Queuing A, then B, leaves B at the head, to run first.
    ScopedLock lock(&module->dataLock);
    node->next = module->cleanupList;
    module->cleanupList = node;
    return S_OK;
}

void CModuleBase::RunCleanupList()
{
    CleanupNode* node = cleanupList;
    while (node != nullptr) {
        node->function(node->argument);
        // Read before the delete, which ends the node's life.
        CleanupNode* next = node->next;
        delete node;
        node = next;
    }
    cleanupList = nullptr;
}

void CModuleBase::TerminateModuleCore()
{
    if (sizeMarker == 0)
        return;
    // Clean-ups go first, while the interface table and dataLock still exist.
    if (cleanupList != nullptr)
        RunCleanupList();
    if (interfaceTable != nullptr) {
        interfaceTable->Release();
        interfaceTable = nullptr;
    }
    DeleteCriticalSection(&dataLock);
    sizeMarker = 0;
}

CComModule::CComModule() : objectMap(nullptr)
{
    if (SUCCEEDED(InitCriticalSection(&dataLock)))
        sizeMarker = sizeof(ModuleStateRecord);
}

CComModule::~CComModule() = default;

HRESULT CComModule::ApplyScriptResourceByIdAlt(UINT, BOOL, const ScriptMapEntry*)
{
    return E_FAIL;
}

HRESULT CComModule::ApplyScriptResourceByNameAlt(LPCSTR, BOOL, const ScriptMapEntry*)
{
    return E_FAIL;
}

HRESULT CComModule::InitializeModule(ObjectMapEntry* map, HINSTANCE, const GUID* library)
{
    if (library != nullptr)
        std::memcpy(&libraryId, library, sizeof(GUID));
    // Set before the start calls, so a class that looks itself up while starting finds this map. A
    // null map is accepted and starts nothing.
    objectMap = map;
    for (ObjectMapEntry* row = map; row != nullptr && row->classId != nullptr; ++row)
        row->classStartStop(true);
    return S_OK;
}

void CComModule::TerminateModule()
{
    for (ObjectMapEntry* row = objectMap; row != nullptr && row->classId != nullptr; ++row) {
        if (IUnknown* cached = row->classObject.load(std::memory_order_acquire))
            cached->Release();
        // Cleared before the class is told to stop, so later lookups no longer see the released
        // pointer.
        row->classObject.store(nullptr, std::memory_order_release);
        row->classStartStop(false);
    }
    TerminateModuleCore();
}

CServerRecord::CServerRecord() : sizeMarker(0), typeLibraryModule(ThisModuleHandle())
{
    std::memset(&creationLock, 0, sizeof(creationLock));
    // If this fails the marker stays 0, and the destructor leaves the lock alone.
    if (SUCCEEDED(InitCriticalSection(&creationLock)))
        sizeMarker = sizeof(CServerRecord);
}

CServerRecord::~CServerRecord()
{
    if (sizeMarker == 0)
        return;
    DeleteCriticalSection(&creationLock);
    sizeMarker = 0;
}

CModuleBaseRecord::CModuleBaseRecord() : moduleHandle(ThisModuleHandle()) {}
