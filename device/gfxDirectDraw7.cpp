// The device state, the logged step, device and mode enumeration, device creation.
#include "device/gfxDirectDraw7.h"

#include "device/gfxMemory.h"
#include "host/qoLogger.h"

#if !defined(_WIN32)
#endif
#include <cstring>

// Brings the DirectDraw 7 device up as far as a usable object and its lists of devices and modes,
// and defines the static state that all of it shares. Each list takes two enumeration passes: the
// first counts, then memory is requested for that count, and the second fills it without passing
// the capacity. The mode enumeration needs the DirectDraw object, so creation comes before it, and
// the mode test looks only at the list it left. Steps write a progress text first and close it
// with a success or failure text, so nothing else should be logged in between.
static_assert(sizeof(DDCAPS) == 380, "the capabilities record keeps its DirectX 7 layout");

namespace {

// Both passes over the devices use this one value. With different flags the count of the first
// pass would not fit what the second pass lists.
constexpr DWORD kEnumerateAllDevices = DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES;

// Bounded copy that always leaves a NUL-terminated text, padded with NULs as far as the bound.
void copyText(char (&destination)[256], const char* source) {
    // A null source becomes an empty text. A source of 300 characters fills all 256 bytes and
    // leaves no terminator, which is why the last byte is overwritten next and 255 characters
    // remain.
    std::strncpy(destination, source ? source : "", sizeof destination);
    destination[sizeof destination - 1] = '\0';
}

// A list of `count` records among the subsystem's blocks; null when refused or when the size would
// not fit the memory manager's 32-bit request. Zero records still make a request of 0 bytes.
void* allocateList(uint32_t count, std::size_t recordSize) {
    // Dividing avoids the overflow that the product itself could have. For a 12-byte mode record
    // the limit is 357913941 records (4294967292 bytes); one more is refused.
    if (count > UINT32_MAX / recordSize) return nullptr;
    return gfxAllocate(gfxMemoryCategory::Subsystem, count * recordSize);
}

} // namespace

// Every static member with the value a fresh process gives it, written once: the definitions take
// their initial values from this table, and gfxRestoreInitialDeviceState puts the same values back.
// _backbufferGeneration is left out on purpose: it only ever moves on, so that a pointer or size
// cached under an earlier back buffer can never look current again.
#define GFX_DEVICE_STATE(X)                                                                                  \
    X(IDirectDraw7*, _ddraw, nullptr)                                                                        \
    X(IDirectDrawSurface7*, _primary, nullptr)                                                               \
    X(IDirectDrawSurface7*, _primaryBack, nullptr)                                                           \
    X(IDirectDrawSurface7*, _backbuffer, nullptr)                                                            \
    X(IDirectDrawClipper*, _clipper, nullptr)                                                                \
    X(RECT, _wndRect, RECT{})                                                                                \
    X(uint32_t, _winWidth, 0)                                                                                \
    X(uint32_t, _winHeight, 0)                                                                               \
    X(int32_t, _coopFlags, 0)                                                                                \
    X(int32_t, _bitsPerPixel, -1)                                                                            \
    X(uint32_t, _redBitMask, 0xff0000)                                                                       \
    X(uint32_t, _grnBitMask, 0xff00)                                                                         \
    X(uint32_t, _bluBitMask, 0xff)                                                                           \
    X(int32_t, _redBits, -1)                                                                                 \
    X(int32_t, _grnBits, -1)                                                                                 \
    X(int32_t, _bluBits, -1)                                                                                 \
    X(int32_t, _redShift, -1)                                                                                \
    X(int32_t, _grnShift, -1)                                                                                \
    X(int32_t, _bluShift, -1)                                                                                \
    X(uint32_t, _backbufferPitch, 0)                                                                         \
    X(DDCAPS, _driverCaps, DDCAPS{})                                                                         \
    X(DDCAPS, _helCaps, DDCAPS{})                                                                            \
    X(gfxDirectDraw7::_monitorInfo_s*, _monitors, nullptr)                                                   \
    X(uint32_t, _monitorCount, 0)                                                                            \
    X(uint32_t, _monitorCapacity, 0)                                                                         \
    X(gfxDirectDraw7::_displayModeInfo_s*, _displayModes, nullptr)                                           \
    X(uint32_t, _displayModeCount, 0)                                                                        \
    X(uint32_t, _displayModeCapacity, 0)                                                                     \
    X(uint32_t, _sysSurfaceMemory, 0)                                                                        \
    X(uint32_t, _stillDrawingLimitMs, 2000)                                                                  \
    X(bool, _stillDrawingStuck, false)                                                                       \
    X(bool, _stillDrawingEnvironmentRead, false)                                                             \
    X(uint32_t, _stillDrawingEnvironmentMs, UINT32_MAX)

// Turns one table row into one definition, so the row of _bitsPerPixel becomes an int32_t member
// that starts at -1. The record types are written with their class name in the table because a
// type in front of the member's name is not looked up inside the class.
#define GFX_DEFINE_MEMBER(type, member, initial) type gfxDirectDraw7::member = initial;
GFX_DEVICE_STATE(GFX_DEFINE_MEMBER)
#undef GFX_DEFINE_MEMBER

uint32_t gfxDirectDraw7::_backbufferGeneration = 0;

void gfxRestoreInitialDeviceState() {
    // The objects and lists are released first: setting a pointer that still owns a reference or a
    // block back to null would lose it.
    gfxDirectDraw7::s_terminate();
// The same rows, now as plain assignments; the type column is unused here. Some of the members are
// private, which the friend declaration in the class allows for.
#define GFX_RESTORE_MEMBER(type, member, initial) gfxDirectDraw7::member = initial;
    GFX_DEVICE_STATE(GFX_RESTORE_MEMBER)
#undef GFX_RESTORE_MEMBER
}

#undef GFX_DEVICE_STATE

uint32_t gfxDirectDraw7::_boundFromText(const char* text) {
    if (!text || !*text) return UINT32_MAX;
    uint32_t value = 0;
    for (int i = 0; text[i]; ++i) {
        // Index 9 is a tenth character, so the largest value accepted is 999999999 and the 32-bit
        // sum below cannot overflow. Signs, blanks and units are refused too: "2000" gives 2000,
        // "2000ms" gives UINT32_MAX.
        if (i == 9 || text[i] < '0' || text[i] > '9') return UINT32_MAX;
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    return value;
}

uint32_t gfxDirectDraw7::_stillDrawingBoundMs() {
    // Read on the renderer's thread, the only one that presents (no lock: the plug-in takes none).
    if (!_stillDrawingEnvironmentRead) {
        char text[16] = {};
        const DWORD length = GetEnvironmentVariableA("GFXDD7_STILL_DRAWING_BOUND_MS", text, sizeof text);
        // The call answers 0 when the variable is absent or empty, and the size it would need when
        // the buffer is too small. Only a length between 1 and 15 therefore means that the text is
        // whole.
        _stillDrawingEnvironmentMs = length > 0 && length < sizeof text ? _boundFromText(text) : UINT32_MAX;
        // Set whatever the lookup gave, so an absent variable is not asked for again at every
        // wait.
        _stillDrawingEnvironmentRead = true;
    }
    // The smaller of the two wins. With the limit at 2000, a variable of 50 gives 50, while 5000
    // or the UINT32_MAX of a malformed text leaves 2000.
    return _stillDrawingEnvironmentMs < _stillDrawingLimitMs ? _stillDrawingEnvironmentMs
                                                             : _stillDrawingLimitMs;
}

uint32_t gfxDirectDraw7::_milliseconds() {
    return GetTickCount();
}

// Sleep(0) rather than SwitchToThread, which Windows 95, 98 and Me lack: the rest of the time
// slice goes to another ready thread.
void gfxDirectDraw7::_yieldProcessor() {
    Sleep(0);
}

gfxDirectDraw7::gfxDirectDraw7() = default;
gfxDirectDraw7::gfxDirectDraw7(const gfxDirectDraw7&) = default;
gfxDirectDraw7& gfxDirectDraw7::operator=(const gfxDirectDraw7&) = default;
gfxDirectDraw7::~gfxDirectDraw7() = default;

void* gfxDirectDraw7::operator new(std::size_t size) noexcept {
    // Since this operator is noexcept, a null result makes the new-expression yield null without
    // running the constructor, so whoever creates an instance has to test the pointer.
    return gfxAllocate(gfxMemoryCategory::LoneDeviceState, size);
}

void gfxDirectDraw7::operator delete(void* block) noexcept {
    // The category must be the one that operator new asked with.
    gfxFree(gfxMemoryCategory::LoneDeviceState, block);
}

// Leaves _monitorCount alone on purpose: s_enumMonitors calls this between counting and
// allocating, and still needs the fresh count to size the new list.
void gfxDirectDraw7::_freeMonitors() {
    gfxFree(gfxMemoryCategory::Subsystem, _monitors);
    _monitors = nullptr;
    _monitorCapacity = 0;
}

// As with the monitors, the count survives, because s_enumDisplayModes has just taken it for the
// next allocation.
void gfxDirectDraw7::_freeDisplayModes() {
    gfxFree(gfxMemoryCategory::Subsystem, _displayModes);
    _displayModes = nullptr;
    _displayModeCapacity = 0;
}

DDSURFACEDESC2 gfxDirectDraw7::_zeroedSurfaceDesc() {
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    return desc;
}

// ---- the logged step ------------------------------------------------------------------------

bool gfxDirectDraw7::_failStep(HRESULT result, const char* context) {
    qoLogger::log(0, "^CFF0000Failed!^c\f");
    _reportError(result, context);
    return false;
}

HRESULT gfxDirectDraw7::_createdOrFailure(HRESULT result, const void* object) {
    return result == DD_OK && !object ? DDERR_GENERIC : result;
}

bool gfxDirectDraw7::_finishStep(HRESULT result, const char* context) {
    // Compares with DD_OK itself, so a success code other than 0 also ends the step as a failure.
    if (result != DD_OK) return _failStep(result, context);
    qoLogger::log(0, "^C00FF00Success!^c\f");
    return true;
}

// ---- devices --------------------------------------------------------------------------------

BOOL WINAPI gfxDirectDraw7::s_enumDirectDrawEnumCountCb(GUID*, LPSTR, LPSTR, LPVOID, HMONITOR) {
    // Counts and nothing more. It has to return TRUE, since FALSE would end the enumeration and
    // leave the list too short for the second pass.
    ++_monitorCount;
    return TRUE;
}

BOOL WINAPI gfxDirectDraw7::s_enumDirectDrawEnumCb(GUID* guid, LPSTR description, LPSTR name, LPVOID,
                                                   HMONITOR monitor) {
    // A device the counting pass did not see has no room; stop rather than write past the list.
    if (!_monitors || _monitorCount >= _monitorCapacity) return FALSE;
    _monitorInfo_s& record = _monitors[_monitorCount];
    // DirectDraw lists the primary display device with a null GUID pointer. Its record gets an
    // all-zero GUID, so the field is written in every stored record.
    if (guid)
        record.guid = *guid;
    else
        record.guid = GUID{};
    copyText(record.description, description);
    copyText(record.name, name);
    record.monitor = monitor;
    // Raised only once the record is filled, so the count never covers a half-written one.
    ++_monitorCount;
    return TRUE;
}

bool gfxDirectDraw7::s_enumMonitors() {
    _monitorCount = 0;
    qoLogger::log(0, "...DirectDrawEnumerateEx( ): ");
    HRESULT result = DirectDrawEnumerateExA(s_enumDirectDrawEnumCountCb, nullptr, kEnumerateAllDevices);
    if (result != DD_OK) return _failStep(result, "DirectDrawEnumerateEx(1)");

    // The old list goes only after the counting pass succeeded. If that pass fails, the old list
    // and its capacity stay while _monitorCount already holds the new, perhaps partial, count.
    _freeMonitors();
    _monitors = static_cast<_monitorInfo_s*>(allocateList(_monitorCount, sizeof(_monitorInfo_s)));
    _monitorCapacity = _monitors ? _monitorCount : 0;
    if (!_monitors) {
        qoLogger::log(0, "^CFF0000Failed!^c\f");
        return false;
    }

    // The filling callback uses the count as its write index, so it starts again from 0. If 3
    // devices were counted and 2 are listed now, the capacity stays 3 and the count ends at 2.
    _monitorCount = 0;
    result = DirectDrawEnumerateExA(s_enumDirectDrawEnumCb, nullptr, kEnumerateAllDevices);
    if (!_finishStep(result, "DirectDrawEnumerateEx(2)")) return false;
    for (uint32_t i = 0; i < _monitorCount; ++i)
        qoLogger::log(0, "......%s\f", _monitors[i].description);
    return true;
}

bool gfxDirectDraw7::s_createDirectDraw7(uint32_t monitorIndex) {
    qoLogger::log(0, "...DirectDrawCreateEx(): ");
    // Index 0, and any index the list does not hold, mean the default display device.
    GUID* guid = nullptr;
    // Both bounds are tested because a failed recount can leave a count that does not belong to
    // the list. With two devices listed, index 1 picks the second record and index 2 falls back to
    // the null GUID.
    if (monitorIndex != 0 && _monitors && monitorIndex < _monitorCount && monitorIndex < _monitorCapacity)
        guid = &_monitors[monitorIndex].guid;
    HRESULT result = DirectDrawCreateEx(guid, reinterpret_cast<LPVOID*>(&_ddraw), IID_IDirectDraw7, nullptr);
    result = _createdOrFailure(result, _ddraw);
    if (!_finishStep(result, "s_createDirectDraw7()")) return false;
    // A false from here does not mean that no object was made: _ddraw stays set when only the
    // capabilities could not be read.
    return s_getCaps();
}

bool gfxDirectDraw7::s_getCaps() {
    std::memset(&_driverCaps, 0, sizeof _driverCaps);
    std::memset(&_helCaps, 0, sizeof _helCaps);
    // DirectDraw checks dwSize to learn which layout it is given, so both sizes are set after the
    // clearing and before the call.
    _driverCaps.dwSize = sizeof _driverCaps;
    _helCaps.dwSize = sizeof _helCaps;
    qoLogger::log(0, "...GetCaps(): ");
    // Without an object the step still runs to its end with an error code, so the progress text
    // just logged gets its failure text and a report.
    const HRESULT result = _ddraw ? _ddraw->GetCaps(&_driverCaps, &_helCaps) : DDERR_NOTINITIALIZED;
    return _finishStep(result, "s_getCaps()");
}

// ---- display modes --------------------------------------------------------------------------

HRESULT WINAPI gfxDirectDraw7::s_enumDisplayModesCountCb(LPDDSURFACEDESC2, LPVOID) {
    ++_displayModeCount;
    return DDENUMRET_OK;
}

HRESULT WINAPI gfxDirectDraw7::s_enumDisplayModesCb(LPDDSURFACEDESC2 desc, LPVOID) {
    // The room is checked before anything else, so a mode that turned up after the counting pass
    // ends the enumeration instead of being written past the list.
    if (!_displayModes || _displayModeCount >= _displayModeCapacity) return DDENUMRET_CANCEL;
    // A missing description is passed over without ending the enumeration; the count then simply
    // stays below the capacity.
    if (!desc) return DDENUMRET_OK;
    _displayModeInfo_s& record = _displayModes[_displayModeCount];
    record.width = desc->dwWidth;
    record.height = desc->dwHeight;
    record.bpp = desc->ddpfPixelFormat.dwRGBBitCount;
    ++_displayModeCount;
    return DDENUMRET_OK;
}

bool gfxDirectDraw7::s_enumDisplayModes() {
    // Cleared before the object is tested, so that after a call without a device s_testMode finds
    // no mode, even if an older list is still in memory.
    _displayModeCount = 0;
    if (!_ddraw) return false;
    qoLogger::log(0, "...EnumDisplayModes( ): ");

    // No flags in the description: no mode is filtered out.
    DDSURFACEDESC2 desc = _zeroedSurfaceDesc();
    // With this flag a mode is listed once per refresh rate: 800x600x32 at 60 and 75 Hz makes two
    // records. The filling pass must use the same flag to match the count.
    HRESULT result = _ddraw->EnumDisplayModes(DDEDM_REFRESHRATES, &desc, nullptr, s_enumDisplayModesCountCb);
    if (result != DD_OK) return _failStep(result, "EnumDisplayModes(1)");

    _freeDisplayModes();
    _displayModes =
        static_cast<_displayModeInfo_s*>(allocateList(_displayModeCount, sizeof(_displayModeInfo_s)));
    _displayModeCapacity = _displayModes ? _displayModeCount : 0;
    if (!_displayModes) {
        qoLogger::log(0, "^CFF0000Failed!^c\f");
        return false;
    }

    _displayModeCount = 0;
    // Made afresh because the first enumeration was handed a pointer to the same record.
    desc = _zeroedSurfaceDesc();
    result = _ddraw->EnumDisplayModes(DDEDM_REFRESHRATES, &desc, nullptr, s_enumDisplayModesCb);
    return _finishStep(result, "EnumDisplayModes(2)");
}

bool gfxDirectDraw7::s_testMode(int32_t width, int32_t height, int32_t bitsPerPixel) {
    if (_displayModes) {
        // The smaller value keeps the search inside the list when a failed recount left a count
        // larger than the capacity.
        const uint32_t count =
            _displayModeCount < _displayModeCapacity ? _displayModeCount : _displayModeCapacity;
        for (uint32_t i = 0; i < count; ++i) {
            const _displayModeInfo_s& mode = _displayModes[i];
            // The casts let a negative argument fail by itself: a width of -1 becomes 4294967295,
            // which no listed mode has. Refresh rates are not compared, so the first record of the
            // size and depth is enough.
            if (mode.width == static_cast<uint32_t>(width) && mode.height == static_cast<uint32_t>(height) &&
                mode.bpp == static_cast<uint32_t>(bitsPerPixel))
                return true;
        }
    }
    // Reached both when no record matches and when there is no list at all; a match returns
    // earlier without logging.
    qoLogger::log(0, "...Mode: %dx%dx%d: ^CFF0000Failed^c\f", width, height, bitsPerPixel);
    return false;
}

int32_t gfxDirectDraw7::s_getCount(IUnknown* object) {
    if (!object) return 0;
    object->AddRef();
    // Release answers the count that remains, so an object with 3 references goes to 4 and back,
    // and 3 is returned. COM means this number for diagnosis only, so no lifetime decision should
    // rest on it.
    return static_cast<int32_t>(object->Release());
}
