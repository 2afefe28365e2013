# The toolchain of the 64-bit nuvra.dll: mingw-w64 with the win32 thread model, for the same
# reason as the 32-bit one (toolchain-i686-mingw-win32.cmake): the posix model's thread library
# takes a thread-local slot at every load and never frees it.
set(nuvraThreadModel win32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-x86_64-mingw.cmake)
