// registry_harvest: what registering nuvra.dll writes, read back without changing the registry
// that the machine's other programs see. The installer package is made from its output.
#include "module/com_ref.h"
#include "platform/windows_api.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: registry_harvest register DLL OUTPUT\n"
    "       registry_harvest dump OUTPUT KEY...\n"
    "       registry_harvest version FILE\n"
    "\n"
    "register  registers the type library that DLL carries (LoadTypeLibEx, RegisterTypeLib),\n"
    "          then calls its DllRegisterServer, with HKCR, HKLM, HKCU and HKU redirected to a\n"
    "          scratch key, and writes what landed there to OUTPUT; the scratch key is removed\n"
    "dump      writes the trees below the given keys (HKCR\\CLSID\\{...}) as they are now\n"
    "version   prints the file version of FILE's version resource, as a.b.c.d\n"
    "\n"
    "OUTPUT has one line a key (\"key\", TAB, ROOT\\path), a value (\"value\", TAB, ROOT\\path,\n"
    "TAB, name, TAB, type, TAB, data) or a tree not there (\"absent\", TAB, ROOT\\path);\n"
    "register starts it with \"module\", TAB, the DLL's full path. Exit codes: 0 done, 1 a step\n"
    "failed, 2 usage.\n";

// Pairs a predefined key with the short name that stands for it in arguments and in the dump.
struct RootName {
    HKEY root;
    const char* name;
};
// The position in this table is also the index into PredefinedKeyRedirect's standIns, so the two
// always match. The names serve three purposes: sub-keys of the scratch key, the first part of
// each dumped path, and the roots that Dump accepts.
const RootName kRoots[] = {
    {HKEY_CLASSES_ROOT, "HKCR"},
    {HKEY_LOCAL_MACHINE, "HKLM"},
    {HKEY_CURRENT_USER, "HKCU"},
    {HKEY_USERS, "HKU"},
};

// Thrown by any step that cannot go on and caught in main, which prints both fields and exits with
// 1. The destructors that run on the way close handles and end the redirection.
struct Failure {
    std::string what;
    HRESULT hr;
};

// Owns one open key and closes it on destruction. Copying is deleted because two owners would
// close the same handle twice.
class RegistryKey {
public:
    RegistryKey() = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey()
    {
        if (handle != nullptr)
            RegCloseKey(handle);
    }
    // Public so that the registry's open and create functions can write straight into it. Pass its
    // address only while it is null, since a handle already held would be overwritten without
    // being closed.
    HKEY handle = nullptr;
};

// Converts by explicit length, not up to a NUL, so the NULs between the parts of a multi-string
// survive for TypeAndData to turn into tabs.
std::string Utf8(const std::wstring& text)
{
    // WideCharToMultiByte treats a length of 0 as an error, so empty text is answered here.
    if (text.empty())
        return std::string();
    // The first call only measures; the second fills a buffer of exactly that many bytes.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string narrow(length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0],
                        length, nullptr, nullptr);
    return narrow;
}

// Command-line arguments reach main in the ANSI code page, hence CP_ACP here while the output uses
// UTF-8.
std::wstring Widen(const char* text)
{
    // A length of -1 makes the count include the terminating NUL, which the resize below cuts off
    // again.
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    // A failed conversion reports 0; the single NUL kept here then makes the result an empty
    // string.
    std::wstring wide(length > 0 ? length : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], length);
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

// Registry names are case-insensitive, so the dump sorts them that way. The order then does not
// depend on how the registry enumerates them.
bool LessIgnoringCase(const std::wstring& left, const std::wstring& right)
{
    return _wcsicmp(left.c_str(), right.c_str()) < 0;
}

// Text of a string value: the data up to one terminating NUL. A string stored without one is
// marked in its type, so that two dumps differ when their bytes do.
std::string StringData(const std::vector<BYTE>& data, bool* terminated)
{
    // The six bytes of L"ab" with its NUL give three characters, and the last is dropped: "ab",
    // terminated. Data of no bytes has no NUL to find and counts as unterminated.
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    *terminated = !text.empty() && text.back() == L'\0';
    if (*terminated)
        text.pop_back();
    return Utf8(text);
}

// Two lower-case digits a byte with no separator: the bytes 0A FF become "0aff".
std::string HexData(const std::vector<BYTE>& data)
{
    std::string hex;
    char digits[4];
    for (BYTE byte : data) {
        std::snprintf(digits, sizeof(digits), "%02x", byte);
        hex += digits;
    }
    return hex;
}

// The dump's fields are split at tabs and its lines at line ends: text holding a control
// character cannot be written. A multi-string's parts are separated by NULs.
void RequirePrintable(const std::string& text, const std::string& where, bool nulSeparated)
{
    // The cast matters where char is signed: the bytes of a non-ASCII UTF-8 character would be
    // negative there and be taken for control characters.
    const bool printable = std::none_of(text.begin(), text.end(), [&](char c) {
        return static_cast<unsigned char>(c) < 0x20 && !(nulSeparated && c == '\0');
    });
    if (!printable)
        throw Failure{"a control character in " + where + " cannot be written", E_INVALIDARG};
}

// The type and data fields of one value. A multi-string's parts are fields of their own.
std::string TypeAndData(DWORD type, const std::vector<BYTE>& data, const std::string& where)
{
    bool terminated = true;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        std::string text = StringData(data, &terminated);
        // With NULs not allowed here, a string that holds one before its terminator is refused,
        // not cut short.
        RequirePrintable(text, where, false);
        return std::string(type == REG_SZ ? "REG_SZ" : "REG_EXPAND_SZ") +
               (terminated ? "" : "-unterminated") + "\t" + text;
    }
    case REG_MULTI_SZ: {
        // The stored characters a, NUL, b, NUL, NUL lose the last NUL here and the list's end
        // below. That leaves a, NUL, b, which is written as "a", TAB, "b".
        std::string text = StringData(data, &terminated);
        // The list ends with an empty string: the NUL before the terminator is the list's end.
        if (!text.empty() && text.back() == '\0')
            text.pop_back();
        // This has to come before the replacement: afterwards a tab inside a part could not be
        // told from a separator, and the separators themselves would be refused.
        RequirePrintable(text, where, true);
        std::replace(text.begin(), text.end(), '\0', '\t');
        return std::string("REG_MULTI_SZ") + (terminated ? "" : "-unterminated") + "\t" + text;
    }
    case REG_DWORD:
        // A REG_DWORD whose data is not four bytes long is not read as a number; it leaves the
        // switch and is written in hexadecimal below.
        if (data.size() == sizeof(DWORD)) {
            DWORD number = 0;
            std::memcpy(&number, data.data(), sizeof(number));
            return "REG_DWORD\t" + std::to_string(number);
        }
        break;
    case REG_BINARY:
        return "REG_BINARY\t" + HexData(data);
    }
    // Types without a format of their own keep their number and raw bytes, so nothing is lost: a
    // REG_QWORD, type 11, appears as REG_TYPE_11 with its eight bytes in hexadecimal.
    char name[32];
    std::snprintf(name, sizeof(name), "REG_TYPE_%lu", static_cast<unsigned long>(type));
    return std::string(name) + "\t" + HexData(data);
}


// Writes keys and values as tab-separated lines to a stream that the caller owns and must keep
// open while the writer is used.
class DumpWriter {
public:
    explicit DumpWriter(std::FILE* output) : output(output) {}

    void Line(const std::string& line) { std::fprintf(output, "%s\n", line.c_str()); }

    // The key, its values sorted by name, then each sub-key in the same way, sorted.
    void Tree(HKEY key, const std::string& path)
    {
        // Each level of the recursion checks its own full path before writing it, so a sub-key's
        // name is checked when its turn comes.
        RequirePrintable(path, "the key " + path, false);
        Line("key\t" + path);
        DWORD subKeyCount = 0, valueCount = 0, longestName = 0, longestValueName = 0,
              longestData = 0;
        // The longest names are counted in characters without the NUL, the longest data in bytes.
        // They size the buffers for the enumerations that follow.
        LONG rc = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeyCount, &longestName,
                                   nullptr, &valueCount, &longestValueName, &longestData,
                                   nullptr, nullptr);
        if (rc != ERROR_SUCCESS)
            throw Failure{"cannot read the key " + path, HRESULT_FROM_WIN32(rc)};
        Values(key, path, valueCount, longestValueName, longestData);
        // The names are all collected before the first sub-key is opened, because they must be
        // sorted before they are visited.
        for (const std::wstring& name : SubKeyNames(key, subKeyCount, longestName)) {
            // Stays open while the tree below it is written, so the recursion holds one handle for
            // each level.
            RegistryKey subKey;
            rc = RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, &subKey.handle);
            if (rc != ERROR_SUCCESS)
                throw Failure{"cannot open the key " + path + "\\" + Utf8(name),
                              HRESULT_FROM_WIN32(rc)};
            Tree(subKey.handle, path + "\\" + Utf8(name));
        }
    }

private:
    // Reads every value before writing one, since the sort by name needs them all. Any value that
    // cannot be read ends the dump with a Failure.
    void Values(HKEY key, const std::string& path, DWORD count, DWORD longestName,
                DWORD longestData)
    {
        struct Value {
            std::wstring name;
            DWORD type;
            std::vector<BYTE> data;
        };
        std::vector<Value> values;
        for (DWORD index = 0; index < count; ++index) {
            std::wstring name(longestName + 1, L'\0');
            // Both sizes are in-out: going in they give the buffer's room, with the NUL counted
            // for the name; coming back they give what was used, without the name's NUL. They are
            // set anew in each pass for that reason.
            DWORD nameLength = longestName + 1;
            // The extra character keeps the buffer from being empty when every value of the key
            // has no data.
            std::vector<BYTE> data(longestData + sizeof(wchar_t));
            DWORD dataSize = static_cast<DWORD>(data.size());
            DWORD type = 0;
            const LONG rc = RegEnumValueW(key, index, &name[0], &nameLength, nullptr, &type,
                                          data.data(), &dataSize);
            if (rc != ERROR_SUCCESS)
                throw Failure{"cannot read a value of " + path, HRESULT_FROM_WIN32(rc)};
            // Cuts both buffers to what this value used; the padding would otherwise end up in the
            // dump.
            name.resize(nameLength);
            data.resize(dataSize);
            values.push_back({name, type, data});
        }
        std::sort(values.begin(), values.end(), [](const Value& left, const Value& right) {
            return LessIgnoringCase(left.name, right.name);
        });
        for (const Value& value : values) {
            // The key's default value has an empty name, so its line has two tabs in a row between
            // the path and the type.
            const std::string name = Utf8(value.name);
            const std::string where = "the value " + path + "\\" + name;
            RequirePrintable(name, where, false);
            Line("value\t" + path + "\t" + name + "\t" +
                 TypeAndData(value.type, value.data, where));
        }
    }

    // Lists the direct sub-keys only; Tree does the descending. A key that cannot be listed
    // throws, so the dump never passes off a partial list as complete.
    static std::vector<std::wstring> SubKeyNames(HKEY key, DWORD count, DWORD longestName)
    {
        std::vector<std::wstring> names;
        for (DWORD index = 0; index < count; ++index) {
            std::wstring name(longestName + 1, L'\0');
            // Reset in each pass, because the call replaces the buffer's size with the length of
            // the name it found.
            DWORD nameLength = longestName + 1;
            const LONG rc = RegEnumKeyExW(key, index, &name[0], &nameLength, nullptr, nullptr,
                                          nullptr, nullptr);
            if (rc != ERROR_SUCCESS)
                throw Failure{"cannot list the sub-keys", HRESULT_FROM_WIN32(rc)};
            name.resize(nameLength);
            names.push_back(name);
        }
        std::sort(names.begin(), names.end(), LessIgnoringCase);
        return names;
    }

    std::FILE* output;
};

class OutputFile {
public:
    // Binary mode keeps each line end a single LF. An existing file is emptied as soon as it is
    // opened.
    explicit OutputFile(const char* path) : file(std::fopen(path, "wb"))
    {
        if (file == nullptr)
            throw Failure{std::string("cannot write ") + path, HRESULT_FROM_WIN32(GetLastError())};
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // A constructor that throws gets no destructor call, so the stream closed here is an open one.
    ~OutputFile() { std::fclose(file); }
    std::FILE* file;
};

// Every predefined key stands for a sub-key of one scratch key while this lives; the scratch key
// goes with it. Other programs keep seeing the registry as it was.
class PredefinedKeyRedirect {
public:
    PredefinedKeyRedirect()
    {
        // The process id keeps the scratch keys of two runs at the same time apart.
        scratchPath = L"Software\\nuvra-harvest-" + std::to_wstring(GetCurrentProcessId());
        // Ids are reused, so a key left under the same name is cleared first; old entries would
        // otherwise be dumped as new ones. Its absence is the usual case, so the result is not
        // looked at.
        RegDeleteTreeW(HKEY_CURRENT_USER, scratchPath.c_str());
        LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, scratchPath.c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &scratch.handle, nullptr);
        if (rc != ERROR_SUCCESS)
            throw Failure{"cannot make the scratch key", HRESULT_FROM_WIN32(rc)};
        for (size_t index = 0; index < kRootCount; ++index) {
            rc = RegCreateKeyExA(scratch.handle, kRoots[index].name, 0, nullptr, 0,
                                 KEY_ALL_ACCESS, nullptr, &standIns[index].handle, nullptr);
            if (rc != ERROR_SUCCESS)
                throw Failure{"cannot make the scratch key", HRESULT_FROM_WIN32(rc)};
        }
        for (size_t index = 0; index < kRootCount; ++index) {
            rc = RegOverridePredefKey(kRoots[index].root, standIns[index].handle);
            if (rc != ERROR_SUCCESS)
                throw Failure{std::string("cannot redirect ") + kRoots[index].name,
                              HRESULT_FROM_WIN32(rc)};
        }
    }
    PredefinedKeyRedirect(const PredefinedKeyRedirect&) = delete;
    PredefinedKeyRedirect& operator=(const PredefinedKeyRedirect&) = delete;
    ~PredefinedKeyRedirect()
    {
        Restore();
        RegDeleteTreeW(HKEY_CURRENT_USER, scratchPath.c_str());
    }

    // Passing null gives a predefined key its real meaning again. Register calls this before the
    // output is written and the destructor calls it once more; repeating it does no harm.
    void Restore()
    {
        for (const RootName& root : kRoots)
            RegOverridePredefKey(root.root, nullptr);
    }

    // Every stand-in that received something, under the name of the key it stood for.
    void Write(DumpWriter& writer)
    {
        for (size_t index = 0; index < kRootCount; ++index) {
            DWORD subKeys = 0, values = 0;
            RegQueryInfoKeyW(standIns[index].handle, nullptr, nullptr, nullptr, &subKeys,
                             nullptr, nullptr, &values, nullptr, nullptr, nullptr, nullptr);
            if (subKeys + values != 0)
                writer.Tree(standIns[index].handle, kRoots[index].name);
        }
    }

private:
    static constexpr size_t kRootCount = sizeof(kRoots) / sizeof(kRoots[0]);
    // Kept as a path because the destructor deletes the tree by name from HKCU.
    std::wstring scratchPath;
    RegistryKey scratch;
    RegistryKey standIns[kRootCount];
};

// Holds a DLL loaded for as long as its functions may be called. The constructor throws when
// loading fails, so module is not null in a living object.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const std::wstring& path) : module(LoadLibraryW(path.c_str()))
    {
        if (module == nullptr)
            throw Failure{"cannot load " + Utf8(path), HRESULT_FROM_WIN32(GetLastError())};
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    ~LoadedLibrary() { FreeLibrary(module); }
    HMODULE module;
};

// Resolves a relative argument against the current directory. The path is handed to the type
// library's registration and written in the module line, where it has to make sense from any
// directory.
std::wstring FullPath(const char* path)
{
    const std::wstring given = Widen(path);
    wchar_t full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameW(given.c_str(), MAX_PATH, full, nullptr);
    // 0 means that the call failed; MAX_PATH or more is the size it would have needed, and full
    // then holds no usable path.
    if (length == 0 || length >= MAX_PATH)
        throw Failure{std::string("cannot name the full path of ") + path,
                      HRESULT_FROM_WIN32(GetLastError())};
    return full;
}

// Only failure codes throw. S_FALSE passes, which CoInitializeEx returns when COM was already
// initialized on the thread.
void Check(HRESULT hr, const std::string& what)
{
    if (FAILED(hr))
        throw Failure{what, hr};
}

// The type library first: its registration names the automation marshaler for the interface,
// and DllRegisterServer then names the DLL's own proxy/stub, as nuvractl register --typelib does.
void RegisterInScratch(const std::wstring& dllPath)
{
    ComRef<ITypeLib> library;
    // REGKIND_NONE loads without registering, so a file without a type library and a failed
    // registration are reported as separate steps.
    Check(LoadTypeLibEx(dllPath.c_str(), REGKIND_NONE, library.Out()),
          "LoadTypeLibEx failed on " + Utf8(dllPath));
    // RegisterTypeLib takes the path as a pointer to non-const characters, so it gets a copy.
    std::wstring pathCopy = dllPath;
    Check(RegisterTypeLib(library.Get(), &pathCopy[0], nullptr), "RegisterTypeLib failed");
    library.Reset();

    LoadedLibrary dll(dllPath);
    using EntryPoint = HRESULT(STDAPICALLTYPE*)();
    auto registerServer = reinterpret_cast<EntryPoint>(
        reinterpret_cast<void*>(GetProcAddress(dll.module, "DllRegisterServer")));
    if (registerServer == nullptr)
        throw Failure{"the DLL has no DllRegisterServer", HRESULT_FROM_WIN32(GetLastError())};
    // The DLL runs in this process, so its writes follow the overrides that Register set up.
    // Without a living PredefinedKeyRedirect this would register the DLL for real.
    Check(registerServer(), "DllRegisterServer failed");
}

// Redirects, registers, restores, then writes. The output file is opened only after the
// registration succeeded, so a DLL that fails to register leaves an earlier OUTPUT alone.
int Register(const char* dllArgument, const char* outputPath)
{
    const std::wstring dllPath = FullPath(dllArgument);
    Check(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), "CoInitializeEx failed");
    {
        PredefinedKeyRedirect redirect;
        RegisterInScratch(dllPath);
        redirect.Restore();
        OutputFile output(outputPath);
        DumpWriter writer(output.file);
        writer.Line("module\t" + Utf8(dllPath));
        redirect.Write(writer);
    }
    CoUninitialize();
    return 0;
}

int Dump(const char* outputPath, int keyCount, char** keys)
{
    OutputFile output(outputPath);
    DumpWriter writer(output.file);
    for (int index = 0; index < keyCount; ++index) {
        const std::string path = keys[index];
        // Splits at the first backslash: HKCR\CLSID\{...} gives the root name HKCR and the
        // sub-path CLSID\{...}. Without a backslash the whole argument is the root name.
        const size_t slash = path.find('\\');
        const std::string rootName = path.substr(0, slash);
        // The comparison is case-sensitive, so "hkcr" is refused.
        const auto root = std::find_if(std::begin(kRoots), std::end(kRoots),
                                       [&](const RootName& r) { return rootName == r.name; });
        if (root == std::end(kRoots))
            throw Failure{"not a key under HKCR, HKLM, HKCU or HKU: " + path, E_INVALIDARG};
        // A root given alone has an empty sub-path, which opens the root itself and dumps
        // everything below it.
        const std::wstring subPath =
            slash == std::string::npos ? std::wstring() : Widen(path.c_str() + slash + 1);
        RegistryKey key;
        const LONG rc = RegOpenKeyExW(root->root, subPath.c_str(), 0, KEY_READ, &key.handle);
        // A missing key is a finding, not a failure: it gets its line and the next key follows.
        // Any other error ends the run.
        if (rc == ERROR_FILE_NOT_FOUND)
            writer.Line("absent\t" + path);
        else if (rc != ERROR_SUCCESS)
            throw Failure{"cannot open " + path, HRESULT_FROM_WIN32(rc)};
        else
            writer.Tree(key.handle, path);
    }
    return 0;
}

int PrintVersion(const char* fileArgument)
{
    const std::wstring path = Widen(fileArgument);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<BYTE> block(size);
    // The size is tested first, so an empty block is never handed to the second call.
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        throw Failure{std::string("no version resource in ") + fileArgument,
                      HRESULT_FROM_WIN32(GetLastError())};
    // Will point into block, so it is valid only while block is.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    wchar_t root[] = L"\\";
    if (!VerQueryValueW(block.data(), root, reinterpret_cast<void**>(&fixed), &fixedSize) ||
        fixedSize < sizeof(VS_FIXEDFILEINFO))
        throw Failure{std::string("no fixed version block in ") + fileArgument, E_FAIL};
    // Each half of the version packs two 16-bit numbers, the higher one first: 0x00010002 and
    // 0x00030004 print as 1.2.3.4.
    std::printf("%lu.%lu.%lu.%lu\n", static_cast<unsigned long>(HIWORD(fixed->dwFileVersionMS)),
                static_cast<unsigned long>(LOWORD(fixed->dwFileVersionMS)),
                static_cast<unsigned long>(HIWORD(fixed->dwFileVersionLS)),
                static_cast<unsigned long>(LOWORD(fixed->dwFileVersionLS)));
    return 0;
}

// The system's text for an HRESULT, on one line; empty when it has none.
std::string MessageText(HRESULT hr)
{
    char text[512] = {};
    // Inserts are ignored because no arguments are passed to fill them. When the system has no
    // text the length is 0 and the message stays empty.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(hr), 0, text, sizeof(text),
                                        nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
}

// argc counts the program's name too, so register with its two arguments makes 4. A known command
// with the wrong number of arguments falls through to the usage text.
int Run(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "register" && argc == 4)
        return Register(argv[2], argv[3]);
    if (command == "dump" && argc >= 4)
        return Dump(argv[2], argc - 3, argv + 3);
    if (command == "version" && argc == 3)
        return PrintVersion(argv[2]);
    // Help that was asked for goes to stdout and succeeds; the same text after a wrong call goes
    // to stderr with exit code 2.
    if (command == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // Catching Failure here also makes sure that the stack unwinds, so the redirection ends and
    // the scratch key is deleted before the process exits.
    try {
        return Run(argc, argv);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "registry_harvest: %s: 0x%08lX %s\n", failure.what.c_str(),
                     static_cast<unsigned long>(failure.hr), MessageText(failure.hr).c_str());
        return 1;
    }
}
