# 64-bit Windows in the platform compiler's C++ ABI, with the cl-style driver clang-cl and lld-link:
#   cmake -S . -B build-win-clang-cl-x86_64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-clang-cl-x86_64.cmake
# (the preset windows-clang-cl-x64-cross).
set(GFX_MSVC_TRIPLE x86_64-pc-windows-msvc)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/gfxClangClToolchain.cmake)
