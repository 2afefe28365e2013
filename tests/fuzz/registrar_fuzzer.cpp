// libFuzzer target: every input is a registry script, registered and then unregistered on a
// fresh in-memory registry; a broken invariant aborts with what broke.
#include "tests/fuzz/round_trip_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The interpreter reads a NUL-terminated text: a NUL ends the script.
    std::string script(reinterpret_cast<const char*>(data), size);
    script.resize(std::strlen(script.c_str()));
    const std::string broken = CheckRoundTrip(script);
    if (!broken.empty()) {
        std::fprintf(stderr, "registrar_fuzzer: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
