// Loads a renderer plug-in the way a host does: open the shared library by path and find its
// plain entry point CreateGfxSubsystem; the version query beside it is read when it is there and
// logged (level 0) with the path.
//
// The plug-in's code stays mapped only while the loader holds it open: delete every subsystem,
// renderer and bitmap it made before close() or the loader's destruction.
#pragma once

#include "../host/gfxExport.h"
#include "../host/gfxRenderer.h"

#include <string>

class ENGINE_API gfxPluginLoader {
public:
    gfxPluginLoader() = default;
    ~gfxPluginLoader();
    gfxPluginLoader(const gfxPluginLoader&) = delete;
    gfxPluginLoader& operator=(const gfxPluginLoader&) = delete;

    // Opens the library at `path` (closing any open one) and looks up its entry point. False, with
    // error() saying why, when the path names something other than a regular file (a FIFO is
    // refused, never waited on), the library cannot be opened, lacks the entry point, or exports
    // one that does not lie in its own executable code (whatever its symbol table says); nothing
    // is left open then.
    bool open(const char* path);
    void close();
    bool isOpen() const { return _library != nullptr; }

    // The entry point of the open library, or null.
    CreateGfxSubsystemFn entryPoint() const { return _entryPoint; }
    // The open plug-in's version as its gfxdd7VersionString export answers it; empty when the
    // library has no such export (a plug-in that only has the entry point) or none is open.
    const std::string& version() const { return _version; }
    const std::string& error() const { return _error; }
    const std::string& path() const { return _path; }

    // The file name of a plug-in called `name` on this platform ("gfxdd7" -> "gfxdd7.so").
    static std::string libraryFileName(const char* name);

private:
    void* _library = nullptr;
    CreateGfxSubsystemFn _entryPoint = nullptr;
    std::string _version;
    std::string _error;
    std::string _path;
};
