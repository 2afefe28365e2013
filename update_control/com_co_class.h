// Binds a class to its class id and gives it the two creators that its object map row names.
#pragma once

#include "module/module.h"
#include "update_control/class_factory.h"
#include "update_control/com_agg_object.h"
#include "update_control/com_object.h"

template <class T, const CLSID* classId>
class CComCoClass {
public:
    static const CLSID& GetClassId() { return *classId; }

    // The instance creator: the class alone, or as the inner object of the given outer object.
    static HRESULT WINAPI CreateInstance(IUnknown* outer, REFIID riid, void** out)
    {
        if (outer == nullptr)
            return CComObject<T>::CreateObject(riid, out);
        return CComAggObject<T>::CreateObject(outer, riid, out);
    }

    static HRESULT WINAPI CreateClassObject(InstanceCreator creator, REFIID riid, void** out)
    {
        return CComClassFactory::CreateClassObject(creator, riid, out);
    }
};
