# Cross-build for 32-bit Windows in the platform compiler's C++ ABI (the DLL users ship):
#   cmake -S . -B build-win-msvc-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-msvc-i686.cmake
set(GFX_MSVC_TRIPLE i686-pc-windows-msvc)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/gfxMsvcToolchain.cmake)
