# Read after CMake's rules for MSVC-style compilers (CMAKE_USER_MAKE_RULES_OVERRIDE of
# cmake/gfxClangClToolchain.cmake): the default flags, in place of theirs (/GR /EHsc /W3).
set(CMAKE_C_FLAGS_INIT "${GFX_CLANG_CL_C_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${GFX_CLANG_CL_CXX_FLAGS}")
