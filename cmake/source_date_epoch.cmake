# NUVRA_SOURCE_DATE_EPOCH: the time that every time stamp in the built files takes, so that one
# commit gives the same bytes whenever it is built. Given (-D, as the 32-bit tree gives it to the
# x86-64 one), else SOURCE_DATE_EPOCH from the environment, else the time of the commit.
if(NOT DEFINED NUVRA_SOURCE_DATE_EPOCH)
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(NUVRA_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
    else()
        execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                        OUTPUT_VARIABLE NUVRA_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE gitResult ERROR_QUIET)
        if(NOT gitResult EQUAL 0)
            set(NUVRA_SOURCE_DATE_EPOCH 0)
        endif()
    endif()
endif()
if(NOT NUVRA_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH '${NUVRA_SOURCE_DATE_EPOCH}' is no count of seconds")
endif()
# Steps that write the time depend on this file, which changes only with the time.
set(NUVRA_SOURCE_DATE_EPOCH_FILE ${CMAKE_BINARY_DIR}/source_date_epoch.txt)
file(CONFIGURE OUTPUT ${NUVRA_SOURCE_DATE_EPOCH_FILE} CONTENT "${NUVRA_SOURCE_DATE_EPOCH}\n")
