// An owner for one interface pointer: releases it when it goes or is replaced.
#pragma once

template <class T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ComRef(ComRef&& other) noexcept : pointer(other.Detach()) {}
    ComRef& operator=(ComRef&& other) noexcept
    {
        if (this != &other) {
            Close();
            pointer = other.Detach();
        }
        return *this;
    }
    ~ComRef() { Close(); }

    T* Get() const noexcept { return pointer; }
    T* operator->() const noexcept { return pointer; }
    // For a call that hands out a reference: whatever was held is released first.
    T** Out() noexcept
    {
        Close();
        return &pointer;
    }
    void** OutVoid() noexcept { return reinterpret_cast<void**>(Out()); }
    // Takes over a reference that the caller holds.
    void Attach(T* owned) noexcept
    {
        Close();
        pointer = owned;
    }
    // Hands the reference to the caller, who releases it; the owner is left empty.
    T* Detach() noexcept
    {
        T* released = pointer;
        pointer = nullptr;
        return released;
    }
    void Close() noexcept
    {
        if (pointer != nullptr)
            pointer->Release();
        pointer = nullptr;
    }

private:
    T* pointer = nullptr;
};
