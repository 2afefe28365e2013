// The dual interface IQelAutoUpdate as C++ sees it: IDispatch's seven slots, then two methods.
#pragma once

#include "interface/identifiers.h"

struct IQelAutoUpdate : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE SetForceUpdateFlag() = 0;  // slot 7, DISPID 1
    virtual HRESULT STDMETHODCALLTYPE ExecUpdate() = 0;          // slot 8, DISPID 2
};
