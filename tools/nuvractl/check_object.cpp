// The live facts of check: the object made by its version-independent ProgID, and both methods
// called through the vtable, through IDispatch by name, and from a second apartment.
#include "tools/nuvractl/check.h"

#include "module/com_ref.h"
#include "tools/nuvractl/hints.h"
#include "tools/nuvractl/invoke_by_name.h"
#include "tools/nuvractl/paths.h"
#include "tools/nuvractl/second_apartment.h"
#include "tools/nuvractl/served_class.h"
#include "tools/nuvractl/text.h"
#include "tools/nuvractl/update_methods.h"

#include <functional>

namespace {

// The trailing space is needed because callers append the way of calling directly, as in "answer
// S_OK through the vtable".
const char kBothAnswerOk[] = "SetForceUpdateFlag and ExecUpdate answer S_OK ";

HRESULT MakeByProgId(ComRef<IQelAutoUpdate>& object, Report& report)
{
    const std::string progId = ToUtf8(kIndependentProgId);
    CLSID classId = {};
    // The lookup and the creation are separate steps so that the report can tell a ProgID that
    // leads to no class from a class that cannot be made.
    HRESULT hr = CLSIDFromProgID(kIndependentProgId, &classId);
    if (FAILED(hr)) {
        report.Fail("ProgID " + progId + " does not lead to a class", hr,
                    ObjectFailureHint(hr));
        return hr;
    }
    // Asking for IQelAutoUpdate at once means that an object without that interface fails here,
    // before any method is called on it.
    hr = CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IQelAutoUpdate,
                          object.OutVoid());
    if (FAILED(hr)) {
        report.Fail("making the object by ProgID " + progId + " failed", hr,
                    ObjectFailureHint(hr));
        return hr;
    }
    report.Ok("object made by ProgID " + progId);
    return S_OK;
}

// Calls both methods one way; the first that does not answer S_OK is the failure.
void CallBoth(const char* way, const std::function<HRESULT(const UpdateMethod&)>& call,
              Report& report)
{
    for (const UpdateMethod& method : kUpdateMethods) {
        const HRESULT hr = call(method);
        // The comparison is with S_OK and not through FAILED, so a success code such as S_FALSE
        // (1) counts as a failure too.
        if (hr != S_OK) {
            report.Fail(ToUtf8(method.name) + " " + way + " does not answer S_OK", hr,
                        CallFailureHint(hr));
            // Leaving here keeps each way of calling to one line in the report, either the first
            // failure or the joint success.
            return;
        }
    }
    report.Ok(std::string(kBothAnswerOk) + way);
}

void CheckDispatchByName(IQelAutoUpdate* object, Report& report)
{
    ComRef<IDispatch> dispatch;
    const HRESULT hr = object->QueryInterface(IID_IDispatch, dispatch.OutVoid());
    // Only this check ends here; CheckObject still goes on to the second apartment.
    if (FAILED(hr)) {
        report.Fail("the object does not offer IDispatch", hr, CallFailureHint(hr));
        return;
    }
    CallBoth("through IDispatch by name",
             [&](const UpdateMethod& method) { return InvokeByName(dispatch.Get(), method.name); },
             report);
}

void CheckSecondApartment(const CheckContext& context, IQelAutoUpdate* object, Report& report)
{
    const SecondApartmentOutcome outcome = CallFromSecondApartment(object);
    // An empty step name means the whole sequence succeeded, so the outcome's hr is reported only
    // together with the step that gave it.
    if (!outcome.failedStep.empty()) {
        report.Fail("a call from a second apartment failed at " + outcome.failedStep, outcome.hr,
                    CallFailureHint(outcome.hr));
        return;
    }
    // Which proxy carried the calls changes only the wording, never the verdict. An empty module
    // path means a proxy built at run time, a path equal to the registered server keeps the first
    // text, and another path is shown in full.
    std::string proxy = "nuvra.dll's proxy";
    if (outcome.proxyModule.empty())
        proxy = "a proxy built at run time, not nuvra.dll's";
    else if (!IsSamePath(outcome.proxyModule, context.serverPath))
        proxy = "a proxy of " + ToUtf8(outcome.proxyModule);
    report.Ok(std::string(kBothAnswerOk) + "from a second apartment, through " + proxy);
}

}  // namespace

void CheckObject(const CheckContext& context, Report& report)
{
    ComRef<IQelAutoUpdate> object;
    // MakeByProgId has already reported the failure, and without an object the three ways of
    // calling have nothing to work on.
    if (FAILED(MakeByProgId(object, report)))
        return;
    // The method is held as a pointer to member, so one lambda serves both rows of the table and
    // each call goes straight to the interface.
    CallBoth("through the vtable",
             [&](const UpdateMethod& method) { return (object.Get()->*method.call)(); }, report);
    CheckDispatchByName(object.Get(), report);
    CheckSecondApartment(context, object.Get(), report);
}
