# The C++ run time's objects that lock with kernel semaphores, and the import slots through which
# they call the three semaphore functions, per architecture. nuvra_runtime_lock_members() copies
# each such member out of its archive and points those references at the module's own slots
# (module/runtime_lock_slots.h), so that only the run time reaches the count-word semaphores of
# module/runtime_locks.cpp; every other caller in the image keeps the system's functions.
#
# i686: the frame table of the DWARF unwinder and the thread-local storage; stdcall names.
# x86-64: the unwinder uses the system's SEH tables, so only the thread-local storage; plain names.
function(nuvra_runtime_lock_table processor membersOut slotsOut)
    if(processor MATCHES "^(x86_64|AMD64|amd64)$")
        set(members libgcc_eh.a:emutls.o)
        set(slots __imp_CreateSemaphoreW=nuvra_runtime_CreateSemaphoreW
                  __imp_WaitForSingleObject=nuvra_runtime_WaitForSingleObject
                  __imp_ReleaseSemaphore=nuvra_runtime_ReleaseSemaphore)
    elseif(processor MATCHES "^i[3-6]86$")
        set(members libgcc_eh.a:unwind-dw2-fde.o libgcc_eh.a:emutls.o)
        set(slots __imp__CreateSemaphoreW@16=nuvra_runtime_CreateSemaphoreW
                  __imp__WaitForSingleObject@8=nuvra_runtime_WaitForSingleObject
                  __imp__ReleaseSemaphore@12=nuvra_runtime_ReleaseSemaphore)
    else()
        message(FATAL_ERROR "no table of the run time's lock slots for processor ${processor}")
    endif()
    set(${membersOut} ${members} PARENT_SCOPE)
    set(${slotsOut} ${slots} PARENT_SCOPE)
endfunction()

# The import slot names as compile definitions of module/runtime_locks.cpp, whose compile-time
# checks hold them against the declarations of the toolchain's own headers.
function(nuvra_runtime_lock_definitions processor out)
    nuvra_runtime_lock_table(${processor} members slots)
    set(definitions)
    foreach(slot ${slots})
        string(REGEX MATCH "^[^=]+" imported ${slot})
        string(REGEX MATCH "nuvra_runtime_(.+)$" unused ${slot})
        list(APPEND definitions "NUVRA_IMPORT_SLOT_${CMAKE_MATCH_1}=\"${imported}\"")
    endforeach()
    set(${out} ${definitions} PARENT_SCOPE)
endfunction()

# Adds the rewritten members to TARGET, a DLL that also links module/runtime_locks.cpp (whose
# definitions nuvra_runtime_lock_definitions gives). The objects come before the archives on the
# link line, so the archives' own copies of these members are never pulled in; should one be, the
# link fails on the duplicate definitions.
function(nuvra_runtime_lock_members target)
    nuvra_runtime_lock_table(${CMAKE_SYSTEM_PROCESSOR} members slots)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/runtime_lock_members)
    set(objects)
    foreach(entry ${members})
        string(REPLACE ":" ";" parts ${entry})
        list(GET parts 0 archiveName)
        list(GET parts 1 member)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${archiveName}
                        OUTPUT_VARIABLE archive OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${archive}" OR NOT EXISTS "${archive}")
            message(FATAL_ERROR "the compiler names no run-time archive ${archiveName}")
        endif()
        set(object ${folder}/${target}/${member})
        add_custom_command(OUTPUT ${object}
            COMMAND ${CMAKE_COMMAND} -DARCHIVE=${archive} -DMEMBER=${member} -DOUTPUT=${object}
                    -DAR=${CMAKE_AR} -DOBJCOPY=${CMAKE_OBJCOPY} -DNM=${CMAKE_NM}
                    "-DSLOTS=${slots}"
                    -P ${CMAKE_SOURCE_DIR}/cmake/rewrite_runtime_member.cmake
            DEPENDS ${archive} ${CMAKE_SOURCE_DIR}/cmake/rewrite_runtime_member.cmake
                    ${CMAKE_SOURCE_DIR}/cmake/runtime_lock_slots.cmake
            COMMENT "Pointing ${member}'s semaphore calls at the module's run-time locks"
            VERBATIM)
        list(APPEND objects ${object})
    endforeach()
    set_source_files_properties(${objects} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    target_sources(${target} PRIVATE ${objects})
endfunction()

# nuvra_runtime_lock_pin_test(NAME COMPILER TABLE_PROCESSOR [PASS_REGULAR_EXPRESSION text]
#                             [SLOT function=name ...]): a test that compiles
# module/runtime_locks.cpp with COMPILER, syntax only, with the slot names of TABLE_PROCESSOR's
# table (SLOT puts another name in place of one function's): it passes when the toolchain's
# headers agree with the names (or, with PASS_REGULAR_EXPRESSION, when the compiler refuses them
# with that message).
function(nuvra_runtime_lock_pin_test name compiler processor)
    cmake_parse_arguments(ARG "" "PASS_REGULAR_EXPRESSION" "SLOT" ${ARGN})
    nuvra_runtime_lock_definitions(${processor} definitions)
    foreach(slot ${ARG_SLOT})
        string(REGEX MATCH "^[^=]+" function ${slot})
        string(REGEX MATCH "=(.+)$" unused ${slot})
        list(FILTER definitions EXCLUDE REGEX "^NUVRA_IMPORT_SLOT_${function}=")
        list(APPEND definitions "NUVRA_IMPORT_SLOT_${function}=\"${CMAKE_MATCH_1}\"")
    endforeach()
    list(TRANSFORM definitions PREPEND -D)
    add_test(NAME ${name}
             COMMAND ${compiler} -std=c++17 -fsyntax-only -Wall -Wextra -Werror
                     -I${CMAKE_SOURCE_DIR} -D_WIN32_WINNT=0x0602 ${definitions}
                     ${CMAKE_SOURCE_DIR}/module/runtime_locks.cpp)
    if(ARG_PASS_REGULAR_EXPRESSION)
        set_tests_properties(${name} PROPERTIES
                             PASS_REGULAR_EXPRESSION "${ARG_PASS_REGULAR_EXPRESSION}")
    endif()
endfunction()
