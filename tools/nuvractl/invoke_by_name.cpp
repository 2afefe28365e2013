/*
 * Calls a method without arguments through IDispatch, found by its name, and returns the first
 * failing HRESULT or Invoke's own result.
 */
#include "tools/nuvractl/invoke_by_name.h"

HRESULT InvokeByName(IDispatch* dispatch, const wchar_t* name)
{
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID member = DISPID_UNKNOWN;
    HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &member);
    if (FAILED(hr))
        return hr;
    DISPPARAMS noArguments = {};
    EXCEPINFO exception = {};
    UINT argumentError = 0;
    hr = dispatch->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &noArguments,
                          nullptr, &exception, &argumentError);
    // The caller of Invoke owns these strings; those left unset are null, which SysFreeString
    // accepts.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return hr;
}
