// The class object of a creatable class: IClassFactory over the class's instance creator.
#pragma once

#include "module/module.h"
#include "update_control/com_object_root.h"
#include "update_control/interface_map.h"

class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComMultiThreadModel> {
public:
    // The class-object creator: a cached factory that makes objects with `creator`, handed out
    // as riid with a count of 1.
    static HRESULT WINAPI CreateClassObject(InstanceCreator creator, REFIID riid, void** out);

    static const InterfaceMapEntry* GetInterfaceMap();
    // The first row of the map, which class-object requests ask for.
    using PrimaryInterface = IClassFactory;
    static const IID& PrimaryInterfaceId() { return IID_IClassFactory; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

protected:
    CComClassFactory() : instanceCreator(nullptr) {}
    ~CComClassFactory() = default;

    InstanceCreator instanceCreator;
};
