// The proxy/stub tables as the NDR engine will read them, value by value.
#include "interface/identifiers.h"
#include "interface/proxy_stub_entry.h"
#include "interface/proxy_stub_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

namespace {

// Compares the tables given to the NDR engine with expected values written out a second time, so
// that an unintended change to a field fails a test. The tables form a chain that is checked link
// by link: the file list leads to the proxy and stub vtables, these to the proxy and server
// information, and those to the stub description, the format string and the offsets by method
// number. Function addresses go through CodeOf where two addresses may stand for one function. The
// closing tests call the lookup, entry and class object functions directly, without loading the
// DLL.
void* const kStubless = reinterpret_cast<void*>(static_cast<INT_PTR>(-1));

// clang-format off
#if defined(_WIN64)
// 8-byte stack slots: the stack is 16 bytes, the return value at 8; the header extension is
// 10 bytes, its last two the floating-point argument mask.
const unsigned char kProcFormat[65] = {
    // SetForceUpdateFlag
    0x33, 0x6C, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x10, 0x00, 0x00, 0x00, 0x08, 0x00, 0x44,
    0x01, 0x0A, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0x00, 0x08, 0x00,
    0x08, 0x00,
    // ExecUpdate
    0x33, 0x6C, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x10, 0x00, 0x00, 0x00, 0x08, 0x00, 0x44,
    0x01, 0x0A, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0x00, 0x08, 0x00,
    0x08, 0x00,
    0x00,
};
// The second method's bytes begin right after the first's, which take two rows of 15 and one of 2.
// Twice 32 and the final byte make the array's 65.
constexpr unsigned short kExecUpdateOffset = 32;
#else
const unsigned char kProcFormat[61] = {
    // SetForceUpdateFlag
    0x33, 0x6C, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x00, 0x44,
    0x01, 0x08, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0x00, 0x04, 0x00, 0x08, 0x00,
    // ExecUpdate
    0x33, 0x6C, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x00, 0x44,
    0x01, 0x08, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0x00, 0x04, 0x00, 0x08, 0x00,
    0x00,
};
// Here each method takes two rows of 15 bytes, so the second begins at 30, and twice 30 and the
// final byte make 61.
constexpr unsigned short kExecUpdateOffset = 30;
#endif
// clang-format on

// A function's address may be taken through the import thunk (jmp [import slot]) in one place
// and from the import slot in another; compare what both jump to. The thunk's operand is the
// slot's address on i686, its distance from the thunk's end on x86-64.
const void* CodeOf(const void* function)
{
    const unsigned char* code = static_cast<const unsigned char*>(function);
    // 0xFF 0x25 is the opcode of a jump through a memory slot. Any other start, and a null
    // pointer, is returned unchanged as the function's own address.
    if (code != nullptr && code[0] == 0xFF && code[1] == 0x25) {
        void* const* slot;
#if defined(_WIN64)
        INT32 distance;
        // Copied bytewise because the operand, two bytes into the instruction, need not be
        // aligned.
        std::memcpy(&distance, code + 2, sizeof(distance));
        // The instruction is 6 bytes long, two of opcode and four of distance, and the distance
        // counts from its end. A thunk at 0x1000 with distance 0x2000 has its slot at 0x3006.
        slot = reinterpret_cast<void* const*>(code + 6 + distance);
#else
        std::memcpy(&slot, code + 2, sizeof(slot));
#endif
        return *slot;
    }
    return function;
}

// Lets callers pass a function without a cast. The inner call does not come back here: for an
// argument of type const void* both overloads fit equally well, and the non-template one wins.
template <class Function>
const void* CodeOf(Function* function)
{
    return CodeOf(reinterpret_cast<const void*>(function));
}

bool IsWritable(const void* address)
{
    MEMORY_BASIC_INFORMATION info = {};
    // VirtualQuery returns the number of bytes it filled in, and 0 on failure; an address that
    // cannot be queried counts as not writable.
    if (VirtualQuery(address, &info, sizeof(info)) != sizeof(info))
        return false;
    // Copy-on-write pages count as writable, because the data pages of a loaded image can stay in
    // that state until something writes to them. A mask is used because the protection value can
    // carry further flag bits.
    const DWORD writable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE |
                           PAGE_EXECUTE_WRITECOPY;
    return (info.Protect & writable) != 0;
}

TEST(ProxyStubTables, ProcedureFormatStringByteByByte)
{
    EXPECT_EQ(ProcFormatString.Pad, 0);
    // Fatal on purpose: the loop indexes both arrays by the expected size, so the sizes must agree
    // first.
    ASSERT_EQ(sizeof(ProcFormatString.Format), sizeof(kProcFormat));
    for (size_t offset = 0; offset < sizeof(kProcFormat); ++offset)
        EXPECT_EQ(ProcFormatString.Format[offset], kProcFormat[offset]) << "offset " << offset;
}

TEST(ProxyStubTables, TypeFormatStringIsPadAndThreeZeros)
{
    EXPECT_EQ(TypeFormatString.Pad, 0);
    ASSERT_EQ(sizeof(TypeFormatString.Format), 3u);
    for (unsigned char byte : TypeFormatString.Format)
        EXPECT_EQ(byte, 0);
}

TEST(ProxyStubTables, OffsetAndDispatchTablesAreIndexedByMethodNumber)
{
    struct MethodCase { unsigned method; unsigned short offset; bool interpreted; };
    // Methods 0 to 2 are IUnknown's and 3 to 6 IDispatch's; they have no format string here and
    // carry 0xFFFF. The interface's own methods are 7, at the start of the string, and 8, at
    // kExecUpdateOffset.
    const MethodCase kMethods[] = {
        {0, 0xFFFF, false}, {1, 0xFFFF, false}, {2, 0xFFFF, false},
        {3, 0xFFFF, false}, {4, 0xFFFF, false}, {5, 0xFFFF, false}, {6, 0xFFFF, false},
        {7, 0, true},       {8, kExecUpdateOffset, true},
    };
    const unsigned short* proxyOffsets = QelAutoUpdateProxyInfo.FormatStringOffset;
    const unsigned short* serverOffsets = QelAutoUpdateServerInfo.FmtStringOffset;
    const PRPC_STUB_FUNCTION* dispatch = QelAutoUpdateStubVtbl.header.pDispatchTable;
    EXPECT_EQ(proxyOffsets, serverOffsets);
    // NdrStubCall2 returns a value while the table's function type returns none, so the cast goes
    // by way of a neutral function type.
    const PRPC_STUB_FUNCTION interpreted =
        reinterpret_cast<PRPC_STUB_FUNCTION>(reinterpret_cast<void (*)()>(NdrStubCall2));
    for (const MethodCase& row : kMethods) {
        SCOPED_TRACE(row.method);
        EXPECT_EQ(proxyOffsets[row.method], row.offset);
        // The two own methods are run by the interpreter from the format string; the inherited
        // ones are forwarded to the stub of the base interface.
        EXPECT_EQ(CodeOf(dispatch[row.method]),
                  CodeOf(row.interpreted ? interpreted : NdrStubForwardingFunction));
    }
    // The engine's pointers are the starts of the arrays, never formed outside them.
    EXPECT_EQ(proxyOffsets, QelAutoUpdateFormatStringOffsets);
    EXPECT_EQ(dispatch, QelAutoUpdateDispatchTable);
}

// The engine indexes both tables by method number, from the pointers above: only a table with an
// entry for every method keeps each index inside the array.
static_assert(std::size(QelAutoUpdateFormatStringOffsets) == kQelAutoUpdateMethodCount,
              "an offset for every method");
static_assert(std::size(QelAutoUpdateDispatchTable) == kQelAutoUpdateMethodCount,
              "a dispatch entry for every method");

TEST(ProxyStubTables, StubDescription)
{
    // Many of the pointers are null because two methods without parameters need no custom
    // marshaling, expression evaluation or rundown routines.
    const MIDL_STUB_DESC& desc = QelAutoUpdateStubDesc;
    EXPECT_EQ(desc.RpcInterfaceInformation, nullptr);
    EXPECT_EQ(CodeOf(desc.pfnAllocate), CodeOf(NdrOleAllocate));
    EXPECT_EQ(CodeOf(desc.pfnFree), CodeOf(NdrOleFree));
    EXPECT_EQ(desc.IMPLICIT_HANDLE_INFO.pAutoHandle, nullptr);
    EXPECT_EQ(desc.apfnNdrRundownRoutines, nullptr);
    EXPECT_EQ(desc.aGenericBindingRoutinePairs, nullptr);
    EXPECT_EQ(desc.apfnExprEval, nullptr);
    EXPECT_EQ(desc.aXmitQuintuple, nullptr);
    EXPECT_EQ(desc.pFormatTypes, TypeFormatString.Format);
    EXPECT_EQ(desc.fCheckBounds, 1);
    EXPECT_EQ(desc.Version, 0x50002u);
    EXPECT_EQ(desc.pMallocFreeStruct, nullptr);
    EXPECT_EQ(desc.MIDLVersion, 0x600016E);
    EXPECT_EQ(desc.CommFaultOffsets, nullptr);
    EXPECT_EQ(desc.aUserMarshalQuadruple, nullptr);
    EXPECT_EQ(desc.NotifyRoutineTable, nullptr);
    EXPECT_EQ(desc.mFlags, 1u);
    EXPECT_EQ(desc.CsRoutineTables, nullptr);
    EXPECT_EQ(desc.Reserved4, nullptr);
    EXPECT_EQ(desc.Reserved5, 0u);
}

TEST(ProxyStubTables, ProxyAndServerInformation)
{
    const MIDL_STUBLESS_PROXY_INFO& proxy = QelAutoUpdateProxyInfo;
    EXPECT_EQ(proxy.pStubDesc, &QelAutoUpdateStubDesc);
    // The server information below must name the same string and description: each side reads the
    // messages the other wrote, and can do so only if both follow one layout.
    EXPECT_EQ(proxy.ProcFormatString, ProcFormatString.Format);
    EXPECT_EQ(proxy.pTransferSyntax, nullptr);
    EXPECT_EQ(proxy.nCount, 0u);
    EXPECT_EQ(proxy.pSyntaxInfo, nullptr);

    const MIDL_SERVER_INFO& server = QelAutoUpdateServerInfo;
    EXPECT_EQ(server.pStubDesc, &QelAutoUpdateStubDesc);
    // For a COM object the engine calls through the object's own vtable, so there is no table of
    // server routines to give.
    EXPECT_EQ(server.DispatchTable, nullptr);
    EXPECT_EQ(server.ProcString, ProcFormatString.Format);
    EXPECT_EQ(server.ThunkTable, nullptr);
    EXPECT_EQ(server.pTransferSyntax, nullptr);
    EXPECT_EQ(server.nCount, 0u);
    EXPECT_EQ(server.pSyntaxInfo, nullptr);
}

TEST(ProxyStubTables, ProxyVtable)
{
    const QelAutoUpdateProxyVtable& proxy = QelAutoUpdateProxyVtbl;
    EXPECT_EQ(proxy.header.pStublessProxyInfo, &QelAutoUpdateProxyInfo);
    EXPECT_EQ(proxy.header.piid, &IID_IQelAutoUpdate);
    // Slots 3 to 6 are null because the run time fills in the inherited IDispatch methods, and
    // slots 7 and 8 hold the -1 marker that it replaces with its stubless forwarders.
    const void* const kExpected[9] = {
        CodeOf(IUnknown_QueryInterface_Proxy),
        CodeOf(IUnknown_AddRef_Proxy),
        CodeOf(IUnknown_Release_Proxy),
        nullptr, nullptr, nullptr, nullptr,
        kStubless, kStubless,
    };
    for (unsigned slot = 0; slot < 9; ++slot) {
        // Only the first three slots hold code addresses. CodeOf reads the bytes it is pointed at,
        // so passing it the -1 marker would be an invalid read.
        const void* entry = slot < 3 ? CodeOf(proxy.Vtbl[slot]) : proxy.Vtbl[slot];
        EXPECT_EQ(entry, kExpected[slot]) << "slot " << slot;
    }
    // The run time writes into the vtable when it fills in the slots left open above, so the table
    // must not end up in read-only memory.
    EXPECT_TRUE(IsWritable(&QelAutoUpdateProxyVtbl));
    EXPECT_TRUE(IsWritable(QelAutoUpdateProxyVtblList));
}

TEST(ProxyStubTables, StubVtable)
{
    const CInterfaceStubVtbl& stub = QelAutoUpdateStubVtbl;
    EXPECT_EQ(stub.header.piid, &IID_IQelAutoUpdate);
    EXPECT_EQ(stub.header.pServerInfo, &QelAutoUpdateServerInfo);
    // Covers every method number from 0 to 8, inherited ones included, and so matches the length
    // of the dispatch table.
    EXPECT_EQ(stub.header.DispatchTableCount, 9u);
    EXPECT_EQ(stub.Vtbl.Release, ProxyStubBufferRelease);
    void* const* methods = reinterpret_cast<void* const*>(&stub.Vtbl);
    // Walks the structure as an array of its 10 pointers. Slot 2 is Release, checked by name
    // above; the others stay null for the run time to fill in, which is why the writable checks
    // follow.
    for (unsigned slot = 0; slot < 10; ++slot) {
        if (slot != 2) {
            EXPECT_EQ(methods[slot], nullptr) << "slot " << slot;
        }
    }
    EXPECT_TRUE(IsWritable(&QelAutoUpdateStubVtbl));
    EXPECT_TRUE(IsWritable(QelAutoUpdateStubVtblList));
    EXPECT_TRUE(IsWritable(&ProxyStubFactoryBuffer));
}

TEST(ProxyStubTables, ProxyFileInfoAndLists)
{
    ASSERT_EQ(ProxyFileList[0], &QelAutoUpdateProxyFileInfo);
    // The run time walks this list until it meets null, so the end marker matters as much as the
    // entry. The same holds for the lists checked below.
    EXPECT_EQ(ProxyFileList[1], nullptr);

    const ProxyFileInfo& file = QelAutoUpdateProxyFileInfo;
    ASSERT_NE(file.pProxyVtblList, nullptr);
    EXPECT_EQ(static_cast<void*>(file.pProxyVtblList[0]), &QelAutoUpdateProxyVtbl);
    EXPECT_EQ(file.pProxyVtblList[1], nullptr);
    ASSERT_NE(file.pStubVtblList, nullptr);
    EXPECT_EQ(file.pStubVtblList[0], &QelAutoUpdateStubVtbl);
    EXPECT_EQ(file.pStubVtblList[1], nullptr);
    ASSERT_NE(file.pNamesArray, nullptr);
    EXPECT_STREQ(file.pNamesArray[0], "IQelAutoUpdate");
    EXPECT_EQ(file.pNamesArray[1], nullptr);
    ASSERT_NE(file.pDelegatedIIDs, nullptr);
    // Names the base interface whose proxy supplies the slots left null in the proxy vtable.
    EXPECT_EQ(file.pDelegatedIIDs[0], &IID_IDispatch);
    EXPECT_EQ(file.pDelegatedIIDs[1], nullptr);
    EXPECT_EQ(file.pIIDLookupRtn, ProxyStubIidLookup);
    // One interface in the file, in step with the single entry before the end marker in each list.
    EXPECT_EQ(file.TableSize, 1);
    EXPECT_EQ(file.TableVersion, 2);
    EXPECT_EQ(file.pAsyncIIDLookup, nullptr);
    EXPECT_EQ(file.Filler2, 0);
    EXPECT_EQ(file.Filler3, 0);
    EXPECT_EQ(file.Filler4, 0);
}

TEST(ProxyStubTables, FactoryBufferStartsZero)
{
    // No test here asks the run time for the factory, so the buffer is as loaded.
    const CStdPSFactoryBuffer& buffer = ProxyStubFactoryBuffer;
    EXPECT_EQ(buffer.lpVtbl, nullptr);
    EXPECT_EQ(buffer.RefCount, 0);
    EXPECT_EQ(buffer.pProxyFileList, nullptr);
    EXPECT_EQ(buffer.Filler1, 0);
}

TEST(ProxyStubTables, ClassIdIsTheInterfaceId)
{
    EXPECT_EQ(ProxyStubClassId(), &IID_IQelAutoUpdate);
}

TEST(ProxyStubEntry, IidLookup)
{
    struct LookupCase { const char* name; const IID* iid; int result; int index; };
    // IDispatch is a miss even though the interface derives from it: the lookup knows only the ids
    // that this file provides proxies for.
    const LookupCase kLookups[] = {
        {"IQelAutoUpdate", &IID_IQelAutoUpdate, 1, 0},
        {"IDispatch", &IID_IDispatch, 0, 77},
        {"IUnknown", &IID_IUnknown, 0, 77},
    };
    for (const LookupCase& row : kLookups) {
        SCOPED_TRACE(row.name);
        // 77 is an index the lookup would not produce, so finding it unchanged shows that a miss
        // leaves the caller's index alone.
        int index = 77;
        EXPECT_EQ(ProxyStubIidLookup(row.iid, &index), row.result);
        EXPECT_EQ(index, row.index);
    }
    // Byte comparison, not identity: a copy of the IID is found too.
    IID copy = IID_IQelAutoUpdate;
    int index = 77;
    EXPECT_EQ(ProxyStubIidLookup(&copy, &index), 1);
    EXPECT_EQ(index, 0);
}

// The order carries the test: reasons other than process attach come first and must leave the
// handle null, then attach stores it.
TEST(ProxyStubEntry, DllMainKeepsTheAttachHandleOnly)
{
    EXPECT_EQ(proxyModuleHandle, nullptr);
    HINSTANCE self = GetModuleHandleA(nullptr);
    const DWORD kOtherReasons[] = {DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH};
    for (DWORD reason : kOtherReasons)
        EXPECT_TRUE(ProxyStubDllMain(self, reason, nullptr));
    EXPECT_EQ(proxyModuleHandle, nullptr);
    EXPECT_TRUE(ProxyStubDllMain(self, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(proxyModuleHandle, self);
    // Passes a null handle, so the check below would catch a detach that overwrote or cleared the
    // stored one.
    EXPECT_TRUE(ProxyStubDllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
    EXPECT_EQ(proxyModuleHandle, self);
    // The handle is a global that outlives the test, and this test itself expects it to be null at
    // the start when it runs again.
    proxyModuleHandle = nullptr;
}

TEST(ProxyStubEntry, NullOutPointerIsRefusedForEveryClass)
{
    // Calls the function behind the export directly, with the id it provides a factory for and two
    // that it does not; the null target is refused for each.
    const CLSID* kClasses[] = {&IID_IQelAutoUpdate, &CLSID_QelAutoUpdate, &IID_IDispatch};
    for (const CLSID* classId : kClasses)
        EXPECT_EQ(ProxyStubGetClassObject(*classId, IID_IPSFactoryBuffer, nullptr), E_POINTER);
}

}  // namespace
