# Builds nuvra.dll, and the load benchmark's minimal C DLL, in the tree dll/ below this one from
# the same sources with the win32 thread model's toolchain of the same architecture, and names the DLL as the imported
# target nuvra: $<TARGET_FILE:nuvra> and add_dependencies(... nuvra) work as for a target of this
# tree.
include(ExternalProject)

set(nuvraDllFile ${CMAKE_BINARY_DIR}/bin/nuvra.dll)
ExternalProject_Add(nuvra_dll_tree
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/dll
    CMAKE_ARGS -DNUVRA_DLL_ONLY=ON
               -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
               -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/toolchain-${CMAKE_SYSTEM_PROCESSOR}-mingw-win32.cmake
               -DNUVRA_DLL_OUTPUT_DIR=${CMAKE_BINARY_DIR}/bin
               -DNUVRA_TYPELIB_SOURCE=${NUVRA_TYPELIB}
    # The sources are this tree's: its own build decides what is out of date.
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${nuvraDllFile} ${CMAKE_BINARY_DIR}/bin/minimal_c.dll
                     ${CMAKE_BINARY_DIR}/bin/runtime_lock_module.dll
    DEPENDS nuvra_typelib)

add_library(nuvra SHARED IMPORTED GLOBAL)
set_target_properties(nuvra PROPERTIES IMPORTED_LOCATION ${nuvraDllFile})
add_dependencies(nuvra nuvra_dll_tree)
