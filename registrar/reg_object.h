// The registrar of one script run: its variables, and the runs of scripts from resources.
#pragma once

#include "platform/windows_api.h"
#include "registrar/registrar_base.h"

// Names are not unique: a lookup finds the earliest entry, so the first value given wins.
struct ReplacementMap {
    ReplacementMap() = default;
    ReplacementMap(const ReplacementMap&) = delete;
    ReplacementMap& operator=(const ReplacementMap&) = delete;
    ~ReplacementMap() { RemoveAll(); }

    bool AddEntry(const char* name, const wchar_t* value);
    int FindIndex(const char* name) const;
    const wchar_t* FindValue(const char* name) const;
    void RemoveAll();

    char** names = nullptr;
    wchar_t** values = nullptr;
    INT32 count = 0;
};

// Lives on its maker's stack for one run; it counts no references and hands out no interface.
class CRegObject : public IRegistrarBase {
public:
    CRegObject() = default;
    CRegObject(const CRegObject&) = delete;
    CRegObject& operator=(const CRegObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE AddVariable(const wchar_t* name, const wchar_t* value) override;
    HRESULT STDMETHODCALLTYPE ClearVariables() override;
    virtual ~CRegObject();

    HRESULT RegisterScriptResourceById(const wchar_t* modulePath, UINT id, const wchar_t* type);
    HRESULT UnregisterScriptResourceById(const wchar_t* modulePath, UINT id, const wchar_t* type);
    HRESULT RegisterScriptResourceByName(const wchar_t* modulePath, const wchar_t* name,
                                         const wchar_t* type);
    HRESULT UnregisterScriptResourceByName(const wchar_t* modulePath, const wchar_t* name,
                                           const wchar_t* type);
    // resource is an ANSI name or a MAKEINTRESOURCEA id.
    HRESULT RunScriptResource(const wchar_t* modulePath, const char* resource, const char* type,
                              BOOL registering);

    ReplacementMap replacements;
};
