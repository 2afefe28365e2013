// The owners of the tree, each on its own: what each gives back, when, and how often.
#include "common/kernel_handle.h"
#include "common/loaded_dll.h"
#include "common/wide_text.h"
#include "dispatch_counting_type_info.h"
#include "import_patch.h"
#include "interface/identifiers.h"
#include "module/com_ref.h"
#include "module/lent_type_blocks.h"
#include "module/loaded_library.h"
#include "module/scoped_bstr.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// An object that counts its references and never goes away, so that a test can read the count
// after the owner has given back more than it held.
class CountedObject : public IUnknown {
public:
    // Signed, so one release too many reads as -1 instead of wrapping to a huge value.
    LONG references = 1;  // the test's own

    STDMETHOD(QueryInterface)(REFIID, void** out) override
    {
        *out = nullptr;
        // Refuses every identifier, IUnknown included, so a query can never change the count.
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(++references); }
    // Nothing is deleted at zero: the tests keep these objects on their stacks. The plain
    // increment and decrement suit one thread only.
    STDMETHOD_(ULONG, Release)() override { return static_cast<ULONG>(--references); }
};

TEST(ComRefOwnership, EachHeldReferenceIsReleasedExactlyOnce)
{
    CountedObject first;
    CountedObject second;
    {
        ComRef<IUnknown> held;
        // Attach is expected to take over the test's own reference without adding one, so first
        // stays at 1 through every move below and reaches 0 only when the block ends.
        held.Attach(&first);
        ComRef<IUnknown> moved(std::move(held));
        EXPECT_EQ(held.Get(), nullptr);
        EXPECT_EQ(moved.Get(), &first);

        ComRef<IUnknown> target;
        target.Attach(&second);
        target = std::move(moved);  // gives back second, takes over first
        EXPECT_EQ(second.references, 0);
        EXPECT_EQ(target.Get(), &first);
        EXPECT_EQ(moved.Get(), nullptr);

        ComRef<IUnknown>& same = target;
        // A move onto itself, made through an alias. An assignment that released its old pointer
        // before checking for this would leave first at 0 and target empty.
        target = std::move(same);
        EXPECT_EQ(target.Get(), &first);
        EXPECT_EQ(first.references, 1);
    }
    EXPECT_EQ(first.references, 0);  // released once, when the last owner went
}

TEST(ComRefOwnership, OutAndAttachGiveBackTheOldReferenceAndDetachKeepsIt)
{
    CountedObject first;
    CountedObject second;
    ComRef<IUnknown> ref;
    ref.Attach(&first);
    IUnknown** const slot = ref.Out();
    EXPECT_EQ(*slot, nullptr);
    EXPECT_EQ(first.references, 0);

    *slot = &first;
    first.references = 1;
    ref.Attach(&second);
    EXPECT_EQ(first.references, 0);
    EXPECT_EQ(ref.Detach(), &second);
    EXPECT_EQ(ref.Get(), nullptr);
    ref.Close();
    ref.Close();
    EXPECT_EQ(second.references, 1);  // Detach handed it on; nothing released it
}

TEST(ScopedBstrOwnership, OutDropsTheOldTextAndDetachHandsItOn)
{
    ScopedBstr text(L"first");
    ASSERT_NE(text.Get(), nullptr);
    EXPECT_EQ(text.Length(), 5u);
    BSTR* const slot = text.Out();
    EXPECT_EQ(*slot, nullptr);
    EXPECT_EQ(text.Length(), 0u);

    *slot = SysAllocString(L"second");
    const BSTR second = text.Get();
    EXPECT_EQ(text.Detach(), second);
    EXPECT_EQ(text.Get(), nullptr);
    text.Close();
    EXPECT_EQ(SysStringLen(second), 6u);  // still the caller's, whole
    ScopedBstr caller;
    caller.Attach(second);
}

std::vector<BSTR> freedTexts;
using FreeFunction = void(WINAPI*)(BSTR);
FreeFunction systemSysFreeString = nullptr;

void WINAPI RecordingSysFreeString(BSTR text)
{
    if (text != nullptr)
        freedTexts.push_back(text);
    systemSysFreeString(text);
}

TEST(ScopedBstrOwnership, AttachAndMoveFreeTheTextHeldBeforeAndEachTextIsFreedOnce)
{
    const ImportPatch patch(GetModuleHandleA(nullptr), "oleaut32.dll", "SysFreeString",
                            reinterpret_cast<void*>(&RecordingSysFreeString));
    ASSERT_TRUE(patch.IsApplied());
    systemSysFreeString = reinterpret_cast<FreeFunction>(patch.Original());
    freedTexts.clear();
    const BSTR first = SysAllocString(L"first");
    const BSTR second = SysAllocString(L"second");
    {
        ScopedBstr held;
        held.Attach(first);
        ScopedBstr moved(std::move(held));
        EXPECT_EQ(held.Get(), nullptr);
        EXPECT_EQ(moved.Get(), first);

        ScopedBstr target(L"third");
        const BSTR third = target.Get();
        target = std::move(moved);  // frees third, takes over first
        EXPECT_EQ(freedTexts, std::vector<BSTR>{third});
        ScopedBstr& same = target;
        target = std::move(same);
        EXPECT_EQ(target.Get(), first);

        target.Attach(second);  // frees first
        EXPECT_EQ(freedTexts, (std::vector<BSTR>{third, first}));
    }
    EXPECT_EQ(freedTexts.size(), 3u);
    EXPECT_EQ(freedTexts.back(), second);
}

class LentBlockOwnership : public ::testing::Test {
protected:
    void SetUp() override
    {
        ComRef<ITypeLib> library;
        ASSERT_EQ(LoadTypeLib(Widen(LoadedDll::DefaultPath()).c_str(), library.Out()), S_OK);
        ASSERT_EQ(library->GetTypeInfoOfGuid(IID_IQelAutoUpdate, real.Out()), S_OK);
        counting = new CountingTypeInfo(real.Get());
    }
    // Runs even when an assertion in SetUp failed; counting is then still null and delete does
    // nothing. The wrapper goes here, before the member real is released.
    void TearDown() override { delete counting; }

    ComRef<ITypeInfo> real;
    CountingTypeInfo* counting = nullptr;
};

TEST_F(LentBlockOwnership, EachBlockIsGivenBackOnceAndAFailedLoanNever)
{
    {
        ScopedTypeAttr attributes(counting);
        ASSERT_EQ(attributes.result, S_OK);
        EXPECT_TRUE(IsEqualGUID(attributes->guid, IID_IQelAutoUpdate));
        ScopedFuncDesc function(counting, 0u);
        ASSERT_EQ(function.result, S_OK);
        EXPECT_EQ(counting->openTypeAttrs, 1);
        // Both loans are open at once here; leaving the block ends them in reverse order, the
        // function's first.
        EXPECT_EQ(counting->openFuncDescs, 1);
    }
    EXPECT_EQ(counting->openTypeAttrs, 0);
    EXPECT_EQ(counting->openFuncDescs, 0);

    counting->typeAttrFailure = E_OUTOFMEMORY;
    {
        ScopedTypeAttr refused(counting);
        EXPECT_EQ(refused.result, E_OUTOFMEMORY);
        // Called by name to read the bare pointer; the arrow form would dereference null.
        EXPECT_EQ(refused.operator->(), nullptr);
    }
    EXPECT_EQ(counting->openTypeAttrs, 0);
}

TEST(LoadedLibraryOwnership, TheModuleStaysLoadedForTheOwnersScopeOnly)
{
    const std::string path = LoadedDll::ProgramFolder() + "minimal_c.dll";
    ASSERT_EQ(GetModuleHandleA("minimal_c.dll"), nullptr);
    {
        const LoadedLibrary library(path.c_str());
        ASSERT_TRUE(library.IsLoaded());
        EXPECT_EQ(library.Get(), GetModuleHandleA("minimal_c.dll"));
        const LoadedLibrary wide(Widen(path).c_str());
        EXPECT_EQ(wide.Get(), library.Get());
    }
    EXPECT_EQ(GetModuleHandleA("minimal_c.dll"), nullptr);

    const LoadedLibrary missing((LoadedDll::ProgramFolder() + "absent.dll").c_str());
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(missing.Get(), nullptr);
}

TEST(LoadedLibraryOwnership, MoveHandsTheModuleOnAndCloseAndDetachEndTheOwnersPart)
{
    const std::string path = LoadedDll::ProgramFolder() + "minimal_c.dll";
    ASSERT_EQ(GetModuleHandleA("minimal_c.dll"), nullptr);
    HMODULE handedOn = nullptr;
    {
        LoadedLibrary library(path.c_str());
        ASSERT_TRUE(library.IsLoaded());
        LoadedLibrary moved(std::move(library));
        EXPECT_FALSE(library.IsLoaded());
        LoadedLibrary target((LoadedDll::ProgramFolder() + "absent.dll").c_str());
        target = std::move(moved);
        EXPECT_EQ(target.Get(), GetModuleHandleA("minimal_c.dll"));
        target.Close();
        EXPECT_EQ(GetModuleHandleA("minimal_c.dll"), nullptr);
        EXPECT_FALSE(target.IsLoaded());

        LoadedLibrary again(path.c_str());
        handedOn = again.Detach();
        EXPECT_FALSE(again.IsLoaded());
    }
    EXPECT_EQ(GetModuleHandleA("minimal_c.dll"), handedOn);  // the caller's now
    ASSERT_NE(handedOn, nullptr);
    FreeLibrary(handedOn);
    EXPECT_EQ(GetModuleHandleA("minimal_c.dll"), nullptr);
}

// Every handle that the program's own calls give back, in order, with the function that took it.
struct ClosedHandle {
    const char* by;
    HANDLE handle;
    bool operator==(const ClosedHandle& other) const
    {
        return std::string(by) == other.by && handle == other.handle;
    }
};
std::vector<ClosedHandle> closedHandles;
using CloseFunction = BOOL(WINAPI*)(HANDLE);
CloseFunction systemCloseHandle = nullptr;
CloseFunction systemFindClose = nullptr;

BOOL WINAPI RecordingCloseHandle(HANDLE handle)
{
    closedHandles.push_back({"CloseHandle", handle});
    return systemCloseHandle(handle);
}
BOOL WINAPI RecordingFindClose(HANDLE handle)
{
    closedHandles.push_back({"FindClose", handle});
    return systemFindClose(handle);
}

class KernelHandleOwnership : public ::testing::Test {
protected:
    void SetUp() override
    {
        closedHandles.clear();
        ASSERT_TRUE(closeHandle.IsApplied());
        ASSERT_TRUE(findClose.IsApplied());
        systemCloseHandle = reinterpret_cast<CloseFunction>(closeHandle.Original());
        systemFindClose = reinterpret_cast<CloseFunction>(findClose.Original());
    }

    static bool IsValid(HANDLE handle)
    {
        DWORD flags = 0;
        return GetHandleInformation(handle, &flags) != FALSE;
    }

    ImportPatch closeHandle{GetModuleHandleA(nullptr), "kernel32.dll", "CloseHandle",
                            reinterpret_cast<void*>(&RecordingCloseHandle)};
    ImportPatch findClose{GetModuleHandleA(nullptr), "kernel32.dll", "FindClose",
                          reinterpret_cast<void*>(&RecordingFindClose)};
};

TEST_F(KernelHandleOwnership, EachHandleIsClosedOnceByItsLastOwner)
{
    const HANDLE first = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const HANDLE second = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const HANDLE third = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    {
        ObjectHandle held(first);
        ObjectHandle moved(std::move(held));
        EXPECT_EQ(held.Get(), nullptr);
        EXPECT_FALSE(held.IsOpen());
        EXPECT_EQ(moved.Get(), first);

        ObjectHandle target;
        target.Attach(second);
        target = std::move(moved);  // closes second, takes over first
        EXPECT_EQ(target.Get(), first);
        ObjectHandle& same = target;
        target = std::move(same);
        EXPECT_EQ(target.Get(), first);
        EXPECT_EQ(closedHandles, (std::vector<ClosedHandle>{{"CloseHandle", second}}));

        ObjectHandle handedOn(third);
        EXPECT_EQ(handedOn.Detach(), third);
        EXPECT_FALSE(handedOn.IsOpen());
    }
    EXPECT_EQ(closedHandles,
              (std::vector<ClosedHandle>{{"CloseHandle", second}, {"CloseHandle", first}}));
    EXPECT_FALSE(IsValid(first));
    EXPECT_TRUE(IsValid(third));  // Detach handed it on; nothing closed it
    CloseHandle(third);

    ObjectHandle process;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(),
                                process.Out(), 0, FALSE, DUPLICATE_SAME_ACCESS));
    const HANDLE duplicate = process.Get();
    EXPECT_TRUE(IsValid(duplicate));
    HANDLE* const slot = process.Out();  // closes the handle held before the call writes
    EXPECT_EQ(*slot, nullptr);
    EXPECT_FALSE(IsValid(duplicate));
}

// Each kind's empty value is what its creator answers on failure; an owner holding it closes
// nothing, and one holding a handle closes it with its kind's function.
TEST_F(KernelHandleOwnership, EmptyOwnersCloseNothingAndEachKindClosesWithItsOwnFunction)
{
    const std::string missing = LoadedDll::ProgramFolder() + "absent\\none.txt";
    {
        ObjectHandle object;
        FileHandle file;
        FindHandle search;
        EXPECT_EQ(object.Get(), nullptr);
        EXPECT_EQ(file.Get(), INVALID_HANDLE_VALUE);
        EXPECT_EQ(search.Get(), INVALID_HANDLE_VALUE);

        ObjectHandle failedEvent(OpenEventA(SYNCHRONIZE, FALSE, "nuvra absent event"));
        FileHandle failedFile(CreateFileA(missing.c_str(), GENERIC_READ, 0, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
        WIN32_FIND_DATAA found = {};
        FindHandle failedSearch(FindFirstFileA(missing.c_str(), &found));
        EXPECT_FALSE(failedEvent.IsOpen());
        EXPECT_FALSE(failedFile.IsOpen());
        EXPECT_FALSE(failedSearch.IsOpen());
        failedFile.Close();
        failedSearch.Close();
    }
    EXPECT_TRUE(closedHandles.empty());

    const std::string program = ModulePath(nullptr);
    HANDLE fileHandle = INVALID_HANDLE_VALUE;
    HANDLE searchHandle = INVALID_HANDLE_VALUE;
    {
        FileHandle file(CreateFileA(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file.IsOpen());
        fileHandle = file.Get();
        WIN32_FIND_DATAA found = {};
        FindHandle search(FindFirstFileA(program.c_str(), &found));
        ASSERT_TRUE(search.IsOpen());
        searchHandle = search.Get();
    }
    EXPECT_EQ(closedHandles, (std::vector<ClosedHandle>{{"FindClose", searchHandle},
                                                         {"CloseHandle", fileHandle}}));
}

}  // namespace
