# cmake -DARCHIVE=... -DMEMBER=... -DOUTPUT=... -DAR=... -DOBJCOPY=... -DNM=...
#       -DSLOTS=imported=replacement;... -P rewrite_runtime_member.cmake
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
# Copies MEMBER out of ARCHIVE and renames its references to the imported slots. Fails when the
# member is missing, when it does not call each slot (the module would then replace nothing and
# the toolchain's locking has changed under it), or when a reference survives the rewrite.
function(fail)
    string(JOIN "" text ${ARGV})
    message(FATAL_ERROR "${MEMBER} of ${ARCHIVE}: ${text}")
endfunction()

function(undefined_symbols object out)
    execute_process(COMMAND ${NM} -u ${object} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        fail("nm could not read ${object}")
    endif()
    string(REGEX REPLACE "[ \t]*U[ \t]+" "" listing "${listing}")
    string(REPLACE "\n" ";" listing "${listing}")
    set(${out} ${listing} PARENT_SCOPE)
endfunction()

get_filename_component(folder ${OUTPUT} DIRECTORY)
set(scratch ${folder}/extracted)
file(MAKE_DIRECTORY ${scratch})
execute_process(COMMAND ${AR} x ${ARCHIVE} ${MEMBER} WORKING_DIRECTORY ${scratch}
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT EXISTS ${scratch}/${MEMBER})
    fail("no such member in the archive ${errors}")
endif()

undefined_symbols(${scratch}/${MEMBER} before)
set(renames)
foreach(slot ${SLOTS})
    string(REPLACE "=" ";" pair ${slot})
    list(GET pair 0 imported)
    list(GET pair 1 replacement)
    if(NOT imported IN_LIST before)
        fail("no longer calls through ${imported}: the run time's locking has changed, so "
             "module/runtime_locks.cpp and cmake/runtime_lock_slots.cmake must follow it")
    endif()
    list(APPEND renames --redefine-sym ${imported}=${replacement})
endforeach()

execute_process(COMMAND ${OBJCOPY} ${renames} ${scratch}/${MEMBER} ${OUTPUT}
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    fail("objcopy failed: ${errors}")
endif()
undefined_symbols(${OUTPUT} after)
foreach(slot ${SLOTS})
    string(REPLACE "=" ";" pair ${slot})
    list(GET pair 0 imported)
    list(GET pair 1 replacement)
    if(imported IN_LIST after OR NOT replacement IN_LIST after)
        file(REMOVE ${OUTPUT})
        fail("the rewrite left ${imported} in place")
    endif()
endforeach()
