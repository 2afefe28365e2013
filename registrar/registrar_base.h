// The registrar's own interface: the variables that a script run may refer to as %NAME%.
#pragma once

#include "platform/windows_api.h"

class IRegistrarBase : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE AddVariable(const wchar_t* name, const wchar_t* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearVariables() = 0;
};
