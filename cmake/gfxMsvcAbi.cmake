# The build in the platform compiler's C++ ABI (toolchain files cmake/toolchain-msvc-*.cmake):
# import libraries made from .def files, so that the DLL's imports are exactly the lists written
# there, and nothing of a system SDK is needed.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(GFX_MSVC_ARCH i686)
  set(_gfx_dlltool_machine i386)
else()
  set(GFX_MSVC_ARCH x86_64)
  set(_gfx_dlltool_machine i386:x86-64)
endif()
set(_gfx_import_dir ${PROJECT_BINARY_DIR}/imports)
file(MAKE_DIRECTORY ${_gfx_import_dir})
# The libraries link only what they ask for, and the build must not try the SDK's defaults.
set(CMAKE_C_STANDARD_LIBRARIES "")
set(CMAKE_CXX_STANDARD_LIBRARIES "")

# gfx_import_library(<target> <def file>): an interface target that links the import library made
# from the .def file. The .def files of system DLLs give 32-bit stdcall names with their argument
# sizes (name@N), which the 64-bit build drops; a .def of decorated C++ names is per architecture.
function(gfx_import_library target def)
  set(stem ${target})
  set(lib ${_gfx_import_dir}/${stem}.lib)
  set(source ${def})
  if(GFX_MSVC_ARCH STREQUAL "x86_64")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
    file(READ ${def} text)
    string(REGEX REPLACE "(^|\n)([A-Za-z_][A-Za-z0-9_]*)@[0-9]+" "\\1\\2" text "${text}")
    set(source ${_gfx_import_dir}/${stem}.def)
    file(WRITE ${source}.in "${text}")
    configure_file(${source}.in ${source} COPYONLY)
    set(kill "")
  else()
    # Import by the undecorated name of a stdcall function; C++ names are imported as they are.
    set(kill -k)
  endif()
  add_custom_command(OUTPUT ${lib}
    COMMAND ${GFX_DLLTOOL} -m ${_gfx_dlltool_machine} -d ${source} -l ${lib} ${kill}
    DEPENDS ${def} ${source} VERBATIM)
  add_custom_target(${target}_lib DEPENDS ${lib})
  add_library(${target} INTERFACE)
  target_link_libraries(${target} INTERFACE ${lib})
  add_dependencies(${target} ${target}_lib)
  set_property(GLOBAL APPEND PROPERTY GFX_IMPORT_LIBRARIES ${lib})
endfunction()

foreach(dll kernel32 user32 ddraw msvcrt)
  gfx_import_library(gfx_import_${dll} ${PROJECT_SOURCE_DIR}/runtime/imports/${dll}.def)
endforeach()
set(GFXDD7_PLATFORM_LIBS gfx_import_ddraw gfx_import_user32 gfx_import_kernel32 gfx_import_msvcrt)

# The host as a real host offers itself to the plug-in: its headers and the exports of its
# engine.dll, listed in host/abi (the binary-interface check's engine.dll exports the same list).
gfx_import_library(gfx_import_engine ${PROJECT_SOURCE_DIR}/host/abi/engine-${GFX_MSVC_ARCH}.def)
add_library(gfxdd7_host_abi INTERFACE)
target_include_directories(gfxdd7_host_abi INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/host)
target_link_libraries(gfxdd7_host_abi INTERFACE gfx_import_engine)

# The DLL's own start-up pieces, which the platform compiler's runtime library would otherwise give.
file(GLOB GFX_RUNTIME_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/runtime/*.cpp)
