// Measures the automation path side by side on one type information: GetIDsOfNames answered by
// the holder's name cache against ITypeInfo::GetIDsOfNames, and Invoke through an update control
// object against ITypeInfo::Invoke called directly on it.
//
// dispatch_bench [calls]   (default 200000 calls per side and round)
#include "bench/bench_arguments.h"
#include "bench/bench_clock.h"
#include "common/loaded_dll.h"
#include "common/wide_text.h"

#include "interface/identifiers.h"
#include "update_control/qel_auto_update.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using UpdateDispatch = IDispatchImpl<IQelAutoUpdate, &IID_IQelAutoUpdate, &LIBID_NUVRALib, 1, 0,
                                     CComTypeInfoHolder>;
constexpr int kRounds = 5;

// The text repeats the round count and the default call count as plain words, so a change to
// kRounds or to the start value of calls in main needs the same change here.
const char kUsage[] =
    "usage: dispatch_bench [CALLS]\n"
    "Loads the type library from nuvra.dll beside this program (no registration needed) and\n"
    "measures, best of 5 rounds of CALLS calls each (default 200000): GetIDsOfNames through\n"
    "the name cache against ITypeInfo::GetIDsOfNames, and IDispatch::Invoke of ExecUpdate\n"
    "through the object against ITypeInfo::Invoke.\n"
    "Exit codes: 0 measured, 1 something could not be measured, 2 usage.\n";

// The fastest of several rounds, in nanoseconds per call: the least disturbed measurement.
template <class Body>
double NanosecondsPerCall(long calls, Body&& body)
{
    // Starts above any real time, so the first round always replaces it.
    double best = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        const double start = Now();
        for (long call = 0; call < calls; ++call)
            body(call);
        // The loop and the call of body are timed along with the work, the same way for both
        // sides. 200000 calls in 0.01 s come to 50 ns each; calls is at least 1 here, since
        // ReadCountArgument turns away zero and less.
        const double perCall = (Now() - start) * 1e9 / static_cast<double>(calls);
        if (perCall < best)
            best = perCall;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    long calls = 200000;
    const int exitCode = ReadCountArgument(argc, argv, kUsage, &calls);
    // Help gives 0 and a usage error 2, and both end the program here; only -1 goes on to measure.
    if (exitCode >= 0)
        return exitCode;

    // The type information comes from the DLL beside this program and is handed to the holder
    // as a load would leave it, so that no registration is needed.
    ITypeLib* library = nullptr;
    ITypeInfo* info = nullptr;
    const std::wstring dllPath = Widen(LoadedDll::DefaultPath());
    // The second call needs the library that the first one fills in, and || skips it when the load
    // failed.
    if (FAILED(LoadTypeLib(dllPath.c_str(), &library)) ||
        FAILED(library->GetTypeInfoOfGuid(IID_IQelAutoUpdate, &info))) {
        std::fprintf(stderr, "cannot load the type library from nuvra.dll\n");
        return 1;
    }
    CComTypeInfoHolder& holder = UpdateDispatch::typeInfoHolder;
    // The holder gets a reference of its own, apart from the one that info keeps for the direct
    // calls and gives back at the end.
    info->AddRef();
    holder.typeInfo.store(info);
    if (FAILED(holder.BuildNameCache(info)) || holder.nameCache.load() == nullptr) {
        std::fprintf(stderr, "no name cache\n");
        return 1;
    }

    IDispatch* object = nullptr;
    if (FAILED(CQelAutoUpdate::CreateInstance(nullptr, IID_IDispatch,
                                              reinterpret_cast<void**>(&object)))) {
        std::fprintf(stderr, "cannot create the object\n");
        return 1;
    }

    LPOLESTR names[2] = {const_cast<LPOLESTR>(L"ExecUpdate"),
                         const_cast<LPOLESTR>(L"SetForceUpdateFlag")};
    // Every result is added to a volatile, so the compiler cannot drop the measured calls as
    // unused.
    volatile long sink = 0;
    const double cached = NanosecondsPerCall(calls, [&](long call) {
        DISPID id = 0;
        // The low bit of the call number picks the name: call 0 asks for ExecUpdate, call 1 for
        // SetForceUpdateFlag, call 2 for ExecUpdate again. The direct side below asks in the same
        // order.
        object->GetIDsOfNames(IID_NULL, &names[call & 1], 1, 0, &id);
        sink = sink + id;
    });
    const double direct = NanosecondsPerCall(calls, [&](long call) {
        MEMBERID id = 0;
        info->GetIDsOfNames(&names[call & 1], 1, &id);
        sink = sink + id;
    });

    // No arguments, named or positional; both Invoke sides share it.
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    const double throughObject = NanosecondsPerCall(calls, [&](long) {
        VARIANT result;
        VariantInit(&result);
        sink = sink + object->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr,
                                     nullptr);
    });
    const double throughTypeInfo = NanosecondsPerCall(calls, [&](long) {
        VARIANT result;
        VariantInit(&result);
        // The target is the same object as above, so the two figures differ by what the object's
        // own Invoke adds.
        sink = sink + info->Invoke(object, 2, DISPATCH_METHOD, &none, &result, nullptr, nullptr);
    });

    std::printf("GetIDsOfNames, one name each call, alternating ExecUpdate and "
                "SetForceUpdateFlag (%ld calls, best of %d rounds)\n",
                calls, kRounds);
    std::printf("  name cache               %10.1f ns/call\n", cached);
    std::printf("  ITypeInfo::GetIDsOfNames %10.1f ns/call\n", direct);
    std::printf("  the cache is %.1f times faster (wanted: at least 10)\n", direct / cached);
    std::printf("Invoke DISPID 2 (ExecUpdate), DISPATCH_METHOD\n");
    std::printf("  through the object       %10.1f ns/call\n", throughObject);
    std::printf("  ITypeInfo::Invoke        %10.1f ns/call\n", throughTypeInfo);
    // 105 ns against 100 ns prints 5.0 %; a negative figure means that the object's path was the
    // faster.
    std::printf("  overhead %.1f %% (wanted: under 10 %%)\n",
                (throughObject / throughTypeInfo - 1.0) * 100.0);

    // The object goes first, while the holder still has its type information.
    object->Release();
    CComTypeInfoHolder::Cleanup(&holder);
    info->Release();
    library->Release();
    // The wanted figures are only printed: missing one still exits with 0.
    return 0;
}
