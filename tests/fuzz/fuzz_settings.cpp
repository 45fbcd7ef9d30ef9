// The settings functions over any file content and any section, key and value, null ones
// included. Besides what the sanitizers find: a write that succeeded reads back (an integer value
// as that integer), and a write of one key never changes what another key reads.
#include "fuzzInput.h"

#include "engine/gfxHostLog.h"
#include "testFiles.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <sstream>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gfxHostLog::setTerminal(nullptr, false);
    writeSeedsIfAsked([](const std::string& dir) {
        // Layout of an input: flags, default (4 bytes), section, key and value texts ended by 0
        // bytes, then the file content.
        const std::string head = std::string("\x00\x00\x00\x00\x20", 5);
        writeFile(dir + "/plain", head + "Graphics" + '\0' + "Fullscreen" + '\0' + "1" + '\0' +
                                      "[Graphics]\nFullscreen=0\nColorBits=32\n");
        writeFile(dir + "/crlf-comments", head + " graphics " + '\0' + "COLORBITS" + '\0' + "-16" + '\0' +
                                              "; settings\r\n[Other]\r\nColorBits=1\r\n[Graphics]\r\n"
                                              "  ColorBits = 4294967295junk\r\n#end");
        writeFile(dir + "/no-section", std::string("\x01\xff\xff\xff\xff", 5) + "Video" + '\0' + "MonitorId" +
                                           '\0' + "99999999999" + '\0' + "MonitorId=3\n[Video\nkey\n=\n");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t flags = in.byte();
    const int32_t defaultValue = static_cast<int32_t>(in.word());
    const std::string section = in.text(64), key = in.text(64);
    std::string value = in.text(64);
    // Half the values are integers written as the plug-in writes them.
    const bool integer = flags & 0x2;
    const int32_t number = static_cast<int32_t>(std::hash<std::string>()(value));
    if (integer) value = std::to_string(number);
    const std::string content = in.rest();

    const std::string path = fuzzScratchDirectory() + "/settings.ini";
    writeFile(path, content);
    const char* sectionArg = (flags & 0x10) ? nullptr : section.c_str();
    const char* keyArg = (flags & 0x20) ? nullptr : key.c_str();
    const char* valueArg = (flags & 0x40) ? nullptr : value.c_str();
    const std::string otherKey = key + "x";

    GetPrivateProfileIntA(sectionArg, keyArg, defaultValue, path.c_str());
    const UINT otherBefore = GetPrivateProfileIntA(sectionArg, otherKey.c_str(), defaultValue, path.c_str());
    const BOOL written = WritePrivateProfileStringA(sectionArg, keyArg, valueArg, path.c_str());
    const std::string after = testsupport::fileText(path);
    if (!written && after != content) fuzzFail("a refused write changed the file");
    const UINT otherAfter = GetPrivateProfileIntA(sectionArg, otherKey.c_str(), defaultValue, path.c_str());
    // Deleting a whole section (no key) takes other keys with it.
    if (keyArg && otherAfter != otherBefore) fuzzFail("a write changed another key");
    if (written && sectionArg && keyArg && valueArg && integer &&
        GetPrivateProfileIntA(sectionArg, keyArg, defaultValue, path.c_str()) != static_cast<UINT>(number))
        fuzzFail("a written integer does not read back");
    if (written && sectionArg && keyArg && !valueArg &&
        GetPrivateProfileIntA(sectionArg, keyArg, defaultValue, path.c_str()) !=
            static_cast<UINT>(defaultValue))
        fuzzFail("a deleted key still reads");
    return 0;
}
