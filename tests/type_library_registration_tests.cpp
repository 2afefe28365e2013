// Finding, registering and unregistering the type library a module carries, or the ".tlb" file
// beside it, with the fixture libraries of the tests (one LIBID of their own).
#include "common/library_platform.h"
#include "common/loaded_dll.h"
#include "registry_reads.h"
#include "scratch_folder.h"
#include "common/wide_text.h"

#include "module/com_ref.h"
#include "module/lent_type_blocks.h"
#include "module/scoped_bstr.h"
#include "registrar/type_library_registration.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const GUID kFixtureLibraryId = {0x6B1F7E52, 0x3C0D, 0x4E8A,
                                {0x9F, 0x21, 0x0A, 0x5D, 0x2C, 0x7B, 0x9E, 0x13}};
// Below HKEY_CLASSES_ROOT. The fixture libraries all register under this one key, so anything left
// by one test or table row would be seen by the next.
const char kFixtureKey[] = "TypeLib\\{6B1F7E52-3C0D-4E8A-9F21-0A5D2C7B9E13}";

std::string ReadDefault(const std::string& path)
{
    return ReadStringValue(HKEY_CLASSES_ROOT, path);
}

// The loader would add ".dll" to a file name without a dot, so such a name is given with a
// trailing dot, which the loader drops.
std::string LoaderName(const std::string& path)
{
    // The search starts after the last backslash, so a dot in a folder name does not count:
    // "Apps.old\nuvra" is passed on as "Apps.old\nuvra.". Without a backslash, npos + 1 wraps to 0
    // and the whole string is searched.
    const bool hasDot = path.find('.', path.find_last_of('\\') + 1) != std::string::npos;
    return hasDot ? path : path + ".";
}

// A loaded copy of a fixture module.
class LoadedCopy : public LoadedLibrary {
public:
    // The temporary string lives until the base constructor returns, so c_str() stays valid during
    // the load.
    explicit LoadedCopy(const std::string& path) : LoadedLibrary(LoaderName(path).c_str()) {}
};

// Each test starts and ends without the fixture key, even one that stopped at a failed ASSERT.
// Modules are locals of the test bodies, so they are destroyed before the folder member that holds
// their files.
class TypeLibraryRegistration : public ::testing::Test {
protected:
    void SetUp() override { RemoveFixtureRegistration(); }
    void TearDown() override { RemoveFixtureRegistration(); }

    static void RemoveFixtureRegistration()
    {
        // Both results are ignored, because a key that is already absent is an expected state
        // here.
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kFixtureKey);
        RegDeleteKeyA(HKEY_CLASSES_ROOT, kFixtureKey);
    }

    // A copy of a fixture module, and optionally a fixture library as its ".tlb" neighbour.
    std::string PlaceModule(const std::string& relativePath, const char* library = nullptr)
    {
        // The parts are joined with nothing in between, so folder.Path() has to end in a
        // backslash.
        const std::string path = folder.Path() + relativePath;
        folder.Copy(LoadedDll::ProgramFolder() + "fixture_module.dll", path);
        if (library != nullptr) {
            // Only a dot inside the file name starts an ending. In "Apps.old\nuvra" the last dot
            // lies before nameStart, so the whole path is kept and ".tlb" is added; "two.dots.dll"
            // loses only ".dll" and gives "two.dots.tlb".
            const size_t nameStart = path.find_last_of('\\') + 1;
            const size_t dot = path.rfind('.');
            const std::string stem =
                dot == std::string::npos || dot < nameStart ? path : path.substr(0, dot);
            folder.Copy(LoadedDll::ProgramFolder() + library, stem + ".tlb");
        }
        return path;
    }

    ScratchFolder folder{"nuvra_typelib_tests"};
};

TEST_F(TypeLibraryRegistration, LoadRefusesNullOutputsAndClearsThemOnFailure)
{
    // Non-null markers that are never dereferenced. They tell an output that was left alone from
    // one that was set to null.
    BSTR path = reinterpret_cast<BSTR>(1);
    ITypeLib* library = reinterpret_cast<ITypeLib*>(1);
    const HMODULE self = GetModuleHandleA(nullptr);
    EXPECT_EQ(LoadModuleTypeLibrary(self, nullptr, nullptr, &library), E_POINTER);
    // With one output missing the call gives up before it writes to the other.
    EXPECT_EQ(library, reinterpret_cast<ITypeLib*>(1));
    EXPECT_EQ(LoadModuleTypeLibrary(self, nullptr, &path, nullptr), E_POINTER);
    EXPECT_EQ(path, reinterpret_cast<BSTR>(1));

    // The test program carries no type library and has no ".tlb" beside it.
    EXPECT_TRUE(FAILED(LoadModuleTypeLibrary(self, nullptr, &path, &library)));
    // Once both outputs are accepted, a failed load replaces the markers with null, so a caller
    // never sees a stale pointer.
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(library, nullptr);
}

TEST_F(TypeLibraryRegistration, ResourceOfTheModuleIsRegisteredWithItsPathAndRemoved)
{
    LoadedCopy module(LoadedDll::ProgramFolder() + "typelib_module.dll");
    ASSERT_NE(module.Get(), nullptr);
    const std::string modulePath = ModulePath(module.Get());

    ASSERT_EQ(RegisterModuleTypeLibrary(module.Get(), nullptr), S_OK);
    EXPECT_EQ(ReadDefault(std::string(kFixtureKey) + "\\1.0\\0\\" + kLibraryPlatformKey),
              modulePath);
    EXPECT_EQ(ReadDefault(std::string(kFixtureKey) + "\\1.0"), "fixture library");
    EXPECT_FALSE(KeyExists(std::string(kFixtureKey) + "\\2.0"));

    ASSERT_EQ(UnregisterModuleTypeLibrary(module.Get(), nullptr), S_OK);
    EXPECT_FALSE(KeyExists(std::string(kFixtureKey) + "\\1.0"));
}

TEST_F(TypeLibraryRegistration, DllsOwnLibraryIsRegisteredWithAnEmptyHelpDirectory)
{
    const std::string key = "TypeLib\\{3F92D8BA-811E-43B7-8691-FD08856BB7ED}";
    LoadedDll dll;
    ASSERT_TRUE(dll.IsLoaded());
    ASSERT_FALSE(KeyExists(key));

    ASSERT_EQ(RegisterModuleTypeLibrary(dll.Get(), nullptr), S_OK);
    EXPECT_EQ(ReadDefault(key + "\\1.0\\0\\" + kLibraryPlatformKey), LoadedDll::DefaultPath());
    EXPECT_EQ(ReadDefault(key + "\\1.0\\HELPDIR"), "");

    ASSERT_EQ(UnregisterModuleTypeLibrary(dll.Get(), nullptr), S_OK);
    EXPECT_FALSE(KeyExists(key + "\\1.0"));
    RegDeleteKeyA(HKEY_CLASSES_ROOT, key.c_str());
}

TEST_F(TypeLibraryRegistration, IndexSelectsAnotherResourceAndIsDroppedForTheTlbName)
{
    LoadedCopy module(LoadedDll::ProgramFolder() + "typelib_module.dll");
    ASSERT_NE(module.Get(), nullptr);
    const std::string modulePath = ModulePath(module.Get());

    ScopedBstr path;
    ComRef<ITypeLib> library;
    ASSERT_EQ(LoadModuleTypeLibrary(module.Get(), L"\\2", path.Out(), library.Out()), S_OK);
    EXPECT_EQ(Narrow(path.Get()), modulePath + "\\2");
    {
        ScopedLibAttr attributes(library.Get());
        ASSERT_EQ(attributes.result, S_OK);
        EXPECT_EQ(attributes->wMajorVerNum, 2);
    }
    library.Close();
    path.Close();

    // No resource 3: the ".tlb" name replaces the ending and the index together.
    const std::string copy = PlaceModule("indexed\\typelib_module.dll", "fixture_v1.tlb");
    LoadedCopy copied(copy);
    ASSERT_NE(copied.Get(), nullptr);
    ASSERT_EQ(LoadModuleTypeLibrary(copied.Get(), L"\\3", path.Out(), library.Out()), S_OK);
    EXPECT_EQ(Narrow(path.Get()), folder.Path() + "indexed\\typelib_module.tlb");
    library.Close();
    path.Close();
}

struct NeighbourCase {
    const char* modulePath;  // below the scratch folder
    const char* loadedPath;  // the ".tlb" file expected
};
// The rows are an ordinary name, a name without an ending below a folder with a dot, and a name
// with two dots of which only the last starts the ending.
const NeighbourCase kNeighbourCases[] = {
    {"plain\\fixture_module.dll", "plain\\fixture_module.tlb"},
    {"Apps.old\\nuvra", "Apps.old\\nuvra.tlb"},
    {"Apps.old\\two.dots.dll", "Apps.old\\two.dots.tlb"},
};

TEST_F(TypeLibraryRegistration, TlbBesideAModuleWithoutLibraryIsLoadedAndRegistered)
{
    for (const NeighbourCase& row : kNeighbourCases) {
        SCOPED_TRACE(row.modulePath);
        const std::string modulePath = PlaceModule(row.modulePath, "fixture_v1.tlb");
        LoadedCopy module(modulePath);
        ASSERT_NE(module.Get(), nullptr);

        ScopedBstr path;
        ComRef<ITypeLib> library;
        ASSERT_EQ(LoadModuleTypeLibrary(module.Get(), nullptr, path.Out(), library.Out()), S_OK);
        const std::string expected = folder.Path() + row.loadedPath;
        EXPECT_EQ(Narrow(path.Get()), expected);
        library.Close();
        path.Close();

        ASSERT_EQ(RegisterModuleTypeLibrary(module.Get(), nullptr), S_OK);
        EXPECT_EQ(ReadDefault(std::string(kFixtureKey) + "\\1.0\\0\\" + kLibraryPlatformKey),
                  expected);
        ASSERT_EQ(UnregisterModuleTypeLibrary(module.Get(), nullptr), S_OK);
        EXPECT_FALSE(KeyExists(std::string(kFixtureKey) + "\\1.0"));
    }
}

TEST_F(TypeLibraryRegistration, NeitherModuleNorTlbHoldsALibrary)
{
    LoadedCopy module(PlaceModule("bare\\fixture_module.dll"));
    ASSERT_NE(module.Get(), nullptr);
    ScopedBstr path;
    ComRef<ITypeLib> library;
    const std::wstring tlbPath = Widen(folder.Path() + "bare\\fixture_module.tlb");
    ComRef<ITypeLib> direct;
    const HRESULT secondLoad = LoadTypeLib(tlbPath.c_str(), direct.Out());
    ASSERT_TRUE(FAILED(secondLoad));

    EXPECT_EQ(LoadModuleTypeLibrary(module.Get(), nullptr, path.Out(), library.Out()),
              secondLoad);
    EXPECT_EQ(RegisterModuleTypeLibrary(module.Get(), nullptr), secondLoad);
    EXPECT_EQ(UnregisterModuleTypeLibrary(module.Get(), nullptr), secondLoad);
    EXPECT_FALSE(KeyExists(kFixtureKey));
}

struct HelpCase {
    const char* library;
    HRESULT result;
    const char* helpDirectory;  // null: no registration made
};
// A help file named without a folder gives an empty help directory. The last two rows are a
// boundary pair: the first still registers, the second is refused and must leave no key behind.
const HelpCase kHelpCases[] = {
    {"fixture_v1.tlb", S_OK, ""},
    {"fixture_help_folder.tlb", S_OK, "C:\\Help\\"},
    {"fixture_help_plain.tlb", S_OK, ""},
    {"fixture_help_259.tlb", S_OK, "C:\\Help\\"},
    {"fixture_help_260.tlb", E_INVALIDARG, nullptr},
};

TEST_F(TypeLibraryRegistration, HelpDirectoryIsTheHelpFilesFolder)
{
    int row = 0;
    for (const HelpCase& help : kHelpCases) {
        SCOPED_TRACE(help.library);
        const std::string name = "help" + std::to_string(row++) + "\\fixture_module.dll";
        LoadedCopy module(PlaceModule(name, help.library));
        ASSERT_NE(module.Get(), nullptr);
        EXPECT_EQ(RegisterModuleTypeLibrary(module.Get(), nullptr), help.result);
        if (help.helpDirectory != nullptr)
            EXPECT_EQ(ReadDefault(std::string(kFixtureKey) + "\\1.0\\HELPDIR"),
                      help.helpDirectory);
        else
            EXPECT_FALSE(KeyExists(kFixtureKey));
        RemoveFixtureRegistration();
    }
}

TEST_F(TypeLibraryRegistration, ModulePathThatFillsTheBufferFailsBeforeAnyLoad)
{
    // 259 characters load; 260 fill GetModuleFileNameA's buffer. Both have a ".tlb" neighbour.
    for (size_t length : {size_t{259}, size_t{260}}) {
        SCOPED_TRACE(length);
        const std::string fileName = "\\m.dll";
        const size_t padding = length - folder.Path().size() - fileName.size();
        const std::string relative = "L" + std::string(padding - 1, 'p') + fileName;
        const std::string modulePath = PlaceModule(relative, "fixture_v1.tlb");
        ASSERT_EQ(modulePath.size(), length);
        LoadedCopy module(modulePath);
        ASSERT_NE(module.Get(), nullptr) << GetLastError();

        ScopedBstr path;
        ComRef<ITypeLib> library;
        const HRESULT hr =
            LoadModuleTypeLibrary(module.Get(), nullptr, path.Out(), library.Out());
        if (length == 259) {
            EXPECT_EQ(hr, S_OK);
            library.Close();
            path.Close();
        } else {
            EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
            EXPECT_EQ(hr, static_cast<HRESULT>(0x8007007A));
            EXPECT_EQ(library.Get(), nullptr);
            EXPECT_EQ(RegisterModuleTypeLibrary(module.Get(), nullptr), hr);
            EXPECT_FALSE(KeyExists(kFixtureKey));
        }
    }
}

struct PathLimitCase {
    size_t modulePathLength;
    const char* fileName;  // "m" with or without an ending, at the end of its path
    size_t indexLength;    // of an index "\77..." given to the load; 0 for none
    HRESULT result;        // S_OK: the ".tlb" beside the module was loaded
};
// Without an ending, ".tlb" adds four characters: 255 + 4 + 1 for the NUL is 260, and 256 gives
// 261. In the other rows ".tlb" takes the place of ".dll", and the path with its index is what
// reaches the limit: 200 + 69 + 1 is 270, and 70 gives 271.
const PathLimitCase kPathLimitCases[] = {
    {255, "\\m", 0, S_OK},         // "m.tlb" and its NUL just fill 260 bytes
    {256, "\\m", 0, E_FAIL},       // one byte more
    {200, "\\m.dll", 69, S_OK},    // path and index take 269 of the 270 bytes
    {200, "\\m.dll", 70, E_FAIL},  // no room left for the NUL
};

TEST_F(TypeLibraryRegistration, NamesPastTheirBuffersFailBeforeAnyRegistration)
{
    char first = 'a';
    for (const PathLimitCase& row : kPathLimitCases) {
        SCOPED_TRACE(std::string(1, first));
        const std::string fileName = row.fileName;
        const size_t padding = row.modulePathLength - folder.Path().size() - fileName.size();
        const std::string relative = std::string(1, first++) + std::string(padding - 1, 'p') +
                                     fileName;
        const std::string modulePath = PlaceModule(relative, "fixture_v1.tlb");
        ASSERT_EQ(modulePath.size(), row.modulePathLength);
        LoadedCopy module(modulePath);
        ASSERT_NE(module.Get(), nullptr) << GetLastError();
        const std::wstring indexText =
            row.indexLength == 0 ? L"" : L"\\" + std::wstring(row.indexLength - 1, L'7');
        const wchar_t* index = row.indexLength == 0 ? nullptr : indexText.c_str();

        ScopedBstr path;
        ComRef<ITypeLib> library;
        EXPECT_EQ(LoadModuleTypeLibrary(module.Get(), index, path.Out(), library.Out()),
                  row.result);
        if (row.result == S_OK) {
            const std::string folderPath = modulePath.substr(0, modulePath.rfind('\\'));
            EXPECT_EQ(Narrow(path.Get()), folderPath + "\\m.tlb");
        } else {
            EXPECT_EQ(path.Get(), nullptr);
            EXPECT_EQ(library.Get(), nullptr);
        }
        library.Close();
        path.Close();

        EXPECT_EQ(RegisterModuleTypeLibrary(module.Get(), index), row.result);
        EXPECT_EQ(KeyExists(kFixtureKey), row.result == S_OK);
        RemoveFixtureRegistration();
    }
}

TEST_F(TypeLibraryRegistration, UnregistrationLeavesAnotherVersionAlone)
{
    LoadedCopy first(PlaceModule("first\\fixture_module.dll", "fixture_v1.tlb"));
    LoadedCopy second(PlaceModule("second\\fixture_module.dll", "fixture_v2.tlb"));
    ASSERT_NE(first.Get(), nullptr);
    ASSERT_NE(second.Get(), nullptr);
    ASSERT_EQ(RegisterModuleTypeLibrary(first.Get(), nullptr), S_OK);
    ASSERT_EQ(RegisterModuleTypeLibrary(second.Get(), nullptr), S_OK);

    ASSERT_EQ(UnregisterModuleTypeLibrary(first.Get(), nullptr), S_OK);
    EXPECT_FALSE(KeyExists(std::string(kFixtureKey) + "\\1.0"));
    EXPECT_EQ(ReadDefault(std::string(kFixtureKey) + "\\2.0\\0\\" + kLibraryPlatformKey),
              folder.Path() + "second\\fixture_module.tlb");

    ASSERT_EQ(UnregisterModuleTypeLibrary(second.Get(), nullptr), S_OK);
    EXPECT_FALSE(KeyExists(std::string(kFixtureKey) + "\\2.0"));
}

}  // namespace
