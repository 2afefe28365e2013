# The DLL itself, in its own tree (NUVRA_DLL_ONLY): the entry points, the module's static library
# and the resources, written to NUVRA_DLL_OUTPUT_DIR.
set(NUVRA_DLL_OUTPUT_DIR ${CMAKE_BINARY_DIR}/bin CACHE PATH "Folder that receives nuvra.dll")

add_library(nuvra SHARED module/dll_entry.cpp module/nuvra.def ${NUVRA_RESOURCE_SCRIPT})
set_target_properties(nuvra PROPERTIES PREFIX "" OUTPUT_NAME nuvra
                      RUNTIME_OUTPUT_DIRECTORY ${NUVRA_DLL_OUTPUT_DIR})
target_compile_options(nuvra PRIVATE ${NUVRA_WARNINGS})
target_link_libraries(nuvra PRIVATE nuvra_core)
# Release drops the symbol table and debug sections, most of the DLL's size.
target_link_options(nuvra PRIVATE -Wl,--enable-stdcall-fixup $<$<CONFIG:Release>:-s>)
if(NUVRA_RESOURCE_DEPENDS)
    add_dependencies(nuvra ${NUVRA_RESOURCE_DEPENDS})
endif()
