# Cross-build for 32-bit Windows with the mingw-w64 toolchain (scripts/wine-check's build-win-i686):
#   cmake -S . -B build-win-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
set(GFX_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/gfxMingwToolchain.cmake)
