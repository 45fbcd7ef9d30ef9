// The window manager: the stand-in's window records and their message queues, as the control API
// changes them, and the Win32 window calls over them.
#include "system.h"

#include <algorithm>

namespace softdd {

// Null for a handle that is not in the map. The pointer leads into the map's own node, so adding
// or erasing other windows leaves it valid; erasing this window ends it.
Window* findWindow(HWND window) {
    auto it = sys().windows.find(reinterpret_cast<uintptr_t>(window));
    return it == sys().windows.end() ? nullptr : &it->second;
}

// Each window gets its own copy, stamped with its own handle and queued behind what already waits
// there, whether it is visible, hidden or minimized.
void postToAllWindows(uint32_t message, uint64_t wParam, int64_t lParam) {
    for (auto& entry : sys().windows)
        entry.second.queue.push_back({reinterpret_cast<HWND>(entry.first), message, wParam, lParam});
}

// Negative client sizes become 0 here, while resizeWindow refuses them. The handle is simply the
// map key: with nextWindow at 0x1000 the window gets 0x1000 and the next one 0x1010.
HWND createWindow(int x, int y, int clientWidth, int clientHeight) {
    System& s = sys();
    Window w;
    w.info.exists = true;
    w.info.x = x;
    w.info.y = y;
    w.info.clientWidth = std::max(0, clientWidth);
    w.info.clientHeight = std::max(0, clientHeight);
    w.info.visible = true;
    uintptr_t id = s.nextWindow;
    s.nextWindow += 0x10;
    s.windows[id] = w;
    // Drawn only after the record is in the map, so that the new window's frame can be part of the
    // picture.
    drawDesktop();
    return reinterpret_cast<HWND>(id);
}

bool moveWindow(HWND window, int x, int y) {
    Window* w = findWindow(window);
    if (!w) return false;
    // Compared before the fields are overwritten; a move to the same place succeeds without a
    // redraw.
    const bool moved = w->info.x != x || w->info.y != y;
    w->info.x = x;
    w->info.y = y;
    if (moved) drawDesktop();
    return true;
}

bool resizeWindow(HWND window, int clientWidth, int clientHeight) {
    Window* w = findWindow(window);
    if (!w || clientWidth < 0 || clientHeight < 0) return false;
    const bool resized = w->info.clientWidth != clientWidth || w->info.clientHeight != clientHeight;
    w->info.clientWidth = clientWidth;
    w->info.clientHeight = clientHeight;
    if (resized) drawDesktop();
    return true;
}

// Leaves the visible flag alone and queues no message; a later ShowWindow with SW_RESTORE, for
// one, clears the state.
bool minimizeWindow(HWND window) {
    Window* w = findWindow(window);
    if (!w) return false;
    const bool changed = !w->info.minimized;
    w->info.minimized = true;
    if (changed) drawDesktop();
    return true;
}

// The queue goes with the record, so unread messages are lost and pointers from findWindow to this
// window dangle.
bool destroyWindow(HWND window) {
    if (sys().windows.erase(reinterpret_cast<uintptr_t>(window)) == 0) return false;
    drawDesktop();
    return true;
}

WindowInfo windowInfo(HWND window) {
    Window* w = findWindow(window);
    return w ? w->info : WindowInfo{};
}

// Oldest message first. On false, message keeps what the caller had in it.
bool popMessage(HWND window, Message& message) {
    Window* w = findWindow(window);
    if (!w || w->queue.empty()) return false;
    message = w->queue.front();
    w->queue.erase(w->queue.begin());
    return true;
}

// 0 stands for an unknown window as well as for an empty queue.
size_t pendingMessages(HWND window) {
    Window* w = findWindow(window);
    return w ? w->queue.size() : 0;
}

bool postMessage(const Message& message) {
    Window* w = findWindow(message.window);
    if (!w) return false;
    w->queue.push_back(message);
    return true;
}

} // namespace softdd

using namespace softdd;

extern "C" BOOL WINAPI ShowWindow(HWND window, int command) {
    Call call(Method::ShowWindow, window);
    // Journaled ahead of the script check, so a call with a scripted result still shows its
    // command.
    if (JournalEntry* e = call.entry()) e->flags = static_cast<DWORD>(command);
    if (std::optional<BOOL> scripted = call.scriptedBool()) return *scripted;
    Window* w = findWindow(window);
    // A refused command returns before the counters and lastShowCommand change. The range check
    // also leaves just three commands for the switch's default.
    if (!w || command < SW_HIDE || command > SW_FORCEMINIMIZE) return static_cast<BOOL>(call.finish(FALSE));
    WindowInfo& info = w->info;
    // The answer is the earlier visibility, not success: SW_SHOW on a hidden window works and
    // returns FALSE.
    const BOOL wasVisible = info.visible ? TRUE : FALSE;
    const bool wasMinimized = info.minimized;
    ++info.showCalls;
    if (command == SW_RESTORE) ++info.restoreCalls;
    info.lastShowCommand = command;
    switch (command) {
    case SW_HIDE:
        // The minimized flag survives hiding, so SW_SHOW afterwards brings the window back still
        // minimized.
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
    if (static_cast<bool>(wasVisible) != info.visible || wasMinimized != info.minimized) drawDesktop();
    return static_cast<BOOL>(call.finish(wasVisible));
}

extern "C" BOOL WINAPI GetClientRect(HWND window, LPRECT rect) {
    Call call(Method::GetClientRect, window);
    if (std::optional<BOOL> scripted = call.scriptedBool()) return *scripted;
    Window* w = findWindow(window);
    if (!w || !rect) return static_cast<BOOL>(call.finish(FALSE));
    *rect = {0, 0, w->info.clientWidth, w->info.clientHeight};
    // The journal gets the rectangle only once it is filled in; failed and scripted calls record
    // none.
    call.rect(0, rect);
    return static_cast<BOOL>(call.finish(TRUE));
}

extern "C" BOOL WINAPI ClientToScreen(HWND window, LPPOINT point) {
    Call call(Method::ClientToScreen, window);
    // args 0 and 1 keep the client point as passed in, before it is overwritten in place; 2 and 3
    // take the screen point on success.
    if (point)
        if (JournalEntry* e = call.entry()) e->args[0] = point->x, e->args[1] = point->y;
    if (std::optional<BOOL> scripted = call.scriptedBool()) return *scripted;
    Window* w = findWindow(window);
    if (!w || !point) return static_cast<BOOL>(call.finish(FALSE));
    // Added as unsigned because signed overflow is undefined; the sum wraps instead. Negative
    // values still come out right: -5 in a window at 100 gives 95.
    point->x = static_cast<LONG>(static_cast<uint32_t>(point->x) + static_cast<uint32_t>(w->info.x));
    point->y = static_cast<LONG>(static_cast<uint32_t>(point->y) + static_cast<uint32_t>(w->info.y));
    if (JournalEntry* e = call.entry()) e->args[2] = point->x, e->args[3] = point->y;
    return static_cast<BOOL>(call.finish(TRUE));
}
