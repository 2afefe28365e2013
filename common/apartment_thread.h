// A single-threaded apartment on a thread of its own that makes an object, hands it out
// marshalled, and serves calls on it until it is told to stop.
#pragma once

#include "common/message_pump.h"
#include "module/com_ref.h"
#include "platform/windows_api.h"

#include <functional>

class ApartmentThread {
public:
    using ObjectMaker = std::function<HRESULT(IUnknown** object)>;

    ApartmentThread(ObjectMaker maker, REFIID iid)
        : makeObject(std::move(maker)), interfaceId(iid), stream(nullptr), madeResult(E_FAIL),
          ready(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          quit(CreateEventA(nullptr, TRUE, FALSE, nullptr)), thread(nullptr)
    {
        thread = CreateThread(nullptr, 0, &ApartmentThread::Main, this, 0, nullptr);
        if (thread == nullptr || WaitForSingleObject(ready, kWaitLimit) != WAIT_OBJECT_0)
            madeResult = E_FAIL;
    }
    ApartmentThread(const ApartmentThread&) = delete;
    ApartmentThread& operator=(const ApartmentThread&) = delete;
    ~ApartmentThread()
    {
        SetEvent(quit);
        if (thread != nullptr) {
            WaitForSingleObject(thread, kWaitLimit);
            CloseHandle(thread);
        }
        if (stream != nullptr)
            stream->Release();
        CloseHandle(quit);
        CloseHandle(ready);
    }

    // The result of making and marshalling the object.
    HRESULT Result() const { return madeResult; }

    // Unmarshals the object into the calling apartment; once only.
    HRESULT Unmarshal(void** out)
    {
        IStream* handed = stream;
        stream = nullptr;
        if (handed == nullptr)
            return E_UNEXPECTED;
        return CoGetInterfaceAndReleaseStream(handed, interfaceId, out);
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
            madeResult = CoMarshalInterThreadInterfaceInStream(interfaceId, object.Get(), &stream);
        SetEvent(ready);
        PumpMessagesUntil(quit, kWaitLimit);
        object.Close();
        CoUninitialize();
    }

    ObjectMaker makeObject;
    IID interfaceId;
    IStream* stream;
    HRESULT madeResult;
    HANDLE ready;
    HANDLE quit;
    HANDLE thread;
};
