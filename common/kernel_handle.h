// Owner of one kernel object handle (a process, thread, event, file, file mapping or file
// search), closed when the owner goes or takes another. Moves, never copies.
#pragma once

#include "platform/windows_api.h"

// What "no handle" is, and how a held one is given back, differs by the call that made it:
// CreateFile and FindFirstFile answer INVALID_HANDLE_VALUE on failure, every other creator of
// a kernel object answers null. An owner never mistakes one kind's empty value for a handle.
struct NullEmptyHandleKind {
    static HANDLE Empty() noexcept { return nullptr; }
    static void Close(HANDLE handle) noexcept { CloseHandle(handle); }
};
struct InvalidEmptyHandleKind {
    static HANDLE Empty() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE handle) noexcept { CloseHandle(handle); }
};
struct FindHandleKind {
    static HANDLE Empty() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE handle) noexcept { FindClose(handle); }
};

template <class Kind>
class KernelHandle {
public:
    KernelHandle() = default;
    // Takes over a handle that a call just returned, the kind's empty value included.
    explicit KernelHandle(HANDLE owned) noexcept : handle(owned) {}
    KernelHandle(const KernelHandle&) = delete;
    KernelHandle& operator=(const KernelHandle&) = delete;
    KernelHandle(KernelHandle&& other) noexcept : handle(other.Detach()) {}
    KernelHandle& operator=(KernelHandle&& other) noexcept
    {
        if (this != &other)
            Attach(other.Detach());
        return *this;
    }
    ~KernelHandle() { Close(); }

    HANDLE Get() const noexcept { return handle; }
    bool IsOpen() const noexcept { return handle != Kind::Empty(); }
    // For a call that hands out a handle through a pointer: whatever was held is closed first,
    // and the slot holds the empty value, which a failed call leaves there.
    HANDLE* Out() noexcept
    {
        Close();
        return &handle;
    }
    // Takes over a handle that the caller holds.
    void Attach(HANDLE owned) noexcept
    {
        Close();
        handle = owned;
    }
    // Hands the handle to the caller, who closes it; the owner is left empty.
    HANDLE Detach() noexcept
    {
        const HANDLE released = handle;
        handle = Kind::Empty();
        return released;
    }
    void Close() noexcept
    {
        if (IsOpen())
            Kind::Close(handle);
        handle = Kind::Empty();
    }

private:
    HANDLE handle = Kind::Empty();
};

// Processes, threads, events, semaphores and file mappings: null when empty.
using ObjectHandle = KernelHandle<NullEmptyHandleKind>;
// Files from CreateFile: INVALID_HANDLE_VALUE when empty.
using FileHandle = KernelHandle<InvalidEmptyHandleKind>;
// A search from FindFirstFile, given back with FindClose.
using FindHandle = KernelHandle<FindHandleKind>;
