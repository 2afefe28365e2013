// The two methods of IQelAutoUpdate, by name and by vtable slot, for the checks that call them,
// and the call of both in one way.
#pragma once

#include "interface/qel_auto_update.h"
#include "tools/nuvractl/report.h"
#include "tools/nuvractl/text.h"

#include <functional>
#include <string>

struct UpdateMethod {
    const wchar_t* name;
    HRESULT (STDMETHODCALLTYPE IQelAutoUpdate::*call)();
};

inline const UpdateMethod kUpdateMethods[] = {
    {L"SetForceUpdateFlag", &IQelAutoUpdate::SetForceUpdateFlag},
    {L"ExecUpdate", &IQelAutoUpdate::ExecUpdate},
};

// How a report says that both answered S_OK, before the way they were called.
constexpr char kBothAnswerOk[] = "SetForceUpdateFlag and ExecUpdate answer S_OK ";

// Calls both methods one way; the first that does not answer S_OK is reported as a failure of
// the given kind. True when both answered S_OK.
inline bool CallBoth(const char* way, const std::function<HRESULT(const UpdateMethod&)>& call,
                     Outcome failureOutcome, Report& report)
{
    for (const UpdateMethod& method : kUpdateMethods) {
        const HRESULT hr = call(method);
        if (hr != S_OK) {
            report.Fail({failureOutcome, ToUtf8(method.name) + " " + way + " does not answer S_OK",
                         hr, {}});
            return false;
        }
    }
    report.Ok(std::string(kBothAnswerOk) + way);
    return true;
}
