// gfxdemo: a host that loads the renderer plug-in by name and runs the scripted scene through it.
#include "demoHost.h"
#include "demoOptions.h"
#include "engine/gfxHostLog.h"
#include "demoRun.h"

#include <cstdio>
#include <new>
#include <string>

int main(int argc, char** argv) {
    try {
        demo::Options options;
        std::string error;
        if (!demo::parseOptions(argc, argv, options, error)) {
            std::fprintf(stderr, "gfxdemo: %s\n", error.c_str());
            return demo::kExitUsage;
        }
        if (options.help) {
            std::fputs(demo::usageText(argv[0]).c_str(), stdout);
            return demo::kExitOk;
        }
        if (options.version) {
            // Only the answer: the loader's log line would repeat it.
            gfxHostLog::setTerminal(nullptr, false);
            const std::string plugin =
                options.pluginPath.empty() ? demo::HostPlugin::defaultPath() : options.pluginPath;
            std::fputs(demo::versionText(plugin).c_str(), stdout);
            return demo::kExitOk;
        }
        return demo::runDemo(options);
    } catch (const std::bad_alloc&) {
        std::fputs("gfxdemo: out of memory\n", stderr);
        return demo::kExitMemory;
    }
}
