# cmake -P runtime_lock_counts_test.cmake: the counts that the run-time table gives the sources'
# capacity checks, per architecture, as measured on the run time: on i686 the frame table and the
# thread-local storage make a semaphore each, on x86-64 the latter alone; one thread key on both.
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
include(${CMAKE_CURRENT_LIST_DIR}/../module/runtime/lock_slots.cmake)
set(failed FALSE)
foreach(row "i686|2|1" "x86_64|1|1")
    string(REPLACE "|" ";" fields ${row})
    list(GET fields 0 processor)
    list(GET fields 1 semaphores)
    list(GET fields 2 keys)
    nuvra_runtime_lock_definitions(${processor} definitions)
    foreach(expected NUVRA_RUNTIME_SEMAPHORES_MADE=${semaphores}
                     NUVRA_RUNTIME_THREAD_KEYS_MADE=${keys})
        if(NOT expected IN_LIST definitions)
            message(SEND_ERROR "${processor}: no ${expected} in ${definitions}")
            set(failed TRUE)
        endif()
    endforeach()
endforeach()
if(NOT failed)
    message("the table's counts hold for both architectures")
endif()
