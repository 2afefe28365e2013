#include "tools/nuvractl/registered_entries.h"

#include "registrar/registry_key.h"
#include "tools/nuvractl/paths.h"
#include "tools/nuvractl/registry_read.h"
#include "tools/nuvractl/text.h"

#include <cwchar>
#include <set>
#include <vector>

namespace {

// The registry limits a key name to 255 characters; the last place is for the terminator.
constexpr DWORD kLongestKeyName = 256;

// A string value below the root; empty when the key or the value is absent. The root is a
// scratch key of this process's own view.
std::wstring ReadString(HKEY root, const std::wstring& path, const wchar_t* name = nullptr)
{
    std::wstring text;
    ReadRegistryString(root, path, name, &text, 0);
    return text;
}

std::vector<std::wstring> SubKeyNames(HKEY root, const std::wstring& path)
{
    std::vector<std::wstring> names;
    CRegistryKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS)
        return names;
    wchar_t name[kLongestKeyName];
    for (DWORD index = 0;; ++index) {
        DWORD length = kLongestKeyName;
        if (RegEnumKeyExW(key.Get(), index, name, &length, nullptr, nullptr, nullptr,
                          nullptr) != ERROR_SUCCESS)
            return names;
        names.emplace_back(name, length);
    }
}

// Registry form, upper case, whatever case the registration wrote; empty for text that is no
// class id.
std::wstring CanonicalId(const std::wstring& text)
{
    GUID guid = {};
    // Parsing and formatting again gives each id a single spelling, which the string comparisons
    // in proxyStubClasses depend on: an id in lower case and the same id in upper case become
    // equal.
    if (text.empty() || FAILED(IIDFromString(text.c_str(), &guid)))
        return std::wstring();
    return GuidText(guid);
}

class EntryReader {
public:
    EntryReader(HKEY root, const std::wstring& dllPath, Failure* failure)
        : root(root), dllPath(dllPath), failure(failure)
    {
    }

    bool ReadInterfaces(std::vector<ProxyStubEntry>* interfaces);
    bool ReadClasses(std::vector<ComClassEntry>* classes);
    bool ReadTypeLibraries(std::vector<TypeLibraryEntry>* libraries);

private:
    bool ServedByDll(const std::wstring& classKey) const
    {
        // The default value of InprocServer32 is the server's file. A class without that key, such
        // as one served by an executable, is not the DLL's.
        const std::wstring server = ReadString(root, classKey + L"\\InprocServer32");
        return !server.empty() && IsSamePath(server, dllPath);
    }
    bool ReadLibraryVersion(const std::wstring& libraryId, const std::wstring& version,
                            std::vector<TypeLibraryEntry>* libraries);
    bool LibraryFileIsDll(const std::wstring& versionKey) const;

    HKEY root;
    const std::wstring& dllPath;
    Failure* failure;
    // Filled by ReadInterfaces and read by ReadClasses, so the interfaces have to be read first.
    std::set<std::wstring> proxyStubClasses;
};

bool EntryReader::ReadInterfaces(std::vector<ProxyStubEntry>* interfaces)
{
    for (const std::wstring& key : SubKeyNames(root, L"Interface")) {
        const std::wstring path = L"Interface\\" + key;
        ProxyStubEntry entry;
        entry.interfaceId = CanonicalId(key);
        entry.name = ReadString(root, path);
        entry.typeLibraryId = CanonicalId(ReadString(root, path + L"\\TypeLib"));
        entry.methodCount = ReadString(root, path + L"\\NumMethods");
        entry.proxyStubClassId = CanonicalId(ReadString(root, path + L"\\ProxyStubClsid32"));
        if (entry.interfaceId.empty() || entry.name.empty() || entry.proxyStubClassId.empty())
            return Fail(failure, {Outcome::kInterfaceIncomplete,
                                  "the registration writes interface " + ToUtf8(key) +
                                      " without a class id as its name, an interface name or a "
                                      "ProxyStubClsid32",
                                  REGDB_E_INVALIDVALUE, {}});
        if (!ServedByDll(L"CLSID\\" + entry.proxyStubClassId))
            return Fail(failure, {Outcome::kForeignProxyStub,
                                  "interface " + ToUtf8(entry.name) + " is marshalled by " +
                                      ToUtf8(entry.proxyStubClassId) + ", which " +
                                      ToUtf8(dllPath) + " does not serve",
                                  REGDB_E_CLASSNOTREG, {}});
        proxyStubClasses.insert(entry.proxyStubClassId);
        interfaces->push_back(entry);
    }
    return true;
}

bool EntryReader::ReadClasses(std::vector<ComClassEntry>* classes)
{
    for (const std::wstring& key : SubKeyNames(root, L"CLSID")) {
        const std::wstring path = L"CLSID\\" + key;
        ComClassEntry entry;
        entry.classId = CanonicalId(key);
        // A proxy/stub class is named by its interfaces; classes of other files are theirs.
        if (entry.classId.empty() || proxyStubClasses.count(entry.classId) != 0 ||
            !ServedByDll(path))
            continue;
        entry.description = ReadString(root, path);
        const std::wstring threadingModel =
            ReadString(root, path + L"\\InprocServer32", L"ThreadingModel");
        if (!ManifestThreadingModel(threadingModel, &entry.threadingModel))
            return Fail(failure, {Outcome::kUnmanifestedThreadingModel,
                                  "class " + ToUtf8(entry.classId) + " has threading model \"" +
                                      ToUtf8(threadingModel) + "\", which a manifest cannot carry",
                                  REGDB_E_INVALIDVALUE, {}});
        entry.progId = ReadString(root, path + L"\\ProgID");
        entry.independentProgId = ReadString(root, path + L"\\VersionIndependentProgID");
        entry.typeLibraryId = CanonicalId(ReadString(root, path + L"\\TypeLib"));
        classes->push_back(entry);
    }
    if (classes->empty())
        return Fail(failure, {Outcome::kNoServedClass,
                              "the registration of " + ToUtf8(dllPath) +
                                  " writes no class that it serves",
                              REGDB_E_CLASSNOTREG, {}});
    return true;
}

bool EntryReader::LibraryFileIsDll(const std::wstring& versionKey) const
{
    // The file is recorded in a path such as TypeLib\{id}\1.0\0\win32, where 0 is the locale.
    // FLAGS and HELPDIR are subkeys of the version too and are tried as locales, but having no
    // platform key below them they read as empty and do not match.
    for (const std::wstring& locale : SubKeyNames(root, versionKey)) {
        for (const wchar_t* platform : {L"win32", L"win64"}) {
            const std::wstring file = ReadString(root, versionKey + L"\\" + locale + L"\\" + platform);
            if (!file.empty() && IsSamePath(file, dllPath))
                return true;
        }
    }
    return false;
}

bool EntryReader::ReadLibraryVersion(const std::wstring& libraryId, const std::wstring& version,
                                     std::vector<TypeLibraryEntry>* libraries)
{
    const std::wstring versionKey = L"TypeLib\\" + libraryId + L"\\" + version;
    if (!LibraryFileIsDll(versionKey))
        return true;
    TypeLibraryEntry entry;
    entry.libraryId = CanonicalId(libraryId);
    entry.version = version;
    entry.flags = ManifestLibraryFlags(ReadString(root, versionKey + L"\\FLAGS"));
    const std::wstring helpFolder = ReadString(root, versionKey + L"\\HELPDIR");
    const std::wstring dllFolder = dllPath.substr(0, dllPath.find_last_of(L"\\/") + 1);
    if (!HelpFolderWithin(helpFolder, dllFolder, &entry.helpFolder))
        return Fail(failure, {Outcome::kHelpOutsideFolder,
                              "type library " + ToUtf8(libraryId) + " has its help in " +
                                  ToUtf8(helpFolder) + ", outside the DLL's folder",
                              TYPE_E_LIBNOTREGISTERED, {}});
    libraries->push_back(entry);
    return true;
}

bool EntryReader::ReadTypeLibraries(std::vector<TypeLibraryEntry>* libraries)
{
    for (const std::wstring& libraryId : SubKeyNames(root, L"TypeLib")) {
        if (CanonicalId(libraryId).empty())
            continue;
        // Each registered version is looked at, so one library can yield several entries.
        for (const std::wstring& version : SubKeyNames(root, L"TypeLib\\" + libraryId)) {
            if (!ReadLibraryVersion(libraryId, version, libraries))
                return false;
        }
    }
    return true;
}

}  // namespace

bool ReadRegisteredEntries(HKEY classesRoot, const std::wstring& dllPath,
                           AssemblyDescription* assembly, Failure* failure)
{
    EntryReader reader(classesRoot, dllPath, failure);
    // Interfaces first: their proxy/stub classes are not classes of the manifest.
    return reader.ReadInterfaces(&assembly->interfaces) &&
           reader.ReadClasses(&assembly->classes) &&
           reader.ReadTypeLibraries(&assembly->typeLibraries);
}

bool ManifestThreadingModel(const std::wstring& registered, std::wstring* threadingModel)
{
    // The result takes its spelling from this table: "apartment" is returned as "Apartment", while
    // "Single" is not listed and gives false.
    static const wchar_t* const kModels[] = {L"Apartment", L"Free", L"Both", L"Neutral"};
    // Cleared first, so that neither the empty case nor a refusal leaves an old value behind.
    threadingModel->clear();
    if (registered.empty())
        return true;
    for (const wchar_t* model : kModels) {
        // The registry's value is read without regard to case.
        if (lstrcmpiW(registered.c_str(), model) == 0) {
            *threadingModel = model;
            return true;
        }
    }
    return false;
}

bool HelpFolderWithin(const std::wstring& registered, const std::wstring& dllFolder,
                      std::wstring* relative)
{
    relative->clear();
    std::wstring folder = WithoutLongPathPrefix(registered);
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    // No help folder registered, or only separators: the result is true with an empty relative
    // path, the same as for help in the DLL's own folder below.
    if (folder.empty())
        return true;
    std::wstring base = dllFolder;
    while (!base.empty() && (base.back() == L'\\' || base.back() == L'/'))
        base.pop_back();
    if (lstrcmpiW(folder.c_str(), base.c_str()) == 0)
        return true;
    // The separator belongs to the prefix so that only whole folder names match. With base
    // "C:\Nuvra", "C:\Nuvra\help" gives "help", while "C:\NuvraHelp" is refused although it starts
    // with the same letters.
    const std::wstring prefix = base + L"\\";
    if (folder.size() <= prefix.size() ||
        lstrcmpiW(folder.substr(0, prefix.size()).c_str(), prefix.c_str()) != 0)
        return false;
    *relative = folder.substr(prefix.size());
    return true;
}

std::wstring ManifestLibraryFlags(const std::wstring& registered)
{
    struct Flag {
        unsigned long bit;
        const wchar_t* name;
    };
    static const Flag kFlags[] = {
        {LIBFLAG_FRESTRICTED, L"RESTRICTED"},
        {LIBFLAG_FCONTROL, L"CONTROL"},
        {LIBFLAG_FHIDDEN, L"HIDDEN"},
    };
    // The text is read as hexadecimal, and an empty string gives 0 and so no flags. "6" has the
    // bits of LIBFLAG_FCONTROL (2) and LIBFLAG_FHIDDEN (4) and becomes "CONTROL,HIDDEN"; bits
    // outside the table are ignored.
    const unsigned long bits = std::wcstoul(registered.c_str(), nullptr, 16);
    std::wstring flags;
    for (const Flag& flag : kFlags) {
        if ((bits & flag.bit) == 0)
            continue;
        if (!flags.empty())
            flags += L",";
        flags += flag.name;
    }
    return flags;
}
