# The project's warning flags, on one interface target that each of the project's own targets
# links privately (gfx_warnings), never as global compile options: a game that builds gfxdd7 inside
# its own build keeps its own flags, and no flag of ours reaches its sources or a consumer of the
# installed package. Chosen by the compiler's kind: cl and clang-cl take MSVC's options (/W4 is
# clang-cl's -Wall -Wextra), gcc and clang GNU's.
#
# GFXDD7_WARNINGS_AS_ERRORS (off by default, so that a newer compiler's new warning does not stop a
# user's build) is on in scripts/test and so in CI: the clean state stays clean.
option(GFXDD7_WARNINGS_AS_ERRORS "Treat warnings in the project's own code as errors" OFF)

add_library(gfxdd7_warnings INTERFACE)
if(MSVC)
  target_compile_options(gfxdd7_warnings INTERFACE /W4)
  if(GFXDD7_WARNINGS_AS_ERRORS)
    target_compile_options(gfxdd7_warnings INTERFACE /WX)
  endif()
else()
  target_compile_options(gfxdd7_warnings INTERFACE -Wall -Wextra)
  if(GFXDD7_WARNINGS_AS_ERRORS)
    target_compile_options(gfxdd7_warnings INTERFACE -Werror)
  endif()
endif()

# gfx_warnings(target...): the project's warnings on each target's own sources.
function(gfx_warnings)
  foreach(target IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:gfxdd7_warnings>)
  endforeach()
endfunction()
