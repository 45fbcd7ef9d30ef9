// Device and mode enumeration, device creation and the mode test.
#include "deviceFixture.h"
#include "engine/gfxHostMemory.h"
#include "engine/gfxHostLog.h"

#include <cstring>

namespace {

using softdd::DeviceConfig;
using softdd::Method;
using softdd::Mode;

const GUID kSecondGuid = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
const GUID kThirdGuid = {0xaaaaaaaa, 0xbbbb, 0xcccc, {8, 7, 6, 5, 4, 3, 2, 1}};

// The second device carries texts of 300 characters, more than an entry holds, while the others
// stay short. The order matters, because the tests expect list index n to be softdd device n.
std::vector<DeviceConfig> threeDevices() {
    DeviceConfig primary;
    primary.description = "Primary Display Driver";
    primary.name = "display";
    primary.modes = {{800, 600, 16, 60}};
    DeviceConfig second;
    second.hasGuid = true;
    second.guid = kSecondGuid;
    second.description = std::string(300, 'd');
    second.name = std::string(300, 'n');
    second.modes = {{1024, 768, 32, 60}};
    DeviceConfig third;
    third.hasGuid = true;
    third.guid = kThirdGuid;
    third.description = "Third";
    third.name = "third";
    third.modes = {{640, 480, 16, 60}};
    return {primary, second, third};
}

// Looks at every byte of the range, so leftovers behind the first NUL are found, which a string
// comparison would pass over.
bool allZero(const char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] != '\0') return false;
    return true;
}

using EnumerationTest = DeviceTest;

TEST_F(EnumerationTest, DevicesAreListedWithBoundedTextsAndLogged) {
    softdd::configureDevices(threeDevices());
    ASSERT_TRUE(gfxDirectDraw7::s_enumMonitors());
    ASSERT_EQ(Device::_monitorCount, 3u);

    const auto& first = Device::_monitors[0];
    EXPECT_EQ(first.guid, GUID{});
    EXPECT_STREQ(first.description, "Primary Display Driver");
    // The text has 22 characters, so bytes 22 to 255, the terminator included, must be NUL.
    EXPECT_TRUE(allZero(first.description + 22, 256 - 22)) << "short texts are padded with NULs";
    EXPECT_STREQ(first.name, "display");
    EXPECT_EQ(first.monitor, softdd::monitorOf(0));

    const auto& second = Device::_monitors[1];
    EXPECT_EQ(second.guid, kSecondGuid);
    // 255 of the 300 characters survive and leave the last byte of the field for the NUL, on which
    // building a std::string from the array relies.
    EXPECT_EQ(std::string(second.description), std::string(255, 'd'));
    EXPECT_EQ(std::string(second.name), std::string(255, 'n'));
    EXPECT_EQ(second.monitor, softdd::monitorOf(1));
    EXPECT_EQ(Device::_monitors[2].guid, kThirdGuid);

    // The log shows the shortened 255-character texts too, and the names follow only after the
    // success line.
    EXPECT_EQ(capturedLog(), (std::vector<std::string>{progress("...DirectDrawEnumerateEx( ): "), success(),
                                                       progress("......Primary Display Driver\f"),
                                                       progress("......" + std::string(255, 'd') + "\f"),
                                                       progress("......Third\f")}));
    // Both passes with the same callbacks' flags: attached and detached secondary devices.
    ASSERT_EQ(softdd::countCalls(Method::DirectDrawEnumerateExA), 2u);
    for (const auto& entry : softdd::journal())
        if (entry.method == Method::DirectDrawEnumerateExA) {
            EXPECT_EQ(entry.flags, 3u);
        }
}

// A filling pass that meets more devices than were counted stops instead of writing past the list.
TEST_F(EnumerationTest, FillingStopsAtTheCountedCapacity) {
    // With the lists already filled to their counted size, calling the callbacks by hand puts them
    // where a filling pass is when one more device or mode turns up.
    softdd::configureDevices(threeDevices());
    ASSERT_TRUE(gfxDirectDraw7::s_enumMonitors());
    GUID extra = kThirdGuid;
    char text[] = "extra";
    // FALSE tells DirectDrawEnumerateEx to stop enumerating, and the refused fourth device must
    // not be counted either.
    EXPECT_EQ(Device::s_enumDirectDrawEnumCb(&extra, text, text, nullptr, nullptr), FALSE);
    EXPECT_EQ(Device::_monitorCount, 3u);

    ASSERT_TRUE(gfxDirectDraw7::s_createDirectDraw7(0));
    ASSERT_TRUE(gfxDirectDraw7::s_enumDisplayModes());
    const uint32_t modes = Device::_displayModeCount;
    DDSURFACEDESC2 desc = {};
    desc.dwWidth = 1;
    // DDENUMRET_CANCEL is the same stop for the mode enumeration. The first device has one mode,
    // so the list is full at 1 and this would be a second entry.
    EXPECT_EQ(Device::s_enumDisplayModesCb(&desc, nullptr), DDENUMRET_CANCEL);
    EXPECT_EQ(Device::_displayModeCount, modes);
}

TEST_F(EnumerationTest, EmptyDeviceListAsksForZeroBytes) {
    softdd::configureDevices({});
    ASSERT_TRUE(gfxDirectDraw7::s_enumMonitors());
    EXPECT_EQ(Device::_monitorCount, 0u);
    // No devices still means a block, one of zero bytes, so a null pointer keeps its meaning of no
    // list at all. The single allocation shows that the request is made even then.
    EXPECT_NE(Device::_monitors, nullptr);
    EXPECT_EQ(gfxHostMemory()->stats(2).allocations, 1u);
    EXPECT_EQ(gfxHostMemory()->stats(2).bytes, 0u);
    EXPECT_EQ(capturedLog(),
              (std::vector<std::string>{progress("...DirectDrawEnumerateEx( ): "), success()}));
}

struct EnumFailureCase {
    const char* what;
    bool modes;       // the mode list, else the device list
    uint64_t failing; // the journaled call that fails (1: counting pass, 2: filling pass), 0: memory
    bool listKept;    // the list pointer afterwards
};

TEST_F(EnumerationTest, FailureOfEachStepIsReportedAndLeavesTheListAsSaid) {
    // A list is counted, then allocated, then filled. Only a failed filling pass finds a block
    // already granted, and that block stays in place until s_terminate frees it.
    const EnumFailureCase cases[] = {
        {"devices, counting pass", false, 1, false}, {"devices, filling pass", false, 2, true},
        {"devices, no memory", false, 0, false},     {"modes, counting pass", true, 1, false},
        {"modes, filling pass", true, 2, true},      {"modes, no memory", true, 0, false},
    };
    for (const EnumFailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.modes) {
            ASSERT_TRUE(gfxDirectDraw7::s_enumMonitors());
            ASSERT_TRUE(gfxDirectDraw7::s_createDirectDraw7(0));
        }
        // Emptied after the set-up, so that call 1 is the counting pass, call 2 the filling pass,
        // and the log holds this enumeration alone.
        gfxHostLog::clearCapture();
        softdd::clearJournal();
        if (c.failing)
            softdd::failCall(c.failing, DDERR_GENERIC);
        else
            gfxHostMemory()->refuseRequest(1);

        const bool ok = c.modes ? gfxDirectDraw7::s_enumDisplayModes() : gfxDirectDraw7::s_enumMonitors();
        EXPECT_FALSE(ok);
        const void* list = c.modes ? static_cast<const void*>(Device::_displayModes) : Device::_monitors;
        EXPECT_EQ(list != nullptr, c.listKept);

        const std::string head = c.modes ? "...EnumDisplayModes( ): " : "...DirectDrawEnumerateEx( ): ";
        std::vector<std::string> expected = {progress(head), failed()};
        // The context names the pass that failed, such as EnumDisplayModes(2) for filling the mode
        // list. A refused memory request has no DirectDraw code, so it ends with the failed line
        // and no report.
        if (c.failing) {
            const std::string context =
                std::string(c.modes ? "EnumDisplayModes(" : "DirectDrawEnumerateEx(") +
                std::to_string(c.failing) + ")";
            expected.push_back(report("DDERR_GENERIC", context, kGenericText));
        }
        EXPECT_EQ(capturedLog(), expected);

        // Frees a kept list, then lifts the refusal and the scripted failure, either of which
        // would otherwise reach the set-up of the next case.
        gfxDirectDraw7::s_terminate();
        gfxHostMemory()->refuseRequest(0);
        softdd::clearScripts();
    }
}

TEST_F(EnumerationTest, MonitorIdChoosesTheDeviceAndAnythingElseTheDefault) {
    struct Case {
        bool listed;
        uint32_t index;
        int device;
    };
    // Index 3 is one past the end and 0xFFFFFFFF the largest value there is; both fall back to
    // device 0. The last case asks for index 1 with no list to look it up in.
    const Case cases[] = {{true, 0, 0}, {true, 1, 1},          {true, 2, 2},
                          {true, 3, 0}, {true, 0xFFFFFFFF, 0}, {false, 1, 0}};
    softdd::configureDevices(threeDevices());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "listed " << c.listed << ", index " << c.index);
        // The s_terminate at the end of each round frees the list, so skipping this call leaves
        // the last case without one.
        if (c.listed) {
            ASSERT_TRUE(gfxDirectDraw7::s_enumMonitors());
        }
        gfxHostLog::clearCapture();
        ASSERT_TRUE(gfxDirectDraw7::s_createDirectDraw7(c.index));
        EXPECT_EQ(softdd::deviceOf(Device::_ddraw), c.device);
        EXPECT_EQ(Device::_driverCaps.dwSize, 380u);
        EXPECT_EQ(Device::_helCaps.dwSize, 380u);
        EXPECT_EQ(capturedLog(), (std::vector<std::string>{progress("...DirectDrawCreateEx(): "), success(),
                                                           progress("...GetCaps(): "), success()}));
        gfxDirectDraw7::s_terminate();
    }
}

TEST_F(EnumerationTest, CreationAndCapabilityFailuresAreReported) {
    ASSERT_TRUE(gfxDirectDraw7::s_enumMonitors());
    // A refusal, and DD_OK without a device, which counts as a failure of its own.
    for (HRESULT answer : {DDERR_GENERIC, DD_OK}) {
        // A DD_OK that brings no device must not pass as success: it is handled as DDERR_GENERIC,
        // so both rounds expect the same log.
        softdd::scriptResult(Method::DirectDrawCreateEx, answer);
        gfxHostLog::clearCapture();
        EXPECT_FALSE(gfxDirectDraw7::s_createDirectDraw7(0));
        EXPECT_EQ(Device::_ddraw, nullptr);
        EXPECT_EQ(capturedLog(),
                  (std::vector<std::string>{progress("...DirectDrawCreateEx(): "), failed(),
                                            report("DDERR_GENERIC", "s_createDirectDraw7()", kGenericText)}));
    }

    // A device whose capabilities cannot be read stays until it is released.
    softdd::scriptResult(Method::GetCaps, DDERR_GENERIC);
    gfxHostLog::clearCapture();
    EXPECT_FALSE(gfxDirectDraw7::s_createDirectDraw7(0));
    // Creation itself worked, so the pointer is set although the call returned false; the
    // s_terminate in TearDown releases it.
    EXPECT_NE(Device::_ddraw, nullptr);
    EXPECT_EQ(capturedLog(), (std::vector<std::string>{
                                 progress("...DirectDrawCreateEx(): "), success(), progress("...GetCaps(): "),
                                 failed(), report("DDERR_GENERIC", "s_getCaps()", kGenericText)}));
}

TEST_F(EnumerationTest, ModesAreListedOncePerRefreshRateInOrder) {
    DeviceConfig device;
    device.description = "Primary Display Driver";
    device.name = "display";
    device.modes = {
        {800, 600, 16, 60}, {800, 600, 16, 75}, {800, 600, 16, 85}, {1024, 768, 32, 60}, {640, 480, 24, 60}};
    softdd::configureDevices({device});
    ASSERT_TRUE(gfxDirectDraw7::s_enumMonitors());
    ASSERT_TRUE(gfxDirectDraw7::s_createDirectDraw7(0));
    gfxHostLog::clearCapture();
    softdd::clearJournal();
    ASSERT_TRUE(gfxDirectDraw7::s_enumDisplayModes());
    EXPECT_EQ(capturedLog(), (std::vector<std::string>{progress("...EnumDisplayModes( ): "), success()}));
    for (const auto& entry : softdd::journal())
        if (entry.method == Method::EnumDisplayModes) {
            // Without this flag DirectDraw does not tell refresh rates apart, and 800x600x16 at
            // 60, 75 and 85 would come as one mode, giving 3 entries instead of 5.
            EXPECT_EQ(entry.flags, DDEDM_REFRESHRATES);
        }

    // The rows keep the configured order, with 640x480 last although it is the smallest, so a
    // sorted list would fail.
    const uint32_t expected[][3] = {
        {800, 600, 16}, {800, 600, 16}, {800, 600, 16}, {1024, 768, 32}, {640, 480, 24}};
    ASSERT_EQ(Device::_displayModeCount, 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(Device::_displayModes[i].width, expected[i][0]);
        EXPECT_EQ(Device::_displayModes[i].height, expected[i][1]);
        EXPECT_EQ(Device::_displayModes[i].bpp, expected[i][2]);
    }

    gfxHostLog::clearCapture();
    EXPECT_TRUE(gfxDirectDraw7::s_testMode(800, 600, 16));
    EXPECT_TRUE(gfxDirectDraw7::s_testMode(640, 480, 24));
    EXPECT_TRUE(capturedLog().empty());
    // The first has a listed size at an unlisted depth, the second a listed mode with its sides
    // swapped, so all three values must match in place.
    EXPECT_FALSE(gfxDirectDraw7::s_testMode(800, 600, 32));
    EXPECT_FALSE(gfxDirectDraw7::s_testMode(600, 800, 16));
    EXPECT_EQ(capturedLog(), (std::vector<std::string>{progress("...Mode: 800x600x32: ^CFF0000Failed^c\f"),
                                                       progress("...Mode: 600x800x16: ^CFF0000Failed^c\f")}));
}

TEST_F(EnumerationTest, EmptyModeListFindsNothing) {
    DeviceConfig device;
    device.description = "Primary Display Driver";
    softdd::configureDevices({device});
    ASSERT_TRUE(gfxDirectDraw7::s_enumMonitors());
    ASSERT_TRUE(gfxDirectDraw7::s_createDirectDraw7(0));
    // Finding no modes is still a successful enumeration; only the mode test then says no.
    ASSERT_TRUE(gfxDirectDraw7::s_enumDisplayModes());
    EXPECT_EQ(Device::_displayModeCount, 0u);
    gfxHostLog::clearCapture();
    EXPECT_FALSE(gfxDirectDraw7::s_testMode(800, 600, 16));
    EXPECT_EQ(capturedLog(), std::vector<std::string>{progress("...Mode: 800x600x16: ^CFF0000Failed^c\f")});
}

TEST_F(EnumerationTest, ModesWithoutADeviceGiveFalseSilently) {
    // A stale count shows that the call resets it even when it gives up for want of a device; left
    // at 7 it would promise entries that do not exist.
    Device::_displayModeCount = 7;
    EXPECT_FALSE(gfxDirectDraw7::s_enumDisplayModes());
    EXPECT_EQ(Device::_displayModeCount, 0u);
    EXPECT_TRUE(capturedLog().empty());
}

TEST_F(EnumerationTest, ReferenceCountIsReadWithoutChangingIt) {
    createDevice();
    Device::_ddraw->AddRef();
    const ULONG before = softdd::refCount(Device::_ddraw);
    EXPECT_EQ(gfxDirectDraw7::s_getCount(Device::_ddraw), static_cast<int32_t>(before));
    EXPECT_EQ(softdd::refCount(Device::_ddraw), before);
    Device::_ddraw->Release();
}

} // namespace
