# The test programs of the x86-64 tree (cmake/nuvra_x64_tree.cmake), each run as NAME_x64 from
# bin64/ in the 64-bit prefix, beside its 32-bit twin in the 32-bit prefix: the same arguments,
# environment and time limit, and registry locks of the 64-bit prefix's own.

# Adds NAME_x64 for the x86-64 build of PROGRAM with ARGS; takes the 32-bit test NAME's
# properties.
function(nuvra_add_x64_test name program)
    add_test(NAME ${name}_x64
             COMMAND ${NUVRA_WINE_RUN} ${NUVRA_WINE_PREFIX64} ${NUVRA_BIN64}/${program}.exe ${ARGN})
    get_test_property(${name} ENVIRONMENT environment)
    if(NOT environment)
        set(environment)
    endif()
    set_tests_properties(${name}_x64 PROPERTIES FIXTURES_REQUIRED wine_prefix64
                         ENVIRONMENT "${environment};WINEARCH=win64"
                         WORKING_DIRECTORY ${NUVRA_BIN64})
    get_test_property(${name} TIMEOUT timeout)
    if(timeout)
        set_tests_properties(${name}_x64 PROPERTIES TIMEOUT ${timeout})
    endif()
    get_test_property(${name} RESOURCE_LOCK locks)
    if(locks)
        list(TRANSFORM locks APPEND 64)
        set_tests_properties(${name}_x64 PROPERTIES RESOURCE_LOCK "${locks}")
    endif()
endfunction()

get_property(dllTests GLOBAL PROPERTY NUVRA_DLL_TESTS)
foreach(name ${dllTests})
    get_property(arguments GLOBAL PROPERTY NUVRA_DLL_TEST_ARGS_${name})
    nuvra_add_x64_test(${name} ${name} ${arguments})
endforeach()
nuvra_add_x64_test(com_unload_cycle_tests load_cycle_tests
                   --gtest_filter=LoadCycles.CreateReleaseFreeUnusedThousandTimes)
nuvra_add_x64_test(regscript_windows regscript check Z:${CMAKE_SOURCE_DIR}/resources/nuvra.rgs)
set_tests_properties(regscript_windows_x64 PROPERTIES PASS_REGULAR_EXPRESSION "nuvra.rgs: valid")

# Run on the build host: the 64-bit DLL's tables read by the x86-64 objdump, against the imports
# both architectures share and the x86-64 unwinder's; and its size.
add_test(NAME dll_imports_x64
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check_dll_imports.sh x86_64-w64-mingw32-objdump
                 ${NUVRA_BIN64}/nuvra.dll ${CMAKE_CURRENT_SOURCE_DIR}/dll_allowed_imports.txt
                 ${CMAKE_CURRENT_SOURCE_DIR}/dll_allowed_imports_x86_64.txt)
add_test(NAME dll_size_x64
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check_dll_size.sh ${NUVRA_BIN64}/nuvra.dll)

# The cross-apartment and the cross-process call through the x86-64 proxy/stub under Wine's heap
# checker: format strings of the wrong calling convention still answer S_OK, but write past a
# heap block, which only the checker sees.
foreach(program proxy_marshal_tests proxy_process_tests)
    add_test(NAME ${program}_heap_x64
             COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/wine-heap-check.sh ${NUVRA_WINE_PREFIX64}
                     ${NUVRA_BIN64}/${program}.exe)
    set_tests_properties(${program}_heap_x64 PROPERTIES FIXTURES_REQUIRED wine_prefix64
                         ENVIRONMENT WINEARCH=win64 RESOURCE_LOCK registry64 TIMEOUT 120
                         WORKING_DIRECTORY ${NUVRA_BIN64})
endforeach()

# Both builds registered at once in the 64-bit prefix, used from both script hosts, and each
# unregistered without breaking the other.
add_test(NAME side_by_side_tests
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/side_by_side_tests.sh ${CMAKE_SOURCE_DIR}
                 ${CMAKE_BINARY_DIR} ${NUVRA_WINE_PREFIX64})
set_tests_properties(side_by_side_tests PROPERTIES FIXTURES_REQUIRED wine_prefix64
                     RESOURCE_LOCK registry64 TIMEOUT 180)

# The fault-injection tests must fail on a copy of the 64-bit DLL whose every throw aborts.
add_test(NAME fault_injection_reaches_throws_x64
         COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/throw-abort-check.sh ${CMAKE_BINARY_DIR}/x64)
set_tests_properties(fault_injection_reaches_throws_x64 PROPERTIES TIMEOUT 120)

# Use without registration, for the amd64 manifest and the 64-bit sample client beside bin64's DLL.
foreach(mode rules agreement regfree command)
    add_test(NAME manifest_${mode}_tests_x64
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/manifest_tests.sh ${mode} ${CMAKE_SOURCE_DIR}
                     ${CMAKE_BINARY_DIR}/x64)
    # Started once the shared 64-bit prefix is made, like the other 64-bit programs.
    set_tests_properties(manifest_${mode}_tests_x64 PROPERTIES TIMEOUT 180
                         FIXTURES_REQUIRED wine_prefix64)
endforeach()
