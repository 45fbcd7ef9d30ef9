// The host's log. Lines carry colour markup: "^C" with six hex digits RRGGBB starts a colour,
// "^c" ends it. A call whose text ends in a form feed or a newline completes a line; a progress
// text without either is completed by the next call. Levels: 0 progress and information,
// 1 the host's details of a failure that its caller reports, 2 failures.
#pragma once

#include "gfxExport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#if GFX_HOST_SIDE_DECLARATIONS
#include <string>
#include <vector>
#endif

class ENGINE_API qoLogger {
public:
    // printf-style; the plug-in uses %d and %s only.
    ENGINE_ENTRY static void log(int level, const char* format, ...) GFX_PRINTF_FORMAT(2, 3);

#if GFX_HOST_SIDE_DECLARATIONS
    // --- host side: sinks and capture -------------------------------------------------------
    struct Entry_s {
        int level;
        std::string text; // the formatted text of one call, markup and line ends kept
    };

    // Terminal sink (default: stderr, coloured when colourWanted(stderr)): markup shown as 24-bit
    // ANSI colours, or stripped when colour is off; form feeds shown as newlines ("\f\n" as one).
    // A null stream turns the sink off.
    static void setTerminal(std::FILE* stream, bool colour);
    // Whether colour suits the stream: it is a terminal and NO_COLOR is unset or empty.
    static bool colourWanted(std::FILE* stream);
    // File sink (default: off), truncated on opening: markup stripped, line ends as on the
    // terminal. Null closes it. False when the file cannot be opened (the sink is then off).
    static bool setLogFile(const char* path);
    // Capture of every call (default: off), for tests. captured() is valid until the next call
    // of log or clearCapture.
    static void setCapture(bool on);
    static const std::vector<Entry_s>& captured();
    static void clearCapture();

    // Markup rendering alone (line ends untouched), exposed for tests and the demo. A colour
    // left open at the end of the text is closed there; "^C" without six hex digits is not
    // markup and stays as it is.
    static std::string toAnsi(const std::string& text);
    static std::string stripMarkup(const std::string& text);
#endif
};
