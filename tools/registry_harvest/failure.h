// What a step of the harvest reports when it fails: the words and the HRESULT.
#pragma once

#include "platform/windows_api.h"

#include <string>

struct Failure {
    std::string what;
    HRESULT hr;
};

inline void Check(HRESULT hr, const std::string& what)
{
    if (FAILED(hr))
        throw Failure{what, hr};
}
