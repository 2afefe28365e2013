# The C++ run time's objects that lock with kernel semaphores, and the import slots through which
# they call the three semaphore functions, per architecture. nuvra_runtime_lock_members() copies
# each such member out of its archive and points those references at the module's own slots
# (module/runtime/lock_slots.h), so that only the run time reaches the count-word semaphores of
# module/runtime/locks.cpp; every other caller in the image keeps the system's functions.
#
# A member is ARCHIVE:MEMBER, or ARCHIVE:MEMBER:SYMBOL for one that also registers a thread key
# through SYMBOL, the start-up library's key registry that module/runtime/thread_storage.cpp
# replaces. Each member makes one semaphore in the life of the image and each key member one key:
# the capacities of locks.cpp and thread_storage.cpp are checked against these counts when they
# compile.
#
# i686: the frame table of the DWARF unwinder and the thread-local storage; stdcall names, and C
# symbols carry a leading underscore.
# x86-64: the unwinder uses the system's SEH tables, so only the thread-local storage; plain names.
function(nuvra_runtime_lock_table processor membersOut slotsOut)
    if(processor MATCHES "^(x86_64|AMD64|amd64)$")
        set(members libgcc_eh.a:emutls.o:__mingwthr_key_dtor)
        set(slots __imp_CreateSemaphoreW=nuvra_runtime_CreateSemaphoreW
                  __imp_WaitForSingleObject=nuvra_runtime_WaitForSingleObject
                  __imp_ReleaseSemaphore=nuvra_runtime_ReleaseSemaphore)
    elseif(processor MATCHES "^i[3-6]86$")
        set(members libgcc_eh.a:unwind-dw2-fde.o libgcc_eh.a:emutls.o:___mingwthr_key_dtor)
        set(slots __imp__CreateSemaphoreW@16=nuvra_runtime_CreateSemaphoreW
                  __imp__WaitForSingleObject@8=nuvra_runtime_WaitForSingleObject
                  __imp__ReleaseSemaphore@12=nuvra_runtime_ReleaseSemaphore)
    else()
        message(FATAL_ERROR "no table of the run time's lock slots for processor ${processor}")
    endif()
    set(${membersOut} ${members} PARENT_SCOPE)
    set(${slotsOut} ${slots} PARENT_SCOPE)
endfunction()

# The compile definitions of module/runtime/locks.cpp and thread_storage.cpp: the import slot
# names, which locks.cpp holds against the declarations of the toolchain's own headers, and how
# many semaphores and thread keys the table's members make, which each file holds against its
# capacity.
function(nuvra_runtime_lock_definitions processor out)
    nuvra_runtime_lock_table(${processor} members slots)
    set(definitions)
    foreach(slot ${slots})
        string(REGEX MATCH "^[^=]+" imported ${slot})
        string(REGEX MATCH "nuvra_runtime_(.+)$" unused ${slot})
        list(APPEND definitions "NUVRA_IMPORT_SLOT_${CMAKE_MATCH_1}=\"${imported}\"")
    endforeach()
    list(LENGTH members semaphores)
    set(keyMembers ${members})
    list(FILTER keyMembers INCLUDE REGEX "^[^:]+:[^:]+:.+$")
    list(LENGTH keyMembers keys)
    list(APPEND definitions NUVRA_RUNTIME_SEMAPHORES_MADE=${semaphores}
                            NUVRA_RUNTIME_THREAD_KEYS_MADE=${keys})
    set(${out} ${definitions} PARENT_SCOPE)
endfunction()

# Gives both sources of the run-time layer their definitions for the current architecture.
function(nuvra_runtime_layer_definitions)
    nuvra_runtime_lock_definitions(${CMAKE_SYSTEM_PROCESSOR} definitions)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/module/runtime/locks.cpp
                                ${CMAKE_SOURCE_DIR}/module/runtime/thread_storage.cpp
                                PROPERTIES COMPILE_DEFINITIONS "${definitions}")
endfunction()

# Adds the rewritten members to TARGET, a DLL that also links module/runtime/locks.cpp (whose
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
        set(keySymbol)
        list(LENGTH parts fields)
        if(fields GREATER 2)
            list(GET parts 2 keySymbol)
        endif()
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${archiveName}
                        OUTPUT_VARIABLE archive OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${archive}" OR NOT EXISTS "${archive}")
            message(FATAL_ERROR "the compiler names no run-time archive ${archiveName}")
        endif()
        set(object ${folder}/${target}/${member})
        add_custom_command(OUTPUT ${object}
            COMMAND ${CMAKE_COMMAND} -DARCHIVE=${archive} -DMEMBER=${member} -DOUTPUT=${object}
                    -DAR=${CMAKE_AR} -DOBJCOPY=${CMAKE_OBJCOPY} -DNM=${CMAKE_NM}
                    "-DSLOTS=${slots}" "-DKEY_SYMBOL=${keySymbol}"
                    -P ${CMAKE_SOURCE_DIR}/module/runtime/rewrite_member.cmake
            DEPENDS ${archive} ${CMAKE_SOURCE_DIR}/module/runtime/rewrite_member.cmake
                    ${CMAKE_SOURCE_DIR}/module/runtime/lock_slots.cmake
            COMMENT "Pointing ${member}'s semaphore calls at the module's run-time locks"
            VERBATIM)
        list(APPEND objects ${object})
    endforeach()
    set_source_files_properties(${objects} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    target_sources(${target} PRIVATE ${objects})
endfunction()

# nuvra_runtime_lock_pin_test(NAME COMPILER TABLE_PROCESSOR [SOURCE file]
#                             [PASS_REGULAR_EXPRESSION text] [SLOT function=name ...]
#                             [DEFINE NAME=value ...]): a test that compiles SOURCE (by default
# module/runtime/locks.cpp) with COMPILER, syntax only, with the definitions of TABLE_PROCESSOR's
# table (SLOT puts another name in place of one function's slot, DEFINE another value in place of
# a definition): it passes when the toolchain's headers agree with the table (or, with
# PASS_REGULAR_EXPRESSION, when the compiler refuses it with that message).
function(nuvra_runtime_lock_pin_test name compiler processor)
    cmake_parse_arguments(ARG "" "SOURCE;PASS_REGULAR_EXPRESSION" "SLOT;DEFINE" ${ARGN})
    if(NOT ARG_SOURCE)
        set(ARG_SOURCE module/runtime/locks.cpp)
    endif()
    nuvra_runtime_lock_definitions(${processor} definitions)
    foreach(slot ${ARG_SLOT})
        string(REGEX MATCH "^[^=]+" function ${slot})
        string(REGEX MATCH "=(.+)$" unused ${slot})
        list(FILTER definitions EXCLUDE REGEX "^NUVRA_IMPORT_SLOT_${function}=")
        list(APPEND definitions "NUVRA_IMPORT_SLOT_${function}=\"${CMAKE_MATCH_1}\"")
    endforeach()
    foreach(definition ${ARG_DEFINE})
        string(REGEX MATCH "^[^=]+" defined ${definition})
        list(FILTER definitions EXCLUDE REGEX "^${defined}=")
        list(APPEND definitions ${definition})
    endforeach()
    list(TRANSFORM definitions PREPEND -D)
    add_test(NAME ${name}
             COMMAND ${compiler} -std=c++17 -fsyntax-only -Wall -Wextra -Werror
                     -I${CMAKE_SOURCE_DIR} -D_WIN32_WINNT=0x0602 ${definitions}
                     ${CMAKE_SOURCE_DIR}/${ARG_SOURCE})
    if(ARG_PASS_REGULAR_EXPRESSION)
        set_tests_properties(${name} PROPERTIES
                             PASS_REGULAR_EXPRESSION "${ARG_PASS_REGULAR_EXPRESSION}")
    endif()
endfunction()

# nuvra_runtime_member_refusal_test(NAME COMPILER MEMBER KEY_SYMBOL TEXT): a test that runs the
# member rewrite on ARCHIVE:MEMBER of COMPILER's run time, as the build does, with the i686 slots
# and KEY_SYMBOL (or none: "-") as the member's key registration; it passes when the rewrite
# refuses the member with TEXT (a regular expression; cmake wraps its messages at spaces).
function(nuvra_runtime_member_refusal_test name compiler entry keySymbol text)
    nuvra_runtime_lock_table(i686 members slots)
    string(REPLACE ":" ";" parts ${entry})
    list(GET parts 0 archiveName)
    list(GET parts 1 member)
    if(keySymbol STREQUAL "-")
        set(keySymbol)
    endif()
    execute_process(COMMAND ${compiler} -print-file-name=${archiveName}
                    OUTPUT_VARIABLE archive OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/runtime_member_refusals/${name}/${member})
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} -DARCHIVE=${archive} -DMEMBER=${member} -DOUTPUT=${output}
                     -DAR=${CMAKE_AR} -DOBJCOPY=${CMAKE_OBJCOPY} -DNM=${CMAKE_NM}
                     "-DSLOTS=${slots}" "-DKEY_SYMBOL=${keySymbol}"
                     -P ${CMAKE_SOURCE_DIR}/module/runtime/rewrite_member.cmake)
    set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${text}")
endfunction()
