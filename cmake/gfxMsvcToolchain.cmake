# The shared half of the toolchain files for Windows in the platform compiler's C++ ABI (one
# deleting-destructor slot, thiscall, its name decoration): the ABI that a host built by that
# compiler has, and so the one of the DLL that users put beside it. Made here with clang, lld-link
# and llvm-dlltool, against libc++'s headers and the Windows and C-runtime headers of the Wine
# development package where they are installed; nothing of them is copied into the project. There
# is no C++ runtime library for this target, so the code built this way uses none: no exceptions,
# no thread-safe statics; the type information of its classes is there for the host, with the one
# piece of the runtime it needs, type_info's table; the few start-up pieces a DLL needs are the
# project's own (runtime/). Import libraries are made from the .def files in runtime/imports/ and
# derived from host/ (cmake/gfxMsvcAbi.cmake).
#
# The including file sets GFX_MSVC_TRIPLE, CMAKE_SYSTEM_PROCESSOR, GFX_MSVC_CPU (the oldest
# processor the DLL runs on) and GFX_MSVC_WINVER (the oldest Windows). Everything is built for that
# processor; only the blend kernels chosen at run time by CPUID (the files named *_mmx.cpp,
# *_sse2.cpp and so on) get the flags of their instruction set on top (gfx_apply_isa_flags), and
# scripts/wine/check-instructions verifies in the linked DLL that no other function uses an
# instruction beyond GFX_MSVC_CPU.
set(CMAKE_SYSTEM_NAME Windows)
set(GFX_MSVC_ABI ON)

find_program(CMAKE_C_COMPILER NAMES clang-14 clang REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES clang++-14 clang++ REQUIRED)
set(CMAKE_C_COMPILER_TARGET ${GFX_MSVC_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${GFX_MSVC_TRIPLE})
find_program(GFX_LLD_LINK NAMES lld-link-14 lld-link REQUIRED)
find_program(GFX_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES llvm-rc-14 llvm-rc)
find_program(CMAKE_AR NAMES llvm-ar-14 llvm-ar REQUIRED)

find_path(GFX_LIBCXX_INCLUDE __config PATHS /usr/lib/llvm-14/include/c++/v1 /usr/include/c++/v1
          NO_DEFAULT_PATH REQUIRED)
find_path(GFX_WINE_INCLUDE windows/windows.h PATHS /usr/include/wine/wine /usr/include/wine
          NO_DEFAULT_PATH REQUIRED)
execute_process(COMMAND ${CMAKE_C_COMPILER} -print-resource-dir OUTPUT_VARIABLE GFX_CLANG_RESOURCE
                OUTPUT_STRIP_TRAILING_WHITESPACE)

# The compiler's own headers (intrinsics, stdarg), then the C runtime's and the system's; libc++'s
# before all of them in C++. _MSVCR_VER=0 selects the declarations of msvcrt.dll, the C runtime
# that every Windows has. libc++ is told that there is no vcruntime (its headers provide the few
# pieces it would take from there) and no thread support (the plug-in starts no thread).
set(_gfx_c_flags "-march=${GFX_MSVC_CPU} -nostdlibinc -isystem ${GFX_CLANG_RESOURCE}/include -isystem ${GFX_WINE_INCLUDE}/msvcrt -isystem ${GFX_WINE_INCLUDE}/windows -D_MSVCR_VER=0 -fno-stack-protector")
set(CMAKE_C_FLAGS_INIT "${_gfx_c_flags}")
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -isystem ${GFX_LIBCXX_INCLUDE} ${_gfx_c_flags} -D_LIBCPP_NO_VCRUNTIME -D_LIBCPP_HAS_NO_THREADS -fno-exceptions -fno-threadsafe-statics")
# Linked by lld-link through the compiler driver, with no default library at all: every import
# comes from an import library the build makes itself.
set(_gfx_link_flags "-Qunused-arguments -fuse-ld=lld -nostdlib -Wl,/nodefaultlib -Wl,/debug:dwarf")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_gfx_link_flags}")
# The PE headers name the oldest Windows the DLL loads on (GFX_MSVC_WINVER, from the including
# file): the operating-system and subsystem versions both, which the loader compares with its own.
set(_gfx_dll_link_flags "${_gfx_link_flags} -Xlinker /subsystem:windows,${GFX_MSVC_WINVER} -Wl,/osversion:${GFX_MSVC_WINVER}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_gfx_dll_link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_gfx_dll_link_flags}")
# The compiler checks cannot link a program before the import libraries exist.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
