// The type library as OLE Automation reads it from the module file.
#include "dispatch_test_owners.h"
#include "interface/identifiers.h"
#include "common/loaded_dll.h"

#include <gtest/gtest.h>

namespace {

// {00020430-0000-0000-C000-000000000046}
const GUID kStdOleLibrary = {0x00020430, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Help strings are decoded with the process's ANSI code page: this program runs with code page
// 932 so that the stored katakana come back as these code points.
const wchar_t kLibraryHelp[] = L"nuvra 1.0 \uFF80\uFF72\uFF8C\uFF9F \uFF97\uFF72\uFF8C\uFF9E\uFF97\uFF98";
const wchar_t kMethodWord[] = L"\uFF92\uFF7F\uFF6F\uFF84\uFF9E ";

// Loads the library anew from the DLL's file for each test. The helpers return void and hand
// results out by reference because the ASSERT macros of Google Test return from the function
// without a value. Such a return does not stop the caller, so callers wrap the helpers in
// ASSERT_NO_FATAL_FAILURE before they use the result.
class TypeLibraryContent : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If loading fails, the test bodies do not run, so they use library without checking it.
        ASSERT_EQ(LoadTypeLib(Widen(LoadedDll::DefaultPath()).c_str(), library.Out()), S_OK);
    }

    void TypeInfoOfGuid(const GUID& guid, ComRef<ITypeInfo>& info)
    {
        ASSERT_EQ(library->GetTypeInfoOfGuid(guid, info.Out()), S_OK);
    }

    // The type that info names as its implemented type at index (-1: a dual interface's vtable
    // form).
    static void ImplementedType(ITypeInfo* info, UINT index, ComRef<ITypeInfo>& implemented)
    {
        // The reference has a meaning only within the type info that issued it, so the same info
        // has to resolve it in the second step.
        HREFTYPE reference = 0;
        ASSERT_EQ(info->GetRefTypeOfImplType(index, &reference), S_OK);
        ASSERT_EQ(info->GetRefTypeInfo(reference, implemented.Out()), S_OK);
    }

    // The vtable form that the run time derives from the stored dispatch type of a dual interface.
    void VtableForm(ComRef<ITypeInfo>& vtable)
    {
        ComRef<ITypeInfo> dispatch;
        // Without the wrapper a failed lookup would go on to a call through an empty dispatch
        // pointer.
        ASSERT_NO_FATAL_FAILURE(TypeInfoOfGuid(IID_IQelAutoUpdate, dispatch));
        ImplementedType(dispatch.Get(), static_cast<UINT>(-1), vtable);
    }

    ComRef<ITypeLib> library;
};

struct Documentation {
    ScopedBstr name;
    ScopedBstr help;
    // Starts at a value that no test expects, so an expected 0 must have been written by the call.
    DWORD helpContext = 0xFFFFFFFF;
    ScopedBstr helpFile;
};

// Pass MEMBERID_NIL for the documentation of the type itself, or a member's id for that of one
// function.
HRESULT Document(ITypeInfo* info, MEMBERID member, Documentation& doc)
{
    return info->GetDocumentation(member, doc.name.Out(), doc.help.Out(), &doc.helpContext,
                                  doc.helpFile.Out());
}

TEST_F(TypeLibraryContent, LibraryAttributes)
{
    ScopedLibAttr attr(library.Get());
    // Asserted before the first use of attr, since there are no attributes to read if the call
    // failed.
    ASSERT_EQ(attr.result, S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, LIBID_NUVRALib));
    EXPECT_EQ(attr->lcid, 0u);
    EXPECT_EQ(attr->syskind, SYS_WIN32);
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    // The run time marks every library it read from a file; the stored flags are checked as bytes.
    EXPECT_EQ(attr->wLibFlags & ~LIBFLAG_FHASDISKIMAGE, 0);
}

TEST_F(TypeLibraryContent, LibraryDocumentation)
{
    Documentation doc;
    // Index -1 asks for the library itself rather than for one of its types.
    ASSERT_EQ(library->GetDocumentation(-1, doc.name.Out(), doc.help.Out(), &doc.helpContext,
                                        doc.helpFile.Out()),
              S_OK);
    EXPECT_EQ(BstrText(doc.name.Get()), L"NUVRALib");
    EXPECT_EQ(BstrText(doc.help.Get()), kLibraryHelp);
    EXPECT_EQ(doc.helpContext, 0u);
    // A null BSTR, not just an empty text, shows that no help file is given.
    EXPECT_EQ(doc.helpFile.Get(), nullptr);

    // The help string context and its DLL are reported only by ITypeLib2, hence the second
    // interface.
    ComRef<ITypeLib2> extended;
    ASSERT_EQ(library->QueryInterface(IID_ITypeLib2, extended.OutVoid()), S_OK);
    ScopedBstr help;
    DWORD helpStringContext = 0xFFFFFFFF;
    ScopedBstr helpStringDll;
    ASSERT_EQ(extended->GetDocumentation2(-1, 0, help.Out(), &helpStringContext,
                                          helpStringDll.Out()),
              S_OK);
    EXPECT_EQ(helpStringContext, 0u);
    EXPECT_EQ(helpStringDll.Get(), nullptr);
}

TEST_F(TypeLibraryContent, TwoTypesInOrder)
{
    struct TypeCase { UINT index; TYPEKIND kind; const GUID* guid; const wchar_t* name; };
    const TypeCase kTypes[] = {
        {0, TKIND_COCLASS, &CLSID_QelAutoUpdate, L"QelAutoUpdate"},
        {1, TKIND_DISPATCH, &IID_IQelAutoUpdate, L"IQelAutoUpdate"},
    };
    // With the count fixed at two, the table below covers the whole library, and an added type
    // fails here.
    ASSERT_EQ(library->GetTypeInfoCount(), 2u);
    for (const TypeCase& type : kTypes) {
        SCOPED_TRACE(type.index);
        // TKIND_MAX is not the kind of any type, so a call that leaves the variable unset cannot
        // pass.
        TYPEKIND kind = TKIND_MAX;
        ASSERT_EQ(library->GetTypeInfoType(type.index, &kind), S_OK);
        EXPECT_EQ(kind, type.kind);
        ComRef<ITypeInfo> info;
        ASSERT_EQ(library->GetTypeInfo(type.index, info.Out()), S_OK);
        ScopedTypeAttr attr(info.Get());
        ASSERT_EQ(attr.result, S_OK);
        EXPECT_TRUE(IsEqualGUID(attr->guid, *type.guid));
        Documentation doc;
        ASSERT_EQ(Document(info.Get(), MEMBERID_NIL, doc), S_OK);
        EXPECT_EQ(BstrText(doc.name.Get()), type.name);
    }
}

TEST_F(TypeLibraryContent, CoclassIsCreatableWithTheInterfaceAsDefault)
{
    ComRef<ITypeInfo> coclass;
    ASSERT_NO_FATAL_FAILURE(TypeInfoOfGuid(CLSID_QelAutoUpdate, coclass));
    ScopedTypeAttr attr(coclass.Get());
    ASSERT_EQ(attr.result, S_OK);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    // Compared for equality, so a further flag such as hidden or licensed would fail too.
    EXPECT_EQ(attr->wTypeFlags, TYPEFLAG_FCANCREATE);
    EXPECT_EQ(attr->wMajorVerNum, 0);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    // An ASSERT, because the steps below read implemented type 0.
    ASSERT_EQ(attr->cImplTypes, 1);

    INT implFlags = -1;
    ASSERT_EQ(coclass->GetImplTypeFlags(0, &implFlags), S_OK);
    // The default flag stands alone: the interface is neither a source of events nor restricted.
    EXPECT_EQ(implFlags, IMPLTYPEFLAG_FDEFAULT);
    ComRef<ITypeInfo> implemented;
    // Follows the coclass's reference to the type it names, so the link itself is tested and not
    // just the presence of both types.
    ASSERT_NO_FATAL_FAILURE(ImplementedType(coclass.Get(), 0, implemented));
    ScopedTypeAttr implementedAttr(implemented.Get());
    ASSERT_EQ(implementedAttr.result, S_OK);
    EXPECT_TRUE(IsEqualGUID(implementedAttr->guid, IID_IQelAutoUpdate));

    Documentation doc;
    ASSERT_EQ(Document(coclass.Get(), MEMBERID_NIL, doc), S_OK);
    EXPECT_EQ(BstrText(doc.help.Get()), L"QelAutoUpdate Class");
    EXPECT_EQ(doc.helpContext, 0u);
}

TEST_F(TypeLibraryContent, InterfaceIsADualDispatchTypeOverStdOleIDispatch)
{
    ComRef<ITypeInfo> dispatch;
    ASSERT_NO_FATAL_FAILURE(TypeInfoOfGuid(IID_IQelAutoUpdate, dispatch));
    ScopedTypeAttr attr(dispatch.Get());
    ASSERT_EQ(attr.result, S_OK);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    // Wine drops TYPEFLAG_FOLEAUTOMATION from dispatch types it loads; the stored flags are
    // checked as bytes.
    EXPECT_EQ(attr->wTypeFlags | TYPEFLAG_FOLEAUTOMATION,
              TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE);
    EXPECT_EQ(attr->wMajorVerNum, 0);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    EXPECT_EQ(attr->cVars, 0);
    // A dispatch type lists its base as implemented type 0, even when it is dual; the interface
    // with the vtable is reached through index -1 instead.
    ASSERT_EQ(attr->cImplTypes, 1);

    ComRef<ITypeInfo> base;
    ASSERT_NO_FATAL_FAILURE(ImplementedType(dispatch.Get(), 0, base));
    ScopedTypeAttr baseAttr(base.Get());
    ASSERT_EQ(baseAttr.result, S_OK);
    EXPECT_TRUE(IsEqualGUID(baseAttr->guid, IID_IDispatch));
    ComRef<ITypeLib> baseLibrary;
    UINT baseIndex = 0;
    // IDispatch is not defined in this library but referenced from another one. Its containing
    // library shows which one the reference leads to: version 2.0 of the standard OLE library.
    ASSERT_EQ(base->GetContainingTypeLib(baseLibrary.Out(), &baseIndex), S_OK);
    ScopedLibAttr baseLibraryAttr(baseLibrary.Get());
    ASSERT_EQ(baseLibraryAttr.result, S_OK);
    EXPECT_TRUE(IsEqualGUID(baseLibraryAttr->guid, kStdOleLibrary));
    EXPECT_EQ(baseLibraryAttr->wMajorVerNum, 2);
    EXPECT_EQ(baseLibraryAttr->wMinorVerNum, 0);

    Documentation doc;
    ASSERT_EQ(Document(dispatch.Get(), MEMBERID_NIL, doc), S_OK);
    EXPECT_EQ(BstrText(doc.help.Get()), L"IQelAutoUpdate Interface");
    EXPECT_EQ(doc.helpContext, 0u);
}

TEST_F(TypeLibraryContent, VtableFormHasNineSlots)
{
    ComRef<ITypeInfo> vtable;
    ASSERT_NO_FATAL_FAILURE(VtableForm(vtable));
    ScopedTypeAttr attr(vtable.Get());
    ASSERT_EQ(attr.result, S_OK);
    EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
    EXPECT_TRUE(IsEqualGUID(attr->guid, IID_IQelAutoUpdate));
    EXPECT_EQ(attr->wTypeFlags,
              TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE);
    // Three slots of IUnknown, four of IDispatch and the two own methods make nine; at 4 bytes for
    // a 32-bit pointer that is 36.
    EXPECT_EQ(attr->cbSizeVft, 9 * 4);
    // Counts only the interface's own methods; the seven inherited slots show up in cbSizeVft
    // alone.
    EXPECT_EQ(attr->cFuncs, 2);
    EXPECT_EQ(attr->cVars, 0);
}

// The slot is the zero-based place in the vtable. IUnknown takes 0 to 2 and IDispatch 3 to 6, so
// the first own method is in slot 7.
struct FunctionCase {
    const wchar_t* name;
    MEMBERID dispid;
    SHORT slot;
};
// The order matters: the test of the vtable form takes a function's index there as the index here.
const FunctionCase kFunctions[] = {
    {L"SetForceUpdateFlag", 1, 7},
    {L"ExecUpdate", 2, 8},
};

TEST_F(TypeLibraryContent, FunctionsAreParameterlessHresultMethodsInSlotsSevenAndEight)
{
    ComRef<ITypeInfo> vtable;
    ASSERT_NO_FATAL_FAILURE(VtableForm(vtable));
    for (UINT index = 0; index < 2; ++index) {
        const FunctionCase& function = kFunctions[index];
        SCOPED_TRACE(testing::Message() << "function " << index);
        ScopedFuncDesc desc(vtable.Get(), index);
        ASSERT_EQ(desc.result, S_OK);
        EXPECT_EQ(desc->memid, function.dispid);
        // oVft is an offset in bytes, so slot 7 gives 28 and slot 8 gives 32.
        EXPECT_EQ(desc->oVft, function.slot * 4);
        EXPECT_EQ(desc->cParams, 0);
        EXPECT_EQ(desc->cParamsOpt, 0);
        // The vtable form states the plain HRESULT that a C++ caller gets back.
        EXPECT_EQ(desc->elemdescFunc.tdesc.vt, VT_HRESULT);
        EXPECT_EQ(desc->invkind, INVOKE_FUNC);
        // Marks a call through the vtable; a function reached only through Invoke would be
        // FUNC_DISPATCH.
        EXPECT_EQ(desc->funckind, FUNC_PUREVIRTUAL);
        EXPECT_EQ(desc->callconv, CC_STDCALL);
        EXPECT_EQ(desc->wFuncFlags, 0);

        Documentation doc;
        ASSERT_EQ(Document(vtable.Get(), desc->memid, doc), S_OK);
        EXPECT_EQ(BstrText(doc.name.Get()), function.name);
        // For ExecUpdate the expected help is the katakana word, a space and "ExecUpdate".
        EXPECT_EQ(BstrText(doc.help.Get()), std::wstring(kMethodWord) + function.name);
        EXPECT_EQ(doc.helpContext, 0u);
    }
}

TEST_F(TypeLibraryContent, DispatchTypeResolvesNamesToTheVtableSlots)
{
    ComRef<ITypeInfo> dispatch;
    ASSERT_NO_FATAL_FAILURE(TypeInfoOfGuid(IID_IQelAutoUpdate, dispatch));
    ScopedTypeAttr attr(dispatch.Get());
    ASSERT_EQ(attr.result, S_OK);
    for (const FunctionCase& function : kFunctions) {
        SCOPED_TRACE(testing::Message() << function.dispid);
        // GetIDsOfNames takes names through a non-const pointer although it only reads them.
        LPOLESTR name = const_cast<LPOLESTR>(function.name);
        // Starts at 0, which is neither of the expected ids 1 and 2.
        MEMBERID dispid = 0;
        ASSERT_EQ(dispatch->GetIDsOfNames(&name, 1, &dispid), S_OK);
        EXPECT_EQ(dispid, function.dispid);

        // The dispatch form of a dual interface can list inherited methods as well, so a
        // function's index is not fixed. The search goes by id, and the count shows that the id
        // occurs exactly once.
        int found = 0;
        for (UINT index = 0; index < static_cast<UINT>(attr->cFuncs); ++index) {
            ScopedFuncDesc desc(dispatch.Get(), index);
            ASSERT_EQ(desc.result, S_OK);
            if (desc->memid != function.dispid)
                continue;
            ++found;
            // The offset must equal that of the vtable form, so that calls by name and calls
            // through the vtable reach the same method.
            EXPECT_EQ(desc->oVft, function.slot * 4);
            EXPECT_EQ(desc->cParams, 0);
            EXPECT_EQ(desc->invkind, INVOKE_FUNC);
        }
        EXPECT_EQ(found, 1);
    }
}

}  // namespace
