#include "tools/nuvractl/invoke_by_name.h"

#include "module/scoped_bstr.h"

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
    // The texts that a failed call leaves in the exception, freed when they go.
    ScopedBstr source;
    ScopedBstr description;
    ScopedBstr helpFile;
    source.Attach(exception.bstrSource);
    description.Attach(exception.bstrDescription);
    helpFile.Attach(exception.bstrHelpFile);
    return hr;
}
