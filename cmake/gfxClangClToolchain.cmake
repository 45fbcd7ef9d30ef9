# The shared half of the toolchain files for the DLL in the platform compiler's C++ ABI, built by a
# cl-style driver: clang-cl, which takes MSVC's options, linking with lld-link as a Visual Studio
# build links with link.exe. The same DLL as cmake/gfxMsvcToolchain.cmake's (clang's GNU-style
# driver), from the same sources, with every option in the form cl takes: what a Visual Studio
# user's build does (docs/windows.md), tried here on the Wine development package's headers. Import
# libraries, the start-up pieces and the ABI check are cmake/gfxMsvcAbi.cmake's, as there.
#
# The including file sets GFX_MSVC_TRIPLE and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Windows)
set(GFX_MSVC_ABI ON)

find_program(CMAKE_C_COMPILER NAMES clang-cl-14 clang-cl REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES clang-cl-14 clang-cl REQUIRED)
set(CMAKE_C_COMPILER_TARGET ${GFX_MSVC_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${GFX_MSVC_TRIPLE})
find_program(CMAKE_LINKER NAMES lld-link-14 lld-link REQUIRED)
find_program(CMAKE_AR NAMES llvm-lib-14 llvm-lib REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES llvm-rc-14 llvm-rc REQUIRED)
find_program(CMAKE_MT NAMES llvm-mt-14 llvm-mt REQUIRED)
find_program(GFX_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool REQUIRED)

find_path(GFX_LIBCXX_INCLUDE __config PATHS /usr/lib/llvm-14/include/c++/v1 /usr/include/c++/v1
          NO_DEFAULT_PATH REQUIRED)
find_path(GFX_WINE_INCLUDE windows/windows.h PATHS /usr/include/wine/wine /usr/include/wine
          NO_DEFAULT_PATH REQUIRED)

# The flags of cmake/gfxMsvcToolchain.cmake in cl's words: no default include path (/X), the C
# runtime's and the system's headers as system headers (/imsvc), libc++'s first in C++, no stack
# cookies (/GS-), no exceptions (/EHs-c-), the type information of the classes for the host (/GR,
# runtime/gfxTypeInfo.cpp), no thread-safe statics (/Zc:threadSafeInit-), the oldest processor. They replace the defaults of CMake's MSVC rules, which ask for
# exceptions and RTTI, in the override file read after those rules.
set(GFX_CLANG_CL_C_FLAGS "/X /imsvc ${GFX_WINE_INCLUDE}/msvcrt /imsvc ${GFX_WINE_INCLUDE}/windows /D_MSVCR_VER=0 /GS- /DWIN32 /D_WINDOWS /clang:-march=${GFX_MSVC_CPU}")
set(GFX_CLANG_CL_CXX_FLAGS "/clang:-nostdinc++ /imsvc ${GFX_LIBCXX_INCLUDE} ${GFX_CLANG_CL_C_FLAGS} /D_LIBCPP_NO_VCRUNTIME /D_LIBCPP_HAS_NO_THREADS /EHs-c- /GR /Zc:threadSafeInit-")
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/gfxClangClRules.cmake)

# No default library at all: every import comes from an import library the build makes itself.
set(_gfx_link_flags "/nodefaultlib /manifest:no")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_gfx_link_flags}")
# The PE headers name the oldest Windows the DLL loads on, as the other route's do.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_gfx_link_flags} /subsystem:windows,${GFX_MSVC_WINVER} /osversion:${GFX_MSVC_WINVER}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_SHARED_LINKER_FLAGS_INIT}")
# The compiler checks cannot link a program before the import libraries exist.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
