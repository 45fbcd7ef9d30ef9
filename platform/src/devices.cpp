// The display system as it starts and after a reset: its devices, their mode lists and identities.
#include "system.h"

namespace softdd {

namespace {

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

} // namespace

// The desktop's pixels are made when first needed (ensureDesktop), so that a reset costs little.
System::System() : devices(defaultDevices()), mode{1024, 768, 32, 60} {}

void reset() {
    System& s = sys();
    for (auto& entry : s.objects)
        entry.second->forgotten = true;
    std::unordered_map<const void*, ObjectBase*> objects = std::move(s.objects);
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

HMONITOR monitorOf(int deviceIndex) {
    if (deviceIndex < 0 || static_cast<size_t>(deviceIndex) >= sys().devices.size()) return nullptr;
    return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x10000 + 0x100 * deviceIndex));
}

int deviceOf(const IDirectDraw7* directDraw) {
    ObjectBase* o = findObject(directDraw);
    if (!o || o->kind != Kind::DirectDraw || o->forgotten) return -1;
    return static_cast<DirectDraw*>(o)->device;
}

int defaultRefresh(int device, int width, int height, int bpp) {
    const System& s = sys();
    if (device < 0 || static_cast<size_t>(device) >= s.devices.size()) return 0;
    for (const Mode& m : s.devices[static_cast<size_t>(device)].modes)
        if (m.width == width && m.height == height && m.bpp == bpp) return m.refresh;
    return 0;
}

} // namespace softdd
