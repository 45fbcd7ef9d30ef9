# 32-bit Windows in the platform compiler's C++ ABI, with the cl-style driver clang-cl and lld-link:
#   cmake -S . -B build-win-clang-cl-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-clang-cl-i686.cmake
# (the preset windows-clang-cl-x86-cross).
set(GFX_MSVC_TRIPLE i686-pc-windows-msvc)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/gfxClangClToolchain.cmake)
