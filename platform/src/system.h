// Internals of the software display system shared by the stand-in's sources: the process-wide
// state, the object classes behind the interfaces, the call journal and the pixel routines.
#pragma once

#include "softddControl.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace softdd {

// ---- pixels ------------------------------------------------------------------------------------

struct Format {
    int bpp = 32;
    uint32_t masks[3] = {0xFF0000u, 0xFF00u, 0xFFu};
};

inline bool operator==(const Format& a, const Format& b) {
    return a.bpp == b.bpp && a.masks[0] == b.masks[0] && a.masks[1] == b.masks[1] && a.masks[2] == b.masks[2];
}
inline bool operator!=(const Format& a, const Format& b) {
    return !(a == b);
}

// The width of a channel mask in bits, and the position of its lowest bit (0 for an empty mask).
inline int bitsOf(uint32_t mask) {
    return __builtin_popcount(mask);
}
inline int shiftOf(uint32_t mask) {
    return mask ? __builtin_ctz(mask) : 0;
}

// The display's format at a depth: 16 and 32 bits in the layout configured for them, 24 packed.
Format formatFor(int bpp);
// Whether the stand-in supports surfaces of this format.
bool supportedFormat(const Format& format);

// Pixel memory of one surface. The block ends exactly after the last pixel of the last row, so a
// sanitizer catches any access past it, and the pitch exceeds the row's bytes so that code which
// assumes packed rows goes visibly wrong.
class PixelBuffer {
public:
    // Null when the size is out of range or memory is short.
    static std::shared_ptr<PixelBuffer> make(int width, int height, int bpp);
    ~PixelBuffer();
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    uint8_t* row(int y) { return _data + static_cast<size_t>(y) * static_cast<size_t>(_pitch); }
    uint8_t* data() { return _data; }
    int width() const { return _width; }
    int height() const { return _height; }
    int pitch() const { return _pitch; }
    int bytesPerPixel() const { return _bytesPerPixel; }
    size_t size() const { return _size; }

    static int pitchFor(int width, int bpp) { return ((width * (bpp / 8) + 15) & ~15) + 16; }

private:
    PixelBuffer() = default;
    uint8_t* _block = nullptr; // the allocation: a few unused, poisoned bytes, then _data
    uint8_t* _data = nullptr;
    size_t _size = 0;
    int _width = 0, _height = 0, _pitch = 0, _bytesPerPixel = 0;
};

// Rectangles are half-open: left and top inside, right and bottom outside.
struct Rect {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    int64_t width() const { return right - left; }
    int64_t height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
};
Rect intersect(const Rect& a, const Rect& b);
inline Rect toRect(const RECT& r) {
    return {r.left, r.top, r.right, r.bottom};
}

// Writes value (the low bpp bits, in the buffer's format) into every pixel of area.
void fillPixels(PixelBuffer& dst, const Rect& area, uint32_t value);
// Nearest-neighbour copy: the source rectangle is mapped onto the whole of destRect and only the
// part inside clip (which lies within destRect and the destination) is written. Equal sizes copy
// rows unchanged. Source and destination may be the same buffer.
void copyPixels(PixelBuffer& dst, const Rect& destRect, const Rect& clip, PixelBuffer& src,
                const Rect& srcRect);

// ---- objects -----------------------------------------------------------------------------------

enum class Kind { DirectDraw, Surface, Clipper };

class DirectDraw;
class Surface;
class Clipper;

// What every object of the stand-in carries beside its interface. An object belongs to the display
// system while it is neither orphaned (its DirectDraw object is gone) nor forgotten (reset).
struct ObjectBase {
    explicit ObjectBase(Kind k) : kind(k) {}
    Kind kind;
    ULONG refs = 1;
    bool forgotten = false;
    DirectDraw* owner = nullptr; // the DirectDraw object of a surface or clipper; null when orphaned
};

// Reference changes made by the stand-in itself (not journaled). An object is freed when its
// count reaches 0, except implicit back buffers, which live as long as their chain.
void retain(ObjectBase* object);
void dropReference(ObjectBase* object);
// AddRef and Release as callers make them: journaled, answering the new count.
ULONG journaledAddRef(ObjectBase* object, const void* iface);
ULONG journaledRelease(ObjectBase* object, const void* iface);
// QueryInterface for an object that answers to IID_IUnknown and, when given, one more IID.
HRESULT queryInterface(ObjectBase* object, IUnknown* iface, const IID* own, REFIID iid, LPVOID* out);

// QueryInterface, AddRef and Release of every object of the stand-in: journaled like any call,
// answering IID_IUnknown and, when Own is given, that one interface more.
template <class Interface, Kind K, const IID* Own = nullptr>
class ComObject : public Interface, public ObjectBase {
public:
    ComObject() : ObjectBase(K) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, LPVOID* object) override {
        return queryInterface(this, this, Own, iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return journaledAddRef(this, this); }
    ULONG STDMETHODCALLTYPE Release() override { return journaledRelease(this, this); }
};

class Clipper final : public ComObject<IDirectDrawClipper, Kind::Clipper> {
public:
    explicit Clipper(DirectDraw* directDraw);
    HRESULT STDMETHODCALLTYPE SetHWnd(DWORD flags, HWND window) override;
    void destroy();

    HWND window = nullptr;
};

class Surface final : public ComObject<IDirectDrawSurface7, Kind::Surface> {
public:
    enum class Role { Offscreen, Primary, ChainFront, ChainBack };
    Surface(DirectDraw* directDraw, Role role, const Format& format, std::shared_ptr<PixelBuffer> memory);

    HRESULT STDMETHODCALLTYPE Blt(LPRECT destRect, IDirectDrawSurface7* source, LPRECT sourceRect,
                                  DWORD flags, LPDDBLTFX fx) override;
    HRESULT STDMETHODCALLTYPE BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, LPRECT sourceRect,
                                      DWORD trans) override;
    HRESULT STDMETHODCALLTYPE Flip(IDirectDrawSurface7* targetOverride, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetAttachedSurface(LPDDSCAPS2 caps, IDirectDrawSurface7** attached) override;
    HRESULT STDMETHODCALLTYPE GetSurfaceDesc(LPDDSURFACEDESC2 desc) override;
    HRESULT STDMETHODCALLTYPE Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE event) override;
    HRESULT STDMETHODCALLTYPE Restore() override;
    HRESULT STDMETHODCALLTYPE SetClipper(LPDIRECTDRAWCLIPPER clipper) override;
    HRESULT STDMETHODCALLTYPE Unlock(LPRECT rect) override;

    int width() const { return memory->width(); }
    int height() const { return memory->height(); }
    DWORD caps() const;
    bool onScreen() const { return role != Role::Offscreen; }
    // The front of this surface's flip chain (itself for anything that is not a back buffer).
    Surface* front() { return role == Role::ChainBack ? chainFront : this; }
    // Frees the surface; a chain front takes its back buffers with it.
    void destroy();

    Role role;
    Format format;
    std::shared_ptr<PixelBuffer> memory;
    Mode createdIn;
    bool lost = false;
    bool locked = false;
    Rect lockRect;
    Clipper* clipper = nullptr;
    Surface* chainFront = nullptr;    // back buffers: the front of their chain
    std::vector<Surface*> chainBacks; // a chain front: its back buffers in flip order
};

class DirectDraw final : public ComObject<IDirectDraw7, Kind::DirectDraw, &IID_IDirectDraw7> {
public:
    explicit DirectDraw(int deviceIndex);
    HRESULT STDMETHODCALLTYPE CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* clipper,
                                            IUnknown* outer) override;
    HRESULT STDMETHODCALLTYPE CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* surface,
                                            IUnknown* outer) override;
    HRESULT STDMETHODCALLTYPE EnumDisplayModes(DWORD flags, LPDDSURFACEDESC2 desc, LPVOID context,
                                               LPDDENUMMODESCALLBACK2 callback) override;
    HRESULT STDMETHODCALLTYPE GetCaps(LPDDCAPS driverCaps, LPDDCAPS helCaps) override;
    HRESULT STDMETHODCALLTYPE RestoreDisplayMode() override;
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate,
                                             DWORD flags) override;

    bool exclusive() const;
    // Gives up exclusive mode: the flip chain is lost and the mode this object replaced comes back.
    void leaveExclusive();
    void destroy();

    int device;
    DWORD coopFlags = 0;
    HWND coopWindow = nullptr;
    bool hasSavedMode = false;
    Mode savedMode; // the mode before this object's first SetDisplayMode
};

// ---- the display system ------------------------------------------------------------------------

struct Window {
    WindowInfo info;
    std::vector<Message> queue;
};

struct Script {
    Method method;
    HRESULT code;
    int remaining;
    const void* object;
};

struct System {
    System();

    std::vector<DeviceConfig> devices;
    Mode mode;
    Layout layout16 = Layout::Rgb565;
    Layout layout32 = Layout::Xrgb8888;
    std::shared_ptr<PixelBuffer> desktop; // the screen's memory outside a flip chain
    bool desktopDrawn = false;            // setDesktopDrawn

    DirectDraw* exclusiveOwner = nullptr;
    Surface* primary = nullptr; // the one primary surface (plain or chain front)

    std::map<uintptr_t, Window> windows;
    uintptr_t nextWindow = 0x1000;

    // Every object not yet freed, forgotten ones included, by its interface address.
    std::unordered_map<const void*, ObjectBase*> objects;

    std::vector<JournalEntry> journal;
    bool journalEnabled = true;
    uint64_t journalEpoch = 0; // changes whenever the journal is cleared
    uint64_t calls = 0;
    std::vector<Script> scripts;
    std::map<uint64_t, HRESULT> failAt; // absolute call number -> code
    uint64_t deadFrom = 0;              // absolute call number from which DirectDraw fails; 0: never
    HRESULT deadCode = 0;
};

// The one display system of the process. Never destroyed, so objects that outlive static
// destruction can still be released safely. Inline, as every call of the stand-in starts here.
inline System& sys() {
    static System* const system = new System();
    return *system;
}
// The desktop's pixels for the mode in force, made now if they could not be made before (memory
// refused at start-up or at a mode change); false while memory is still refused.
bool ensureDesktop();

Window* findWindow(HWND window);
// Draws the desktop's background and window frames into the desktop memory, when it is drawn at all.
void drawDesktop();
// The clock back to the steady one, the yield count to 0 (part of reset).
void resetClock();
void postToAllWindows(uint32_t message, uint64_t wParam, int64_t lParam);
// Changes the mode in force. Returns false when nothing changed (same size and depth). Otherwise the
// desktop memory is renewed, every primary and flip-chain surface is lost and, if post is set,
// WM_DISPLAYCHANGE goes to every window.
bool changeMode(const Mode& mode, bool post);
// The refresh rate a device lists first for the size and depth; 0 when it lists none.
int defaultRefresh(int device, int width, int height, int bpp);

void registerObject(const void* iface, ObjectBase* object);
void unregisterObject(const void* iface);
ObjectBase* findObject(const void* iface);
Surface* findSurface(const void* iface);
Clipper* findClipper(const void* iface);
// Usable: registered, not forgotten, and (for surfaces and clippers) not orphaned.
inline bool usable(const ObjectBase* object) {
    return object && !object->forgotten && (object->kind == Kind::DirectDraw || object->owner);
}
// One journaled call: the entry is appended when the call starts (so nested calls made from
// callbacks follow it) and completed with the result when it ends. Every call of the stand-in
// makes one, so the way through it is inline and short: with the journal off and nothing
// scripted it counts the call and tests two things; with the journal on it adds one entry in
// place, into storage that the journal keeps across clears and resets.
class Call {
public:
    Call(Method method, const void* object) : _method(method), _object(object) {
        System& s = sys();
        _number = ++s.calls;
        if (s.journalEnabled) record(s);
    }
    // Null when the journal is off, or was cleared during the call.
    JournalEntry* entry() { return _epoch == kUnrecorded ? nullptr : recorded(); }
    // True when a failCall or script decides the result; finish() is then called with it.
    bool scripted(HRESULT& code) {
        const System& s = sys();
        if (s.failAt.empty() && !s.deadFrom && s.scripts.empty()) return false;
        return scriptedByControl(code);
    }
    HRESULT finish(HRESULT result) {
        if (JournalEntry* e = entry()) e->result = result;
        return result;
    }
    // The finished result of a call that a failCall or script decides; empty when the call goes on.
    [[gnu::always_inline]] std::optional<HRESULT> scriptedResult() {
        HRESULT code;
        if (!scripted(code)) return std::nullopt;
        return finish(code);
    }
    // The same for the Win32 calls, which answer a BOOL: FALSE for a scripted failure, else TRUE.
    [[gnu::always_inline]] std::optional<BOOL> scriptedBool() {
        HRESULT code;
        if (!scripted(code)) return std::nullopt;
        return static_cast<BOOL>(finish(FAILED(code) ? FALSE : TRUE));
    }
    // The prologue of a method: the scripted result, else DDERR_INVALIDOBJECT for an object that is
    // not usable; empty when the method goes on to its own checks. These three are forced inline:
    // left to itself the compiler calls them, and the way through every Lock grows by a call.
    [[gnu::always_inline]] std::optional<HRESULT> refused(const ObjectBase* object) {
        if (std::optional<HRESULT> result = scriptedResult()) return result;
        if (!usable(object)) return finish(DDERR_INVALIDOBJECT);
        return std::nullopt;
    }
    void rect(int index, const RECT* r) {
        JournalEntry* e = entry();
        if (!e || !r) return;
        e->hasRect[index] = true;
        e->rect[index] = *r;
    }

private:
    static constexpr uint64_t kUnrecorded = ~static_cast<uint64_t>(0);
    void record(System& s);
    JournalEntry* recorded();
    bool scriptedByControl(HRESULT& code);

    size_t _index = 0;
    uint64_t _epoch = kUnrecorded;
    uint64_t _number;
    Method _method;
    const void* _object;
};

void describe(const Surface& surface, DDSURFACEDESC2& desc);
void describeFormat(const Format& format, DDPIXELFORMAT& pf);

} // namespace softdd
