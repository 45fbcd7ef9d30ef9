# Cross-build for 64-bit Windows with the mingw-w64 toolchain (scripts/wine-check's build-win-x86_64):
#   cmake -S . -B build-win-x86_64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake
set(GFX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/gfxMingwToolchain.cmake)
