// The boundary between C++ and the COM world: no exception leaves an export or a COM method.
#pragma once

#include "platform/windows_api.h"
#include "module/failure_helpers.h"

#include <new>

template <class Body>
HRESULT CallGuarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (const CModuleException& failure) {
        return failure.hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}
