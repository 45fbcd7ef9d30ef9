// The reference host's side of its log (host/qoLogger.h): where the lines go, and their capture
// for tests. Level 1, beside the plug-in's 0 and 2, carries the host's details of a failure that
// its caller reports.
#pragma once

#include "../host/qoLogger.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class ENGINE_API gfxHostLog {
public:
    struct Entry {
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
    static const std::vector<Entry>& captured();
    static void clearCapture();

    // Markup rendering alone (line ends untouched), exposed for tests and the demo. A colour
    // left open at the end of the text is closed there; "^C" without six hex digits is not
    // markup and stays as it is.
    static std::string toAnsi(const std::string& text);
    static std::string stripMarkup(const std::string& text);
};
