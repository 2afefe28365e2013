// An ITypeInfo that forwards to a real one, counts the calls the holder makes and fails the
// steps a test asks it to fail. It lets a test see whether an answer came from the name cache or
// from the type information.
#pragma once

#include "platform/windows_api.h"

// Sits between a caller and a wrapped ITypeInfo. Calls pass through to the inner object; on the
// way, some bump a counter or return a failure chosen through a public field. Attributes and
// function descriptions are tallied when handed out and when given back, so an unbalanced pair
// leaves a count other than 0. The reference count is only a number a test can read: reaching zero
// destroys nothing, and whoever created the object deletes it.
class CountingTypeInfo : public ITypeInfo {
public:
    explicit CountingTypeInfo(ITypeInfo* wrapped) : inner(wrapped) { inner->AddRef(); }
    CountingTypeInfo(const CountingTypeInfo&) = delete;
    CountingTypeInfo& operator=(const CountingTypeInfo&) = delete;
    virtual ~CountingTypeInfo() { inner->Release(); }

    // Test controls.
    HRESULT typeAttrFailure = S_OK;
    // A value of 0 or more replaces cFuncs in the attributes handed out; a negative one keeps the
    // real count.
    int functionCountOverride = -1;
    // The default is the largest UINT, an index no function has, so no description fails until a
    // test picks one.
    UINT failingFuncDescIndex = static_cast<UINT>(-1);
    MEMBERID failingDocumentationMember = DISPID_UNKNOWN;
    bool extendedFromInner = false;  // answer ITypeInfo2 with the wrapped object
    // Counters.
    LONG references = 1;
    // Counts attempts, including those that typeAttrFailure turns away.
    int typeAttrCalls = 0;
    int openTypeAttrs = 0;
    int openFuncDescs = 0;
    int idsOfNamesCalls = 0;
    int invokeCalls = 0;

    STDMETHOD(QueryInterface)(REFIID riid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_ITypeInfo)) {
            *out = static_cast<ITypeInfo*>(this);
            AddRef();
            return S_OK;
        }
        // The answer is the inner object's own interface, so its reference is counted there and a
        // further query on it leads to the inner object, not back here.
        if (extendedFromInner && IsEqualGUID(riid, IID_ITypeInfo2))
            return inner->QueryInterface(riid, out);
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(++references); }
    // Reaching zero deletes nothing, so the count can still be read after the holder has let go.
    STDMETHOD_(ULONG, Release)() override { return static_cast<ULONG>(--references); }

    STDMETHOD(GetTypeAttr)(TYPEATTR** out) override
    {
        ++typeAttrCalls;
        if (FAILED(typeAttrFailure))
            return typeAttrFailure;
        TYPEATTR* real = nullptr;
        HRESULT hr = inner->GetTypeAttr(&real);
        if (FAILED(hr))
            return hr;
        // A private copy lets cFuncs be changed without touching the structure the inner object
        // owns, which goes straight back to it.
        auto* copy = new TYPEATTR(*real);
        inner->ReleaseTypeAttr(real);
        if (functionCountOverride >= 0)
            copy->cFuncs = static_cast<WORD>(functionCountOverride);
        // Counted on success alone, because a failed call gives the caller nothing to release.
        ++openTypeAttrs;
        *out = copy;
        return S_OK;
    }
    STDMETHOD_(void, ReleaseTypeAttr)(TYPEATTR* attr) override
    {
        --openTypeAttrs;
        // The structure came from new in GetTypeAttr, so it must not be passed to the inner
        // object's ReleaseTypeAttr.
        delete attr;
    }
    STDMETHOD(GetFuncDesc)(UINT index, FUNCDESC** out) override
    {
        // Failing before the forward leaves openFuncDescs unchanged, as no description was handed
        // out.
        if (index == failingFuncDescIndex)
            return TYPE_E_ELEMENTNOTFOUND;
        HRESULT hr = inner->GetFuncDesc(index, out);
        if (SUCCEEDED(hr))
            ++openFuncDescs;
        return hr;
    }
    STDMETHOD_(void, ReleaseFuncDesc)(FUNCDESC* desc) override
    {
        --openFuncDescs;
        // Descriptions are not copied, so the inner object takes back its own.
        inner->ReleaseFuncDesc(desc);
    }
    STDMETHOD(GetDocumentation)(MEMBERID member, BSTR* name, BSTR* doc, DWORD* context,
                                BSTR* file) override
    {
        if (member == failingDocumentationMember)
            return TYPE_E_ELEMENTNOTFOUND;
        return inner->GetDocumentation(member, name, doc, context, file);
    }
    STDMETHOD(GetIDsOfNames)(LPOLESTR* names, UINT count, MEMBERID* ids) override
    {
        ++idsOfNamesCalls;
        return inner->GetIDsOfNames(names, count, ids);
    }
    STDMETHOD(Invoke)(PVOID instance, MEMBERID member, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* argError) override
    {
        ++invokeCalls;
        // The instance is passed on unchanged, so the method runs on the caller's object.
        return inner->Invoke(instance, member, flags, params, result, exception, argError);
    }

    // Plain forwarding.
    STDMETHOD(GetTypeComp)(ITypeComp** out) override { return inner->GetTypeComp(out); }
    STDMETHOD(GetVarDesc)(UINT index, VARDESC** out) override
    {
        return inner->GetVarDesc(index, out);
    }
    STDMETHOD(GetNames)(MEMBERID member, BSTR* names, UINT maximum, UINT* count) override
    {
        return inner->GetNames(member, names, maximum, count);
    }
    STDMETHOD(GetRefTypeOfImplType)(UINT index, HREFTYPE* out) override
    {
        return inner->GetRefTypeOfImplType(index, out);
    }
    STDMETHOD(GetImplTypeFlags)(UINT index, INT* out) override
    {
        return inner->GetImplTypeFlags(index, out);
    }
    STDMETHOD(GetDllEntry)(MEMBERID member, INVOKEKIND kind, BSTR* dll, BSTR* name,
                           WORD* ordinal) override
    {
        return inner->GetDllEntry(member, kind, dll, name, ordinal);
    }
    STDMETHOD(GetRefTypeInfo)(HREFTYPE reference, ITypeInfo** out) override
    {
        return inner->GetRefTypeInfo(reference, out);
    }
    STDMETHOD(AddressOfMember)(MEMBERID member, INVOKEKIND kind, PVOID* out) override
    {
        return inner->AddressOfMember(member, kind, out);
    }
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, PVOID* out) override
    {
        return inner->CreateInstance(outer, riid, out);
    }
    STDMETHOD(GetMops)(MEMBERID member, BSTR* out) override { return inner->GetMops(member, out); }
    STDMETHOD(GetContainingTypeLib)(ITypeLib** out, UINT* index) override
    {
        return inner->GetContainingTypeLib(out, index);
    }
    STDMETHOD_(void, ReleaseVarDesc)(VARDESC* desc) override { inner->ReleaseVarDesc(desc); }

private:
    // Holds the reference taken in the constructor and given back in the destructor.
    ITypeInfo* inner;
};
