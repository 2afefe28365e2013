// Points one import of a loaded module at a stand-in, and back when the patch goes out of scope.
// Lets a test make a system call inside the real DLL fail without a seam in the product.
#pragma once

#include "platform/windows_api.h"

#include <cstring>

// The patch changes the module's own import table, so it affects calls made through that import by
// this module and no other. The module must stay loaded until the patch is gone, because the
// destructor writes into it.
class ImportPatch {
public:
    // An import that is not found raises no error: nothing is written then or later, so a test
    // must ask IsApplied.
    ImportPatch(HMODULE module, const char* importedDll, const char* function, void* replacement)
        : slot(FindSlot(module, importedDll, function)), original(nullptr)
    {
        if (slot != nullptr) {
            original = *slot;
            Write(replacement);
        }
    }
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;
    ~ImportPatch()
    {
        if (slot != nullptr)
            Write(original);
    }

    bool IsApplied() const { return slot != nullptr; }
    void* Original() const { return original; }

private:
    static void** FindSlot(HMODULE module, const char* importedDll, const char* function)
    {
        auto* base = reinterpret_cast<unsigned char*>(module);
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& directory =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (directory.VirtualAddress == 0)
            return nullptr;
        auto* descriptor =
            reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
        for (; descriptor->Name != 0; ++descriptor) {
            // DLL names compare without regard to case, function names exactly.
            if (lstrcmpiA(reinterpret_cast<char*>(base + descriptor->Name), importedDll) != 0)
                continue;
            // Two parallel arrays: the loader fills the second with addresses, while the first
            // keeps the names. The index of a name is thus the index of its slot.
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
            auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
            for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
                // An import by ordinal carries no name to compare.
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                    continue;
                auto* byName =
                    reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<char*>(byName->Name), function) == 0)
                    return reinterpret_cast<void**>(&addresses->u1.Function);
            }
        }
        return nullptr;
    }

    void Write(void* value)
    {
        DWORD previous = 0;
        // The table may lie in read-only memory, where the write would fault.
        VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &previous);
        *slot = value;
        VirtualProtect(slot, sizeof(*slot), previous, &previous);
    }

    void** slot;
    void* original;
};
