#include "tools/nuvractl/second_apartment.h"

#include "common/kernel_handle.h"
#include "module/com_ref.h"
#include "module/failure_helpers.h"
#include "tools/nuvractl/text.h"
#include "tools/nuvractl/update_methods.h"

#include <memory>
#include <vector>

namespace {

constexpr DWORD kCallLimitMilliseconds = 30000;

struct CallerState {
    ComRef<IStream> marshalled;  // handed to the caller's unmarshalling, which releases it
    Outcome failureOutcome = Outcome::kCallFailed;
    bool failed = false;
    Failure failure;
    std::wstring proxyModule;

    void Fail(const std::string& step, HRESULT hr)
    {
        failed = true;
        failure = {failureOutcome, "a call from a second apartment failed at " + step, hr, {}};
    }
};

// For a loaded module the allocation base is its HMODULE. An address outside a module gives an
// empty string, and so does a path that fills the whole buffer, as it may be cut off.
std::wstring ModuleHolding(const void* address)
{
    MEMORY_BASIC_INFORMATION region = {};
    if (VirtualQuery(address, &region, sizeof(region)) != sizeof(region) ||
        region.AllocationBase == nullptr)
        return std::wstring();
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(region.AllocationBase),
                                            path.data(), static_cast<DWORD>(path.size()));
    return std::wstring(path.data(), length < path.size() ? length : 0);
}

DWORD WINAPI CallerMain(void* parameter)
{
    auto& state = *static_cast<CallerState*>(parameter);
    // A multithreaded apartment: every call on the apartment-threaded object is marshalled.
    const HRESULT started = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(started)) {
        state.Fail("starting COM in the second apartment", started);
        return 0;
    }
    {
        ComRef<IQelAutoUpdate> proxy;
        const HRESULT hr = CoGetInterfaceAndReleaseStream(state.marshalled.Detach(),
                                                          IID_IQelAutoUpdate, proxy.OutVoid());
        if (FAILED(hr)) {
            state.Fail("unmarshalling the interface in the second apartment", hr);
        } else {
            state.proxyModule = ModuleHolding(*reinterpret_cast<void**>(proxy.Get()));
            for (const UpdateMethod& method : kUpdateMethods) {
                const HRESULT answer = (proxy.Get()->*method.call)();
                if (answer != S_OK) {
                    state.Fail(ToUtf8(method.name) + " through the proxy", answer);
                    break;
                }
            }
        }
    }
    CoUninitialize();
    return 0;
}

// The object's apartment takes calls from other apartments as window messages.
bool ServeUntilDone(HANDLE thread)
{
    const DWORD started = GetTickCount();
    // The unsigned difference survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 it is
    // 0x20, or 32 ms.
    while (GetTickCount() - started < kCallLimitMilliseconds) {
        // Waits at most a second at a time, so that the limit is checked even when no message
        // comes. A message gives WAIT_OBJECT_0 + 1 and goes on to the pump.
        if (MsgWaitForMultipleObjects(1, &thread, FALSE, 1000, QS_ALLINPUT) == WAIT_OBJECT_0)
            return true;
        MSG message;
        // Empties the queue, because the wait does not wake again for messages already seen and
        // left there.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return false;
}

}  // namespace

bool CallFromSecondApartment(IQelAutoUpdate* object, Outcome failureOutcome,
                             std::wstring* proxyModule, Failure* failure)
{
    auto state = std::make_unique<CallerState>();
    state->failureOutcome = failureOutcome;
    HRESULT hr = CoMarshalInterThreadInterfaceInStream(IID_IQelAutoUpdate, object,
                                                        state->marshalled.Out());
    if (FAILED(hr)) {
        state->Fail("marshalling the interface to a second apartment", hr);
        *failure = state->failure;
        return false;
    }
    const ObjectHandle thread(CreateThread(nullptr, 0, &CallerMain, state.get(), 0, nullptr));
    if (!thread.IsOpen()) {
        state->Fail("starting the second apartment's thread", HresultFromLastError());
        *failure = state->failure;
        return false;
    }
    const bool finished = ServeUntilDone(thread.Get());
    if (!finished) {
        // The caller still holds the state: it stays, and the process ends soon after.
        state.release();
        CallerState timedOut;
        timedOut.failureOutcome = failureOutcome;
        timedOut.Fail("the call from the second apartment, which did not come back in 30 s",
                      RPC_E_TIMEOUT);
        *failure = timedOut.failure;
        return false;
    }
    *proxyModule = state->proxyModule;
    if (state->failed)
        *failure = state->failure;
    return !state->failed;
}
