// The update control class: IQelAutoUpdate, whose two methods accept every call.
#pragma once

#include "interface/qel_auto_update.h"
#include "update_control/com_co_class.h"
#include "update_control/com_object_root.h"
#include "update_control/dispatch_impl.h"
#include "update_control/interface_map.h"

class CQelAutoUpdate
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CQelAutoUpdate, &CLSID_QelAutoUpdate>,
      public IDispatchImpl<IQelAutoUpdate, &IID_IQelAutoUpdate, &LIBID_NUVRALib, 1, 0,
                           CComTypeInfoHolder> {
public:
    static const InterfaceMapEntry* GetInterfaceMap();
    // The first row of the map, which also answers IUnknown.
    using PrimaryInterface = IQelAutoUpdate;

    HRESULT STDMETHODCALLTYPE SetForceUpdateFlag() override;
    HRESULT STDMETHODCALLTYPE ExecUpdate() override;

    // The rest of the class's object map row.
    static HRESULT WINAPI UpdateRegistry(BOOL registering);
    static const wchar_t* WINAPI GetObjectDescription();
    static const CategoryMapEntry* WINAPI GetCategoryMap();
    static void WINAPI ClassStartStop(bool starting);
};
