// A step of the harvest that failed, as the tools' failure (tools/outcome.h). The harvest throws
// it: the walk that meets a key it cannot read runs deep below the step that asked for it.
#pragma once

#include "tools/outcome.h"

#include <string>
#include <utility>

inline Failure HarvestFailure(std::string what, HRESULT hr)
{
    return {Outcome::kHarvestStepFailed, std::move(what), hr, {}};
}

inline void Check(HRESULT hr, const std::string& what)
{
    if (FAILED(hr))
        throw HarvestFailure(what, hr);
}
