# The registrar's sources built against the host layer (platform/host) instead of the Windows
# SDK, shared by the host build (host/CMakeLists.txt) and the Windows build of regscript
# (tools/CMakeLists.txt). Each adds the system services of its platform:
# platform/host/native_services_posix.cpp or platform/host/native_services_windows.cpp.
function(nuvra_host_layer_sources root out)
    set(${out}
        # the registrar, unchanged, and the module helpers it calls
        ${root}/registrar/reg_object.cpp
        ${root}/registrar/reg_script_parser.cpp
        ${root}/registrar/registry_key.cpp
        ${root}/registrar/script_output_buffer.cpp
        ${root}/registrar/script_tokens.cpp
        ${root}/module/failure_helpers.cpp
        ${root}/module/text_conversion.cpp
        # the host layer
        ${root}/platform/host/host_com.cpp
        ${root}/platform/host/host_number_text.cpp
        ${root}/platform/host/host_registry.cpp
        ${root}/platform/host/registry_recording.cpp
        ${root}/platform/host/host_text.cpp
        PARENT_SCOPE)
endfunction()

function(nuvra_regscript_engine_sources root out)
    set(${out}
        ${root}/tools/regscript/registry_listing.cpp
        ${root}/tools/regscript/script_check.cpp
        ${root}/tools/regscript/text_position.cpp
        PARENT_SCOPE)
endfunction()
