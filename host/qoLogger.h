// The host's log. Lines carry colour markup: "^C" with six hex digits RRGGBB starts a colour,
// "^c" ends it. A call whose text ends in a form feed or a newline completes a line; a progress
// text without either is completed by the next call. Levels: 0 progress and information,
// 2 failures.
#pragma once

#include "gfxExport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class ENGINE_API qoLogger {
public:
    // printf-style; the plug-in uses %d and %s only.
    static void log(int level, const char* format, ...) GFX_PRINTF_FORMAT(2, 3);

    // --- host side: sinks and capture -------------------------------------------------------
    struct Entry_s {
        int level;
        std::string text; // the formatted text of one call, markup and line ends kept
    };

    // Terminal sink: markup shown as 24-bit ANSI colours (or stripped when colour is off).
    static void setTerminal(std::FILE* stream, bool colour);
    // File sink: markup stripped, form feeds written as newlines. Null closes it.
    static bool setLogFile(const char* path);
    // Capture of every call, for tests.
    static void setCapture(bool on);
    static const std::vector<Entry_s>& captured();
    static void clearCapture();

    // Markup rendering, exposed for tests and the demo.
    static std::string toAnsi(const std::string& text);
    static std::string stripMarkup(const std::string& text);
};
