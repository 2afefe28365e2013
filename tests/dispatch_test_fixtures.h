// What the automation tests stand on: objects whose methods leave a trace, a module object of
// their own whose termination empties the shared holder, and registrations of the type library.
#pragma once

#include "dispatch_test_owners.h"
#include "interface/qel_auto_update.h"
#include "common/loaded_dll.h"
#include "module/module.h"
#include "registrar/registry_key.h"
#include "registry_reads.h"
#include "update_control/dispatch_impl.h"
#include "update_control/qel_auto_update.h"

#include <string>

using UpdateDispatch = IDispatchImpl<IQelAutoUpdate, &IID_IQelAutoUpdate, &LIBID_NUVRALib, 1, 0,
                                     CComTypeInfoHolder>;

inline CComTypeInfoHolder& SharedHolder()
{
    return UpdateDispatch::typeInfoHolder;
}

// Which method ran on which interface pointer, so that a test sees where Invoke landed.
struct MethodLog {
    DISPID lastMethod = 0;
    const void* lastInstance = nullptr;
    int calls = 0;

    HRESULT Record(DISPID method, const IQelAutoUpdate* instance)
    {
        lastMethod = method;
        lastInstance = instance;
        ++calls;
        return S_OK;
    }
};

// IDispatchImpl alone, without the class's templates around it.
class RecordingUpdate : public UpdateDispatch {
public:
    STDMETHOD(SetForceUpdateFlag)() override { return log.Record(1, this); }
    STDMETHOD(ExecUpdate)() override { return log.Record(2, this); }

    MethodLog log;
};

// The update control class with methods that leave a trace, for the class's own templates.
class RecordingClass : public CQelAutoUpdate {
public:
    STDMETHOD(SetForceUpdateFlag)() override { return log.Record(1, this); }
    STDMETHOD(ExecUpdate)() override { return log.Record(2, this); }

    MethodLog log;
};

// A plain object: its own identity and count; it lives on the test's stack.
class PlainUpdate : public RecordingUpdate {
public:
    STDMETHOD(QueryInterface)(REFIID riid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IDispatch) &&
            !IsEqualGUID(riid, IID_IQelAutoUpdate))
            return E_NOINTERFACE;
        *out = static_cast<IQelAutoUpdate*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(++references); }
    STDMETHOD_(ULONG, Release)() override { return static_cast<ULONG>(--references); }

    LONG references = 1;
};

// The inner part of an aggregate: IUnknown goes to the outer object, the rest is its own.
class ContainedUpdate : public RecordingUpdate {
public:
    explicit ContainedUpdate(IUnknown* controlling) : outer(controlling) {}
    STDMETHOD(QueryInterface)(REFIID riid, void** out) override
    {
        return outer->QueryInterface(riid, out);
    }
    STDMETHOD_(ULONG, AddRef)() override { return outer->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return outer->Release(); }

private:
    IUnknown* outer;
};

// A module object for one test: construction makes it CurrentModule, and its termination runs
// the clean-ups registered meanwhile, which returns the shared holder to empty.
class ScopedModule {
public:
    ScopedModule() = default;
    ScopedModule(const ScopedModule&) = delete;
    ScopedModule& operator=(const ScopedModule&) = delete;
    ~ScopedModule() { Terminate(); }

    void Terminate()
    {
        if (terminated)
            return;
        terminated = true;
        module.TerminateModule();
        CurrentModule = previous;
    }
    CComModule& Get() { return module; }

    int CleanupCount() const
    {
        int count = 0;
        for (const CleanupNode* node = module.cleanupList; node != nullptr; node = node->next)
            ++count;
        return count;
    }

private:
    CComModule* previous = CurrentModule;  // initialised before module takes its place
    CComModule module;
    bool terminated = false;
};

inline bool ClassesRootKeyExists(const char* path)
{
    return KeyExists(HKEY_CLASSES_ROOT, path);
}

constexpr char kTypeLibKey[] = "TypeLib\\{3F92D8BA-811E-43B7-8691-FD08856BB7ED}";
constexpr char kInterfaceKey[] = "Interface\\{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}";

// The module's type library registered from the module file, as an installer would.
class RegisteredTypeLibrary {
public:
    RegisteredTypeLibrary() : path(Widen(LoadedDll::DefaultPath()))
    {
        ComRef<ITypeLib> library;
        result = LoadTypeLib(path.c_str(), library.Out());
        if (SUCCEEDED(result))
            result = RegisterTypeLib(library.Get(), &path[0], nullptr);
    }
    RegisteredTypeLibrary(const RegisteredTypeLibrary&) = delete;
    RegisteredTypeLibrary& operator=(const RegisteredTypeLibrary&) = delete;
    ~RegisteredTypeLibrary() { Unregister(); }

    HRESULT Unregister()
    {
        if (FAILED(result))
            return S_FALSE;
        result = E_FAIL;
        return UnRegisterTypeLib(LIBID_NUVRALib, 1, 0, 0, SYS_WIN32);
    }

    HRESULT result;

private:
    std::wstring path;
};

// A registration for one locale only, written by hand: LoadRegTypeLib then finds the library
// file for that locale and for no other. By default the file is the module's own.
class LocaleOnlyRegistration {
public:
    explicit LocaleOnlyRegistration(const char* localeHex,
                                    const std::string& path = LoadedDll::DefaultPath())
    {
        const std::string key = std::string(kTypeLibKey) + "\\1.0\\" + localeHex + "\\win32";
        CRegistryKey handle;
        result = handle.Create(HKEY_CLASSES_ROOT, key.c_str(), nullptr, 0, KEY_WRITE, nullptr,
                               nullptr);
        if (result != ERROR_SUCCESS)
            return;
        result = handle.WriteString(nullptr, path.c_str(), REG_SZ);
    }
    LocaleOnlyRegistration(const LocaleOnlyRegistration&) = delete;
    LocaleOnlyRegistration& operator=(const LocaleOnlyRegistration&) = delete;
    ~LocaleOnlyRegistration() { RegDeleteTreeA(HKEY_CLASSES_ROOT, kTypeLibKey); }

    LONG result;
};

struct InvokeOutputs {
    VARIANT result;
    EXCEPINFO exception;
    UINT argError = 77;

    InvokeOutputs()
    {
        VariantInit(&result);
        result.vt = VT_I4;
        result.lVal = 1234;
        exception = {};
        exception.wCode = 99;
    }
    bool Untouched() const
    {
        return result.vt == VT_I4 && result.lVal == 1234 && exception.wCode == 99 &&
               argError == 77;
    }
};

inline HRESULT InvokeMethod(IDispatch* target, DISPID member, LCID locale = 0,
                            InvokeOutputs* outputs = nullptr, DISPPARAMS* params = nullptr,
                            REFIID riid = IID_NULL)
{
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    InvokeOutputs local;
    InvokeOutputs& out = outputs != nullptr ? *outputs : local;
    return target->Invoke(member, riid, locale, DISPATCH_METHOD, params != nullptr ? params : &none,
                          &out.result, &out.exception, &out.argError);
}

inline HRESULT IdOfName(IDispatch* target, const wchar_t* name, DISPID* id, LCID locale = 0)
{
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    return target->GetIDsOfNames(IID_NULL, names, 1, locale, id);
}
