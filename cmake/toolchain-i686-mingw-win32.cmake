# The toolchain of nuvra.dll: mingw-w64 with the win32 thread model. The posix model's thread
# library, which the C++ exception run time pulls in, takes a thread-local slot at every load of
# the DLL and never frees it, so a host that loads and frees the DLL runs out of slots.
set(nuvraThreadModel win32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-i686-mingw.cmake)
