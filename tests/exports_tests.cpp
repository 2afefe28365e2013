#include "common/loaded_dll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const CLSID kUnknownClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(Exports, ExportsAreFoundByNameAndByOrdinal)
{
    LoadedDll dll;
    ASSERT_TRUE(dll.IsLoaded());
    const char* names[] = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                           "DllUnregisterServer"};
    for (int ordinal = 1; ordinal <= 4; ++ordinal) {
        SCOPED_TRACE(names[ordinal - 1]);
        FARPROC byName = GetProcAddress(dll.Get(), names[ordinal - 1]);
        FARPROC byOrdinal = GetProcAddress(dll.Get(), MAKEINTRESOURCEA(ordinal));
        ASSERT_NE(byName, nullptr);
        EXPECT_EQ(byName, byOrdinal);
    }
}

TEST(Exports, UnknownClassIsNotAvailableAndLeavesTargetNull)
{
    LoadedDll dll;
    ASSERT_TRUE(dll.IsLoaded());
    void* out = nullptr;
    EXPECT_EQ(dll.DllGetClassObject(kUnknownClass, IID_IClassFactory, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
}

TEST(Exports, NullOutPointerIsRefused)
{
    LoadedDll dll;
    ASSERT_TRUE(dll.IsLoaded());
    // The class is unknown as well, so E_POINTER shows that the null pointer takes precedence over
    // CLASS_E_CLASSNOTAVAILABLE.
    EXPECT_EQ(dll.DllGetClassObject(kUnknownClass, IID_IClassFactory, nullptr), E_POINTER);
}

TEST(Exports, FreshModuleMayUnload)
{
    LoadedDll dll;
    ASSERT_TRUE(dll.IsLoaded());
    EXPECT_EQ(dll.DllCanUnloadNow(), S_OK);
}

// The sublanguage sits above the low ten bits: (1 << 10) + 0x11 = 1041, or 0x0411.
const WORD kJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN);  // 1041

// The version block as the version library reads it from the file.
class VersionBlock {
public:
    // Does not report failure itself: either failing call leaves data empty, which IsPresent()
    // shows.
    explicit VersionBlock(const std::string& path)
    {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        if (size == 0)
            return;
        data.resize(size);
        // The buffer already has its full size here, so without clear() a failed read would pass
        // for a present block.
        if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data()))
            data.clear();
    }
    bool IsPresent() const { return !data.empty(); }

    // The result points into data and is valid only as long as this object. Check IsPresent()
    // first; a missing entry gives null and a length of 0.
    const void* Query(const char* path, UINT* length) const
    {
        void* value = nullptr;
        *length = 0;
        if (!VerQueryValueA(data.data(), path, &value, length))
            return nullptr;
        return value;
    }
    // Null when the entry is missing.
    const char* Text(const char* name) const
    {
        UINT length = 0;
        // The key joins language 0x0411 and code page 0x04B0, which is 1200, the same pair the
        // Translation entry must hold.
        const std::string path = std::string("\\StringFileInfo\\041104b0\\") + name;
        return static_cast<const char*>(Query(path.c_str(), &length));
    }

private:
    std::vector<char> data;
};

TEST(Resources, VersionBlockNamesTheModule)
{
    VersionBlock version(LoadedDll::DefaultPath());
    ASSERT_TRUE(version.IsPresent());

    UINT length = 0;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(version.Query("\\", &length));
    ASSERT_NE(fixed, nullptr);
    // Must hold before the fields are read through the cast pointer.
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00050004u);  // 5.4
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000FB4u);  // 0.4020
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00050004u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000FB4u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    const auto* translation =
        static_cast<const WORD*>(version.Query("\\VarFileInfo\\Translation", &length));
    ASSERT_NE(translation, nullptr);
    // Four bytes are two WORDs, so exactly one language and code page pair.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0411);
    EXPECT_EQ(translation[1], 1200);

    struct Entry {
        const char* name;
        const char* text;
    };
    const Entry entries[] = {
        {"FileDescription", "nuvra Module"}, {"ProductName", "nuvra Module"},
        {"InternalName", "nuvra"},           {"FileVersion", "5.4.00.04020"},
        {"ProductVersion", "5.4.00.04020"},  {"OriginalFilename", "nuvra.dll"},
    };
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.name);
        const char* text = version.Text(entry.name);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, entry.text);
    }
    // Installers look only for the entry's presence.
    EXPECT_NE(version.Text("OLESelfRegister"), nullptr);
}

TEST(Resources, StringTableAndVersionAreJapanese)
{
    {
        LoadedLibrary resources(LoadedDll::DefaultPath().c_str(), LOAD_LIBRARY_AS_DATAFILE);
        const HMODULE module = resources.Get();
        ASSERT_NE(module, nullptr);
        // String 100 lives in block 100 / 16 + 1.
        EXPECT_NE(FindResourceExA(module, MAKEINTRESOURCEA(6), MAKEINTRESOURCEA(7), kJapanese),
                  nullptr);
        EXPECT_NE(FindResourceExA(module, MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(1), kJapanese),
                  nullptr);
    }

    LoadedDll dll;
    ASSERT_TRUE(dll.IsLoaded());
    wchar_t text[16] = {};
    EXPECT_EQ(LoadStringW(dll.Get(), 100, text, 16), 5);
    EXPECT_STREQ(text, L"nuvra");
}

TEST(Resources, ManifestIsResourceTwoAndMakesAnActivationContext)
{
    LoadedDll dll;
    ASSERT_TRUE(dll.IsLoaded());
    EXPECT_NE(FindResourceA(dll.Get(), MAKEINTRESOURCEA(2), MAKEINTRESOURCEA(24)), nullptr);

    // The side-by-side system must accept the manifest, or a loader that honours it refuses the
    // library.
    ACTCTXA context = {};
    context.cbSize = sizeof(context);
    context.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.hModule = dll.Get();
    context.lpResourceName = MAKEINTRESOURCEA(2);
    const HANDLE activation = CreateActCtxA(&context);
    EXPECT_NE(activation, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    if (activation != INVALID_HANDLE_VALUE)
        ReleaseActCtx(activation);
}

}  // namespace
