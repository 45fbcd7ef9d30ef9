# 64-bit Windows in the platform compiler's C++ ABI, with the cl-style driver clang-cl and lld-link:
#   cmake -S . -B build-win-clang-cl-x86_64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-clang-cl-x86_64.cmake
# (the preset windows-clang-cl-x64-cross).
set(GFX_MSVC_TRIPLE x86_64-pc-windows-msvc)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
# The same processor and Windows as the GNU-style driver's build (cmake/toolchain-msvc-x86_64.cmake).
set(GFX_MSVC_CPU x86-64)
set(GFX_MSVC_WINVER 5.02)
include(${CMAKE_CURRENT_LIST_DIR}/gfxClangClToolchain.cmake)
