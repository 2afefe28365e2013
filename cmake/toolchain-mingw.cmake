# Cross build for Windows with mingw-w64, for the processor that the including toolchain file
# names in nuvraProcessor (i686, x86_64). The tests and tools take the posix thread model, for
# std::mutex (GoogleTest); nuvra.dll takes the win32 one (toolchain-*-mingw-win32.cmake), whose
# run time leaves no thread-local slot behind when the DLL unloads. Everything is linked
# statically so that no compiler run-time DLL ships beside ours.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${nuvraProcessor})

if(NOT DEFINED nuvraThreadModel)
    set(nuvraThreadModel posix)
endif()
set(toolPrefix ${nuvraProcessor}-w64-mingw32)
set(CMAKE_C_COMPILER   ${toolPrefix}-gcc-${nuvraThreadModel})
set(CMAKE_CXX_COMPILER ${toolPrefix}-g++-${nuvraThreadModel})
set(CMAKE_RC_COMPILER  ${toolPrefix}-windres)
set(CMAKE_AR           /usr/bin/${toolPrefix}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB       /usr/bin/${toolPrefix}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${toolPrefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
