# The example's toolchain for x86_64 (toolchain-mingw.cmake).
set(exampleProcessor x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
