# Cross build for 64-bit Windows with mingw-w64, the counterpart of toolchain-i686-mingw.cmake:
# the posix thread model for the tests and tools, the win32 one for nuvra.dll
# (toolchain-x86_64-mingw-win32.cmake); everything linked statically.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

if(NOT DEFINED nuvraThreadModel)
    set(nuvraThreadModel posix)
endif()
set(toolPrefix x86_64-w64-mingw32)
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
