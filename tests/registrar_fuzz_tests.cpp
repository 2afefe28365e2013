// Mutated scripts in both modes: none may crash, and each ends in S_OK or a code that the
// interpreter is known to return. Every predefined key points into a scratch key meanwhile.
#include "file_text.h"
#include "registrar_test_registry.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Each level opens one brace and the second loop closes as many; the last brace belongs to HKCU.
// Names repeat from N0 to N9, which is no clash because each key lies inside the one before.
std::string NestedScript(int levels)
{
    std::string text = "HKCU { ";
    for (int i = 0; i < levels; ++i)
        text += "N" + std::to_string(i % 10) + " = s 'v' { ";
    for (int i = 0; i < levels; ++i)
        text += "} ";
    return text + "}";
}

// Each seed must run with S_OK in both modes, as the fuzz test asserts before it mutates them. A
// seed added here is also mixed into the scripts by its index.
std::vector<std::string> Seeds()
{
    return {
        ReadFileText(NUVRA_MODULE_SCRIPT),
        "HKCU\r\n{\r\n\tNoRemove Fuzz\r\n\t{\r\n"
        "\t\tAlpha = s 'one' { val Flags = b '0a1B' val List = m 'a\\0b\\0' val Count = d '42' }\r\n"
        "\t\tForceRemove Beta { 'Gamma' = s '%APPID%' val 'it''s' = s '100%%' }\r\n"
        "\t\tDelete Old = s 'x'\r\n"
        "\t\tNoRemove Keep { val V = s 'x' NoRemove val W = d '4294967295' }\r\n"
        "\t\t{A38C6108-AFE2-41D7-943C-5186D435B9F7} = s 'guid' { ForceRemove NoRemove Name }\r\n"
        "\t}\r\n}\r\nHKCR { NoRemove Second { Third = m '' { val B = b '' } } }\r\n",
        NestedScript(40),
    };
}

// Bytes that matter to the language, and some that do not.
const std::string kAlphabet = std::string("{}='%\\ \t\r\n0aZ") + "\x81\x95\x5C\xE0\xFF\x0B";

// Applies one to four edits, each at a random place in the text left by the edit before. All
// choices come from the generator passed in, so its state decides the result and moves on with
// each call.
std::string Mutate(const std::string& seed, std::mt19937& random)
{
    std::string text = seed;
    const int mutations = 1 + static_cast<int>(random() % 4);
    // A truncation at 0 or an erase can empty the text; the check then ends the loop before a
    // remainder by size zero is taken.
    for (int m = 0; m < mutations && !text.empty(); ++m) {
        const size_t at = random() % text.size();
        // One time in three the byte is drawn from all 256 values, otherwise from the bytes the
        // language cares about.
        const char byte = random() % 3 == 0 ? static_cast<char>(random() % 256)
                                             : kAlphabet[random() % kAlphabet.size()];
        switch (random() % 6) {
        case 0:
            text[at] = byte;
            break;
        case 1:
            text.insert(at, 1, byte);
            break;
        case 2:
            // Up to 16 bytes go; erase stops at the end of the text by itself.
            text.erase(at, 1 + random() % 16);
            break;
        case 3:
            text.resize(at);
            break;
        case 4:
            // Copies a piece of 1 to 64 bytes to another place, which yields repeated keys and
            // unbalanced blocks. substr makes its own copy, so inserting into the same text is no
            // conflict.
            text.insert(at, text.substr(random() % text.size(), 1 + random() % 64));
            break;
        default:
            // Now and then a run long enough to pass the deepest nesting allowed.
            text.insert(at, std::string(random() % 16 == 0 ? 1100 : 1 + random() % 8,
                                        random() % 2 == 0 ? '{' : '}'));
            break;
        }
    }
    // A NUL ends the text early, which a truncation covers already.
    for (char& c : text) {
        if (c == '\0')
            c = ' ';
    }
    return text;
}

const Variables kVariables = {
    {L"APPID", L""}, {L"Module", L"C:\\Fuzz\\nuvra.dll"}, {L"Module_Raw", L"C:\\Fuzz\\nuvra.dll"}};

// Accepts a code from the fixed list, or a failure that wraps one of the listed Win32 errors.
bool IsKnownResult(HRESULT hr)
{
    static const std::set<HRESULT> known = {
        S_OK, DISP_E_EXCEPTION, E_FAIL, E_OUTOFMEMORY, DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW,
    };
    if (known.count(hr) != 0)
        return true;
    // Registry errors passed on, such as for a key name that the registry refuses.
    static const std::set<DWORD> registryErrors = {
        ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_INVALID_PARAMETER, ERROR_MORE_DATA,
        ERROR_BADKEY,         ERROR_KEY_DELETED,
    };
    // The three parts are checked separately: 0x80070005 is severity 1, facility 7, code 5 and
    // passes as access denied, while 0x00070005 fails on its severity.
    return HRESULT_FACILITY(hr) == FACILITY_WIN32 && HRESULT_SEVERITY(hr) == SEVERITY_ERROR &&
           registryErrors.count(HRESULT_CODE(hr)) != 0;
}

TEST(Fuzz, MutatedScriptsEndInKnownResults)
{
    ScratchKey scratch{"NuvraTestFuzz"};
    const char* roots[] = {"Classes", "User", "Machine", "Users", "Config"};
    for (const char* root : roots)
        scratch.AddKeys(root);
    auto open = [&](const char* name) {
        CRegistryKey key;
        key.Open(scratch.Get(), name, KEY_ALL_ACCESS);
        return key;
    };
    const CRegistryKey keys[] = {open("Classes"), open("User"), open("Machine"), open("Users"),
                                 open("Config")};
    const HKEY targets[] = {keys[0].Get(), keys[1].Get(), keys[2].Get(),
                            keys[3].Get(), keys[4].Get()};
    std::map<HRESULT, int> seen;
    {
        PredefinedKeyOverride classes(HKEY_CLASSES_ROOT, targets[0]);
        PredefinedKeyOverride currentUser(HKEY_CURRENT_USER, targets[1]);
        PredefinedKeyOverride machine(HKEY_LOCAL_MACHINE, targets[2]);
        PredefinedKeyOverride users(HKEY_USERS, targets[3]);
        PredefinedKeyOverride config(HKEY_CURRENT_CONFIG, targets[4]);

        const std::vector<std::string> seeds = Seeds();
        for (const std::string& seed : seeds) {
            ASSERT_EQ(RunTestScript(seed, TRUE, kVariables), S_OK);
            ASSERT_EQ(RunTestScript(seed, FALSE, kVariables), S_OK);
        }
        std::mt19937 random(20261223);
        constexpr int kScripts = 1500;
        for (int i = 0; i < kScripts; ++i) {
            const std::string text = Mutate(seeds[i % seeds.size()], random);
            for (BOOL registering : {TRUE, FALSE}) {
                const HRESULT hr = RunTestScript(text, registering, kVariables);
                ++seen[hr];
                EXPECT_TRUE(IsKnownResult(hr)) << std::hex << hr << " for script " << i;
            }
        }
    }
    for (const auto& entry : seen)
        std::printf("result %08lx: %d runs\n", static_cast<unsigned long>(entry.first),
                    entry.second);
    EXPECT_GT(seen[S_OK], 0);
    EXPECT_GT(seen[DISP_E_EXCEPTION], 0);
}

}  // namespace
