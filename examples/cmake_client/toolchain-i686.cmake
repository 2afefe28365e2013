# The example's toolchain for i686 (toolchain-mingw.cmake).
set(exampleProcessor i686)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
