// A stand-in for the system's component categories manager, reached through a patched
// CoCreateInstance of the test program, and a stand-in key open that counts registry use.
#pragma once

#include "platform/component_categories.h"

#include <string>
#include <vector>

// A manager that records each call and fails the one it is told to.
class RecordingManager : public ICatRegister {
public:
    // Refuses whatever interface is asked for and takes no reference, so the caller has nothing to
    // release afterwards.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count is plain arithmetic and Release frees nothing, because the manager is a member of
    // the global Calls. After balanced use the count is back at 0; one Release too many wraps it
    // to the largest ULONG.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    // This call and the next leave no record, so they take no number in the count that failingCall
    // refers to.
    HRESULT STDMETHODCALLTYPE RegisterCategories(ULONG, CATEGORYINFO*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnRegisterCategories(ULONG, CATID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterClassImplCategories(REFCLSID classId, ULONG count,
                                                          CATID* ids) override
    {
        return Record("RegisterImpl", classId, count, ids);
    }
    HRESULT STDMETHODCALLTYPE UnRegisterClassImplCategories(REFCLSID classId, ULONG count,
                                                            CATID* ids) override
    {
        return Record("UnregisterImpl", classId, count, ids);
    }
    HRESULT STDMETHODCALLTYPE RegisterClassReqCategories(REFCLSID classId, ULONG count,
                                                         CATID* ids) override
    {
        return Record("RegisterReq", classId, count, ids);
    }
    HRESULT STDMETHODCALLTYPE UnRegisterClassReqCategories(REFCLSID classId, ULONG count,
                                                           CATID* ids) override
    {
        return Record("UnregisterReq", classId, count, ids);
    }

    // Builds one line such as "RegisterImpl class 1 {...}" from the method, the class match, the
    // count and the first category. Only ids[0] is read, so ids must point to at least one entry
    // whatever count says.
    HRESULT Record(const char* method, REFCLSID classId, ULONG count, CATID* ids)
    {
        std::string call = method;
        call += IsEqualGUID(classId, expectedClass) ? " class" : " other-class";
        call += " " + std::to_string(count);
        // A GUID in braces takes 38 characters and a terminator, so 64 leaves room.
        wchar_t text[64] = {};
        StringFromGUID2(ids[0], text, 64);
        char narrow[64] = {};
        // The length of -1 converts the terminator too, which the append below relies on.
        WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof(narrow), nullptr, nullptr);
        call += std::string(" ") + narrow;
        // The line is stored before the comparison, so size() is this call's own number and a
        // failing call is recorded as well. With failingCall at 2, the second call is denied and
        // the third succeeds again.
        calls.push_back(call);
        return static_cast<int>(calls.size()) == failingCall ? E_ACCESSDENIED : S_OK;
    }

    // Until a test sets this, a call for a real class reads "other-class".
    CLSID expectedClass = GUID_NULL;
    ULONG references = 0;
    std::vector<std::string> calls;
    int failingCall = 0;  // 1-based; 0 fails none
};

struct PlatformCalls {
    // Counts attempts, including those refused for their arguments.
    int creations = 0;
    int keyOpens = 0;
    // A failure code here is returned to a creation whose arguments were right.
    HRESULT creationResult = S_OK;
    RecordingManager manager;
};
// One object shared by the whole program; counts and recorded lines stay until a test resets them.
inline PlatformCalls Calls;

inline HRESULT WINAPI StandInCoCreateInstance(REFCLSID classId, IUnknown* outer, DWORD context,
                                       REFIID riid, void** out)
{
    ++Calls.creations;
    *out = nullptr;
    // Wrong arguments win over creationResult, so a test that expects its own failure code also
    // proves the arguments were right.
    if (!IsEqualGUID(classId, CLSID_StdComponentCategoriesMgr) || outer != nullptr ||
        context != CLSCTX_INPROC_SERVER || !IsEqualGUID(riid, IID_ICatRegister))
        return E_UNEXPECTED;
    if (FAILED(Calls.creationResult))
        return Calls.creationResult;
    // The reference handed to the caller, who must release it as with the real function.
    Calls.manager.AddRef();
    *out = static_cast<ICatRegister*>(&Calls.manager);
    return S_OK;
}

// Counts the attempt and reports the key as missing, so no real key is opened through it.
inline LONG WINAPI StandInRegOpenKeyExA(HKEY, const char*, DWORD, REGSAM, HKEY* key)
{
    ++Calls.keyOpens;
    *key = nullptr;
    return ERROR_FILE_NOT_FOUND;
}

