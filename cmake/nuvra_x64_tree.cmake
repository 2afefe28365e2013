# Builds everything again for x86-64 in the tree x64/ below this one, from the same sources with
# the x86-64 toolchain: the 64-bit nuvra.dll (in its own dll/ tree, as here), the test programs,
# the tools and the benchmarks. Its programs land in bin64/, beside this tree's bin/: x64/bin
# names that folder; this tree's tests run them (tests/x64_tests.cmake). The folder is the real
# one and the tree's name the link, so that every path the programs see, and record in the
# registry, is the bin64 one.
include(ExternalProject)

set(NUVRA_BIN64 ${CMAKE_BINARY_DIR}/bin64)
ExternalProject_Add(nuvra_x64_tree
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/x64
    CMAKE_ARGS -DNUVRA_X64_TREE=ON
               -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
               -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/toolchain-x86_64-mingw.cmake
               -DNUVRA_SOURCE_DATE_EPOCH=${NUVRA_SOURCE_DATE_EPOCH}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${NUVRA_BIN64}/nuvra.dll)
file(MAKE_DIRECTORY ${NUVRA_BIN64} ${CMAKE_BINARY_DIR}/x64)
if(NOT IS_SYMLINK ${CMAKE_BINARY_DIR}/x64/bin)
    file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/x64/bin)
    file(CREATE_LINK ../bin64 ${CMAKE_BINARY_DIR}/x64/bin SYMBOLIC)
endif()
