// What the cross-process test and its host process agree on: the class id the host serves
// and the names of the events through which they pace each other.
#pragma once

#include "platform/windows_api.h"

#include <string>

// A test-only class id under which the host serves the update class's class object.
// {6C1E8F52-3D4A-4B7E-9A21-5F0C7D3E8B19}
const CLSID kHostedUpdateClass = {
    0x6C1E8F52, 0x3D4A, 0x4B7E, {0x9A, 0x21, 0x5F, 0x0C, 0x7D, 0x3E, 0x8B, 0x19}};

// Both waits are bounded: a host that is never told to stop leaves by itself.
constexpr DWORD kHostReadyLimit = 20000;
constexpr DWORD kHostServeLimit = 60000;

inline std::string HostEventName(const char* purpose, const std::string& token)
{
    return std::string("Local\\nuvra_proxy_host_") + purpose + "_" + token;
}
