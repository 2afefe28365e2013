// Owners for the blocks that type information and type libraries lend out (attributes, a
// function's description), each given back to its lender when the owner goes.
#pragma once

#include "platform/windows_api.h"

inline HRESULT Borrow(ITypeInfo* lender, TYPEATTR** block) noexcept
{
    return lender->GetTypeAttr(block);
}
inline HRESULT Borrow(ITypeInfo* lender, FUNCDESC** block, UINT index) noexcept
{
    return lender->GetFuncDesc(index, block);
}
inline HRESULT Borrow(ITypeLib* lender, TLIBATTR** block) noexcept
{
    return lender->GetLibAttr(block);
}

inline void GiveBack(ITypeInfo* lender, TYPEATTR* block) noexcept
{
    lender->ReleaseTypeAttr(block);
}
inline void GiveBack(ITypeInfo* lender, FUNCDESC* block) noexcept
{
    lender->ReleaseFuncDesc(block);
}
inline void GiveBack(ITypeLib* lender, TLIBATTR* block) noexcept
{
    lender->ReleaseTLibAttr(block);
}

// Borrows the block when made; result is the lender's answer, and the block is read only after
// it succeeded.
template <class Lender, class Block>
class LentBlock {
public:
    template <class... Which>
    explicit LentBlock(Lender* owner, Which... which) noexcept : lender(owner)
    {
        result = Borrow(lender, &block, which...);
    }
    LentBlock(const LentBlock&) = delete;
    LentBlock& operator=(const LentBlock&) = delete;
    ~LentBlock()
    {
        if (block != nullptr)
            GiveBack(lender, block);
    }
    const Block* operator->() const noexcept { return block; }
    HRESULT result;

private:
    Lender* lender;
    Block* block = nullptr;
};

using ScopedTypeAttr = LentBlock<ITypeInfo, TYPEATTR>;
using ScopedFuncDesc = LentBlock<ITypeInfo, FUNCDESC>;  // made with the function's index
using ScopedLibAttr = LentBlock<ITypeLib, TLIBATTR>;
