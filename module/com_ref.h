// An owner for one interface pointer: releases it when it goes or is replaced.
#pragma once

template <class T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() { Reset(); }

    T* Get() const { return pointer; }
    T* operator->() const { return pointer; }
    // For a call that hands out a reference: whatever was held is released first.
    T** Out()
    {
        Reset();
        return &pointer;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    void Reset()
    {
        if (pointer != nullptr)
            pointer->Release();
        pointer = nullptr;
    }

private:
    T* pointer = nullptr;
};
