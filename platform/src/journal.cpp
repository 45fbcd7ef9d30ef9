// The call journal and the scripted results: what every call records and what decides its result.
#include "system.h"

namespace softdd {

namespace {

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
static_assert(sizeof(kMethodNames) / sizeof(kMethodNames[0]) == static_cast<size_t>(Method::Count),
              "one name per method");

// Entries the journal holds at most: reaching that many drops the older half.
constexpr size_t kJournalLimit = static_cast<size_t>(1) << 20;
// Room the journal takes at its first entry. The room it has grown to is kept for the rest of the
// process (reset and clearJournal empty it, nothing frees it), so a run pays for the growth once:
// afterwards an entry moves no other and lands on memory the journal has used before.
constexpr size_t kJournalFirstRoom = static_cast<size_t>(1) << 12;

} // namespace

void Call::record(System& s) {
    if (s.journal.size() >= kJournalLimit) {
        s.journal.erase(s.journal.begin(), s.journal.begin() + static_cast<long>(kJournalLimit / 2));
        ++s.journalEpoch;
    }
    if (s.journal.capacity() < kJournalFirstRoom) s.journal.reserve(kJournalFirstRoom);
    _epoch = s.journalEpoch;
    _index = s.journal.size();
    JournalEntry& e = s.journal.emplace_back();
    e.method = _method;
    e.object = _object;
}

JournalEntry* Call::recorded() {
    System& s = sys();
    if (s.journalEpoch != _epoch || _index >= s.journal.size()) return nullptr;
    return &s.journal[_index];
}

bool Call::scriptedByControl(HRESULT& code) {
    System& s = sys();
    bool found = false;
    auto at = s.failAt.find(_number);
    if (at != s.failAt.end()) {
        code = at->second;
        s.failAt.erase(at);
        found = true;
    }
    if (_method == Method::AddRef || _method == Method::Release) {
        found = false;
    } else if (!found && s.deadFrom && _number >= s.deadFrom && isDirectDrawMethod(_method)) {
        code = s.deadCode;
        found = true;
    } else {
        for (size_t i = 0; !found && i < s.scripts.size(); ++i) {
            Script& script = s.scripts[i];
            if (script.method != _method || (script.object && script.object != _object)) continue;
            code = script.code;
            if (--script.remaining <= 0) s.scripts.erase(s.scripts.begin() + static_cast<long>(i));
            found = true;
        }
    }
    if (found)
        if (JournalEntry* e = entry()) e->scripted = true;
    return found;
}

const char* methodName(Method method) {
    size_t i = static_cast<size_t>(method);
    return i < static_cast<size_t>(Method::Count) ? kMethodNames[i] : "?";
}

void scriptResult(Method method, HRESULT code, int count, const void* object) {
    if (count <= 0 || method == Method::Count) return;
    sys().scripts.push_back({method, code, count, object});
}

void failCall(uint64_t k, HRESULT code) {
    if (k == 0) return;
    sys().failAt[sys().calls + k] = code;
}

void failEveryCallFrom(uint64_t k, HRESULT code) {
    sys().deadFrom = k ? sys().calls + k : 0;
    sys().deadCode = code;
}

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
    ++sys().journalEpoch;
}

void setJournalEnabled(bool enabled) {
    sys().journalEnabled = enabled;
}

uint64_t callCount() {
    return sys().calls;
}

size_t countCalls(Method method, const void* object) {
    size_t n = 0;
    for (const JournalEntry& e : sys().journal)
        if (e.method == method && (!object || e.object == object)) ++n;
    return n;
}

} // namespace softdd
