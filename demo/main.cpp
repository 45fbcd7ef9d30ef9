// The demo: loads the renderer plug-in by name, the way a host does, and brings it up.
#include "engine/gfxPluginLoader.h"
#include "host/qoLogger.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--plugin PATH]\n", program);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string pluginPath =
        std::string(GFXDD7_PLUGIN_DIR) + "/" + gfxPluginLoader::libraryFileName("gfxdd7");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plugin") == 0 && i + 1 < argc)
            pluginPath = argv[++i];
        else
            return usage(argv[0]);
    }
    qoLogger::setTerminal(stdout, qoLogger::colourWanted(stdout));

    gfxPluginLoader loader;
    if (!loader.open(pluginPath.c_str())) {
        std::fprintf(stderr, "gfxdemo: %s\n", loader.error().c_str());
        return 1;
    }
    qoLogger::log(0, "^CFFFFFFgfxdemo^c: plug-in ^C00FF00%s^c loaded\n", pluginPath.c_str());

    gfxSubsystem* subsystem = loader.entryPoint()();
    if (!subsystem) {
        std::fprintf(stderr, "gfxdemo: CreateGfxSubsystem returned no subsystem\n");
        return 1;
    }
    qoLogger::log(0, "^CFFFFFFgfxdemo^c: subsystem created, renderer ^CFFFF00%s^c\n",
                  subsystem->renderer() ? "present" : "missing");
    delete subsystem;
    qoLogger::log(0, "^CFFFFFFgfxdemo^c: subsystem deleted\n");
    return 0;
}
