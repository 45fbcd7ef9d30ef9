# Cross-build for 64-bit Windows in the platform compiler's C++ ABI (the DLL users ship):
#   cmake -S . -B build-win-msvc-x86_64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-msvc-x86_64.cmake
set(GFX_MSVC_TRIPLE x86_64-pc-windows-msvc)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/gfxMsvcToolchain.cmake)
