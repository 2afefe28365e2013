# A minimal mingw-w64 toolchain for the example, as any project outside the tree brings its own;
# toolchain-i686.cmake and toolchain-x86_64.cmake name the processor.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${exampleProcessor})
set(CMAKE_C_COMPILER ${exampleProcessor}-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER ${exampleProcessor}-w64-mingw32-g++)
set(CMAKE_RC_COMPILER ${exampleProcessor}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${exampleProcessor}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# find_package looks in the folders given on the command line as well as in the root path.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
