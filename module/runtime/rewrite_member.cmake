# cmake -DARCHIVE=... -DMEMBER=... -DOUTPUT=... -DAR=... -DOBJCOPY=... -DNM=...
#       -DSLOTS=imported=replacement;... [-DKEY_SYMBOL=...] -P rewrite_member.cmake
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
# Copies MEMBER out of ARCHIVE and renames its references to the imported slots. Fails when the
# member is missing, when it does not call each slot (the module would then replace nothing and
# the toolchain's locking has changed under it), when it does not register its thread key through
# KEY_SYMBOL (module/runtime/thread_storage.cpp would then free no slot, and each load of a DLL
# that threw would lose one), or when a reference survives the rewrite.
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
if(KEY_SYMBOL AND NOT KEY_SYMBOL IN_LIST before)
    fail("no longer registers its thread key through ${KEY_SYMBOL}: the run time's thread "
         "storage has changed, so module/runtime/thread_storage.cpp and "
         "module/runtime/lock_slots.cmake must follow it")
endif()
set(renames)
foreach(slot ${SLOTS})
    string(REPLACE "=" ";" pair ${slot})
    list(GET pair 0 imported)
    list(GET pair 1 replacement)
    if(NOT imported IN_LIST before)
        fail("no longer calls through ${imported}: the run time's locking has changed, so "
             "module/runtime/locks.cpp and module/runtime/lock_slots.cmake must follow it")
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
