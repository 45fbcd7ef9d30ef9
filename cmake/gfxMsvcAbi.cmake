# The build in the platform compiler's C++ ABI (toolchain files cmake/toolchain-msvc-*.cmake):
# import libraries made from .def files (the system's written in runtime/imports, the host's derived
# from host/), so that the DLL's imports are exactly those lists, and nothing of a system SDK is
# needed.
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

# The host as a real host offers itself to the plug-in: its headers, and the names its engine.dll
# exports, derived from those headers by compiling them as such a host does (scripts/wine/host-names):
# the exports, the functions the plug-in's import library is made from, the names under the readings
# the headers leave open, and the table of names the plug-in binds its host functions and variables
# with at start-up (runtime/gfxHostBinding.cpp).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(GFX_LLVM_OBJDUMP NAMES llvm-objdump-14 llvm-objdump)
if(NOT GFX_LLVM_OBJDUMP)
  message(FATAL_ERROR "llvm-objdump not found: the host's names are read with it (scripts/setup wine)")
endif()
set(GFX_HOST_NAMES_DIR ${_gfx_import_dir}/host)
file(GLOB _gfx_host_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/host/*.h)
separate_arguments(_gfx_cxx_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
set(_gfx_host_names engine-exports.def engine-declared.def engine-functions.def engine-other.def names.tsv
                    gfxHostNames.inc)
list(TRANSFORM _gfx_host_names PREPEND ${GFX_HOST_NAMES_DIR}/)
add_custom_command(OUTPUT ${_gfx_host_names}
  COMMAND ${CMAKE_COMMAND} -E env LLVM_OBJDUMP=${GFX_LLVM_OBJDUMP}
          ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/wine/host-names --host ${PROJECT_SOURCE_DIR}/host
          --out ${GFX_HOST_NAMES_DIR} -- ${CMAKE_CXX_COMPILER} --target=${GFX_MSVC_TRIPLE} ${_gfx_cxx_flags}
  DEPENDS ${_gfx_host_headers} ${PROJECT_SOURCE_DIR}/scripts/wine/host-names VERBATIM)
add_custom_target(gfx_host_names DEPENDS ${_gfx_host_names})
set(_gfx_engine_lib ${_gfx_import_dir}/gfx_import_engine.lib)
add_custom_command(OUTPUT ${_gfx_engine_lib}
  COMMAND ${GFX_DLLTOOL} -m ${_gfx_dlltool_machine} -d ${GFX_HOST_NAMES_DIR}/engine-functions.def -l ${_gfx_engine_lib}
  DEPENDS ${GFX_HOST_NAMES_DIR}/engine-functions.def VERBATIM)
add_custom_target(gfx_import_engine_lib DEPENDS ${_gfx_engine_lib})
add_dependencies(gfx_import_engine_lib gfx_host_names)
add_library(gfxdd7_host_abi INTERFACE)
target_include_directories(gfxdd7_host_abi INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/host ${GFX_HOST_NAMES_DIR})
# The host's functions are bound when the plug-in starts, among the names of every reading
# (runtime/gfxHostBinding.cpp); its variables are bound there too, and so are not in the library.
target_compile_definitions(gfxdd7_host_abi INTERFACE GFX_HOST_BINDING=1)
target_link_libraries(gfxdd7_host_abi INTERFACE ${_gfx_engine_lib})
target_link_options(gfxdd7_host_abi INTERFACE "LINKER:/delayload:engine.dll")
add_dependencies(gfxdd7_host_abi gfx_import_engine_lib)

# The DLL's own start-up pieces, which the platform compiler's runtime library would otherwise give.
file(GLOB GFX_RUNTIME_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/runtime/*.cpp)
