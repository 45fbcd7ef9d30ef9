// Shared by the renderer tests: a renderer whose protected parts the tests can reach, a settings
// file of its own in section "Video" and an engine window of 800 x 600, over the device fixture.
#pragma once

#include "../device/deviceFixture.h"
#include "engine/gfxHostFramework.h"
#include "engine/gfxHostLog.h"
#include "engine/gfxHost.h"
#include "host/Platform.h"
#include "host/gfxRenderer.h"
#include "renderer/gfxRendererDD7.h"

#include <array>
#include <fstream>
#include <map>
#include <string>

struct Renderer : gfxRendererDD7 {
    Renderer() = default;
    Renderer(const Renderer&) = default;
    Renderer& operator=(const Renderer&) = default;

    using gfxRenderer::_preferences;
    using gfxRendererDD7::_changedBitsPerPixel;
    using gfxRendererDD7::_changedHeight;
    using gfxRendererDD7::_changedWidth;
    using gfxRendererDD7::_chooseMode;
    using gfxRendererDD7::_desktopBitsPerPixel;
    using gfxRendererDD7::_desktopHeight;
    using gfxRendererDD7::_desktopWidth;
    using gfxRendererDD7::_displayChangePending;
    using gfxRendererDD7::_expectDisplayChange;
    using gfxRendererDD7::_modeSwitch;
    using gfxRendererDD7::_testFullscreenSwitch;
    using gfxRendererDD7::_testMode;
    using gfxRendererDD7::_window;
};

class RendererTest : public DeviceTest {
protected:
    static constexpr const char* kSection = "Video";
    std::string _settingsPath;
    gfxHostPreferences* _preferences = nullptr;
    HWND _window = nullptr;

    void SetUp() override {
        DeviceTest::SetUp();
        if (HasFatalFailure()) return;
        _settingsPath = tempPath("renderer.ini");
        writeSettings({});
        _preferences = new gfxHostPreferences(kSection, _settingsPath.c_str());
        _window = gfxHost::createWindow(100, 50, 800, 600);
    }

    void TearDown() override {
        delete _preferences;
        _preferences = nullptr;
        DeviceTest::TearDown();
    }

    // Replaces the settings file; an absent key is left out.
    void writeSettings(const std::map<std::string, int>& values) {
        std::ofstream file(_settingsPath, std::ios::trunc);
        file << "; written by the test\n[" << kSection << "]\n";
        for (const auto& [key, value] : values)
            file << key << "=" << value << "\n";
    }

    // A setting as the file holds it now; -1 when absent.
    int setting(const char* key) const {
        return static_cast<int>(GetPrivateProfileIntA(kSection, key, -1, _settingsPath.c_str()));
    }

    // "Key=value" for every settings write since the journal was last cleared.
    static std::vector<std::string> settingsWrites() {
        std::vector<std::string> writes;
        for (const auto& entry : softdd::journal())
            if (entry.method == softdd::Method::WritePrivateProfileStringA)
                writes.push_back(entry.key + "=" + entry.value);
        return writes;
    }

    // Every settings read ("Key") and write ("Key=value") since the journal was last cleared, in
    // the order they were made.
    static std::vector<std::string> settingsAccesses() {
        std::vector<std::string> accesses;
        for (const auto& entry : softdd::journal()) {
            if (entry.method == softdd::Method::GetPrivateProfileIntA) accesses.push_back(entry.key);
            if (entry.method == softdd::Method::WritePrivateProfileStringA)
                accesses.push_back(entry.key + "=" + entry.value);
        }
        return accesses;
    }

    // Device list with one device whose modes are the given ones (at 60 Hz).
    static void useModes(const std::vector<std::array<int, 3>>& modes) {
        softdd::DeviceConfig device;
        device.description = "Primary Display Driver";
        device.name = "display";
        for (const auto& m : modes)
            device.modes.push_back(softdd::Mode{m[0], m[1], m[2], 60});
        softdd::configureDevices({device});
    }

    // Forgets the display-change messages waiting for the engine window.
    void dropMessages() const {
        softdd::Message message;
        while (softdd::popMessage(_window, message)) {
        }
    }

    // Shuts the renderer down the way the host does and forgets the log it wrote.
    static void shutDown(gfxRendererDD7& renderer) {
        EXPECT_EQ(renderer.shutdown(), 1);
        gfxHostLog::clearCapture();
    }
};
