# The headers a host's programmer includes, and where: <gfxdd7/host/...> (the host contract and the
# version header) and <gfxdd7/engine/...> (the reference host's public headers). A consumer's
# include path names one folder, the parent of gfxdd7/, so that none of these names (Image.h,
# Platform.h) can shadow a game's own; the stand-in's windows.h and ddraw.h are on it only through
# gfxdd7::softdd, for those who want the stand-in.
#
# Installed as they are: the headers reach each other by relative paths ("gfxExport.h" beside,
# "../host/gfxExport.h" from engine/). In the build tree the same layout is made of one-line
# forwarding headers (GFXDD7_BUILD_INCLUDE_DIR), so that add_subdirectory() and FetchContent users
# include exactly what an installed package offers.
file(GLOB GFXDD7_HOST_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/host/*.h)
list(APPEND GFXDD7_HOST_HEADERS ${GFXDD7_GENERATED_DIR}/host/gfxdd7Version.h)
# The reference host's headers but its internal ones.
file(GLOB GFXDD7_ENGINE_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/engine/*.h)
list(FILTER GFXDD7_ENGINE_HEADERS EXCLUDE REGEX "/gfxHostState\\.h$")

set(GFXDD7_BUILD_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
# Written only when they change, so that a new configuration rebuilds nothing; a header that went
# away takes its forwarder with it.
file(GLOB_RECURSE stale_forwarders ${GFXDD7_BUILD_INCLUDE_DIR}/gfxdd7/*.h)
foreach(kind host engine)
  string(TOUPPER ${kind} upper)
  foreach(header IN LISTS GFXDD7_${upper}_HEADERS)
    get_filename_component(name ${header} NAME)
    set(forwarder ${GFXDD7_BUILD_INCLUDE_DIR}/gfxdd7/${kind}/${name})
    list(REMOVE_ITEM stale_forwarders ${forwarder})
    set(text "// Generated: the build tree's stand-in for the installed header.\n#include \"${header}\"\n")
    set(old "")
    if(EXISTS ${forwarder})
      file(READ ${forwarder} old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${forwarder} "${text}")
    endif()
  endforeach()
endforeach()
if(stale_forwarders)
  file(REMOVE ${stale_forwarders})
endif()
