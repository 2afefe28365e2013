// Cross-apartment ExecUpdate through the DLL's own proxy/stub against the same call through
// the type-library marshaler, side by side in one run. Usage: proxy_bench [calls per round]
// Registers the type library and the proxy/stub in the current prefix and removes both after.
#include "bench/bench_arguments.h"
#include "bench/bench_clock.h"
#include "common/apartment_thread.h"
#include "common/loaded_dll.h"

#include "interface/identifiers.h"
#include "interface/qel_auto_update.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// {00020424-0000-0000-C000-000000000046}
const CLSID kTypeLibraryMarshaler = {
    0x00020424, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

constexpr int kRounds = 11;

const char kUsage[] =
    "usage: proxy_bench [CALLS]\n"
    "Registers nuvra.dll's type library and proxy/stub (the DLL beside this program) in the\n"
    "current prefix, makes the object in a single-threaded apartment of its own and calls\n"
    "ExecUpdate through a proxy from the caller's apartment, CALLS times a round (default\n"
    "2000): through the DLL's proxy/stub, then through the type-library marshaler, the two\n"
    "taking turns first, 11 rounds. Prints each round and the median of the rounds' ratios;\n"
    "removes both registrations after.\n"
    "Exit codes: 0 measured, 1 something could not be measured, 2 usage.\n";

// Microseconds per cross-apartment ExecUpdate through whatever proxy COM builds now; checks
// that the proxy class registered for the interface is the one expected.
double MeasureRound(const LoadedDll& dll, const CLSID& expectedProxyClass, int calls)
{
    CLSID proxyClass = {};
    if (FAILED(CoGetPSClsid(IID_IQelAutoUpdate, &proxyClass)) ||
        !IsEqualCLSID(proxyClass, expectedProxyClass)) {
        std::fprintf(stderr, "unexpected proxy/stub class for the interface\n");
        return -1;
    }
    ApartmentThread server(
        [&](IUnknown** object) {
            return dll.CreateInstance(CLSID_QelAutoUpdate, IID_IUnknown,
                                      reinterpret_cast<void**>(object));
        },
        IID_IQelAutoUpdate);
    IQelAutoUpdate* proxy = nullptr;
    if (FAILED(server.Result()) || FAILED(server.Unmarshal(reinterpret_cast<void**>(&proxy)))) {
        std::fprintf(stderr, "could not marshal the object: 0x%08lX\n",
                     static_cast<unsigned long>(server.Result()));
        return -1;
    }
    // The proxy's vtable tells whose proxy COM built: ours lies in nuvra.dll.
    const bool builtByUs = dll.Contains(*reinterpret_cast<void**>(proxy));
    if (builtByUs != IsEqualCLSID(expectedProxyClass, IID_IQelAutoUpdate)) {
        std::fprintf(stderr, "the proxy was not built by the expected marshaler\n");
        proxy->Release();
        return -1;
    }
    for (int warmUp = 0; warmUp < 50; ++warmUp)
        proxy->ExecUpdate();
    HRESULT worst = S_OK;
    const double start = Now();
    for (int call = 0; call < calls; ++call) {
        HRESULT hr = proxy->ExecUpdate();
        if (hr != S_OK)
            worst = hr;
    }
    const double elapsed = Now() - start;
    proxy->Release();
    if (worst != S_OK) {
        std::fprintf(stderr, "ExecUpdate returned 0x%08lX\n", static_cast<unsigned long>(worst));
        return -1;
    }
    return elapsed * 1e6 / calls;
}

// Registers the interface for one marshaler and measures a round through it: ours is the
// proxy/stub's registration over the library's, the type-library marshaler the library's alone.
double MeasureWith(const LoadedDll& dll, bool ours, int calls)
{
    if (FAILED(dll.RegisterTypeLibrary()) || (ours && FAILED(dll.DllRegisterServer())))
        return -1;
    return MeasureRound(dll, ours ? IID_IQelAutoUpdate : kTypeLibraryMarshaler, calls);
}

int Run(const LoadedDll& dll, int calls)
{
    double bestOurs = 0;
    double bestTypeLibrary = 0;
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        // The two take turns going first, so that neither always runs on a warmer apartment.
        const bool oursFirst = round % 2 == 0;
        const double first = MeasureWith(dll, oursFirst, calls);
        const double second = MeasureWith(dll, !oursFirst, calls);
        const double ours = oursFirst ? first : second;
        const double typeLibrary = oursFirst ? second : first;
        if (ours < 0 || typeLibrary < 0)
            return 1;
        std::printf("round %2d: proxy/stub %.2f us, type-library marshaler %.2f us\n", round + 1,
                    ours, typeLibrary);
        if (round == 0 || ours < bestOurs)
            bestOurs = ours;
        if (round == 0 || typeLibrary < bestTypeLibrary)
            bestTypeLibrary = typeLibrary;
        ratios.push_back(ours / typeLibrary);
    }
    // A round pairs the two under the same conditions, so the median of the rounds' ratios is
    // the figure that a stall of the message loop in one round does not move.
    std::sort(ratios.begin(), ratios.end());
    std::printf("cross-apartment ExecUpdate, %d rounds of %d calls:\n", kRounds, calls);
    std::printf("  best proxy/stub             %.2f us per call\n", bestOurs);
    std::printf("  best type-library marshaler %.2f us per call\n", bestTypeLibrary);
    std::printf("  ratio proxy/stub : type-library marshaler, median of the rounds = %.3f "
                "(best against best %.3f)\n",
                ratios[ratios.size() / 2], bestOurs / bestTypeLibrary);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    long calls = 2000;
    const int exitCode = ReadCountArgument(argc, argv, kUsage, &calls);
    if (exitCode >= 0)
        return exitCode;
    const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(initialized)) {
        std::fprintf(stderr, "proxy_bench: COM could not start: 0x%08lX\n",
                     static_cast<unsigned long>(initialized));
        return kBenchExitFailed;
    }
    int result = kBenchExitFailed;
    {
        LoadedDll dll;
        if (dll.IsLoaded()) {
            result = Run(dll, static_cast<int>(calls));
            dll.DllUnregisterServer();
            UnRegisterTypeLib(LIBID_NUVRALib, 1, 0, 0, SYS_WIN32);
        } else {
            std::fprintf(stderr, "proxy_bench: nuvra.dll not loaded: 0x%08lX\n",
                         static_cast<unsigned long>(HRESULT_FROM_WIN32(GetLastError())));
        }
    }
    CoUninitialize();
    return result;
}
