# The project's version where a host and a user read it: a header among the host headers
# (host/gfxdd7Version.h, generated into the build tree and installed with them) and, on Windows, a
# VERSIONINFO resource in every DLL and EXE (gfx_version_resource).

set(GFXDD7_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/gfxdd7Version.h.in ${GFXDD7_GENERATED_DIR}/host/gfxdd7Version.h @ONLY)

set(GFXDD7_VERSION_RC_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/version.rc.in)
if(WIN32)
  enable_language(RC)
endif()

# gfx_version_resource(TARGET "file description"): the version resource of TARGET's DLL or EXE,
# from the one template for every binary and every Windows toolchain. Nothing off Windows.
function(gfx_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(GFX_RC_FILE_TYPE 0x1) # VFT_APP
    set(GFX_RC_FILE_NAME ${name}.exe)
  else()
    set(GFX_RC_FILE_TYPE 0x2) # VFT_DLL
    set(GFX_RC_FILE_NAME ${name}.dll)
  endif()
  set(GFX_RC_INTERNAL_NAME ${name})
  set(GFX_RC_DESCRIPTION "${description}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${GFXDD7_VERSION_RC_TEMPLATE} ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
