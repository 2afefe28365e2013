// nuvractl's exit codes. 3 to 5 are regsvr32's, so that scripts written for it keep working.
#pragma once

enum ExitCode : int {
    kExitSuccess = 0,          // everything held
    kExitCheckFault = 1,       // check found a fault
    kExitUsage = 2,            // no command, an unknown command or option, or one PATH too many
    kExitNotLoaded = 3,        // register/unregister: the file does not load, or is a folder
    kExitNoEntryPoint = 4,     // register/unregister: the file lacks the entry point
    kExitEntryPointFailed = 5, // register/unregister: a registration step failed, or the path
                               // is one the DLL cannot register
};
