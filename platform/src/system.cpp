// The process-wide display system and the control API over it.
#include "system.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace softdd {

namespace {

// Builds 30 modes, 5 sizes by 3 depths by 2 refresh rates, with 60 before 75 for each size and
// depth; defaultRefresh takes the first match and so answers 60 for them.
std::vector<DeviceConfig> defaultDevices() {
    static const int sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1920, 1080}};
    DeviceConfig device;
    device.description = "Primary Display Driver";
    device.name = "display";
    for (const auto& size : sizes)
        for (int bpp : {16, 24, 32})
            for (int refresh : {60, 75})
                device.modes.push_back({size[0], size[1], bpp, refresh});
    return {device};
}

// Indexed by the value of Method, so the order must follow the enum. The assertion below catches a
// wrong number of names but not two that are swapped.
const char* const kMethodNames[] = {
    "DirectDrawEnumerateExA",
    "DirectDrawCreateEx",
    "QueryInterface",
    "AddRef",
    "Release",
    "GetCaps",
    "EnumDisplayModes",
    "SetCooperativeLevel",
    "SetDisplayMode",
    "RestoreDisplayMode",
    "CreateSurface",
    "CreateClipper",
    "Blt",
    "BltFast",
    "Flip",
    "Lock",
    "Unlock",
    "Restore",
    "GetAttachedSurface",
    "GetSurfaceDesc",
    "SetClipper",
    "SetHWnd",
    "ShowWindow",
    "GetClientRect",
    "ClientToScreen",
    "GetPrivateProfileIntA",
    "WritePrivateProfileStringA",
};
static_assert(sizeof(kMethodNames) / sizeof(kMethodNames[0]) == size_t(Method::Count), "one name per method");

int bitsOf(uint32_t mask) {
    return __builtin_popcount(mask);
}
// __builtin_ctz is undefined for 0, hence the test. For the mask 0x07E0, bitsOf gives 6 and
// shiftOf gives 5.
int shiftOf(uint32_t mask) {
    return mask ? __builtin_ctz(mask) : 0;
}

// Puts the bytes together lowest first, whatever the byte order of the host, and for 2 or 3 bytes
// reads no further, so the last packed 24-bit pixel is not overrun.
uint32_t readPixel(const uint8_t* p, int bytesPerPixel) {
    switch (bytesPerPixel) {
    case 2:
        return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    case 3:
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    default:
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
}

// Widens a channel of `bits` bits to 8 by repeating its bit pattern, so 0 stays 0 and the maximum
// becomes 255.
uint8_t widen(uint32_t value, int bits) {
    if (bits <= 0) return 0;
    if (bits >= 8) return uint8_t(value >> (bits - 8));
    uint32_t wide = 0;
    int have = 0;
    while (have < 8) {
        // The five bits 10110 (22) repeat to 1011010110 (726), whose top 8 bits are 10110101
        // (181).
        wide = wide << bits | value;
        have += bits;
    }
    return uint8_t(wide >> (have - 8));
}

} // namespace

// ---- state -------------------------------------------------------------------------------------

// The desktop's pixels are made when first needed (ensureDesktop), so that a reset costs little.
System::System() : devices(defaultDevices()), mode{1024, 768, 32, 60} {}

// Returns false if the buffer cannot be made; the failure is not remembered, so the next call
// tries again.
bool ensureDesktop() {
    System& s = sys();
    if (!s.desktop) {
        s.desktop = PixelBuffer::make(s.mode.width, s.mode.height, s.mode.bpp);
        // Made late, it shows what it would have shown had it been made at once.
        if (s.desktop) drawDesktop();
    }
    return s.desktop != nullptr;
}

namespace {

// The order must match Layout, since layoutInfo indexes the table by its value and layoutNamed
// turns an index back into a Layout. The masks run red, green, blue.
constexpr LayoutInfo kLayouts[] = {
    {"565", 16, {0xF800u, 0x07E0u, 0x001Fu}},
    {"555", 16, {0x7C00u, 0x03E0u, 0x001Fu}},
    {"bgr565", 16, {0x001Fu, 0x07E0u, 0xF800u}},
    {"444", 16, {0x0F00u, 0x00F0u, 0x000Fu}},
    {"8888", 32, {0xFF0000u, 0x00FF00u, 0x0000FFu}},
    {"bgr8888", 32, {0x0000FFu, 0x00FF00u, 0xFF0000u}},
    {"2101010", 32, {0x3FF00000u, 0x000FFC00u, 0x000003FFu}},
};
static_assert(sizeof kLayouts / sizeof kLayouts[0] == size_t(Layout::Count), "one entry per layout");

Format formatOf(const LayoutInfo& layout) {
    Format f;
    f.bpp = layout.bpp;
    for (int i = 0; i < 3; ++i)
        f.masks[i] = layout.masks[i];
    return f;
}

} // namespace

// An out-of-range layout gives the first entry instead of reading past the table, so a caller that
// must tell the two apart has to test for Layout::Count first, as formatFor does.
const LayoutInfo& layoutInfo(Layout layout) {
    return size_t(layout) < size_t(Layout::Count) ? kLayouts[size_t(layout)] : kLayouts[0];
}

Layout layoutNamed(const std::string& name) {
    for (size_t i = 0; i < size_t(Layout::Count); ++i)
        if (name == kLayouts[i].name) return Layout(i);
    return Layout::Count;
}

// One choice is kept for 16 bits and one for 32, so setting either leaves the other alone. An
// out-of-range value, such as the Layout::Count that layoutNamed gives for an unknown name, is
// ignored.
void setLayout(Layout layout) {
    if (size_t(layout) >= size_t(Layout::Count)) return;
    (layoutInfo(layout).bpp == 16 ? sys().layout16 : sys().layout32) = layout;
}

Layout layoutAt(int bpp) {
    return bpp == 16 ? sys().layout16 : bpp == 32 ? sys().layout32 : Layout::Count;
}

Format formatFor(int bpp) {
    const Layout layout = layoutAt(bpp);
    if (layout != Layout::Count) return formatOf(layoutInfo(layout));
    Format f; // 24 bits: packed, blue in byte 0
    f.bpp = bpp;
    return f;
}

// At 24 bits a single channel order is accepted. At 16 and 32 bits each entry of kLayouts will do,
// not just the one chosen with setLayout.
bool supportedFormat(const Format& format) {
    if (format.bpp == 24) return format == Format{24, {0xFF0000u, 0xFF00u, 0xFFu}};
    for (const LayoutInfo& layout : kLayouts)
        if (format == formatOf(layout)) return true;
    return false;
}

void registerObject(const void* iface, ObjectBase* object) {
    sys().objects[iface] = object;
}
void unregisterObject(const void* iface) {
    sys().objects.erase(iface);
}

ObjectBase* findObject(const void* iface) {
    if (!iface) return nullptr;
    auto it = sys().objects.find(iface);
    return it == sys().objects.end() ? nullptr : it->second;
}

Surface* findSurface(const void* iface) {
    ObjectBase* o = findObject(iface);
    return o && o->kind == Kind::Surface ? static_cast<Surface*>(o) : nullptr;
}

Clipper* findClipper(const void* iface) {
    ObjectBase* o = findObject(iface);
    return o && o->kind == Kind::Clipper ? static_cast<Clipper*>(o) : nullptr;
}

// Gives the refresh rate of the first listed mode with this size and depth. 0 means that the
// device or the mode is not known, which changeDisplayModeExternally turns into 60.
int defaultRefresh(int device, int width, int height, int bpp) {
    const System& s = sys();
    if (device < 0 || size_t(device) >= s.devices.size()) return 0;
    for (const Mode& m : s.devices[size_t(device)].modes)
        if (m.width == width && m.height == height && m.bpp == bpp) return m.refresh;
    return 0;
}

// Returns true when the size or depth has changed. A change of refresh rate alone is stored but
// returns false, loses no surface and posts no message.
bool changeMode(const Mode& mode, bool post) {
    System& s = sys();
    if (mode.width == s.mode.width && mode.height == s.mode.height && mode.bpp == s.mode.bpp) {
        s.mode.refresh = mode.refresh;
        return false;
    }
    // Made before the state changes, so a failed allocation leaves the old mode, desktop and
    // surfaces as they were.
    std::shared_ptr<PixelBuffer> desktop = PixelBuffer::make(mode.width, mode.height, mode.bpp);
    if (!desktop) return false;
    s.mode = mode;
    // A windowed primary still shares the old buffer, which lives on through its shared_ptr until
    // Restore puts the new one in its place.
    s.desktop = std::move(desktop);
    drawDesktop();
    for (auto& entry : s.objects) {
        ObjectBase* o = entry.second;
        if (o->kind == Kind::Surface && usable(o) && static_cast<Surface*>(o)->onScreen())
            static_cast<Surface*>(o)->lost = true;
    }
    // The width goes into the low 16 bits of lParam and the height into the next 16: 800 by 600
    // gives 0x02580320. The depth travels in wParam.
    if (post)
        postToAllWindows(WM_DISPLAYCHANGE, uint64_t(mode.bpp),
                         int64_t(uint32_t(mode.width) & 0xFFFFu) | int64_t(uint32_t(mode.height) & 0xFFFFu)
                                                                       << 16);
    return true;
}

namespace {

// A colour in the pixel format of the display.
uint32_t packRgb(const Format& format, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t rgb[3] = {r, g, b};
    uint32_t value = 0;
    for (int i = 0; i < 3; ++i) {
        const int bits = bitsOf(format.masks[i]);
        // Drops the low bits a channel has no room for and moves the rest under its mask: grey 192
        // in 565 becomes 24, 48 and 24, which pack to 0xC618.
        value |= (uint32_t(rgb[i]) >> (8 - std::min(bits, 8))) << shiftOf(format.masks[i]) & format.masks[i];
    }
    return value;
}

// fillPixels within the screen: frames may reach past its edges.
void fillOnScreen(PixelBuffer& screen, const Rect& area, uint32_t value) {
    fillPixels(screen, intersect(area, {0, 0, screen.width(), screen.height()}), value);
}

} // namespace

// The background darkens from top to bottom in bands of 8 rows; a frame is a grey border with a
// blue title bar holding a lighter close box at its right end. Windows are drawn in creation order.
void drawDesktop() {
    System& s = sys();
    if (!s.desktopDrawn || !s.desktop) return;
    PixelBuffer& screen = *s.desktop;
    const Format format = formatFor(s.mode.bpp);
    for (int top = 0; top < screen.height(); top += 8) {
        // top stays below the height, so the quotient stays below 24 and the shade runs from 40
        // down to no less than 17. At a height of 768, the band starting at row 384 gets 28.
        const int shade = 40 - 24 * top / std::max(1, screen.height());
        fillOnScreen(screen, {0, top, screen.width(), top + 8},
                     packRgb(format, uint8_t(shade), uint8_t(shade * 2 + 30), uint8_t(shade * 2 + 60)));
    }
    for (const auto& entry : s.windows) {
        const WindowInfo& w = entry.second.info;
        if (!w.visible || w.minimized) continue;
        const FrameRect f = frameAround(w.x, w.y, w.clientWidth, w.clientHeight);
        const int64_t titleTop = f.top + kFrameBorder;
        fillOnScreen(screen, {f.left, f.top, f.right, f.bottom}, packRgb(format, 192, 192, 192));
        // The title bar spans the client width and ends 2 rows above the client area, so a strip
        // of border shows between them. The close box drawn next is 14 pixels wide, with 3 rows of
        // title bar above and below it.
        fillOnScreen(screen, {w.x, titleTop, int64_t(w.x) + w.clientWidth, w.y - 2},
                     packRgb(format, 40, 80, 160));
        fillOnScreen(
            screen,
            {int64_t(w.x) + w.clientWidth - 18, titleTop + 3, int64_t(w.x) + w.clientWidth - 4, w.y - 5},
            packRgb(format, 220, 220, 220));
        // The client area is cleared to 0, so a redraw wipes what a program has drawn there. The
        // tests for a real change in moveWindow, resizeWindow and minimizeWindow keep a call that
        // changes nothing from doing that.
        fillOnScreen(screen, {w.x, w.y, int64_t(w.x) + w.clientWidth, int64_t(w.y) + w.clientHeight}, 0);
    }
}

// Turning drawing off leaves the present pixels alone, since drawDesktop then returns at once;
// turning it on repaints straight away if the desktop exists.
void setDesktopDrawn(bool on) {
    sys().desktopDrawn = on;
    drawDesktop();
}

bool desktopDrawn() {
    return sys().desktopDrawn;
}

Window* findWindow(HWND window) {
    auto it = sys().windows.find(reinterpret_cast<uintptr_t>(window));
    return it == sys().windows.end() ? nullptr : &it->second;
}

void postToAllWindows(uint32_t message, uint64_t wParam, int64_t lParam) {
    for (auto& entry : sys().windows)
        entry.second.queue.push_back({reinterpret_cast<HWND>(entry.first), message, wParam, lParam});
}

// ---- journal -----------------------------------------------------------------------------------

namespace {

// Entries the journal holds at most: reaching that many drops the older half.
constexpr size_t kJournalLimit = size_t(1) << 20;
// Room the journal takes at its first entry. The room it has grown to is kept for the rest of the
// process (reset and clearJournal empty it, nothing frees it), so a run pays for the growth once:
// afterwards an entry moves no other and lands on memory the journal has used before.
constexpr size_t kJournalFirstRoom = size_t(1) << 12;

} // namespace

void Call::record(System& s) {
    // Dropping the older half moves the remaining entries down, so the epoch is raised: a call
    // still in progress would otherwise find another call's entry at its index.
    if (s.journal.size() >= kJournalLimit) {
        s.journal.erase(s.journal.begin(), s.journal.begin() + long(kJournalLimit / 2));
        ++s.journalEpoch;
    }
    if (s.journal.capacity() < kJournalFirstRoom) s.journal.reserve(kJournalFirstRoom);
    // The call keeps an epoch and an index instead of a pointer, because emplace_back may move the
    // entries as the journal grows.
    epoch_ = s.journalEpoch;
    index_ = s.journal.size();
    JournalEntry& e = s.journal.emplace_back();
    e.method = method_;
    e.object = object_;
}

// Gives null once the journal has been cleared, reset or trimmed since this call was recorded, so
// callers must test the result each time.
JournalEntry* Call::recorded() {
    System& s = sys();
    if (s.journalEpoch != epoch_ || index_ >= s.journal.size()) return nullptr;
    return &s.journal[index_];
}

// The sources are asked in a fixed order: the single shot of failCall, then failEveryCallFrom,
// then the scripts of scriptResult, oldest first. A call uses up at most one of them.
bool Call::scriptedByControl(HRESULT& code) {
    System& s = sys();
    bool found = false;
    auto at = s.failAt.find(number_);
    if (at != s.failAt.end()) {
        code = at->second;
        s.failAt.erase(at);
        found = true;
    }
    // AddRef and Release return a count and not a result code, so a failure aimed at one of them
    // is used up but neither reported nor marked in the journal.
    if (method_ == Method::AddRef || method_ == Method::Release) {
        found = false;
    } else if (!found && s.deadFrom && number_ >= s.deadFrom && isDirectDrawMethod(method_)) {
        // Scripts are not used up by calls that fail here. Calls such as ShowWindow, for which
        // isDirectDrawMethod is false, go on to the scripts even after deadFrom.
        code = s.deadCode;
        found = true;
    } else {
        for (size_t i = 0; !found && i < s.scripts.size(); ++i) {
            Script& script = s.scripts[i];
            if (script.method != method_ || (script.object && script.object != object_)) continue;
            code = script.code;
            // A script with a count of 2 answers two calls and then goes. The code is copied out
            // first because erasing ends the life of script; found then stops the loop before the
            // shifted list is read again.
            if (--script.remaining <= 0) s.scripts.erase(s.scripts.begin() + long(i));
            found = true;
        }
    }
    if (found)
        if (JournalEntry* e = entry()) e->scripted = true;
    return found;
}

// ---- control API -------------------------------------------------------------------------------

void reset() {
    System& s = sys();
    // A program may still hold these interface pointers, so the objects are marked and kept in the
    // table instead of being deleted; a later Release can still bring their counts down.
    for (auto& entry : s.objects)
        entry.second->forgotten = true;
    std::unordered_map<const void*, ObjectBase*> objects = std::move(s.objects);
    // Moved out here and back in below, so that assigning a fresh System does not free the room
    // the journal has grown to.
    std::vector<JournalEntry> journal = std::move(s.journal);
    journal.clear();
    const uint64_t epoch = s.journalEpoch + 1; // calls still in progress must not record
    s = System();
    s.objects = std::move(objects);
    s.journal = std::move(journal);
    s.journalEpoch = epoch;
    resetClock();
}

void configureDevices(const std::vector<DeviceConfig>& devices) {
    sys().devices = devices;
}
const std::vector<DeviceConfig>& devices() {
    return sys().devices;
}

// The handle is a made-up number and must not be read through: device 2 gives 0x10200. An index
// without a device gives null.
HMONITOR monitorOf(int deviceIndex) {
    if (deviceIndex < 0 || size_t(deviceIndex) >= sys().devices.size()) return nullptr;
    return reinterpret_cast<HMONITOR>(uintptr_t(0x10000 + 0x100 * deviceIndex));
}

int deviceOf(const IDirectDraw7* directDraw) {
    ObjectBase* o = findObject(directDraw);
    if (!o || o->kind != Kind::DirectDraw || o->forgotten) return -1;
    return static_cast<DirectDraw*>(o)->device;
}

// Values out of range are ignored without a sign. The mode need not be in a device's list, and
// windows get no message, but a change of size or depth still makes on-screen surfaces lost.
void setDesktopMode(int width, int height, int bpp, int refresh) {
    if (width < 1 || height < 1 || width > 8192 || height > 8192) return;
    if (bpp != 16 && bpp != 24 && bpp != 32) return;
    changeMode({width, height, bpp, refresh}, false);
}

Mode currentMode() {
    return sys().mode;
}

// The refresh rate comes from the first device's list, or is 60 if the mode is not listed there.
// False also covers a size and depth that are already set and a desktop that could not be
// allocated.
bool changeDisplayModeExternally(int width, int height, int bpp) {
    if (width < 1 || height < 1 || width > 8192 || height > 8192) return false;
    if (bpp != 16 && bpp != 24 && bpp != 32) return false;
    int refresh = defaultRefresh(0, width, height, bpp);
    return changeMode({width, height, bpp, refresh ? refresh : 60}, true);
}

// Handles go up in steps of 0x10 and are not reused after destroyWindow. Negative client sizes
// become 0 here, whereas resizeWindow refuses them.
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
    drawDesktop();
    return reinterpret_cast<HWND>(id);
}

bool moveWindow(HWND window, int x, int y) {
    Window* w = findWindow(window);
    if (!w) return false;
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

bool minimizeWindow(HWND window) {
    Window* w = findWindow(window);
    if (!w) return false;
    const bool changed = !w->info.minimized;
    w->info.minimized = true;
    if (changed) drawDesktop();
    return true;
}

// Messages still queued go with the window. A clipper that holds the handle gets an empty region
// from then on, so its blits draw nothing.
bool destroyWindow(HWND window) {
    if (sys().windows.erase(reinterpret_cast<uintptr_t>(window)) == 0) return false;
    drawDesktop();
    return true;
}

WindowInfo windowInfo(HWND window) {
    Window* w = findWindow(window);
    return w ? w->info : WindowInfo{};
}

bool popMessage(HWND window, Message& message) {
    Window* w = findWindow(window);
    if (!w || w->queue.empty()) return false;
    message = w->queue.front();
    w->queue.erase(w->queue.begin());
    return true;
}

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

// Takes the front buffer of a flip chain while that is the primary and not lost, and the desktop
// otherwise. A windowed primary needs no case of its own, because it writes the desktop's memory.
Screen readScreen() {
    System& s = sys();
    ensureDesktop();
    PixelBuffer* memory = s.desktop.get();
    Format format = formatFor(s.mode.bpp);
    Surface* primary = s.primary;
    if (primary && primary->role == Surface::Role::ChainFront && !primary->lost) {
        memory = primary->memory.get();
        format = primary->format;
    }
    Screen screen;
    if (!memory) return screen;
    screen.width = memory->width();
    screen.height = memory->height();
    screen.bpp = format.bpp;
    std::copy(format.masks, format.masks + 3, screen.masks);
    screen.pitch = memory->pitch();
    screen.pixels.assign(size_t(screen.pitch) * size_t(screen.height), 0);
    std::memcpy(screen.pixels.data(), memory->data(), memory->size());
    return screen;
}

// Unlike readScreen, this does not make the desktop, so 0 means an unknown window or a desktop not
// made yet. With a flip chain on screen the whole front buffer counts, but the window must still
// exist.
uint64_t screenDigest(HWND window) {
    System& s = sys();
    const Window* w = findWindow(window);
    if (!w) return 0;
    PixelBuffer* memory = s.desktop.get();
    Format format = formatFor(s.mode.bpp);
    Rect area = {w->info.x, w->info.y, int64_t(w->info.x) + w->info.clientWidth,
                 int64_t(w->info.y) + w->info.clientHeight};
    Surface* primary = s.primary;
    if (primary && primary->role == Surface::Role::ChainFront && !primary->lost) {
        memory = primary->memory.get();
        format = primary->format;
        area = {0, 0, memory->width(), memory->height()};
    }
    if (!memory) return 0;
    area = intersect(area, {0, 0, memory->width(), memory->height()});
    // FNV-1a over the picture's description, then its rows eight bytes at a time.
    uint64_t digest = 0xcbf29ce484222325ull;
    const auto mix = [&digest](uint64_t value) { digest = (digest ^ value) * 0x100000001b3ull; };
    mix(uint64_t(format.bpp));
    for (uint32_t mask : format.masks)
        mix(mask);
    mix(uint64_t(area.width()));
    mix(uint64_t(area.height()));
    // An empty area still gives a digest of the format and size, distinct from the early returns
    // of 0 above.
    if (area.empty()) return digest;
    const size_t rowBytes = size_t(area.width()) * size_t(memory->bytesPerPixel());
    for (int64_t y = area.top; y < area.bottom; ++y) {
        const uint8_t* row = memory->row(int(y)) + size_t(area.left) * size_t(memory->bytesPerPixel());
        size_t i = 0;
        // Five pixels of 24 bits make 15 bytes: one word of 8, then 7 single bytes. memcpy allows
        // rows that are not aligned to 8, and the words follow the host's byte order.
        for (; i + 8 <= rowBytes; i += 8) {
            uint64_t word;
            std::memcpy(&word, row + i, 8);
            mix(word);
        }
        for (; i < rowBytes; ++i)
            mix(row[i]);
    }
    return digest;
}

std::vector<uint8_t> toRgb8(const Screen& screen) {
    std::vector<uint8_t> rgb;
    int bytesPerPixel = screen.bpp / 8;
    if (screen.width <= 0 || screen.height <= 0 || bytesPerPixel < 2 || bytesPerPixel > 4) return rgb;
    // The last row may come without its padding: 3 by 2 pixels at 24 bits with a pitch of 12 need
    // 12 + 9 = 21 bytes, not 24. A description that does not hold together gives an empty result.
    if (screen.pitch < screen.width * bytesPerPixel ||
        screen.pixels.size() <
            size_t(screen.pitch) * size_t(screen.height - 1) + size_t(screen.width * bytesPerPixel))
        return rgb;
    rgb.resize(size_t(screen.width) * size_t(screen.height) * 3);
    uint8_t* out = rgb.data();
    for (int y = 0; y < screen.height; ++y) {
        const uint8_t* p = screen.pixels.data() + size_t(y) * size_t(screen.pitch);
        for (int x = 0; x < screen.width; ++x, p += bytesPerPixel) {
            uint32_t v = readPixel(p, bytesPerPixel);
            for (uint32_t mask : screen.masks)
                *out++ = widen((v & mask) >> shiftOf(mask), bitsOf(mask));
        }
    }
    return rgb;
}

const char* methodName(Method method) {
    size_t i = size_t(method);
    return i < size_t(Method::Count) ? kMethodNames[i] : "?";
}

// Scripts add up instead of replacing one another, and the oldest match is used first. A null
// object matches calls on all objects; a count of 0 or less adds nothing.
void scriptResult(Method method, HRESULT code, int count, const void* object) {
    if (count <= 0 || method == Method::Count) return;
    sys().scripts.push_back({method, code, count, object});
}

// k counts from the calls already made: after 10 calls, a k of 3 aims at number 13. Aiming at the
// same number again replaces the code.
void failCall(uint64_t k, HRESULT code) {
    if (k == 0) return;
    sys().failAt[sys().calls + k] = code;
}

void failEveryCallFrom(uint64_t k, HRESULT code) {
    sys().deadFrom = k ? sys().calls + k : 0;
    sys().deadCode = code;
}

// A method added to the enum counts as DirectDraw unless it is listed here, and failEveryCallFrom
// will then reach it.
bool isDirectDrawMethod(Method method) {
    switch (method) {
    case Method::ShowWindow:
    case Method::GetClientRect:
    case Method::ClientToScreen:
    case Method::GetPrivateProfileIntA:
    case Method::WritePrivateProfileStringA:
    case Method::Count:
        return false;
    default:
        return true;
    }
}

void clearScripts() {
    sys().scripts.clear();
    sys().failAt.clear();
    sys().deadFrom = 0;
}

const std::vector<JournalEntry>& journal() {
    return sys().journal;
}

void clearJournal() {
    sys().journal.clear();
    // Without this, a call still in progress could write into the entry that a later call records
    // at the same index.
    ++sys().journalEpoch;
}

void setJournalEnabled(bool enabled) {
    sys().journalEnabled = enabled;
}

uint64_t callCount() {
    return sys().calls;
}

// Counts the entries held now, so calls that were cleared, trimmed or not journaled are missing;
// callCount reads a separate counter that clearJournal leaves alone.
size_t countCalls(Method method, const void* object) {
    size_t n = 0;
    for (const JournalEntry& e : sys().journal)
        if (e.method == method && (!object || e.object == object)) ++n;
    return n;
}

LiveCounts liveObjects() {
    LiveCounts counts;
    for (const auto& entry : sys().objects) {
        const ObjectBase* o = entry.second;
        // Objects from before a reset stay in the table until they are released, but no longer
        // count as live.
        if (o->forgotten) continue;
        switch (o->kind) {
        case Kind::DirectDraw:
            ++counts.directDraw;
            break;
        case Kind::Surface:
            ++counts.surfaces;
            break;
        case Kind::Clipper:
            ++counts.clippers;
            break;
        }
    }
    return counts;
}

// 0 can mean an unknown address, but also an implicit back buffer that nobody holds and that lives
// on with its front.
ULONG refCount(const IUnknown* object) {
    ObjectBase* o = findObject(object);
    return o ? o->refs : 0;
}

bool surfaceLost(const IDirectDrawSurface7* surface) {
    Surface* s = findSurface(surface);
    return s && s->lost;
}

bool surfaceLocked(const IDirectDrawSurface7* surface) {
    Surface* s = findSurface(surface);
    return s && s->locked;
}

DWORD cooperativeFlags(const IDirectDraw7* directDraw) {
    ObjectBase* o = findObject(directDraw);
    if (!o || o->kind != Kind::DirectDraw || o->forgotten) return 0;
    return static_cast<DirectDraw*>(o)->coopFlags;
}

} // namespace softdd
