// The fault and allocation sweeps over the reliability scenario: every stand-in call, and every
// memory request, of a clean run is made to fail in a run of its own. Every run must end without a
// crash or sanitizer report, with the failure in the log where the system reports it, no stand-in
// object alive and no memory block outstanding.
//
// Both sweeps are whole (about half a minute under the sanitizers); GFX_SWEEP=reduced makes the
// fault sweep take only the first and last calls and every 7th between, for a quick look.
#include "scenario.h"

#include "gfxTestHost.h"
#include "host/MemoryMgr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

using softdd::JournalEntry;
using softdd::Method;

bool reducedSweep() {
    const char* mode = std::getenv("GFX_SWEEP");
    return mode && std::strcmp(mode, "reduced") == 0;
}

// The calls of a reduced sweep: the first and last few and every 7th between.
bool swept(uint64_t k, uint64_t n) {
    return !reducedSweep() || k <= 5 || k + 5 > n || k % 7 == 0;
}

bool isSurfaceMethod(Method m) {
    switch (m) {
    case Method::Blt:
    case Method::BltFast:
    case Method::Flip:
    case Method::Lock:
    case Method::Unlock:
    case Method::Restore:
    case Method::GetAttachedSurface:
    case Method::GetSurfaceDesc:
    case Method::SetClipper:
        return true;
    default:
        return false;
    }
}

bool isRepeatedBlit(Method m) {
    return m == Method::Blt || m == Method::BltFast || m == Method::Flip;
}

enum class Expect {
    Reported, // a level-2 "DirectDraw: <code name>:" line
    Absorbed, // the system goes on without reporting it
    Repeated, // the call is repeated until it succeeds: the run ends as the clean run did
};

const char* expectName(Expect e) {
    return e == Expect::Reported ? "reported" : e == Expect::Absorbed ? "absorbed" : "repeated";
}

// The most recent Lock before `index`, or null.
const JournalEntry* lastLock(const std::vector<JournalEntry>& journal, size_t index) {
    for (size_t i = index; i-- > 0;)
        if (journal[i].method == Method::Lock) return &journal[i];
    return nullptr;
}

// What the system does with a failure of the journal's call `index`:
// - the Win32 calls and the settings calls answer no DirectDraw code: their failures are absorbed
//   (a refused setting reads its default, a refused write leaves the file as it was);
// - Blt, BltFast and Flip repeat at once while DirectDraw is still drawing, and restore their
//   surface when it is lost (Restore succeeds: the frame goes on without a report);
// - Unlock is looked at only by loading (the Unlock after load's Lock, flagged DDLOCK_NOSYSLOCK);
// - GetSurfaceDesc is looked at by the pixel-format analysis (right after the back buffer's
//   creation, or the clipper's attachment) and by attachAlpha (on the surface load just filled);
//   the target's description in setTarget is not looked at;
// - every other DirectDraw call is reported.
Expect expectationFor(const std::vector<JournalEntry>& journal, size_t index, HRESULT code) {
    const JournalEntry& call = journal[index];
    const Method m = call.method;
    switch (m) {
    case Method::AddRef:
    case Method::Release: // cannot be made to fail: the injection is consumed
    case Method::ShowWindow:
    case Method::GetClientRect:
    case Method::ClientToScreen:
    case Method::GetPrivateProfileIntA:
    case Method::WritePrivateProfileStringA:
        return Expect::Absorbed;
    default:
        break;
    }
    if (isRepeatedBlit(m)) {
        if (code == DDERR_WASSTILLDRAWING) return Expect::Repeated;
        if (code == DDERR_SURFACELOST) return Expect::Absorbed;
        return Expect::Reported;
    }
    const JournalEntry* lock = lastLock(journal, index);
    const bool afterLoadLock =
        lock && lock->object == call.object && lock->flags == (DDLOCK_WAIT | DDLOCK_NOSYSLOCK);
    if (m == Method::Unlock) return afterLoadLock ? Expect::Reported : Expect::Absorbed;
    if (m == Method::GetSurfaceDesc) {
        const JournalEntry* previous = index > 0 ? &journal[index - 1] : nullptr;
        const bool pixelFormat =
            previous && (previous->method == Method::SetClipper ||
                         (previous->method == Method::CreateSurface && previous->other == call.object));
        return pixelFormat || afterLoadLock ? Expect::Reported : Expect::Absorbed;
    }
    return Expect::Reported;
}

std::string levelTwoLines(const ScenarioOutcome& o) {
    std::string text;
    for (const qoLogger::Entry_s& e : o.log)
        if (e.level == 2) text += "    " + qoLogger::stripMarkup(e.text) + "\n";
    return text;
}

// What every run must end with, whatever failed.
std::string cleanEnd(const ScenarioOutcome& o) {
    std::ostringstream why;
    if (o.live.directDraw || o.live.surfaces || o.live.clippers)
        why << "alive after shutdown: " << o.live.directDraw << " DirectDraw, " << o.live.surfaces
            << " surfaces, " << o.live.clippers << " clippers; ";
    if (o.outstandingBlocks) why << o.outstandingBlocks << " memory blocks outstanding; ";
    if (o.wrongFrees) why << o.wrongFrees << " frees in the wrong category; ";
    return why.str();
}

class Sweep : public gfxTestHost {
protected:
    void SetUp() override {
        gfxTestHost::SetUp();
        scenario = std::make_unique<Scenario>(tempDir());
        clean = scenario->run([](MemoryMgr&) {}, true);
        ASSERT_TRUE(clean.started) << plainLogText();
        ASSERT_EQ(cleanEnd(clean), "");
        ASSERT_EQ(levelTwoLines(clean), "") << "the clean run reports failures";
        ASSERT_EQ(clean.presented, 5 * Scenario::kFramesPerPhase)
            << "every frame of the clean run is presented";
        ASSERT_EQ(clean.journal.size(), clean.calls);
    }

    std::unique_ptr<Scenario> scenario;
    ScenarioOutcome clean;
};

TEST_F(Sweep, CleanRunTouchesEveryPath) {
    // The sweeps are only as good as the paths the clean run takes.
    for (Method m : {Method::DirectDrawEnumerateExA,
                     Method::DirectDrawCreateEx,
                     Method::GetCaps,
                     Method::EnumDisplayModes,
                     Method::SetCooperativeLevel,
                     Method::SetDisplayMode,
                     Method::CreateSurface,
                     Method::CreateClipper,
                     Method::SetHWnd,
                     Method::SetClipper,
                     Method::GetAttachedSurface,
                     Method::GetSurfaceDesc,
                     Method::Blt,
                     Method::BltFast,
                     Method::Flip,
                     Method::Lock,
                     Method::Unlock,
                     Method::ShowWindow,
                     Method::GetClientRect,
                     Method::ClientToScreen,
                     Method::GetPrivateProfileIntA,
                     Method::WritePrivateProfileStringA}) {
        size_t count = 0;
        for (const JournalEntry& e : clean.journal)
            count += e.method == m;
        EXPECT_GT(count, 0u) << softdd::methodName(m);
    }
    // Both depths were drawn on: a full-screen mode was set at 16 bits, the outside change reached
    // the renderer and was followed by a rebuild.
    bool fullscreen16 = false;
    for (const JournalEntry& e : clean.journal)
        fullscreen16 |=
            e.method == Method::SetDisplayMode && e.args[0] == Scenario::kWindowWidth && e.args[2] == 16;
    EXPECT_TRUE(fullscreen16);
    int followed = 0;
    for (const qoLogger::Entry_s& e : clean.log)
        followed += e.text.find("ExternalDisplayChanged(") != std::string::npos;
    EXPECT_EQ(followed, 2);
    // Bitmaps drew at every depth: 32 bits windowed, 16 in full screen (before and after the outside
    // change), 32 windowed again, then 24 after the outside change.
    std::vector<int> phases;
    for (int depth : clean.depths)
        if (phases.empty() || phases.back() != depth) phases.push_back(depth);
    EXPECT_EQ(phases, (std::vector<int>{32, 16, 32, 24}));
    EXPECT_EQ(clean.depths.size(), 5u * Scenario::kFramesPerPhase);
}

TEST_F(Sweep, EveryCallFails) {
    const uint64_t n = clean.calls;
    uint64_t sweptCalls = 0, survived = 0, runs = 0;
    uint64_t byExpectation[3] = {0, 0, 0};
    for (uint64_t k = 1; k <= n; ++k) {
        if (!swept(k, n)) continue;
        ++sweptCalls;
        const JournalEntry& call = clean.journal[k - 1];
        std::vector<HRESULT> codes = {DDERR_GENERIC};
        if (isSurfaceMethod(call.method)) codes.push_back(DDERR_SURFACELOST);
        if (isRepeatedBlit(call.method)) codes.push_back(DDERR_WASSTILLDRAWING);

        bool ok = true;
        for (HRESULT code : codes) {
            ++runs;
            const Expect expect = expectationFor(clean.journal, k - 1, code);
            ++byExpectation[static_cast<int>(expect)];
            // Still drawing three times in a row: the call and its first two repeats.
            const int repeats = expect == Expect::Repeated ? 3 : 1;
            const ScenarioOutcome o = scenario->run([&](MemoryMgr&) {
                for (int r = 0; r < repeats; ++r)
                    softdd::failCall(k + r, code);
            });
            std::string why = cleanEnd(o);
            const bool reported = reportsDirectDrawError(o.log, injectedCodeName(code));
            if (expect == Expect::Reported && !reported) why += "not reported; ";
            if (expect != Expect::Reported && reported) why += "reported, though the system goes on; ";
            if (expect == Expect::Repeated) {
                if (o.calls != n + 3)
                    why += "not repeated as often as still drawing (" + std::to_string(o.calls) + " calls); ";
                if (o.presented != clean.presented || !levelTwoLines(o).empty())
                    why += "the run did not end as the clean one; ";
            }
            if (why.empty()) continue;
            ok = false;
            ADD_FAILURE() << "call " << k << " of " << n << " (" << softdd::methodName(call.method)
                          << ") failing with " << injectedCodeName(code) << ", expected "
                          << expectName(expect) << ": " << why << "\n  level-2 lines:\n"
                          << levelTwoLines(o);
        }
        survived += ok;
    }
    std::printf("faults: %llu calls in the scenario, %llu swept%s, %llu runs\n", (unsigned long long)n,
                (unsigned long long)sweptCalls, reducedSweep() ? " (GFX_SWEEP=reduced)" : "",
                (unsigned long long)runs);
    std::printf("faults: %llu runs reported the failure, %llu absorbed it, %llu repeated the call\n",
                (unsigned long long)byExpectation[0], (unsigned long long)byExpectation[1],
                (unsigned long long)byExpectation[2]);
    std::printf("faults: survived %llu of %llu\n", (unsigned long long)survived,
                (unsigned long long)sweptCalls);
}

// The message the system names for a refused request of each category. Category 2 holds the
// renderer and its wrapper, the device and mode lists and the bitmap objects; 1 the alpha layers;
// 3 the host's image pixels.
bool refusalNamed(const ScenarioOutcome& o) {
    const auto has = [&](int level, const char* text) {
        for (const qoLogger::Entry_s& e : o.log)
            if (e.level == level && e.text.find(text) != std::string::npos) return true;
        return false;
    };
    // A list's "Failed!" completes the progress line of its enumeration directly.
    const auto listFailed = [&] {
        for (size_t i = 1; i < o.log.size(); ++i)
            if (o.log[i].level == 0 && o.log[i].text == "^CFF0000Failed!^c\f" &&
                (o.log[i - 1].text == "...DirectDrawEnumerateEx( ): " ||
                 o.log[i - 1].text == "...EnumDisplayModes( ): "))
                return true;
        return false;
    };
    const bool factory = has(2, "gfxBitmapFactory^c: cannot");
    switch (o.refusedCategory) {
    case 1:
        return has(2, "Failed to allocate alpha layer for ");
    case 2:
        return has(2, "Failed to create renderer: ^CFFFF00gfxRendererDD7^c\f") ||
               has(2, "Failed to create graphics subsystem: ^CFFFF00gfxSubsystem^c\f") || listFailed() ||
               factory;
    case 3:
        return factory;
    default:
        return false;
    }
}

TEST_F(Sweep, EveryMemoryRequestIsRefused) {
    const uint64_t n = clean.memoryRequests;
    ASSERT_GT(n, 0u);
    uint64_t survived = 0;
    std::vector<int> perCategory(MemoryMgr::kCategoryCount, 0);
    for (uint64_t k = 1; k <= n; ++k) {
        const ScenarioOutcome o = scenario->run([k](MemoryMgr& memory) { memory.refuseRequest(k); });
        if (o.refusedCategory >= 0) ++perCategory[o.refusedCategory];
        std::string why = cleanEnd(o);
        if (o.refusedCategory < 0)
            why += "no request refused; ";
        else if (!refusalNamed(o))
            why += "refusal in category " + std::to_string(o.refusedCategory) + " not named; ";
        if (why.empty()) {
            ++survived;
            continue;
        }
        ADD_FAILURE() << "memory request " << k << " of " << n << " refused: " << why
                      << "\n  level-2 lines:\n"
                      << levelTwoLines(o);
    }
    std::string categories;
    for (int c = 0; c < MemoryMgr::kCategoryCount; ++c)
        if (perCategory[c])
            categories += (categories.empty() ? " " : ", ") + std::to_string(perCategory[c]) +
                          " in category " + std::to_string(c);
    std::printf("allocations: %llu requests in the scenario:%s\n", (unsigned long long)n, categories.c_str());
    std::printf("allocations: survived %llu of %llu\n", (unsigned long long)survived, (unsigned long long)n);
}

} // namespace
