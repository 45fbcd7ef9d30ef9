# The mingw-w64 cross-build for Windows, shared by both architectures' toolchain files, which set
# GFX_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR before including this. Its DLLs carry gcc's C++ ABI:
# a tool for the tests under Wine, never the DLL users ship.
set(CMAKE_SYSTEM_NAME Windows)

# The posix-thread variants carry std::thread and friends; the win32 ones do not.
find_program(CMAKE_C_COMPILER NAMES ${GFX_MINGW_TRIPLE}-gcc-posix ${GFX_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${GFX_MINGW_TRIPLE}-g++-posix ${GFX_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${GFX_MINGW_TRIPLE}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${GFX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs run under Wine next to their own DLLs only: the toolchain's runtime is linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
