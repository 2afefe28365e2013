/*
 * Each flag records that a section was set up or entered, so a second Terminate or Leave does
 * nothing. Entering checks no flag: Initialize must have succeeded before a ScopedLock is built on
 * the section.
 */
#include "module/critical_section.h"

#include <cstring>

HRESULT InitCriticalSection(CRITICAL_SECTION* section) noexcept
{
    // The spin-count form reports a failed set-up by its result instead of raising an exception.
    if (!InitializeCriticalSectionAndSpinCount(section, 0))
        return E_OUTOFMEMORY;
    return S_OK;
}

SafeCriticalSection::SafeCriticalSection() noexcept : initialized(false)
{
    std::memset(&section, 0, sizeof(section));
}

HRESULT SafeCriticalSection::Initialize() noexcept
{
    const HRESULT hr = InitCriticalSection(&section);
    if (SUCCEEDED(hr))
        initialized = true;
    return hr;
}

void SafeCriticalSection::Terminate() noexcept
{
    if (!initialized)
        return;
    initialized = false;
    DeleteCriticalSection(&section);
}

ScopedLock::ScopedLock(CRITICAL_SECTION* lockedSection) noexcept : section(lockedSection), entered(false)
{
    EnterCriticalSection(section);
    entered = true;
}

// After an early Leave, the destructor's own call finds entered false and does not leave the
// section twice.
void ScopedLock::Leave() noexcept
{
    if (!entered)
        return;
    entered = false;
    LeaveCriticalSection(section);
}
