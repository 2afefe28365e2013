// What a long-lived host can run out of: its handles, its private memory and its TLS slots,
// read at one moment so that two readings can be compared.
#pragma once

#include "platform/windows_api.h"

#include <winternl.h>

#include <cstdio>
#include <vector>

struct ProcessFigures {
    DWORD handles = 0;
    SIZE_T privateBytes = 0;
    DWORD freeTlsSlots = 0;

    static ProcessFigures Read()
    {
        ProcessFigures figures;
        figures.handles = CountHandles();
        figures.privateBytes = CountPrivateBytes();
        figures.freeTlsSlots = CountFreeTlsSlots();
        return figures;
    }

    // GetProcessHandleCount answers 0 under Wine; the system's handle list, filtered by this
    // process's id, counts them there too.
    static DWORD CountHandles()
    {
        DWORD count = 0;
        if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0)
            return count;
        struct HandleEntry {
            ULONG ownerProcessId;
            BYTE objectType;
            BYTE flags;
            USHORT value;
            void* object;
            ACCESS_MASK access;
        };
        constexpr auto kSystemHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(16);
        constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004);
        std::vector<BYTE> list(1 << 20);
        NTSTATUS status = 0;
        for (;;) {
            ULONG needed = 0;
            status = NtQuerySystemInformation(kSystemHandleInformation, list.data(),
                                              static_cast<ULONG>(list.size()), &needed);
            if (status != kInfoLengthMismatch)
                break;
            list.resize(list.size() * 2);
        }
        if (status != 0)
            return 0;
        const ULONG entries = *reinterpret_cast<const ULONG*>(list.data());
        const auto* entry = reinterpret_cast<const HandleEntry*>(list.data() + sizeof(ULONG_PTR));
        const DWORD self = GetCurrentProcessId();
        for (ULONG index = 0; index < entries; ++index)
            count += entry[index].ownerProcessId == self ? 1 : 0;
        return count;
    }

    // Committed private pages, the figure that PrivateUsage reports: read from the address space
    // itself, since Wine's process counters answer 0 for it.
    static SIZE_T CountPrivateBytes()
    {
        SIZE_T bytes = 0;
        MEMORY_BASIC_INFORMATION region = {};
        const char* address = nullptr;
        while (VirtualQuery(address, &region, sizeof(region)) == sizeof(region)) {
            if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
                bytes += region.RegionSize;
            const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
            if (next <= address)
                break;
            address = next;
        }
        return bytes;
    }

    // Takes every slot the process has left, then gives them all back.
    static DWORD CountFreeTlsSlots()
    {
        std::vector<DWORD> taken;
        taken.reserve(1100);
        for (;;) {
            const DWORD slot = TlsAlloc();
            if (slot == TLS_OUT_OF_INDEXES)
                break;
            taken.push_back(slot);
        }
        for (DWORD slot : taken)
            TlsFree(slot);
        return static_cast<DWORD>(taken.size());
    }

    void Print(const char* moment) const
    {
        std::printf("%-22s handles %5lu  private memory %8lu KiB  free TLS slots %4lu\n", moment,
                    static_cast<unsigned long>(handles),
                    static_cast<unsigned long>(privateBytes / 1024),
                    static_cast<unsigned long>(freeTlsSlots));
        std::fflush(stdout);
    }
};
