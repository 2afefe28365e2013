// regscript.exe's plan against the registrar's own run on the real registry of the prefix: for
// each script, the keys and values that the plan says registration (and then unregistration)
// leaves are exactly those that running the script leaves in the registry.
#include "common/wide_text.h"
#include "file_text.h"
#include "program_run.h"
#include "registrar_test_registry.h"
#include "scratch_folder.h"

#include "registrar/registry_key.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

const char kScratchName[] = "NuvraTestRegscriptAgreement";
const wchar_t kModulePath[] = L"C:\\nuvra\\nuvra.dll";  // the one regscript gives by default

using RegistryState = std::set<std::string>;  // DumpTree's lines, below HKCR

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

RegistryState StateOf(const std::string& dump)
{
    RegistryState state;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);)
        state.insert(line);
    return state;
}

std::string WithoutRoot(const std::string& path)
{
    const std::string root = "HKCR\\";
    return path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : "?" + path;
}

// The state a plan describes, built up line by line from the listing it started on.
class PlannedState {
public:
    void AddKey(const std::string& path)
    {
        for (size_t slash = path.find('\\'); slash != std::string::npos;
             slash = path.find('\\', slash + 1))
            keys.insert(path.substr(0, slash));
        keys.insert(path);
    }

    // "Key:Name=type:data"; the key's case wins over a name of the same letters.
    void Apply(const std::string& action, const std::string& item)
    {
        const size_t colon = item.find(':');
        if (action == "create key") {
            AddKey(item);
        } else if (action == "remove key") {
            keys.erase(item);
        } else if (action == "write value" || action == "overwrite value") {
            const size_t equals = item.find('=', colon);
            values[item.substr(0, equals)] = item.substr(equals + 1);
        } else if (action == "remove value") {
            values.erase(item.substr(0, item.find('=', colon)));
        }
    }

    RegistryState State() const
    {
        RegistryState state;
        for (const std::string& key : keys)
            state.insert(key);
        for (const auto& value : values)
            state.insert(value.first + "=" + value.second);
        return state;
    }

private:
    std::set<std::string> keys;
    std::map<std::string, std::string> values;  // "Key:Name" to "type:data"
};

// Listing lines of the form regscript reads, "HKCR\Key" or "HKCR\Key:Name=sz:text" (sz and
// dword only), written into the scratch key that stands for HKCR.
void Preload(const ScratchKey& scratch, const std::string& listing, PlannedState& planned)
{
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            continue;
        const size_t colon = line.find(':');
        const std::string path = WithoutRoot(line.substr(0, colon));
        CRegistryKey key;
        ASSERT_EQ(key.Create(scratch.Get(), path.c_str(), nullptr, 0, KEY_ALL_ACCESS, nullptr,
                             nullptr),
                  ERROR_SUCCESS)
            << line;
        planned.AddKey(path);
        if (colon != std::string::npos) {
            const size_t equals = line.find('=', colon);
            const std::string name = line.substr(colon + 1, equals - colon - 1);
            const std::string data = line.substr(equals + 1);
            if (data.compare(0, 3, "sz:") == 0) {
                key.WriteString(name == "@" ? nullptr : name.c_str(), data.substr(3).c_str(),
                                REG_SZ);
            } else {
                key.WriteDWord(name.c_str(), std::stoul(data.substr(6), nullptr, 16));
            }
            planned.Apply("write value", path + line.substr(colon));
        }
    }
}

std::string ProgramFolder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.rfind('\\') + 1);
}

// regscript.exe plan SCRIPT --existing LISTING.
ProgramRun RunPlan(const std::string& script, const std::string& listing)
{
    return RunCapturing(Widen("\"" + ProgramFolder() + "regscript.exe\" plan \"" + script +
                              "\" --existing \"" + listing + "\""));
}

// Applies the plan's section ("registration:" or "unregistration:") to the state.
void ApplySection(const std::string& plan, const std::string& section, PlannedState& planned)
{
    std::istringstream lines(plan);
    bool inSection = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] != ' ') {
            inSection = line == section;
            continue;
        }
        if (!inSection || line.size() < 19 || line == "  (nothing)")
            continue;
        std::string action = line.substr(2, 16);
        action.erase(action.find_last_not_of(' ') + 1);
        planned.Apply(action, WithoutRoot(line.substr(19)));
    }
}

HRESULT RunOnRegistry(const std::string& script, BOOL registering)
{
    CRegObject registrar;
    registrar.AddVariable(L"APPID", L"");
    registrar.AddVariable(L"Module", kModulePath);
    registrar.AddVariable(L"Module_Raw", kModulePath);
    CRegScriptParser parser(&registrar);
    return parser.RunScript(script.c_str(), registering);
}

struct AgreementCase {
    const char* name;
    std::string script;
    std::string listing;
    HRESULT registered;  // the registration's result; a failed one is not unregistered
    const char* ownKey;  // a key below HKCR that only this script writes, or null
};

// regscript.exe ran in memory: the prefix's own classes hold no key of the script.
bool InRealClasses(const char* name)
{
    const std::string path = std::string("Software\\Classes\\") + name;
    CRegistryKey key;
    return key.Open(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ) == ERROR_SUCCESS;
}

std::string ModuleScript()
{
    return ReadFileText(NUVRA_MODULE_SCRIPT);
}

const char kEveryEntryScript[] =
    "HKCR\r\n"
    "{\r\n"
    "\tNuvraAgree.Values = s 'root text'\r\n"
    "\t{\r\n"
    "\t\tval Text = s 'it''s %Module%'\r\n"
    "\t\tval Number = d '42'\r\n"
    "\t\tval Spaced = d ' 7 '\r\n"
    "\t\tval Hex = d '&H10'\r\n"
    "\t\tval Octal = d '&O17'\r\n"
    "\t\tval Grouped = d '1,000'\r\n"
    "\t\tval Rounded = d '42.6'\r\n"
    "\t\tval Exponent = d '1e3'\r\n"
    "\t\tval Currency = d '$5'\r\n"
    "\t\tval Bytes = b '00ff7A'\r\n"
    "\t\tval List = m 'one\\0two'\r\n"
    "\t\tNoRemove Kept { val Inner = s 'x' }\r\n"
    "\t\tForceRemove Fresh = s 'new' { Sub }\r\n"
    "\t\tDelete Old\r\n"
    "\t\tNested { Deeper { Deepest = s 'bottom' } }\r\n"
    "\t}\r\n"
    "}\r\n";

const char kEveryEntryListing[] =
    "HKCR\\NuvraAgree.Values\\Fresh\\Stale:Name=dword:2a\n"
    "HKCR\\NuvraAgree.Values\\Old\\Child\n"
    "HKCR\\NuvraAgree.Values\\Kept:Foreign=sz:theirs\n"
    "HKCR\\NuvraAgree.Values:Number=sz:was text\n";

// The second root block fails at its last entry and is taken back; the first stays.
const char kFailingScript[] =
    "HKCR\r\n"
    "{\r\n"
    "\tNuvraAgree.First { val A = s 'stays' }\r\n"
    "}\r\n"
    "HKCR\r\n"
    "{\r\n"
    "\tNuvraAgree.Second\r\n"
    "\t{\r\n"
    "\t\tval B = s 'taken back'\r\n"
    "\t\tNoRemove Kept { val C = s 'inside a kept key' }\r\n"
    "\t\tval D = q 'no such type'\r\n"
    "\t}\r\n"
    "}\r\n";

TEST(RegscriptAgreement, PlansWhatTheRegistrarLeavesInTheRegistry)
{
    const AgreementCase cases[] = {
        {"the module's script over an older registration", ModuleScript(),
         "HKCR\\CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}\\InprocServer32:@=sz:C:\\old\\n.dll\n"
         "HKCR\\CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}\\Implemented Categories\n"
         "HKCR\\Nuvra.QelAutoUpdate\\Shell\n",
         S_OK, nullptr},
        {"every kind of entry", kEveryEntryScript, kEveryEntryListing, S_OK, "NuvraAgree.Values"},
        {"a registration that fails and is taken back", kFailingScript,
         "HKCR\\NuvraAgree.Second\\Kept:Foreign=sz:theirs\n", DISP_E_EXCEPTION,
         "NuvraAgree.First"},
    };
    for (const AgreementCase& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(row.script.empty());
        ScratchFolder folder("nuvra_regscript_agreement");
        const std::string scriptPath = folder.Path() + "script.rgs";
        const std::string listingPath = folder.Path() + "existing.txt";
        WriteText(scriptPath, row.script);
        WriteText(listingPath, row.listing);

        ScratchKey scratch(kScratchName);
        PlannedState planned;
        PredefinedKeyOverride classesRoot(HKEY_CLASSES_ROOT, scratch.Get());
        Preload(scratch, row.listing, planned);

        const ProgramRun plan = RunPlan(scriptPath, listingPath);
        ASSERT_EQ(plan.exitCode, SUCCEEDED(row.registered) ? 0 : 1) << plan.output
                                                                    << plan.errors;
        if (row.ownKey != nullptr) {
            EXPECT_FALSE(InRealClasses(row.ownKey));
        }

        ASSERT_EQ(RunOnRegistry(row.script, TRUE), row.registered);
        ApplySection(plan.output, "registration:", planned);
        EXPECT_EQ(planned.State(), StateOf(scratch.Dump())) << "after registration\n"
                                                            << plan.output;
        if (FAILED(row.registered))
            continue;
        ASSERT_EQ(RunOnRegistry(row.script, FALSE), S_OK);
        ApplySection(plan.output, "unregistration:", planned);
        EXPECT_EQ(planned.State(), StateOf(scratch.Dump())) << "after unregistration\n"
                                                            << plan.output;
    }
}

}  // namespace
