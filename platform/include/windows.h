// The part of the Win32 API that the plug-in uses, declared for the software stand-in. Names,
// types, signatures and constant values are the platform's; the implementation lives in softdd.
#pragma once

#include <cstdint>

#if defined(SOFTDD_BUILDING)
#define SOFTDD_API __attribute__((visibility("default")))
#else
#define SOFTDD_API __attribute__((visibility("default")))
#endif

#define WINAPI
#define STDMETHODCALLTYPE
#define CALLBACK

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t HRESULT;
typedef int INT;
typedef unsigned int UINT;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef void* HANDLE;
typedef DWORD* LPDWORD;

#ifndef FALSE
#define FALSE 0
#endif
#ifndef TRUE
#define TRUE 1
#endif

struct HWND__;
typedef struct HWND__* HWND;
struct HMONITOR__;
typedef struct HMONITOR__* HMONITOR;

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID* LPGUID;
typedef const IID& REFIID;

inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}
inline bool operator!=(const GUID& a, const GUID& b) {
    return !(a == b);
}

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;

struct POINT {
    LONG x;
    LONG y;
};
typedef POINT* LPPOINT;

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
#define SW_FORCEMINIMIZE 11

#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_LOCK_VIOLATION 33L
#define ERROR_FILE_TOO_LARGE 223L

// The message a window receives after the display mode changed: wParam the depth, lParam the size
// (width in the low word, height in the high word).
#define WM_DISPLAYCHANGE 0x007E

extern "C" {
// TRUE when the window was visible before the call; FALSE for an unknown window or command.
SOFTDD_API BOOL WINAPI ShowWindow(HWND window, int command);
// The client area as (0, 0, width, height); FALSE for an unknown window or a null rectangle.
SOFTDD_API BOOL WINAPI GetClientRect(HWND window, LPRECT rect);
// Adds the client area's desktop position to the point; FALSE for an unknown window or null point.
SOFTDD_API BOOL WINAPI ClientToScreen(HWND window, LPPOINT point);
// The integer under key in section of the INI file at path; defaultValue when the file, the
// section or the key is missing, and when the file is larger than 1 MiB (last error
// ERROR_FILE_TOO_LARGE). Section and key names compare without regard to case. The value
// is read as optional white space, an optional sign and decimal digits up to the first other
// character (no digits at all read as 0); a negative value comes back in two's complement.
SOFTDD_API UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR path);
// The calling thread's last error code, which the functions below set when they fail for a
// reason worth telling (ERROR_FILE_TOO_LARGE, ERROR_NOT_ENOUGH_MEMORY); 0 at first.
SOFTDD_API DWORD WINAPI GetLastError(void);
SOFTDD_API void WINAPI SetLastError(DWORD code);
// Sets key=value in section, creating file and section as needed and keeping every other line.
// A null value deletes the key, a null key the whole section. The file is replaced atomically
// (a temporary file in the same directory renamed over it). FALSE, with the file unchanged, when
// it cannot be written (read-only file or directory, a directory in its place, a missing
// directory, a file larger than 1 MiB: last error ERROR_FILE_TOO_LARGE) or when a name or value
// would break the file's lines. A symbolic link at path is written through, to the file it names.
// Writers in other processes take turns, so that no write is lost.
SOFTDD_API BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR path);
// Milliseconds of a steady clock, wrapping at 2^32 (differences stay right across the wrap); a
// test's own clock while softdd::setTestClock is in force.
SOFTDD_API DWORD WINAPI GetTickCount(void);
// Suspends the thread for `milliseconds`; 0 gives the rest of the time slice to another thread
// that is ready to run.
SOFTDD_API void WINAPI Sleep(DWORD milliseconds);
// Copies the value of the environment variable `name` and its NUL into buffer (size bytes) and
// returns its length; when it does not fit, the size it needs (its NUL included) and nothing
// copied; 0 when the variable is not set.
SOFTDD_API DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
}
