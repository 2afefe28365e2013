// What a long-lived host can run out of: its handles, its private memory and its TLS slots,
// read at one moment so that two readings can be compared.
#pragma once

#include "platform/windows_api.h"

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

    // GetProcessHandleCount answers 0 under Wine. Its system-wide handle list is no way round:
    // Wine 8's server reads past a table's end making it while another process ends, and
    // crashes. So each handle value is asked for its flags, in this process alone. Values are
    // multiples of 4 and a new handle takes the lowest free one, so the open ones end before a
    // long run of free values.
    static DWORD CountHandles()
    {
        DWORD count = 0;
        if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0)
            return count;
        constexpr DWORD kFreeValuesAfterTheLast = 1024;
        DWORD freeValues = 0;
        for (ULONG_PTR value = 4; freeValues < kFreeValuesAfterTheLast; value += 4) {
            DWORD flags = 0;
            if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
                ++count;
                freeValues = 0;
            } else {
                ++freeValues;
            }
        }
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
