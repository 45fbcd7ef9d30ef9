// The reference host's recovery (the demo's and the sweeps' host) against a renderer that refuses
// each of its steps once, or for good: every refusal is met as the host promises, and nothing the
// host wants stays lost once the renderer answers again.
#include "gfxTestHost.h"

#include "../engine/engineFakes.h"
#include "engine/gfxHostRecovery.h"

#include <unistd.h>

#include <filesystem>
#include <memory>

namespace {

// A renderer whose answers the test scripts: each step refuses the given number of times first.
class ScriptedRenderer : public FakeRenderer {
public:
    int initializeRefusals = 0, switchRefusals = 0, rebuildRefusals = 0, bitmapRefusals = 0;
    int initializeCalls = 0, shutdownCalls = 0, switchCalls = 0, followCalls = 0;
    bool changePending = false;

    int initialize(gfxPreferences*, HWND) override {
        ++initializeCalls;
        return refused(initializeRefusals) ? 0 : 1;
    }
    int shutdown() override {
        ++shutdownCalls;
        return 1;
    }
    int setFullscreen(HWND, gfxBitmapFactory* factory) override {
        ++switchCalls;
        if (factory) factory->resetBitmaps();
        return refused(switchRefusals) ? 0 : 1;
    }
    // Like the plug-in: a rebuild that failed stays recorded for the next call.
    bool extDisplayChanged(gfxBitmapFactory* factory) override {
        if (!changePending) return false;
        ++followCalls;
        if (factory) factory->resetBitmaps();
        changePending = refused(rebuildRefusals);
        return true;
    }
    gfxBitmap* createBitmap() override { return refused(bitmapRefusals) ? nullptr : new FakeBitmap(depth); }

private:
    static bool refused(int& count) {
        if (count <= 0) return false;
        --count;
        return true;
    }
};

class HostRecovery : public gfxTestHost {
protected:
    void SetUp() override {
        gfxTestHost::SetUp();
        host = std::make_unique<gfxHostRecovery>(renderer, window(), *preferences());
    }
    void TearDown() override {
        host.reset();
        EXPECT_EQ(FakeBitmap::live, 0);
        gfxTestHost::TearDown();
    }
    void wantBlanks() {
        for (const char* name : {"a", "b", "c"}) {
            gfxHostRecovery::Wanted wanted;
            wanted.name = name;
            wanted.width = wanted.height = 8;
            host->want(wanted);
        }
    }

    ScriptedRenderer renderer;
    std::unique_ptr<gfxHostRecovery> host;
};

TEST_F(HostRecovery, ARefusedStartUpIsTriedOnceMoreAfterAShutdown) {
    renderer.initializeRefusals = 1;
    ASSERT_TRUE(host->start(1)) << host->error();
    EXPECT_EQ(renderer.initializeCalls, 2);
    EXPECT_EQ(renderer.shutdownCalls, 1) << "what the first try made goes before the second";
    EXPECT_EQ(readSetting("Fullscreen"), 1);
    EXPECT_TRUE(host->inFullscreen());

    renderer.initializeRefusals = 2;
    EXPECT_FALSE(host->start(0));
    EXPECT_NE(host->error().find("initialize returned 0"), std::string::npos) << host->error();
    EXPECT_EQ(renderer.initializeCalls, 4);
}

TEST_F(HostRecovery, ARefusedSwitchIsTriedOnceMoreAndTheBitmapsAreMadeAnewEitherWay) {
    ASSERT_TRUE(host->start(0));
    wantBlanks();
    ASSERT_TRUE(host->complete());
    const struct {
        const char* name;
        int refusals;
        bool switched;
    } cases[] = {{"refused once", 1, true}, {"refused for good", 2, false}};
    bool fullscreen = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gfxBitmap* before = host->find("a");
        renderer.switchCalls = 0;
        renderer.switchRefusals = c.refusals;
        EXPECT_EQ(host->switchTo(!fullscreen), c.switched);
        EXPECT_EQ(renderer.switchCalls, 2);
        if (c.switched) fullscreen = !fullscreen;
        EXPECT_EQ(host->inFullscreen(), fullscreen);
        EXPECT_EQ(readSetting("Fullscreen"), fullscreen ? 1 : 0)
            << "after a refusal for good the setting names the mode in force";
        EXPECT_TRUE(host->complete());
        EXPECT_NE(host->find("a"), before) << "the bitmaps were not made anew";
        if (!c.switched) {
            EXPECT_NE(host->error().find("setFullscreen refused"), std::string::npos);
        }
    }
}

TEST_F(HostRecovery, BitmapsThatCouldNotBeMadeAreMadeAgainAtTheNextFrame) {
    ASSERT_TRUE(host->start(0));
    // The first making of one bitmap refused.
    renderer.bitmapRefusals = 1;
    wantBlanks();
    EXPECT_EQ(host->missing(), std::vector<std::string>{"a"});
    host->prepareFrame();
    EXPECT_TRUE(host->complete());

    // A recreation after a switch that loses one: back at the next frame.
    renderer.bitmapRefusals = 1;
    ASSERT_TRUE(host->switchTo(true));
    EXPECT_FALSE(host->complete());
    host->prepareFrame();
    EXPECT_TRUE(host->complete());

    // The restoration refused too: tried again at every frame until it succeeds. The recreation
    // loses all three, the first restoration one of them again.
    renderer.bitmapRefusals = 4;
    ASSERT_TRUE(host->switchTo(false));
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_FALSE(host->complete()) << frame;
        host->prepareFrame();
    }
    EXPECT_TRUE(host->complete());
}

TEST_F(HostRecovery, ARebuildThatFailedIsAskedForOnceMoreAtOnce) {
    ASSERT_TRUE(host->start(0));
    wantBlanks();
    renderer.changePending = true;
    renderer.rebuildRefusals = 1;
    EXPECT_TRUE(host->prepareFrame());
    EXPECT_EQ(renderer.followCalls, 2);
    EXPECT_FALSE(renderer.changePending);
    EXPECT_TRUE(host->complete());
    EXPECT_FALSE(host->prepareFrame()) << "nothing recorded: nothing followed";
    EXPECT_EQ(renderer.followCalls, 2);
}

TEST_F(HostRecovery, ASubsystemRefusedOnceIsAskedForAgain) {
    static int refusals;
    refusals = 1;
    gfxSubsystem* subsystem = gfxHostRecovery::createSubsystem(+[]() -> gfxSubsystem* {
        if (refusals-- > 0) return nullptr;
        return new gfxSubsystem(new FakeRenderer());
    });
    ASSERT_NE(subsystem, nullptr);
    delete subsystem;
    refusals = 2;
    EXPECT_EQ(gfxHostRecovery::createSubsystem(+[]() -> gfxSubsystem* {
                  if (refusals-- > 0) return nullptr;
                  return new gfxSubsystem(new FakeRenderer());
              }),
              nullptr);
}

// The settings lock: a planted link fails start-up and the switch with the reason and calls the
// renderer not at all; a display change is still followed.
TEST_F(HostRecovery, APlantedSettingsLockStopsTheStepsThatNeedItWithTheReason) {
    ASSERT_TRUE(host->start(0));
    const std::string lock = tempPath(".settings.ini.lock");
    std::filesystem::remove(lock);
    ASSERT_EQ(symlink(tempPath("elsewhere").c_str(), lock.c_str()), 0);
    renderer.initializeCalls = 0;
    EXPECT_FALSE(host->start(1));
    EXPECT_NE(host->error().find("symbolic link"), std::string::npos) << host->error();
    EXPECT_EQ(renderer.initializeCalls, 0);
    EXPECT_EQ(readSetting("Fullscreen"), 0);
    EXPECT_FALSE(host->switchTo(true));
    EXPECT_EQ(renderer.switchCalls, 0);
    renderer.changePending = true;
    EXPECT_TRUE(host->prepareFrame());
    EXPECT_FALSE(std::filesystem::exists(tempPath("elsewhere")));
}

} // namespace
