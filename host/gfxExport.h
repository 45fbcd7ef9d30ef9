// Export and import decoration for the two shared libraries of the system: the plug-in (gfxdd7)
// and the host engine (engine). On Windows the plug-in DLL imports the host's symbols from the
// host's DLL; elsewhere both are plain shared objects built with hidden visibility, so whatever
// crosses a library boundary must carry one of these macros.
#pragma once

#if defined(_WIN32)
#define GFX_DECL_EXPORT __declspec(dllexport)
#define GFX_DECL_IMPORT __declspec(dllimport)
#else
#define GFX_DECL_EXPORT __attribute__((visibility("default")))
#define GFX_DECL_IMPORT __attribute__((visibility("default")))
#endif

// Defined while the plug-in's own sources are compiled (also for the object library that tests
// link directly, where the decoration is harmless).
#if defined(GFXDD7_BUILDING)
#define GFXDD7_API GFX_DECL_EXPORT
#else
#define GFXDD7_API GFX_DECL_IMPORT
#endif

// The host's classes and the plug-in meet at a boundary that a real host fixes: the plug-in may
// import from the host's library only the members that such a host has (constructors and
// destructors of the framework classes, their host-side slots, the services). So a host class
// carries ENGINE_API, which exports the whole class from the reference host and imports it into
// the host's other programs, while the plug-in sees the class undecorated and imports just the
// members marked ENGINE_ENTRY; anything else it reaches for fails to link instead of failing to
// load beside a real host. On shared objects visibility is all that is needed, for everyone.
#if !defined(_WIN32)
#define ENGINE_API GFX_DECL_EXPORT
#define ENGINE_ENTRY
#elif defined(ENGINE_BUILDING)
#define ENGINE_API GFX_DECL_EXPORT
#define ENGINE_ENTRY
#elif defined(GFXDD7_BUILDING)
#define ENGINE_API
#define ENGINE_ENTRY GFX_DECL_IMPORT
#else
#define ENGINE_API GFX_DECL_IMPORT
#define ENGINE_ENTRY
#endif

#if defined(__GNUC__)
#define GFX_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define GFX_PRINTF_FORMAT(fmtIndex, firstArg)
#endif
