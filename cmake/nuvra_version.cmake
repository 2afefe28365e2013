# NUVRA_VERSION (a.b.c.d) from resources/nuvra_version.h, the one place that holds the version.
file(STRINGS ${CMAKE_SOURCE_DIR}/resources/nuvra_version.h versionLines
     REGEX "^#define NUVRA_VERSION_(MAJOR|MINOR|BUILD|REVISION) ")
set(versionParts "")
foreach(part MAJOR MINOR BUILD REVISION)
    string(REGEX MATCH "#define NUVRA_VERSION_${part} ([0-9]+)" found "${versionLines}")
    if(NOT found)
        message(FATAL_ERROR "resources/nuvra_version.h defines no NUVRA_VERSION_${part}")
    endif()
    list(APPEND versionParts ${CMAKE_MATCH_1})
endforeach()
list(JOIN versionParts "." NUVRA_VERSION)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/resources/nuvra_version.h)
