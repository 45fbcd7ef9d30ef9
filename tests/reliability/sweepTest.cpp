// The fault and allocation sweeps over the reliability scenario: every stand-in call, and every
// memory request, of a clean run is made to fail in a run of its own. Every run must end without a
// crash or sanitizer report, with the failure in the log where the system reports it, no stand-in
// object alive and no memory block outstanding; and it must recover: from the second frame after
// the fault on (or after the host's retry) every frame is presented and shows the clean run's
// picture, no bitmap is lost, no step that failed answered success, and the settings file ends as
// the clean run's; a run the platform keeps from recovering is listed with the reason. A dead
// driver (every DirectDraw call failing from one on, or still drawing for ever) must end with
// nothing alive or outstanding and with failures the host hears of, not a hang.
//
// The sweeps are whole on demand (scripts/fault-sweep); GFX_SWEEP=reduced (CTest) takes only the
// first and last calls and every 7th between (every 13th for the dead driver), and every 5th
// memory request.
#include "scenario.h"
#include "engine/gfxHostLog.h"

#include "gfxTestHost.h"
#include "deviceState.h"
#include "engine/gfxHostMemory.h"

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

// GFX_SWEEP_ONLY=k reruns the runs of one call (or request) alone, with the whole log of a failure.
uint64_t onlyRun() {
    const char* only = std::getenv("GFX_SWEEP_ONLY");
    return only ? std::strtoull(only, nullptr, 10) : 0;
}

// The calls (requests) of a reduced sweep: the first and last few and every `stride`-th between.
bool swept(uint64_t k, uint64_t n, uint64_t stride = 7) {
    if (onlyRun()) return k == onlyRun();
    return !reducedSweep() || k <= 5 || k + 5 > n || k % stride == 0;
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
// - a refused Unlock is reported (and tried again, so that the surface does not stay locked);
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
    if (m == Method::GetSurfaceDesc) {
        const JournalEntry* previous = index > 0 ? &journal[index - 1] : nullptr;
        const bool pixelFormat =
            previous && (previous->method == Method::SetClipper ||
                         (previous->method == Method::CreateSurface && previous->other == call.object));
        return pixelFormat || afterLoadLock ? Expect::Reported : Expect::Absorbed;
    }
    return Expect::Reported;
}

// The level-2 lines of a run; every line when one run is rerun alone.
std::string levelTwoLines(const ScenarioOutcome& o, bool everyLine = false) {
    std::string text;
    for (const gfxHostLog::Entry& e : o.log)
        if (e.level == 2 || everyLine) text += "    " + gfxHostLog::stripMarkup(e.text) + "\n";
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

// Where a fault struck: the absolute number of the failing stand-in call or memory request.
struct FaultPoint {
    uint64_t at;
    bool request;
    uint64_t of(const ScenarioClock& clock) const { return request ? clock.requests : clock.calls; }
    bool within(const ScenarioClock& begin, const ScenarioClock& end) const {
        return of(begin) < at && at <= of(end);
    }
};

// The index of the frame the fault struck in, or of the last frame before it; -1 before the first.
int faultFrame(const ScenarioOutcome& o, const FaultPoint& fault) {
    int frame = -1;
    for (size_t i = 0; i < o.frames.size(); ++i) {
        if (fault.of(o.frames[i].begin) >= fault.at) break;
        frame = static_cast<int>(i);
    }
    return frame;
}

std::string frameName(size_t index) {
    return "frame " + std::to_string(index % Scenario::kFramesPerPhase + 1) + " of phase " +
           std::to_string(index / Scenario::kFramesPerPhase + 1);
}

bool sameFrame(const ScenarioFrame& a, const ScenarioFrame& b) {
    return a.presented == b.presented && a.picture == b.picture;
}

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n') c = '|';
    return text;
}

// Why the run did not recover from the fault; empty when it did: the picture is the clean run's
// again within two frames after the fault, nothing is lost, no failed step answered success and
// the settings file ends as the clean run's.
std::string recoveryFailures(const ScenarioOutcome& clean, const ScenarioOutcome& o,
                             const FaultPoint& fault) {
    if (!o.started) return "never started; ";
    std::ostringstream why;
    if (o.frames.size() != clean.frames.size()) {
        why << o.frames.size() << " frames played, the clean run " << clean.frames.size() << "; ";
        return why.str();
    }
    const int struck = faultFrame(o, fault);
    const size_t firstChecked = static_cast<size_t>(struck + 2);
    for (size_t i = firstChecked; i < o.frames.size(); ++i) {
        if (sameFrame(o.frames[i], clean.frames[i])) continue;
        int presented = 0, cleanPresented = 0;
        for (size_t f = static_cast<size_t>(struck + 1); f < o.frames.size(); ++f) {
            presented += o.frames[f].presented;
            cleanPresented += clean.frames[f].presented;
        }
        why << (o.frames[i].presented ? "another picture" : "nothing presented") << " from " << frameName(i)
            << " (" << presented << " of " << cleanPresented << " frames presented after the fault";
        std::string phases;
        for (size_t last = Scenario::kFramesPerPhase - 1; last < o.frames.size();
             last += Scenario::kFramesPerPhase)
            if (last >= firstChecked && !sameFrame(o.frames[last], clean.frames[last]))
                phases += (phases.empty() ? "" : ", ") + std::to_string(last / Scenario::kFramesPerPhase + 1);
        if (!phases.empty()) why << "; phases ending on another picture: " << phases;
        why << "); ";
        break;
    }
    for (const std::string& lost : o.lost)
        why << "lost: " << lost << "; ";
    for (const ScenarioStep& step : o.steps) {
        if (!step.succeeded || !fault.within(step.begin, step.end)) continue;
        if (step.nextFrame < o.frames.size() &&
            !sameFrame(o.frames[step.nextFrame], clean.frames[step.nextFrame]))
            why << "\"" << step.name << "\" answered success, and " << frameName(step.nextFrame) << " is "
                << (o.frames[step.nextFrame].presented ? "another picture" : "not presented") << "; ";
    }
    if (o.settings != clean.settings)
        why << "settings file differs: \"" << oneLine(o.settings) << "\" (clean: \""
            << oneLine(clean.settings) << "\"); ";
    return why.str();
}

// Failures after which the platform leaves the system no way to recover fully. A refused
// GetPrivateProfileIntA answers the key's default as if the file held it, so a refused read is a
// setting of that value as far as anyone can tell, and the mode policy acts on it: the picture
// comes back, but what the policy writes afterwards may follow the other path.
bool platformForbidsRecovery(Method m, const std::string& recovery) {
    return m == Method::GetPrivateProfileIntA && recovery.rfind("settings file differs", 0) == 0;
}
const char* platformReason(Method) {
    return "a refused read answers the setting's default, which cannot be told from the setting";
}

// One line of the table of runs that did not recover.
struct Unrecovered {
    std::string fault; // the call or request and how it failed
    std::string why;
};

void printTable(const char* title, const std::vector<Unrecovered>& rows) {
    if (rows.empty()) return;
    std::printf("not recovered: %s\n", title);
    for (const Unrecovered& row : rows)
        std::printf("not recovered:   %-44s %s\n", row.fault.c_str(), row.why.c_str());
}

class Sweep : public gfxTestHost {
protected:
    void SetUp() override {
        gfxTestHost::SetUp();
        scenario = std::make_unique<Scenario>(tempDir());
        clean = scenario->run([](gfxHostMemoryMgr&) {}, true);
        ASSERT_TRUE(clean.started) << plainLogText();
        ASSERT_EQ(cleanEnd(clean), "");
        ASSERT_EQ(levelTwoLines(clean), "") << "the clean run reports failures";
        ASSERT_EQ(clean.presented, Scenario::kPhases * Scenario::kFramesPerPhase)
            << "every frame of the clean run is presented";
        ASSERT_TRUE(clean.lost.empty());
        for (const ScenarioStep& step : clean.steps)
            ASSERT_TRUE(step.succeeded) << step.name;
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
    for (const gfxHostLog::Entry& e : clean.log)
        followed += e.text.find("ExternalDisplayChanged(") != std::string::npos;
    EXPECT_EQ(followed, 2);
    // Bitmaps drew at every depth: 32 bits windowed, 16 in full screen (before and after the outside
    // change), 32 windowed again, then 24 after the outside change.
    std::vector<int> phases;
    for (int depth : clean.depths)
        if (phases.empty() || phases.back() != depth) phases.push_back(depth);
    EXPECT_EQ(phases, (std::vector<int>{32, 16, 32, 24}));
    EXPECT_EQ(clean.depths.size(), static_cast<size_t>(Scenario::kPhases * Scenario::kFramesPerPhase));
    // The comparison with the clean run means something only when the clean run is the same each
    // time and its frames differ from one another.
    const ScenarioOutcome again = scenario->run([](gfxHostMemoryMgr&) {});
    ASSERT_EQ(again.frames.size(), clean.frames.size());
    for (size_t i = 0; i < clean.frames.size(); ++i)
        EXPECT_TRUE(sameFrame(again.frames[i], clean.frames[i])) << frameName(i);
    EXPECT_EQ(again.settings, clean.settings);
    for (size_t i = 1; i < clean.frames.size(); ++i)
        EXPECT_NE(clean.frames[i].picture, clean.frames[i - 1].picture) << frameName(i);
}

TEST_F(Sweep, EveryCallFails) {
    const uint64_t n = clean.calls;
    uint64_t failable = 0, recovered = 0, runs = 0;
    uint64_t byExpectation[3] = {0, 0, 0};
    std::vector<Unrecovered> table;
    for (uint64_t k = 1; k <= n; ++k) {
        const JournalEntry& call = clean.journal[k - 1];
        // AddRef and Release have no failure to inject.
        if (call.method == Method::AddRef || call.method == Method::Release) continue;
        if (!swept(k, n)) continue;
        ++failable;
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
            const ScenarioOutcome o = scenario->run([&](gfxHostMemoryMgr&) {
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
            const std::string recovery = recoveryFailures(clean, o, {k, false});
            const bool forced = why.empty() && platformForbidsRecovery(call.method, recovery);
            why += recovery;
            if (why.empty()) continue;
            ok = false;
            const std::string fault = "call " + std::to_string(k) + " " + softdd::methodName(call.method) +
                                      " " + injectedCodeName(code);
            table.push_back({fault, forced ? why + "(platform: " + platformReason(call.method) + ")" : why});
            if (forced) continue;
            ADD_FAILURE() << fault << " of " << n << ", expected " << expectName(expect) << ": " << why
                          << "\n  level-2 lines:\n"
                          << levelTwoLines(o, onlyRun() != 0);
        }
        recovered += ok;
    }
    std::printf("faults: %llu calls in the scenario, %llu with a failure to inject, swept%s; %llu runs\n",
                (unsigned long long)n, (unsigned long long)failable,
                reducedSweep() ? " (GFX_SWEEP=reduced)" : "", (unsigned long long)runs);
    std::printf("faults: %llu runs reported the failure, %llu absorbed it, %llu repeated the call\n",
                (unsigned long long)byExpectation[0], (unsigned long long)byExpectation[1],
                (unsigned long long)byExpectation[2]);
    std::printf("faults: recovered %llu of %llu\n", (unsigned long long)recovered,
                (unsigned long long)failable);
    printTable("runs that did not recover, by call (call, method, code: why)", table);
}

// A dead driver: from one DirectDraw call on, every DirectDraw call fails. Nothing can recover;
// the host must hear of failures (a refused step or frames not presented, the code in the log),
// and the run must end as every run does, with nothing alive and nothing outstanding.
std::string deadDriverFailures(const ScenarioOutcome& o, HRESULT code, const FaultPoint& dead) {
    std::string why = cleanEnd(o);
    bool heard = false;
    for (const ScenarioStep& step : o.steps)
        heard |= !step.succeeded && dead.of(step.end) >= dead.at;
    for (const ScenarioFrame& frame : o.frames)
        heard |= !frame.presented && dead.of(frame.end) >= dead.at;
    if (!heard && (!o.frames.empty() || o.started)) why += "the host heard of no failure; ";
    if (!reportsDirectDrawError(o.log, injectedCodeName(code))) why += "the code is not reported; ";
    return why;
}

// Lowers the bound of the still-drawing repeat for the runs that meet a device that never finishes.
struct StillDrawingLimit {
    explicit StillDrawingLimit(uint32_t ms) : saved(Device::_stillDrawingLimitMs) {
        Device::_stillDrawingLimitMs = ms;
    }
    ~StillDrawingLimit() { Device::_stillDrawingLimitMs = saved; }
    StillDrawingLimit(const StillDrawingLimit&) = delete;
    StillDrawingLimit& operator=(const StillDrawingLimit&) = delete;
    uint32_t saved;
};

TEST_F(Sweep, DeadDriver) {
    const uint64_t n = clean.calls;
    uint64_t sweptCount = 0, ended = 0;
    for (uint64_t k = 1; k <= n; ++k) {
        const Method m = clean.journal[k - 1].method;
        if (!softdd::isDirectDrawMethod(m) || m == Method::AddRef || m == Method::Release) continue;
        if (!swept(k, n, 13)) continue;
        ++sweptCount;
        const ScenarioOutcome o =
            scenario->run([&](gfxHostMemoryMgr&) { softdd::failEveryCallFrom(k, DDERR_GENERIC); });
        const std::string why = deadDriverFailures(o, DDERR_GENERIC, {k, false});
        if (why.empty()) {
            ++ended;
            continue;
        }
        ADD_FAILURE() << "dead from call " << k << " (" << softdd::methodName(m) << "): " << why
                      << "\n  level-2 lines:\n"
                      << levelTwoLines(o, onlyRun() != 0);
    }
    // A device that answers still drawing for ever, from the first present in windowed mode and
    // from the first in full screen: every repeat gives up within its bound and reports.
    const StillDrawingLimit limit(2);
    std::vector<uint64_t> presents;
    for (uint64_t k = 1; k <= n && presents.size() < 2; ++k) {
        const JournalEntry& e = clean.journal[k - 1];
        const bool fullscreenPresent = e.method == Method::Flip;
        if ((presents.empty() && e.method == Method::Blt && e.other) ||
            (presents.size() == 1 && fullscreenPresent))
            presents.push_back(k);
    }
    ASSERT_EQ(presents.size(), 2u);
    for (uint64_t k : presents) {
        ++sweptCount;
        const ScenarioOutcome o =
            scenario->run([&](gfxHostMemoryMgr&) { softdd::failEveryCallFrom(k, DDERR_WASSTILLDRAWING); });
        const std::string why = deadDriverFailures(o, DDERR_WASSTILLDRAWING, {k, false});
        if (why.empty()) {
            ++ended;
            continue;
        }
        ADD_FAILURE() << "still drawing from call " << k << ": " << why << "\n  level-2 lines:\n"
                      << levelTwoLines(o, onlyRun() != 0);
    }
    std::printf("dead driver: ended cleanly, the host told, %llu of %llu\n", (unsigned long long)ended,
                (unsigned long long)sweptCount);
}

// The message the system names for a refused request of each category. Category 2 holds the
// renderer and its wrapper, the device and mode lists and the bitmap objects; 1 the alpha layers;
// 3 the host's image pixels.
bool refusalNamed(const ScenarioOutcome& o) {
    const auto has = [&](int level, const char* text) {
        for (const gfxHostLog::Entry& e : o.log)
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
    uint64_t sweptCount = 0, recovered = 0;
    std::vector<int> perCategory(gfxHostMemoryMgr::kCategoryCount, 0);
    std::vector<Unrecovered> table;
    for (uint64_t k = 1; k <= n; ++k) {
        if (!swept(k, n, 5)) continue;
        ++sweptCount;
        const ScenarioOutcome o = scenario->run([k](gfxHostMemoryMgr& memory) { memory.refuseRequest(k); });
        if (o.refusedCategory >= 0) ++perCategory[o.refusedCategory];
        std::string why = cleanEnd(o);
        if (o.refusedCategory < 0)
            why += "no request refused; ";
        else if (!refusalNamed(o))
            why += "refusal in category " + std::to_string(o.refusedCategory) + " not named; ";
        why += recoveryFailures(clean, o, {k, true});
        if (why.empty()) {
            ++recovered;
            continue;
        }
        const std::string fault =
            "request " + std::to_string(k) + " in category " + std::to_string(o.refusedCategory);
        table.push_back({fault, why});
        ADD_FAILURE() << "memory " << fault << " of " << n << " refused: " << why << "\n  level-2 lines:\n"
                      << levelTwoLines(o, onlyRun() != 0);
    }
    std::string categories;
    for (int c = 0; c < gfxHostMemoryMgr::kCategoryCount; ++c)
        if (perCategory[c])
            categories += (categories.empty() ? " " : ", ") + std::to_string(perCategory[c]) +
                          " in category " + std::to_string(c);
    std::printf("allocations: %llu requests in the scenario, %llu swept%s:%s\n", (unsigned long long)n,
                (unsigned long long)sweptCount, reducedSweep() ? " (GFX_SWEEP=reduced)" : "",
                categories.c_str());
    std::printf("allocations: recovered %llu of %llu\n", (unsigned long long)recovered,
                (unsigned long long)sweptCount);
    printTable("runs that did not recover, by memory request (request, category: why)", table);
}

} // namespace
