// Registers and unregisters a generated script of 10,000 keys, beside the same registry calls
// made directly, and the same script four times as long; prints the ratios of one run.
#include "bench/bench_arguments.h"
#include "bench/bench_clock.h"
#include "platform/windows_api.h"
#include "registrar/reg_object.h"
#include "registrar/reg_script_parser.h"
#include "registrar/registry_key.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kKeysPerGroup = 100;
constexpr int kRepetitions = 7;
const char kBenchKey[] = "NuvraBench";

const char kUsage[] =
    "usage: registrar_bench\n"
    "Generates a registry script of 10,000 keys under HKCU\\NuvraBench and one four times as\n"
    "long, registers and unregisters each through the interpreter and through the same\n"
    "registry calls made directly, 7 runs with the sides in turn, and prints the best times,\n"
    "this process's processor time and the ratios. Takes one to several minutes; each run is\n"
    "announced on standard error. Removes the key after.\n"
    "Exit codes: 0 measured, 1 keys were left behind, 2 usage.\n";

// This process's own processor time: what the interpreter spends, without the time that the
// registry service spends answering.
double ProcessorTime()
{
    FILETIME created;
    FILETIME ended;
    FILETIME kernel;
    FILETIME user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    auto seconds = [](const FILETIME& time) {
        return static_cast<double>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime) /
               1e7;
    };
    return seconds(kernel) + seconds(user);
}

std::string GroupName(int group)
{
    char name[16];
    std::snprintf(name, sizeof(name), "Group%04d", group);
    return name;
}

std::string KeyName(int key)
{
    char name[16];
    std::snprintf(name, sizeof(name), "Key%03d", key);
    return name;
}

// Groups of keys, each with a default value that names a variable.
std::string GenerateScript(int groups)
{
    std::string text = "HKCU\r\n{\r\n\tNoRemove NuvraBench\r\n\t{\r\n";
    for (int g = 0; g < groups; ++g) {
        text += "\t\t" + GroupName(g) + "\r\n\t\t{\r\n";
        for (int k = 0; k < kKeysPerGroup; ++k)
            text += "\t\t\t" + KeyName(k) + " = s '%MODULE%'\r\n";
        text += "\t\t}\r\n";
    }
    return text + "\t}\r\n}\r\n";
}

const char kModulePath[] = "C:\\Bench\\nuvra.dll";

HRESULT RunScript(const std::string& text, BOOL registering)
{
    CRegObject registrar;
    registrar.AddVariable(L"Module", L"C:\\Bench\\nuvra.dll");
    CRegScriptParser parser(&registrar);
    return parser.RunScript(text.c_str(), registering);
}

// The calls that registration makes for a key entry whose key is absent.
CRegistryKey RawOpenOrCreate(HKEY parent, const char* name)
{
    CRegistryKey key;
    if (RegOpenKeyExA(parent, name, 0, KEY_READ | KEY_WRITE, key.Out()) == ERROR_SUCCESS)
        return key;
    if (RegOpenKeyExA(parent, name, 0, KEY_READ, key.Out()) == ERROR_SUCCESS)
        return key;
    RegCreateKeyExA(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                    nullptr, key.Out(), nullptr);
    return key;
}

void RawRegister(int groups)
{
    const CRegistryKey bench = RawOpenOrCreate(HKEY_CURRENT_USER, kBenchKey);
    for (int g = 0; g < groups; ++g) {
        const CRegistryKey group = RawOpenOrCreate(bench.Get(), GroupName(g).c_str());
        for (int k = 0; k < kKeysPerGroup; ++k) {
            const CRegistryKey key = RawOpenOrCreate(group.Get(), KeyName(k).c_str());
            RegSetValueExA(key.Get(), nullptr, 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(kModulePath), sizeof(kModulePath));
        }
    }
}

// The calls that unregistration makes for a key entry: open, ask for sub-keys, close, delete.
void RawRemove(HKEY parent, const char* name)
{
    DWORD subKeys = 0;
    {
        CRegistryKey key;
        if (RegOpenKeyExA(parent, name, 0, KEY_READ, key.Out()) != ERROR_SUCCESS)
            return;
        RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    if (subKeys == 0)
        RegDeleteKeyA(parent, name);
}

void RawUnregister(int groups)
{
    CRegistryKey bench;
    RegOpenKeyExA(HKEY_CURRENT_USER, kBenchKey, 0, KEY_READ, bench.Out());
    for (int g = 0; g < groups; ++g) {
        {
            CRegistryKey group;
            if (RegOpenKeyExA(bench.Get(), GroupName(g).c_str(), 0, KEY_READ, group.Out()) !=
                ERROR_SUCCESS)
                continue;
            for (int k = 0; k < kKeysPerGroup; ++k)
                RawRemove(group.Get(), KeyName(k).c_str());
        }
        RawRemove(bench.Get(), GroupName(g).c_str());
    }
}

struct Timing {
    double registering = 1e9;
    double unregistering = 1e9;
    double processor = 1e9;  // both passes
    std::vector<double> totals;  // register + unregister, one per run, in order
};

// The median of the run-by-run ratios: runs of both sizes alternate, so each ratio pairs runs
// made under the same conditions, and a slow stretch of the registry service skews one ratio,
// not the figure. A best-of figure would favour the short runs, which more often miss a stall.
double MedianPairedRatio(const Timing& longer, const Timing& shorter)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < longer.totals.size() && i < shorter.totals.size(); ++i)
        ratios.push_back(longer.totals[i] / shorter.totals[i]);
    std::sort(ratios.begin(), ratios.end());
    return ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
}

// Runs one register and one unregister pass and keeps the best figures seen.
template <class Register, class Unregister>
void TimePasses(Timing& best, Register registerPass, Unregister unregisterPass)
{
    const double processorStart = ProcessorTime();
    double start = Now();
    registerPass();
    const double registering = Now() - start;
    start = Now();
    unregisterPass();
    const double unregistering = Now() - start;
    best.registering = std::min(best.registering, registering);
    best.unregistering = std::min(best.unregistering, unregistering);
    best.totals.push_back(registering + unregistering);
    best.processor = std::min(best.processor, ProcessorTime() - processorStart);
}

void TimeInterpreter(const std::string& text, Timing& best)
{
    TimePasses(
        best,
        [&] {
            if (RunScript(text, TRUE) != S_OK)
                std::printf("registration failed\n");
        },
        [&] {
            if (RunScript(text, FALSE) != S_OK)
                std::printf("unregistration failed\n");
        });
}

void TimeRawCalls(int groups, Timing& best)
{
    TimePasses(
        best, [&] { RawRegister(groups); }, [&] { RawUnregister(groups); });
}

double ReadThroughTime(std::string script)
{
    script.replace(script.find(kBenchKey), sizeof(kBenchKey) - 1, "NuvraBenchAbsent");
    double best = 1e9;
    for (int r = 0; r < kRepetitions; ++r) {
        const double start = Now();
        RunScript(script, FALSE);
        best = std::min(best, Now() - start);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        const bool help = IsHelpRequest(argv[1]) && argc == 2;
        std::fputs(kUsage, help ? stdout : stderr);
        return help ? kBenchExitMeasured : kBenchExitUsage;
    }
    CRegistryKey bench;
    bench.Create(HKEY_CURRENT_USER, kBenchKey, nullptr, 0, KEY_ALL_ACCESS, nullptr, nullptr);
    const int groups = 10000 / kKeysPerGroup;

    const std::string script = GenerateScript(groups);
    const std::string longScript = GenerateScript(4 * groups);

    // A warm-up round first, then the contenders in turn, so that neither has the registry to
    // itself while the other ran cold; the best of each counts.
    Timing warmUp;
    TimeRawCalls(groups, warmUp);
    Timing raw;
    Timing rawFourTimes;
    Timing once;
    Timing fourTimes;
    for (int r = 0; r < kRepetitions; ++r) {
        std::fprintf(stderr, "registrar_bench: run %d of %d\n", r + 1, kRepetitions);
        TimeInterpreter(script, once);
        TimeRawCalls(groups, raw);
        TimeRawCalls(4 * groups, rawFourTimes);
        TimeInterpreter(longScript, fourTimes);
    }

    // Over absent keys every block is read in skip mode: the text is expanded and read through
    // with a single registry call, which shows the interpreter's own cost and how it grows.
    const double readThrough = ReadThroughTime(script);
    const double longReadThrough = ReadThroughTime(longScript);

    std::printf("10,000 keys, best of %d runs\n", kRepetitions);
    std::printf("  expanding and reading the script alone: %.3f s\n",
                readThrough);
    std::printf("  register:   interpreter %.3f s, raw calls %.3f s, ratio %.3f\n",
                once.registering, raw.registering, once.registering / raw.registering);
    std::printf("  unregister: interpreter %.3f s, raw calls %.3f s, ratio %.3f\n",
                once.unregistering, raw.unregistering, once.unregistering / raw.unregistering);
    std::printf("  processor time of this process, both passes: interpreter %.3f s, raw calls "
                "%.3f s, ratio %.3f\n",
                once.processor, raw.processor, once.processor / raw.processor);
    const double onceTotal = once.registering + once.unregistering;
    const double fourTotal = fourTimes.registering + fourTimes.unregistering;
    std::printf("40,000 keys against 10,000 (register + unregister), median of the paired runs' "
                "ratios: %.3f\n",
                MedianPairedRatio(fourTimes, once));
    std::printf("  best runs: %.3f s / %.3f s, ratio %.3f\n", fourTotal, onceTotal,
                fourTotal / onceTotal);
    std::printf("  processor time of this process: %.3f s / %.3f s, ratio %.3f\n",
                fourTimes.processor, once.processor, fourTimes.processor / once.processor);
    const double rawOnceTotal = raw.registering + raw.unregistering;
    const double rawFourTotal = rawFourTimes.registering + rawFourTimes.unregistering;
    std::printf("  expanding and reading alone: %.3f s / %.3f s, ratio %.3f\n", longReadThrough,
                readThrough, longReadThrough / readThrough);
    std::printf("  the same calls made directly: %.3f s / %.3f s, ratio %.3f (median of pairs "
                "%.3f)\n",
                rawFourTotal, rawOnceTotal, rawFourTotal / rawOnceTotal,
                MedianPairedRatio(rawFourTimes, raw));
    std::printf("  40,000 keys: register %.3f s (raw %.3f s), unregister %.3f s (raw %.3f s), "
                "processor %.3f s (raw %.3f s)\n",
                fourTimes.registering, rawFourTimes.registering, fourTimes.unregistering,
                rawFourTimes.unregistering, fourTimes.processor, rawFourTimes.processor);

    DWORD subKeys = 0;
    bench.QuerySubKeyCount(&subKeys);
    bench.Close();
    RegDeleteTreeA(HKEY_CURRENT_USER, kBenchKey);
    if (subKeys != 0) {
        std::printf("left behind: %lu keys\n", static_cast<unsigned long>(subKeys));
        return 1;
    }
    return 0;
}
