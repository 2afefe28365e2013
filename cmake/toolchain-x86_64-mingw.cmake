# Cross build for 64-bit Windows with mingw-w64 (toolchain-mingw.cmake).
set(nuvraProcessor x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
