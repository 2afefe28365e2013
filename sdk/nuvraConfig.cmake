# The CMake package of nuvra @NUVRA_VERSION@'s client SDK: find_package(nuvra) gives
#   nuvra::nuvra                     an imported target: the include folder (nuvra.h) and the
#                                    system libraries that a COM client links with
#   nuvra_VERSION                    the version of nuvra.dll (also NUVRA_VERSION_STRING in nuvra.h)
#   NUVRA_IDENTIFIERS_SOURCE         nuvra_i.c, the identifiers' definitions, for a C client to
#                                    compile (C++ clients can use __uuidof instead)
#   NUVRA_TYPELIB, NUVRA_DLL,        the files of the project's architecture (x86 or x64, from
#   NUVRA_ASSEMBLY_MANIFEST          CMAKE_SIZEOF_VOID_P)
#   nuvra_make_registration_free(TARGET)
#                                    makes an executable use nuvra.dll without registration: it
#                                    embeds the program's dependency on nuvra's assembly as its
#                                    application manifest (resource 1 of type RT_MANIFEST) and
#                                    copies nuvra.dll and nuvra.manifest beside the program
#                                    after each build
if(CMAKE_VERSION VERSION_LESS 3.13)
    message(FATAL_ERROR "nuvra's CMake package needs CMake 3.13 or later")
endif()
get_filename_component(_nuvraRoot "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(NOT TARGET nuvra::nuvra)
    add_library(nuvra::nuvra INTERFACE IMPORTED)
    set_target_properties(nuvra::nuvra PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${_nuvraRoot}/include"
        INTERFACE_LINK_LIBRARIES "ole32;oleaut32;uuid")
endif()

set(NUVRA_IDENTIFIERS_SOURCE "${_nuvraRoot}/include/nuvra_i.c")
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_nuvraArch x64)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(_nuvraArch x86)
else()
    set(_nuvraArch "")
endif()
if(_nuvraArch)
    set(NUVRA_TYPELIB "${_nuvraRoot}/lib/${_nuvraArch}/nuvra.tlb")
    set(NUVRA_DLL "${_nuvraRoot}/bin/${_nuvraArch}/nuvra.dll")
    set(NUVRA_ASSEMBLY_MANIFEST "${_nuvraRoot}/bin/${_nuvraArch}/nuvra.manifest")
endif()
set(_NUVRA_ROOT "${_nuvraRoot}" CACHE INTERNAL "The folder of nuvra's SDK")
set(_NUVRA_ARCH "${_nuvraArch}" CACHE INTERNAL "The architecture of nuvra's files for this project")

# The manifest resource is compiled by the project's resource compiler.
if(WIN32 AND NOT CMAKE_RC_COMPILER_LOADED)
    enable_language(RC)
endif()

function(nuvra_make_registration_free target)
    if(NOT TARGET ${target})
        message(FATAL_ERROR "nuvra_make_registration_free: ${target} is not a target")
    endif()
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
        message(FATAL_ERROR "nuvra_make_registration_free: ${target} is a ${type}; only a "
                            "program has an application manifest")
    endif()
    if(NOT WIN32 OR NOT _NUVRA_ARCH)
        message(FATAL_ERROR "nuvra_make_registration_free: ${target} is not built for 32-bit "
                            "or 64-bit Windows")
    endif()
    set(files "${_NUVRA_ROOT}/bin/${_NUVRA_ARCH}")
    set(dependency "${_NUVRA_ROOT}/lib/${_NUVRA_ARCH}/client.manifest")
    set(resource "${CMAKE_CURRENT_BINARY_DIR}/nuvra_registration_free/${target}.rc")
    # 24 is RT_MANIFEST; the number needs no header on the resource compiler's include path.
    file(WRITE "${resource}.new" "1 24 \"${dependency}\"\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${resource}.new" "${resource}")
    file(REMOVE "${resource}.new")
    set_source_files_properties("${resource}" PROPERTIES OBJECT_DEPENDS "${dependency}")
    target_sources(${target} PRIVATE "${resource}")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different "${files}/nuvra.dll"
                "${files}/nuvra.manifest" "$<TARGET_FILE_DIR:${target}>"
        COMMENT "Copying nuvra.dll and nuvra.manifest (${_NUVRA_ARCH}) beside ${target}"
        VERBATIM)
endfunction()
