// The clock and the processor: GetTickCount, Sleep and the test clock that replaces both
// for a test, and the environment through GetEnvironmentVariableA. None of them is journaled: they
// are no part of the display system, and a waiting loop would flood the journal.
#include "system.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <thread>

namespace softdd {
namespace {

struct Clock {
    std::atomic<bool> testClock{false};
    std::atomic<DWORD> now{0};
    std::atomic<DWORD> stepPerYield{0};
    std::atomic<uint64_t> yields{0};
};

Clock& theClock() {
    static Clock c;
    return c;
}

} // namespace

void resetClock() {
    Clock& c = theClock();
    c.testClock = false;
    c.now = 0;
    c.stepPerYield = 0;
    c.yields = 0;
}

void setTestClock(DWORD start, DWORD stepPerYield) {
    Clock& c = theClock();
    c.now = start;
    c.stepPerYield = stepPerYield;
    c.testClock = true;
}

void advanceTestClock(DWORD milliseconds) {
    theClock().now += milliseconds;
}

uint64_t yieldCount() {
    return theClock().yields;
}

} // namespace softdd

extern "C" DWORD WINAPI GetTickCount(void) {
    softdd::Clock& c = softdd::theClock();
    if (c.testClock) return c.now;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

extern "C" void WINAPI Sleep(DWORD milliseconds) {
    softdd::Clock& c = softdd::theClock();
    if (milliseconds == 0) ++c.yields;
    if (c.testClock) {
        c.now += milliseconds == 0 ? static_cast<DWORD>(c.stepPerYield) : milliseconds;
        return;
    }
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

extern "C" DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
    const char* value = name ? std::getenv(name) : nullptr;
    if (!value) return 0;
    const size_t length = std::strlen(value);
    if (length >= size || !buffer) return static_cast<DWORD>(length + 1);
    std::memcpy(buffer, value, length + 1);
    return static_cast<DWORD>(length);
}
