// What nuvra.dll costs a process that loads it to make an object, each cost as a ratio to a floor
// measured beside it in the same run: the two sides alternate in batches, each batch gives one
// ratio, and the median of the batches is the figure.
//
// dll_bench [--batches N] [DLL]   (default: nuvra.dll beside this program, 11 batches)
#include "bench/bench_clock.h"
#include "common/loaded_dll.h"

#include "interface/identifiers.h"
#include "module/failure_helpers.h"
#include "update_control/com_object.h"
#include "update_control/qel_auto_update.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int kExitMeasured = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr double kSizeLimit = 96 * 1024;

const char kUsage[] =
    "usage: dll_bench [--batches N] [DLL]\n"
    "Measures nuvra.dll (DLL, default: the one beside this program) against floors measured\n"
    "beside it in the same run, in N interleaved batches (default 11, at least 3), and prints\n"
    "the median ratio of each, with its goal where it has one. The floors of the goals:\n"
    "  cached DllGetClassObject + Release : the same on an uncounted class factory, plus the\n"
    "                                       four interlocked operations that the counted\n"
    "                                       reference and the module lock take\n"
    "  CreateInstance + Release           : new and delete of a counted object of the object's\n"
    "                                       size, plus the module lock's two interlocked\n"
    "                                       operations\n"
    "  LoadLibrary + FreeLibrary of a copy : the same of a minimal C DLL (minimal_c.dll), with\n"
    "                                       the system DLLs that nuvra.dll imports loaded\n"
    "  file size                          : 96 KiB\n"
    "and, for reading the figures, without a goal: the class-object request against\n"
    "GetCurrentThreadId through a pointer and against the uncounted factory alone, and the\n"
    "object against malloc and free of its size with the same two interlocked operations.\n"
    "Exit codes: 0 measured, 1 something could not be measured, 2 usage.\n";

// {2D6A4F31-6C1B-4E0D-9A57-8E4C3B2A1F60}: the uncounted factory's class, known to no one else.
const CLSID kUncountedClass = {
    0x2d6a4f31, 0x6c1b, 0x4e0d, {0x9a, 0x57, 0x8e, 0x4c, 0x3b, 0x2a, 0x1f, 0x60}};

const char* const kSystemDlls[] = {"user32.dll", "advapi32.dll", "ole32.dll", "oleaut32.dll",
                                   "rpcrt4.dll", "msvcrt.dll"};

using GetClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using ThreadIdFunction = DWORD(WINAPI*)();

volatile LONG Sink = 0;

// The floor of the second ratio: a class factory with the same QueryInterface shape as ours and
// no reference count, so no interlocked operation and no module lock.
class UncountedFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        if (IsSameGuid(riid, IID_IUnknown) || IsSameGuid(riid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, void** out) override
    {
        if (out != nullptr)
            *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

UncountedFactory TheUncountedFactory;

// The uncounted factory's DllGetClassObject, called through a pointer as the export is.
HRESULT WINAPI UncountedGetClassObject(REFCLSID classId, REFIID riid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    if (!IsSameGuid(classId, kUncountedClass)) {
        *out = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return TheUncountedFactory.QueryInterface(riid, out);
}

// The floors of the object ratios: what making and dropping an object of ours cannot avoid, an
// object of its size with a table pointer and a count, and the module lock's two interlocked
// operations; made with new and delete, and with the heap calls alone.
volatile LONG FloorLockCount = 0;

class CountedObject {
public:
    virtual ~CountedObject() = default;
    LONG count = 0;
};
constexpr size_t kObjectSize = sizeof(CComObject<CQelAutoUpdate>);
static_assert(sizeof(CountedObject) == kObjectSize, "the floor's object has the object's size");

// Published, so that the compiler can neither keep the object off the heap nor drop the pair.
CountedObject* volatile LastObject = nullptr;

__attribute__((noinline)) void NewCountAndDelete()
{
    CountedObject* object = new (std::nothrow) CountedObject;
    if (object == nullptr)
        return;
    LastObject = object;
    InterlockedIncrement(&FloorLockCount);
    object->count = object->count + 1;
    Sink = Sink + InterlockedDecrement(&FloorLockCount);
    delete LastObject;
}

struct CountedBlock {
    void* vtable;
    LONG count;
};
static_assert(kObjectSize >= sizeof(CountedBlock), "the block fits the object's size");

__attribute__((noinline)) void AllocateCountAndFree()
{
    auto* block = static_cast<CountedBlock*>(std::malloc(kObjectSize));
    if (block == nullptr)
        return;
    block->vtable = block;
    block->count = 0;
    InterlockedIncrement(&FloorLockCount);
    Sink = Sink + InterlockedDecrement(&FloorLockCount);
    std::free(block);
}

// The interlocked operations that a class-object request takes: the factory's reference count
// and the module lock, each up and down once.
volatile LONG CountPair[2] = {0, 0};

void CountAndLockUpAndDown()
{
    InterlockedIncrement(&CountPair[0]);
    InterlockedIncrement(&CountPair[1]);
    InterlockedDecrement(&CountPair[0]);
    InterlockedDecrement(&CountPair[1]);
}

struct RatioFigure {
    double ours;   // seconds per operation, median over the batches
    double floor;  // the same for the floor
    double ratio;  // median of the batches' ratios
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One batch is `operations` of ours and as many of the floor, the first side taking turns.
template <class Ours, class Floor>
RatioFigure MeasureRatio(int batches, int operations, Ours&& ours, Floor&& floor)
{
    auto time = [operations](auto& body) {
        const double start = Now();
        for (int i = 0; i < operations; ++i)
            body();
        return (Now() - start) / operations;
    };
    ours();
    floor();
    std::vector<double> oursTimes;
    std::vector<double> floorTimes;
    std::vector<double> ratios;
    for (int batch = 0; batch < batches; ++batch) {
        double oursTime = 0;
        double floorTime = 0;
        if (batch % 2 == 0) {
            oursTime = time(ours);
            floorTime = time(floor);
        } else {
            floorTime = time(floor);
            oursTime = time(ours);
        }
        oursTimes.push_back(oursTime);
        floorTimes.push_back(floorTime);
        ratios.push_back(oursTime / floorTime);
    }
    return {Median(oursTimes), Median(floorTimes), Median(ratios)};
}

void PrintRatio(const char* name, const RatioFigure& figure, double goal, const char* unit)
{
    const double scale = std::strcmp(unit, "us") == 0 ? 1e6 : 1e9;
    std::printf("  %-56s %9.1f %s %9.1f %s %8.3f  <= %-4g %s\n", name, figure.ours * scale, unit,
                figure.floor * scale, unit, figure.ratio, goal,
                figure.ratio <= goal ? "met" : "NOT MET");
}

void PrintFigure(const char* name, const RatioFigure& figure)
{
    std::printf("  %-56s %9.1f ns %9.1f ns %8.3f\n", name, figure.ours * 1e9, figure.floor * 1e9,
                figure.ratio);
}

// A copy of the DLL under a name of its own, so that each LoadLibrary maps it afresh even while
// the measured DLL itself stays loaded; removed when the run ends.
class DllCopy {
public:
    explicit DllCopy(const std::string& source)
    {
        char folder[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, folder);
        path = std::string(folder) + "nuvra_bench_copy.dll";
        copied = CopyFileA(source.c_str(), path.c_str(), FALSE) != FALSE;
    }
    DllCopy(const DllCopy&) = delete;
    DllCopy& operator=(const DllCopy&) = delete;
    ~DllCopy()
    {
        if (copied)
            DeleteFileA(path.c_str());
    }
    bool IsCopied() const { return copied; }
    std::string path;

private:
    bool copied = false;
};

bool LoadAndFree(const std::string& path)
{
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr)
        return false;
    FreeLibrary(module);
    return true;
}

int Run(const std::string& dllPath, int batches)
{
    WIN32_FILE_ATTRIBUTE_DATA attributes = {};
    if (!GetFileAttributesExA(dllPath.c_str(), GetFileExInfoStandard, &attributes)) {
        std::fprintf(stderr, "dll_bench: cannot read %s: 0x%08lX\n", dllPath.c_str(),
                     static_cast<unsigned long>(HresultFromLastError()));
        return kExitFailed;
    }
    const double size = static_cast<double>(attributes.nFileSizeLow);
    std::printf("%s: %.0f bytes; %d batches, median of the batches' ratios\n", dllPath.c_str(),
                size, batches);
    std::printf("  %-56s %12s %12s %8s  %s\n", "ratio", "ours", "floor", "ratio", "goal");

    // The system DLLs that nuvra.dll imports stay loaded for the run, as in a client that makes
    // COM objects: the loads below then measure the DLL itself, not the first load of ole32.
    for (const char* systemDll : kSystemDlls) {
        if (LoadLibraryA(systemDll) == nullptr) {
            std::fprintf(stderr, "dll_bench: cannot load %s: 0x%08lX\n", systemDll,
                         static_cast<unsigned long>(HresultFromLastError()));
            return kExitFailed;
        }
    }
    // Loads first, while no other copy of the DLL is mapped, so that the copy lands at its own
    // base as a client's first load does. Few per batch: a DLL that leaks a thread-local slot
    // per load must survive the whole run.
    const std::string minimalPath = LoadedDll::ProgramFolder() + "minimal_c.dll";
    DllCopy copy(dllPath);
    if (!copy.IsCopied() || !LoadAndFree(copy.path) || !LoadAndFree(minimalPath)) {
        std::fprintf(stderr, "dll_bench: cannot load a copy of the DLL or %s: 0x%08lX\n",
                     minimalPath.c_str(), static_cast<unsigned long>(HresultFromLastError()));
        return kExitFailed;
    }
    const RatioFigure loads = MeasureRatio(
        batches, 40, [&] { LoadAndFree(copy.path); }, [&] { LoadAndFree(minimalPath); });

    HMODULE dll = LoadLibraryA(dllPath.c_str());
    if (dll == nullptr) {
        std::fprintf(stderr, "dll_bench: cannot load %s: 0x%08lX\n", dllPath.c_str(),
                     static_cast<unsigned long>(HresultFromLastError()));
        return kExitFailed;
    }
    const auto getClassObject = reinterpret_cast<GetClassObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
    const auto threadId = reinterpret_cast<ThreadIdFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetCurrentThreadId")));
    // Read through volatile pointers, so that no call is inlined or hoisted out of the loops.
    GetClassObjectFunction volatile ours = getClassObject;
    GetClassObjectFunction volatile uncounted = UncountedGetClassObject;
    ThreadIdFunction volatile currentThreadId = threadId;

    auto getAndRelease = [](GetClassObjectFunction volatile& function, REFCLSID classId) {
        IClassFactory* got = nullptr;
        if (SUCCEEDED(function(classId, IID_IClassFactory, reinterpret_cast<void**>(&got))))
            got->Release();
    };
    IClassFactory* factory = nullptr;
    if (getClassObject == nullptr || threadId == nullptr ||
        FAILED(getClassObject(CLSID_QelAutoUpdate, IID_IClassFactory,
                              reinterpret_cast<void**>(&factory)))) {
        std::fprintf(stderr, "dll_bench: no class object from %s\n", dllPath.c_str());
        FreeLibrary(dll);
        return kExitFailed;
    }
    // The DLL keeps the factory it made; the client holds none while it asks, so that every
    // request takes the module lock and gives it back, as a client's first request does.
    factory->Release();
    const RatioFigure cached = MeasureRatio(
        batches, 200000, [&] { getAndRelease(ours, CLSID_QelAutoUpdate); },
        [&] { Sink = Sink + static_cast<LONG>(currentThreadId()); });
    const RatioFigure againstUncounted = MeasureRatio(
        batches, 200000, [&] { getAndRelease(ours, CLSID_QelAutoUpdate); },
        [&] { getAndRelease(uncounted, kUncountedClass); });
    // The same floor with the four interlocked operations that the counted reference and the
    // module lock take: how far the figures above are from what the behaviour itself costs.
    const RatioFigure againstCountedFloor = MeasureRatio(
        batches, 200000, [&] { getAndRelease(ours, CLSID_QelAutoUpdate); },
        [&] {
            getAndRelease(uncounted, kUncountedClass);
            CountAndLockUpAndDown();
        });

    // Objects come from a factory the client holds, as CoCreateInstance's caller's do.
    factory = nullptr;
    getClassObject(CLSID_QelAutoUpdate, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    auto createAndRelease = [&] {
        IUnknown* object = nullptr;
        if (SUCCEEDED(factory->CreateInstance(nullptr, IID_IUnknown,
                                              reinterpret_cast<void**>(&object))))
            object->Release();
    };
    const RatioFigure instances =
        MeasureRatio(batches, 100000, createAndRelease, [] { NewCountAndDelete(); });
    const RatioFigure instancesAgainstHeap =
        MeasureRatio(batches, 100000, createAndRelease, [] { AllocateCountAndFree(); });
    factory->Release();
    FreeLibrary(dll);

    PrintRatio("DllGetClassObject+Release : uncounted + 4 interlocked", againstCountedFloor, 1.2,
               "ns");
    PrintRatio("CreateInstance+Release : new, 2 interlocked, delete", instances, 1.1, "ns");
    PrintRatio("LoadLibrary+FreeLibrary of a copy : minimal C DLL", loads, 1.1, "us");
    std::printf("  %-56s %9.0f B  %9.0f B  %8.3f  <= %-4g %s\n", "file size : 96 KiB", size,
                kSizeLimit, size / kSizeLimit, 1.0, size <= kSizeLimit ? "met" : "NOT MET");
    std::printf("for reading the figures: other floors (no goal)\n");
    PrintFigure("cached DllGetClassObject+Release : GetCurrentThreadId", cached);
    PrintFigure("DllGetClassObject+Release : uncounted factory", againstUncounted);
    PrintFigure("CreateInstance+Release : malloc, 2 interlocked, free", instancesAgainstHeap);
    return kExitMeasured;
}

}  // namespace

int main(int argc, char** argv)
{
    int batches = 11;
    std::string dllPath = LoadedDll::DefaultPath();
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h" || argument == "/?") {
            std::fputs(kUsage, stdout);
            return kExitMeasured;
        }
        if (argument == "--batches" && i + 1 < argc) {
            batches = std::atoi(argv[++i]);
            if (batches < 3) {
                std::fputs(kUsage, stderr);
                return kExitUsage;
            }
        } else if (!argument.empty() && argument[0] != '-') {
            dllPath = argument;
        } else {
            std::fputs(kUsage, stderr);
            return kExitUsage;
        }
    }
    return Run(dllPath, batches);
}
