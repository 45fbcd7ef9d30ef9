# What `cmake --install` puts into a prefix, and the package that a host's own build finds there:
#   bin/                 gfxdemo (and on Windows the DLLs, which are found beside the program)
#   lib/gfxdd7/          gfxdd7.so (the plug-in), libengine.so (the reference host, by the name
#                        the plug-in imports), libgfxdd7_softdd.so.1 (the stand-in)
#   lib/cmake/gfxdd7/, lib/pkgconfig/gfxdd7.pc and gfxdd7-softdd.pc
#   include/gfxdd7/      host/ (the host headers and gfxdd7Version.h), engine/ (the reference host),
#                        softdd/ (the stand-in's platform headers and its control API, off Windows)
#   share/doc/gfxdd7/    README, LICENSE, notices, changelog, the guides, examples/minimal-host
# Every RUNPATH is relative to $ORIGIN, so that the installed tree still runs after it is moved.
# The header lists are cmake/gfxdd7Headers.cmake's.
include(CMakePackageConfigHelpers)

set(GFXDD7_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/gfxdd7)
if(WIN32)
  set(GFXDD7_INSTALL_PLUGINDIR ${CMAKE_INSTALL_BINDIR})
  set(GFXDD7_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR})
else()
  # A folder of the project's own: libengine.so is the host's name and must not meet another.
  set(GFXDD7_INSTALL_PLUGINDIR ${CMAKE_INSTALL_LIBDIR}/gfxdd7)
  set(GFXDD7_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/gfxdd7)
endif()
set(GFXDD7_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/gfxdd7)

# What every build installs: the host headers and the documents a host's programmer reads.
install(FILES ${GFXDD7_HOST_HEADERS} DESTINATION ${GFXDD7_INSTALL_INCLUDEDIR}/host)
install(FILES README.md LICENSE THIRD-PARTY-NOTICES CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/hosting.md docs/wine.md docs/windows.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# The build in the platform compiler's ABI makes only the DLL that users ship, and no package: a
# host loads the DLL by name.
if(GFX_MSVC_ABI)
  install(TARGETS gfxdd7 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  return()
endif()

set(GFXDD7_INSTALL_TARGETS gfxdd7 gfxdd7_engine gfxdd7_host)
if(NOT WIN32)
  list(APPEND GFXDD7_INSTALL_TARGETS gfxdd7_softdd gfxdd7_softdd_control)
endif()
set_target_properties(gfxdd7 PROPERTIES EXPORT_NAME plugin)

if(NOT WIN32 AND NOT APPLE)
  file(RELATIVE_PATH GFXDD7_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${GFXDD7_INSTALL_LIBDIR})
  set_target_properties(gfxdd7 gfxdd7_engine gfxdd7_softdd PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_RPATH_USE_ORIGIN ON)
endif()

install(TARGETS ${GFXDD7_INSTALL_TARGETS} EXPORT gfxdd7Targets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${GFXDD7_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${GFXDD7_INSTALL_LIBDIR})

if(GFXDD7_DEMO)
  if(NOT WIN32 AND NOT APPLE)
    set_target_properties(gfxdemo PROPERTIES INSTALL_RPATH "$ORIGIN/${GFXDD7_BIN_TO_LIB}" BUILD_RPATH_USE_ORIGIN ON)
  endif()
  # Where the installed demo finds the plug-in, relative to its own folder.
  file(RELATIVE_PATH plugin_relative /${CMAKE_INSTALL_BINDIR} /${GFXDD7_INSTALL_PLUGINDIR})
  if(plugin_relative STREQUAL "")
    set(plugin_relative .)
  endif()
  target_compile_definitions(gfxdemo PRIVATE GFXDD7_PLUGIN_RELATIVE="${plugin_relative}")
  install(TARGETS gfxdemo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# ---- headers -------------------------------------------------------------------------------------
install(FILES ${GFXDD7_ENGINE_HEADERS} DESTINATION ${GFXDD7_INSTALL_INCLUDEDIR}/engine)
if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/platform/include/windows.h ${PROJECT_SOURCE_DIR}/platform/include/ddraw.h
                ${PROJECT_SOURCE_DIR}/platform/control/softddControl.h
    DESTINATION ${GFXDD7_INSTALL_INCLUDEDIR}/softdd)
endif()

# ---- documents -----------------------------------------------------------------------------------
install(FILES docs/demo.md docs/demo.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# ---- the CMake package and the pkg-config files --------------------------------------------------
install(EXPORT gfxdd7Targets NAMESPACE gfxdd7:: DESTINATION ${GFXDD7_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/gfxdd7Config.cmake.in
  ${PROJECT_BINARY_DIR}/package/gfxdd7Config.cmake INSTALL_DESTINATION ${GFXDD7_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/gfxdd7ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/gfxdd7Config.cmake
              ${PROJECT_BINARY_DIR}/package/gfxdd7ConfigVersion.cmake
  DESTINATION ${GFXDD7_INSTALL_CMAKEDIR})

if(NOT WIN32)
  # The prefix from the file's own place, so that a moved tree needs no edit.
  file(RELATIVE_PATH GFXDD7_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" GFXDD7_PC_TO_PREFIX "${GFXDD7_PC_TO_PREFIX}")
  foreach(pc gfxdd7 gfxdd7-softdd)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/package/${pc}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/package/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  endforeach()
endif()
