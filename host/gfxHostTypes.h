// Types the host interfaces share with the platform API. The window handle is declared the way
// the platform declares it (a pointer to an incomplete struct), so the host's headers need not
// include the platform's and the two declarations are one and the same type.
#pragma once

#include <cstdint>

struct HWND__;
typedef struct HWND__* HWND;
