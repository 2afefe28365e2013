# The DLL itself, in its own tree (NUVRA_DLL_ONLY): the entry points, the module's static library
# and the resources, written to NUVRA_DLL_OUTPUT_DIR.
set(NUVRA_DLL_OUTPUT_DIR ${CMAKE_BINARY_DIR}/bin CACHE PATH "Folder that receives nuvra.dll")

# Size first: a process often loads the DLL only to make one object. The class-object path's
# GUID comparison is written to stay inline at -Os. No RTTI: nothing in the module asks a type
# at run time, and what is thrown and caught keeps its type information. A section per function
# and per object, so that the linker keeps only what the exports reach, of the run time's and
# the uuid library's members too, not each whole member that one symbol pulled in.
set(dllCodeOptions -Os -fno-rtti -ffunction-sections -fdata-sections)
target_compile_options(nuvra_core PRIVATE ${dllCodeOptions})
# Speed where every object and every class-object request passes: the creators, the allocator,
# QueryInterface, the lock count, the factory and the lookup (about 1.5 KB; dll_bench shows the
# object path about 6 per cent slower at -Os).
set_source_files_properties(
    module/entry/class_object_lookup.cpp module/module.cpp update_control/class_factory.cpp
    update_control/com_allocator.cpp update_control/interface_map.cpp
    update_control/object_map.cpp
    PROPERTIES COMPILE_OPTIONS -O2)

add_library(nuvra SHARED module/entry/dll_entry.cpp module/runtime/terminate_handler.cpp
            module/runtime/relocator.cpp module/runtime/locks.cpp
            module/runtime/thread_storage.cpp module/entry/nuvra.def ${NUVRA_RESOURCE_SCRIPT})
set_target_properties(nuvra PROPERTIES PREFIX "" OUTPUT_NAME nuvra
                      RUNTIME_OUTPUT_DIRECTORY ${NUVRA_DLL_OUTPUT_DIR})
target_compile_options(nuvra PRIVATE ${NUVRA_WARNINGS} ${dllCodeOptions})
target_link_libraries(nuvra PRIVATE nuvra_core)
# Release drops the symbol table and debug sections, most of the DLL's size. The link map says
# which run-time piece came in for whom.
target_link_options(nuvra PRIVATE -Wl,--enable-stdcall-fixup $<$<CONFIG:Release>:-s>
                    -Wl,--gc-sections -Wl,--disable-auto-import
                    -Wl,-Map=${CMAKE_BINARY_DIR}/nuvra.map)
# A fixed preferred base per architecture: the linker would otherwise derive one from the
# output's path, and two folders would give two DLLs.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    target_link_options(nuvra PRIVATE -Wl,--image-base=0x263a00000)
else()
    target_link_options(nuvra PRIVATE -Wl,--image-base=0x63a00000)
endif()
# The run time's semaphore calls reach module/runtime/locks.cpp, and only theirs.
include(${CMAKE_SOURCE_DIR}/module/runtime/lock_slots.cmake)
nuvra_runtime_layer_definitions()
nuvra_runtime_lock_members(nuvra)
if(NUVRA_RESOURCE_DEPENDS)
    add_dependencies(nuvra ${NUVRA_RESOURCE_DEPENDS})
endif()

# The floor of the load benchmark (bench/dll_bench): a minimal C DLL from the same toolchain.
add_library(minimal_c SHARED bench/minimal_dll.c)
set_target_properties(minimal_c PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY
                      ${NUVRA_DLL_OUTPUT_DIR})
target_link_options(minimal_c PRIVATE $<$<CONFIG:Release>:-s>)

# The test fixture of the module's run-time locks and thread storage (tests/runtime_lock_tests.cpp):
# both, and a few exports that drive them, linked as the DLL is.
add_library(runtime_lock_module SHARED tests/fixtures/runtime_lock_module.cpp
            module/runtime/locks.cpp module/runtime/thread_storage.cpp)
set_target_properties(runtime_lock_module PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY
                      ${NUVRA_DLL_OUTPUT_DIR})
target_include_directories(runtime_lock_module PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(runtime_lock_module PRIVATE ${NUVRA_WARNINGS} ${dllCodeOptions})
target_link_options(runtime_lock_module PRIVATE $<$<CONFIG:Release>:-s> -Wl,--gc-sections
                    -Wl,--disable-auto-import)
nuvra_runtime_lock_members(runtime_lock_module)
