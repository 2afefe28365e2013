// The live facts of check: the object made by its version-independent ProgID, and both methods
// called through the vtable, through IDispatch by name, and from a second apartment.
#include "tools/nuvractl/check.h"

#include "module/com_ref.h"
#include "tools/nuvractl/invoke_by_name.h"
#include "tools/nuvractl/paths.h"
#include "tools/nuvractl/second_apartment.h"
#include "tools/nuvractl/served_class.h"
#include "tools/nuvractl/text.h"
#include "tools/nuvractl/update_methods.h"


namespace {

HRESULT MakeByProgId(ComRef<IQelAutoUpdate>& object, Report& report)
{
    const std::string progId = ToUtf8(kIndependentProgId);
    CLSID classId = {};
    HRESULT hr = CLSIDFromProgID(kIndependentProgId, &classId);
    if (FAILED(hr)) {
        report.Fail({Outcome::kObjectFailed, "ProgID " + progId + " does not lead to a class", hr, {}});
        return hr;
    }
    hr = CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IQelAutoUpdate,
                          object.OutVoid());
    if (FAILED(hr)) {
        report.Fail({Outcome::kObjectFailed, "making the object by ProgID " + progId + " failed", hr, {}});
        return hr;
    }
    report.Ok("object made by ProgID " + progId);
    return S_OK;
}

void CheckDispatchByName(IQelAutoUpdate* object, Report& report)
{
    ComRef<IDispatch> dispatch;
    const HRESULT hr = object->QueryInterface(IID_IDispatch, dispatch.OutVoid());
    if (FAILED(hr)) {
        report.Fail({Outcome::kCallFailed, "the object does not offer IDispatch", hr, {}});
        return;
    }
    CallBoth("through IDispatch by name",
             [&](const UpdateMethod& method) { return InvokeByName(dispatch.Get(), method.name); },
             Outcome::kCallFailed, report);
}

void CheckSecondApartment(const CheckContext& context, IQelAutoUpdate* object, Report& report)
{
    std::wstring proxyModule;
    Failure failure;
    if (!CallFromSecondApartment(object, Outcome::kCallFailed, &proxyModule, &failure)) {
        report.Fail(failure);
        return;
    }
    std::string proxy = "nuvra.dll's proxy";
    if (proxyModule.empty())
        proxy = "a proxy built at run time, not nuvra.dll's";
    else if (!IsSamePath(proxyModule, context.serverPath))
        proxy = "a proxy of " + ToUtf8(proxyModule);
    report.Ok(std::string(kBothAnswerOk) + "from a second apartment, through " + proxy);
}

}  // namespace

void CheckObject(const CheckContext& context, Report& report)
{
    ComRef<IQelAutoUpdate> object;
    if (FAILED(MakeByProgId(object, report)))
        return;
    CallBoth("through the vtable",
             [&](const UpdateMethod& method) { return (object.Get()->*method.call)(); },
             Outcome::kCallFailed, report);
    CheckDispatchByName(object.Get(), report);
    CheckSecondApartment(context, object.Get(), report);
}
