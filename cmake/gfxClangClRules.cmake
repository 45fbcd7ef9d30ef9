# Read after CMake's rules for MSVC-style compilers (CMAKE_USER_MAKE_RULES_OVERRIDE of
# cmake/gfxClangClToolchain.cmake): the default flags, in place of theirs (/GR /EHsc /W3).
set(CMAKE_C_FLAGS_INIT "${GFX_CLANG_CL_C_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${GFX_CLANG_CL_CXX_FLAGS}")
# The DLL keeps its symbol table (DWARF rather than a PDB), as the other route's does, so that
# scripts/wine/vtables.py can read its slot tables by name.
foreach(kind EXE SHARED MODULE)
  foreach(config DEBUG RELWITHDEBINFO)
    set(CMAKE_${kind}_LINKER_FLAGS_${config}_INIT "/debug:dwarf")
  endforeach()
endforeach()
