#include "module/critical_section.h"

#include <cstring>

HRESULT InitCriticalSection(CRITICAL_SECTION* section)
{
    // The spin-count form reports a failed set-up by its result instead of raising an exception.
    if (!InitializeCriticalSectionAndSpinCount(section, 0))
        return E_OUTOFMEMORY;
    return S_OK;
}

SafeCriticalSection::SafeCriticalSection() : initialized(false)
{
    std::memset(&section, 0, sizeof(section));
}

HRESULT SafeCriticalSection::Initialize()
{
    const HRESULT hr = InitCriticalSection(&section);
    if (SUCCEEDED(hr))
        initialized = true;
    return hr;
}

void SafeCriticalSection::Terminate()
{
    if (!initialized)
        return;
    initialized = false;
    DeleteCriticalSection(&section);
}

ScopedLock::ScopedLock(CRITICAL_SECTION* lockedSection) : section(lockedSection), entered(false)
{
    EnterCriticalSection(section);
    entered = true;
}

void ScopedLock::Leave()
{
    if (!entered)
        return;
    entered = false;
    LeaveCriticalSection(section);
}
