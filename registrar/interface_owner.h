// Holds one reference to an interface and releases it when the owner goes away.
#pragma once

template <class Interface>
class CInterfaceOwner {
public:
    CInterfaceOwner() = default;
    CInterfaceOwner(const CInterfaceOwner&) = delete;
    CInterfaceOwner& operator=(const CInterfaceOwner&) = delete;
    ~CInterfaceOwner()
    {
        if (pointer != nullptr)
            pointer->Release();
    }
    Interface* pointer = nullptr;
};
