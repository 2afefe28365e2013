# Cross build for 32-bit Windows with mingw-w64 (toolchain-mingw.cmake).
set(nuvraProcessor i686)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
