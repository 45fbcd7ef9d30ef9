// gfxdemo: a host that loads the renderer plug-in by name and runs the scripted scene through it.
#include "demoOptions.h"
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
            std::fputs(demo::versionText().c_str(), stdout);
            return demo::kExitOk;
        }
        return demo::runDemo(options);
    } catch (const std::bad_alloc&) {
        std::fputs("gfxdemo: out of memory\n", stderr);
        return demo::kExitMemory;
    }
}
