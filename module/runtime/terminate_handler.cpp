// The DLL's terminate handler. The C++ run time's default one names the active exception on the
// console, which brings its demangler and console output into every process that loads us. A
// terminate in the DLL is a fault of ours with no one to read the text: the process ends at
// once, with the exit code that the C run time's abort gives.
#include "platform/windows_api.h"

namespace {

constexpr UINT kAbortExitCode = 3;

}  // namespace

// The run time installs this function as its default handler and falls back on it when
// std::set_terminate is given null; a definition of our own keeps the run time's out of the link.
namespace __gnu_cxx {

[[noreturn]] void __verbose_terminate_handler()
{
    TerminateProcess(GetCurrentProcess(), kAbortExitCode);
    __builtin_unreachable();
}

}  // namespace __gnu_cxx
