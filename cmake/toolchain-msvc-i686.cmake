# Cross-build for 32-bit Windows in the platform compiler's C++ ABI (the DLL users ship):
#   cmake -S . -B build-win-msvc-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-msvc-i686.cmake
set(GFX_MSVC_TRIPLE i686-pc-windows-msvc)
set(CMAKE_SYSTEM_PROCESSOR x86)
# The era of DirectDraw 7: a Pentium without MMX (i586), so no CMOV (P6), MMX or SSE outside the
# kernels chosen at run time.
set(GFX_MSVC_CPU pentium)
# The headers' version 4.0: Windows 95, 98 and NT 4.0 accept the image; what the imports need
# (DirectX 7's ddraw.dll above all) is listed in docs/wine.md.
set(GFX_MSVC_WINVER 4.0)
include(${CMAKE_CURRENT_LIST_DIR}/gfxMsvcToolchain.cmake)
