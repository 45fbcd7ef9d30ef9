// The Win32 window calls over the stand-in's window records.
#include "system.h"

using namespace softdd;

namespace {

BOOL scriptedBool(HRESULT code) {
    return FAILED(code) ? FALSE : TRUE;
}

} // namespace

extern "C" BOOL WINAPI ShowWindow(HWND window, int command) {
    Call call(Method::ShowWindow, window);
    if (JournalEntry* e = call.entry()) e->flags = DWORD(command);
    HRESULT code;
    if (call.scripted(code)) return BOOL(call.finish(scriptedBool(code)));
    Window* w = findWindow(window);
    if (!w || command < SW_HIDE || command > SW_FORCEMINIMIZE) return BOOL(call.finish(FALSE));
    WindowInfo& info = w->info;
    const BOOL wasVisible = info.visible ? TRUE : FALSE;
    const bool wasMinimized = info.minimized;
    ++info.showCalls;
    if (command == SW_RESTORE) ++info.restoreCalls;
    info.lastShowCommand = command;
    switch (command) {
    case SW_HIDE:
        info.visible = false;
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        info.visible = true;
        info.minimized = true;
        break;
    case SW_SHOWNORMAL:
    case SW_MAXIMIZE:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
        info.visible = true;
        info.minimized = false;
        break;
    default: // SW_SHOWNOACTIVATE, SW_SHOW, SW_SHOWNA keep the minimized state
        info.visible = true;
        break;
    }
    if (bool(wasVisible) != info.visible || wasMinimized != info.minimized) drawDesktop();
    return BOOL(call.finish(wasVisible));
}

extern "C" BOOL WINAPI GetClientRect(HWND window, LPRECT rect) {
    Call call(Method::GetClientRect, window);
    HRESULT code;
    if (call.scripted(code)) return BOOL(call.finish(scriptedBool(code)));
    Window* w = findWindow(window);
    if (!w || !rect) return BOOL(call.finish(FALSE));
    *rect = {0, 0, w->info.clientWidth, w->info.clientHeight};
    call.rect(0, rect);
    return BOOL(call.finish(TRUE));
}

extern "C" BOOL WINAPI ClientToScreen(HWND window, LPPOINT point) {
    Call call(Method::ClientToScreen, window);
    if (point)
        if (JournalEntry* e = call.entry()) e->args[0] = point->x, e->args[1] = point->y;
    HRESULT code;
    if (call.scripted(code)) return BOOL(call.finish(scriptedBool(code)));
    Window* w = findWindow(window);
    if (!w || !point) return BOOL(call.finish(FALSE));
    point->x = LONG(uint32_t(point->x) + uint32_t(w->info.x));
    point->y = LONG(uint32_t(point->y) + uint32_t(w->info.y));
    if (JournalEntry* e = call.entry()) e->args[2] = point->x, e->args[3] = point->y;
    return BOOL(call.finish(TRUE));
}
