// The live view's SDL2 is opened when the view is, not linked: the program starts without it, and
// --window without a usable SDL2 says what is missing and fails as a start-up failure does.
#include "demoProcess.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <elf.h>
#include <string>
#include <vector>

namespace {

// The DT_NEEDED entries of an ELF file's dynamic section, read through its section headers (the
// dynamic section's sh_link names the string table its names are in). Every offset is checked
// against the file's size; `error` says what did not fit.
template <typename Ehdr, typename Shdr, typename Dyn>
std::vector<std::string> neededOf(const std::string& file, std::string& error) {
    std::vector<std::string> needed;
    const auto fits = [&](uint64_t offset, uint64_t size) {
        return offset <= file.size() && size <= file.size() - offset;
    };
    Ehdr header;
    if (!fits(0, sizeof header)) return error = "no ELF header", needed;
    std::memcpy(&header, file.data(), sizeof header);
    if (header.e_shentsize != sizeof(Shdr) ||
        !fits(header.e_shoff, static_cast<uint64_t>(header.e_shnum) * sizeof(Shdr)))
        return error = "the section headers are outside the file", needed;
    const auto section = [&](unsigned index) {
        Shdr entry;
        std::memcpy(&entry, file.data() + header.e_shoff + index * sizeof(Shdr), sizeof entry);
        return entry;
    };
    bool found = false;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        const Shdr dynamic = section(i);
        if (dynamic.sh_type != SHT_DYNAMIC) continue;
        found = true;
        if (dynamic.sh_link >= header.e_shnum || !fits(dynamic.sh_offset, dynamic.sh_size))
            return error = "the dynamic section is outside the file", needed;
        const Shdr strings = section(dynamic.sh_link);
        if (!fits(strings.sh_offset, strings.sh_size))
            return error = "its string table is outside the file", needed;
        for (uint64_t at = 0; at + sizeof(Dyn) <= dynamic.sh_size; at += sizeof(Dyn)) {
            Dyn entry;
            std::memcpy(&entry, file.data() + dynamic.sh_offset + at, sizeof entry);
            if (entry.d_tag == DT_NULL) break;
            if (entry.d_tag != DT_NEEDED) continue;
            if (entry.d_un.d_val >= strings.sh_size)
                return error = "a DT_NEEDED name is outside its table", needed;
            const char* name = file.data() + strings.sh_offset + entry.d_un.d_val;
            needed.emplace_back(name, strnlen(name, strings.sh_size - entry.d_un.d_val));
        }
    }
    if (!found) error = "no dynamic section";
    return needed;
}

std::vector<std::string> neededLibraries(const std::string& path, std::string& error) {
    const std::string file = testsupport::fileText(path);
    if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
        error = path + " is not an ELF file";
        return {};
    }
    if (file[EI_CLASS] == ELFCLASS64) return neededOf<Elf64_Ehdr, Elf64_Shdr, Elf64_Dyn>(file, error);
    return neededOf<Elf32_Ehdr, Elf32_Shdr, Elf32_Dyn>(file, error);
}

TEST(DemoLiveViewLibrary, ProgramNeedsNoSdl2ToStart) {
    std::string error;
    const std::vector<std::string> needed = neededLibraries(GFXDEMO_PATH, error);
    ASSERT_TRUE(error.empty()) << error;
    // The table was read: the C library is always among the needed ones.
    bool libc = false;
    for (const std::string& name : needed) {
        libc = libc || name.rfind("libc.so", 0) == 0;
        EXPECT_EQ(name.find("SDL"), std::string::npos) << GFXDEMO_PATH << " needs " << name;
    }
    EXPECT_TRUE(libc) << "no libc among " << needed.size() << " needed libraries";
}

// The library the live view opens replaced by one that is not there, and by one that has none of
// SDL's functions; no display is set either, so the library is what the view asks for first.
TEST(DemoLiveViewLibrary, WindowWithoutAUsableSdl2FailsAtStartUpAndSaysWhy) {
#if !GFXDEMO_LIVE_VIEW
    GTEST_SKIP() << "this build of the demo has no live view (SDL2's headers were not found)";
#endif
    demotest::TempDir out;
    const std::string missing = out.path() + "/libSDL2-missing.so.0";
    const struct {
        std::string library;
        std::vector<std::string> said;
    } cases[] = {
        {missing, {"gfxdemo: --window: the live view needs SDL2 (" + missing + "): ", "No such file"}},
        {DATA_ENTRY_PLUGIN_PATH,
         {"gfxdemo: --window: the live view needs SDL2 (" DATA_ENTRY_PLUGIN_PATH
          "): it lacks SDL_InitSubSystem, ",
          "SDL_CreateWindow", "SDL_PollEvent\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        const std::string log = out.path() + "/run.log", errors = out.path() + "/run.err";
        EXPECT_EQ(demotest::run({GFXDEMO_PATH, "--window", "--frames", "1", "--out", out.path() + "/o"}, log,
                                60,
                                {"GFXDEMO_SDL2_LIBRARY=" + c.library,
                                 "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER"},
                                errors),
                  4);
        const std::string text = testsupport::fileText(errors);
        for (const std::string& part : c.said)
            EXPECT_NE(text.find(part), std::string::npos) << part << "\nin: " << text;
        EXPECT_EQ(text.find("no display"), std::string::npos) << text;
    }
}

} // namespace
