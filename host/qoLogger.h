// The host's log. Lines carry colour markup: "^C" with six hex digits RRGGBB starts a colour,
// "^c" ends it. A call whose text ends in a form feed or a newline completes a line; a progress
// text without either is completed by the next call. Levels: 0 progress and information,
// 2 failures.
#pragma once

#include "gfxExport.h"

class ENGINE_API qoLogger {
public:
    // printf-style; the plug-in uses %d and %s only.
    ENGINE_ENTRY static void log(int level, const char* format, ...) GFX_PRINTF_FORMAT(2, 3);
};
