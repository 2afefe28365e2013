// Critical sections that know whether they were initialised, and a scoped owner for entering one.
#pragma once

#include "platform/windows_api.h"

// E_OUTOFMEMORY when the system cannot set the section up.
HRESULT InitCriticalSection(CRITICAL_SECTION* section);

class SafeCriticalSection {
public:
    SafeCriticalSection();
    SafeCriticalSection(const SafeCriticalSection&) = delete;
    SafeCriticalSection& operator=(const SafeCriticalSection&) = delete;
    ~SafeCriticalSection() { Terminate(); }

    HRESULT Initialize();
    void Terminate();
    bool IsInitialized() const { return initialized; }
    CRITICAL_SECTION* Get() { return &section; }

private:
    CRITICAL_SECTION section;
    bool initialized;
};

class ScopedLock {
public:
    explicit ScopedLock(CRITICAL_SECTION* lockedSection);
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;
    ~ScopedLock() { Leave(); }

    void Leave();

private:
    CRITICAL_SECTION* section;
    bool entered;
};
