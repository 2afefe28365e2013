// Critical sections that know whether they were initialised, and a scoped owner for entering one.
#pragma once

#include "platform/windows_api.h"

// E_OUTOFMEMORY when the system cannot set the section up.
HRESULT InitCriticalSection(CRITICAL_SECTION* section) noexcept;

class SafeCriticalSection {
public:
    SafeCriticalSection() noexcept;
    SafeCriticalSection(const SafeCriticalSection&) = delete;
    SafeCriticalSection& operator=(const SafeCriticalSection&) = delete;
    ~SafeCriticalSection() { Terminate(); }

    HRESULT Initialize() noexcept;
    void Terminate() noexcept;
    bool IsInitialized() const noexcept { return initialized; }
    CRITICAL_SECTION* Get() noexcept { return &section; }

private:
    CRITICAL_SECTION section;
    bool initialized;
};

class ScopedLock {
public:
    explicit ScopedLock(CRITICAL_SECTION* lockedSection) noexcept;
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;
    ~ScopedLock() { Leave(); }

    void Leave() noexcept;

private:
    CRITICAL_SECTION* section;
    bool entered;
};
