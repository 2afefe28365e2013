// A single-threaded apartment on a thread of its own that makes an object, hands it out
// marshalled, and serves calls on it until it is told to stop.
#pragma once

#include "common/kernel_handle.h"
#include "common/message_pump.h"
#include "module/com_ref.h"
#include "platform/windows_api.h"

#include <functional>

class ApartmentThread {
public:
    using ObjectMaker = std::function<HRESULT(IUnknown** object)>;

    ApartmentThread(ObjectMaker maker, REFIID iid)
        : makeObject(std::move(maker)), interfaceId(iid), madeResult(E_FAIL),
          ready(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          quit(CreateEventA(nullptr, TRUE, FALSE, nullptr))
    {
        thread.Attach(CreateThread(nullptr, 0, &ApartmentThread::Main, this, 0, nullptr));
        if (!thread.IsOpen() || WaitForSingleObject(ready.Get(), kWaitLimit) != WAIT_OBJECT_0)
            madeResult = E_FAIL;
    }
    ApartmentThread(const ApartmentThread&) = delete;
    ApartmentThread& operator=(const ApartmentThread&) = delete;
    ~ApartmentThread()
    {
        SetEvent(quit.Get());
        if (thread.IsOpen())
            WaitForSingleObject(thread.Get(), kWaitLimit);
    }

    // The result of making and marshalling the object.
    HRESULT Result() const { return madeResult; }

    // Unmarshals the object into the calling apartment; once only.
    HRESULT Unmarshal(void** out)
    {
        if (stream.Get() == nullptr)
            return E_UNEXPECTED;
        return CoGetInterfaceAndReleaseStream(stream.Detach(), interfaceId, out);
    }

private:
    static constexpr DWORD kWaitLimit = 30000;

    static DWORD WINAPI Main(void* self)
    {
        static_cast<ApartmentThread*>(self)->Serve();
        return 0;
    }

    void Serve()
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ComRef<IUnknown> object;
        madeResult = makeObject(object.Out());
        if (SUCCEEDED(madeResult))
            madeResult =
                CoMarshalInterThreadInterfaceInStream(interfaceId, object.Get(), stream.Out());
        SetEvent(ready.Get());
        PumpMessagesUntil(quit.Get(), kWaitLimit);
        object.Close();
        CoUninitialize();
    }

    ObjectMaker makeObject;
    IID interfaceId;
    ComRef<IStream> stream;
    HRESULT madeResult;
    ObjectHandle ready;
    ObjectHandle quit;
    ObjectHandle thread;
};
