# 32-bit Windows in the platform compiler's C++ ABI, with the cl-style driver clang-cl and lld-link:
#   cmake -S . -B build-win-clang-cl-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-clang-cl-i686.cmake
# (the preset windows-clang-cl-x86-cross).
set(GFX_MSVC_TRIPLE i686-pc-windows-msvc)
set(CMAKE_SYSTEM_PROCESSOR x86)
# The same processor and Windows as the GNU-style driver's build (cmake/toolchain-msvc-i686.cmake).
set(GFX_MSVC_CPU pentium)
set(GFX_MSVC_WINVER 4.0)
include(${CMAKE_CURRENT_LIST_DIR}/gfxClangClToolchain.cmake)
