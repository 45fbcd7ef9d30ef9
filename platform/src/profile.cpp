// Private-profile (INI) files: GetPrivateProfileIntA and WritePrivateProfileStringA.
//
// A file is a list of lines. "[name]" starts a section; "key=value" lines belong to the section
// above them; blank lines, comments (";" or "#") and anything else are kept as they are. Names are
// compared without regard to ASCII case or surrounding blanks; the first matching section and the
// first matching key in it count. A write keeps every byte of every other line, including its
// line ending, and replaces the file through the file library (a fully written temporary renamed
// over it, with the old file's owner, group and mode), writers of other processes taking turns for
// the whole read-modify-write; a write that changes nothing touches nothing. A UTF-8 byte order
// mark at the start is no part of the first line, and is kept. Files over 1 MiB are neither read
// nor written, and no write makes a file larger than that.
#include "system.h"

#include "files/gfxFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace softdd;

namespace {

struct Line {
    std::string text; // without its line ending
    std::string eol;  // "\n", "\r\n" or empty for a last line without one
};

bool blank(char c) {
    return c == ' ' || c == '\t';
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The section name when the line is a section header.
bool sectionHeader(const std::string& text, std::string& name) {
    std::string t = trim(text);
    if (t.empty() || t[0] != '[') return false;
    size_t close = t.find(']');
    name = trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

bool comment(const std::string& text) {
    std::string t = trim(text);
    return !t.empty() && (t[0] == ';' || t[0] == '#');
}

// Key and the offset where its value starts, when the line is a key line.
bool keyLine(const std::string& text, std::string& key, size_t& valueStart) {
    if (comment(text)) return false;
    std::string name;
    if (sectionHeader(text, name)) return false;
    size_t eq = text.find('=');
    if (eq == std::string::npos) return false;
    key = trim(text.substr(0, eq));
    valueStart = eq + 1;
    while (valueStart < text.size() && blank(text[valueStart]))
        ++valueStart;
    return true;
}

// The largest settings file read or written: far beyond any real one, small enough that reading
// it whole on every call costs nothing to speak of.
constexpr size_t kMaxProfileBytes = static_cast<size_t>(1) << 20;

// Takes a UTF-8 byte order mark off the front of data and answers it ("" when there is none).
std::string takeByteOrderMark(std::string& data) {
    static const char kMark[] = "\xEF\xBB\xBF";
    if (data.compare(0, 3, kMark) != 0) return std::string();
    data.erase(0, 3);
    return kMark;
}

void splitLines(const std::string& data, std::vector<Line>& lines) {
    lines.clear();
    size_t start = 0;
    while (start < data.size()) {
        size_t nl = data.find('\n', start);
        Line line;
        if (nl == std::string::npos) {
            line.text = data.substr(start);
            start = data.size();
        } else {
            line.text = data.substr(start, nl - start);
            line.eol = "\n";
            start = nl + 1;
        }
        // A carriage return ends a line together with the newline after it; one that ends the file
        // reads as such a line end whose newline is still to come, and a write completes it. Either
        // way the line reads the same before and after the write, and a write never takes a lone
        // carriage return as the line end of the lines it adds, which this reader would not split.
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.eol = "\r\n";
        }
        lines.push_back(std::move(line));
    }
}

// False, with the last error set, when the file is missing, unreadable or too large.
bool readLines(const char* path, std::vector<Line>& lines) {
    lines.clear();
    std::string data;
    const gfxFile::Status status = gfxFile::read(path, kMaxProfileBytes, data);
    if (status == gfxFile::Status::TooLarge) SetLastError(ERROR_FILE_TOO_LARGE);
    if (status != gfxFile::Status::Written) return false;
    takeByteOrderMark(data);
    splitLines(data, lines);
    return true;
}

// Index range [begin, end) of the first section named section, its header at begin; false if none.
bool findSection(const std::vector<Line>& lines, const std::string& section, size_t& begin, size_t& end) {
    std::string name;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!sectionHeader(lines[i].text, name) || !sameName(name, section)) continue;
        begin = i;
        end = i + 1;
        while (end < lines.size() && !sectionHeader(lines[end].text, name))
            ++end;
        return true;
    }
    return false;
}

// Parses like the platform: blanks, an optional sign, then decimal digits up to the first other
// character, accumulated modulo 2^32; a value without digits reads as 0.
UINT parseInt(std::string value) {
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    size_t i = 0;
    while (i < value.size() && blank(value[i]))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    uint32_t result = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        result = result * 10u + static_cast<uint32_t>(value[i] - '0');
    return negative ? static_cast<UINT>(0u - result) : static_cast<UINT>(result);
}

bool breaksLines(const char* s) {
    for (; *s; ++s)
        if (*s == '\n' || *s == '\r') return true;
    return false;
}

bool anyWriteBit(mode_t mode) {
    return mode & (S_IWUSR | S_IWGRP | S_IWOTH);
}

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Read-only attributes (no write bit on the file or its directory) are honoured even for the
// superuser, as the platform honours them.
bool writableDirectory(const std::string& target) {
    const std::string directory = directoryOf(target);
    struct stat dirStat;
    return stat(directory.c_str(), &dirStat) == 0 && S_ISDIR(dirStat.st_mode) &&
           anyWriteBit(dirStat.st_mode) && access(directory.c_str(), W_OK) == 0;
}

// Applies one write to the file's lines: false when nothing changes.
bool applyWrite(std::vector<Line>& lines, const char* section, const char* key, const char* value) {
    std::string eol = "\n";
    for (const Line& line : lines)
        if (!line.eol.empty()) {
            eol = line.eol;
            break;
        }

    const std::string sectionName = trim(section);
    size_t begin = 0, end = 0;
    const bool hasSection = findSection(lines, sectionName, begin, end);
    bool changed = false;

    if (!key) {
        // Every section of that name goes, so that no later duplicate shows through.
        while (findSection(lines, sectionName, begin, end)) {
            lines.erase(lines.begin() + static_cast<long>(begin), lines.begin() + static_cast<long>(end));
            changed = true;
        }
    } else if (!value) {
        if (hasSection) {
            const std::string keyName = trim(key);
            std::string k;
            size_t valueStart;
            for (size_t i = end; i-- > begin + 1;)
                if (keyLine(lines[i].text, k, valueStart) && sameName(k, keyName)) {
                    lines.erase(lines.begin() + static_cast<long>(i));
                    changed = true;
                }
        }
    } else {
        changed = true;
        const std::string keyName = trim(key);
        const std::string fresh = keyName + "=" + value;
        // A line added after a last line without an ending needs one there; a value replaced in
        // place leaves the file's end as it was.
        const auto endLastLine = [&] {
            if (!lines.empty() && lines.back().eol.empty()) lines.back().eol = eol;
        };
        if (!hasSection) {
            endLastLine();
            if (!lines.empty() && !trim(lines.back().text).empty()) lines.push_back({"", eol});
            lines.push_back({"[" + sectionName + "]", eol});
            lines.push_back({fresh, eol});
        } else {
            std::string k;
            size_t valueStart;
            size_t insertAt = begin + 1;
            bool replaced = false;
            for (size_t i = begin + 1; i < end && !replaced; ++i) {
                if (!keyLine(lines[i].text, k, valueStart)) continue;
                if (sameName(k, keyName)) {
                    lines[i].text = lines[i].text.substr(0, valueStart) + value;
                    replaced = true;
                }
                insertAt = i + 1;
            }
            if (!replaced) {
                endLastLine();
                lines.insert(lines.begin() + static_cast<long>(insertAt), Line{fresh, eol});
            }
        }
    }
    return changed;
}

BOOL writeProfile(const char* section, const char* key, const char* value, const char* path) {
    if (!section || !path || !*path) return FALSE;
    if (breaksLines(section) || std::string(section).find(']') != std::string::npos) return FALSE;
    if (key) {
        std::string k = trim(key);
        if (k.empty() || breaksLines(key) || k.find('=') != std::string::npos || k[0] == '[' || k[0] == ';' ||
            k[0] == '#')
            return FALSE;
    }
    if (value && breaksLines(value)) return FALSE;

    // Write through a symbolic link to the file it names (one still to be made included) instead
    // of replacing the link.
    const std::string target = gfxFile::linkTarget(path);
    if (target.empty()) return FALSE;
    struct stat st;
    const bool existed = stat(target.c_str(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode)) return FALSE;
    if (!existed && errno != ENOENT) return FALSE;
    // Asked only of a write that changes the file: one that changes nothing succeeds on a file or in
    // a folder that takes no writes.
    const bool writable = (!existed || (anyWriteBit(st.st_mode) && access(target.c_str(), W_OK) == 0)) &&
                          writableDirectory(target);

    // Under the writers' lock, so that two processes writing the same file lose no update.
    std::string notice;
    const gfxFile::Status status = gfxFile::update(
        target, kMaxProfileBytes,
        [&](std::string& content, bool, std::string& refusal) {
            std::string text = content;
            std::string edited = takeByteOrderMark(text);
            std::vector<Line> lines;
            splitLines(text, lines);
            if (!applyWrite(lines, section, key, value)) return true;
            for (const Line& line : lines)
                edited += line.text + line.eol;
            if (edited == content) return true;
            if (!writable) {
                refusal = target + " is read-only";
                return false;
            }
            content.swap(edited);
            return true;
        },
        nullptr, &notice);
    if (status == gfxFile::Status::TooLarge) SetLastError(ERROR_FILE_TOO_LARGE);
    if (status == gfxFile::Status::Busy) SetLastError(ERROR_LOCK_VIOLATION);
    // The platform's own way of saying what a write could not keep of the file: its diagnostics.
    if (!notice.empty()) std::fprintf(stderr, "softdd: WritePrivateProfileStringA: %s\n", notice.c_str());
    return status == gfxFile::Status::Written || status == gfxFile::Status::Unchanged ? TRUE : FALSE;
}

UINT readProfileInt(const char* section, const char* key, INT defaultValue, const char* path) {
    if (!section || !key || !path) return static_cast<UINT>(defaultValue);
    std::vector<Line> lines;
    if (!readLines(path, lines)) return static_cast<UINT>(defaultValue);
    size_t begin, end;
    if (!findSection(lines, trim(section), begin, end)) return static_cast<UINT>(defaultValue);
    const std::string keyName = trim(key);
    std::string k;
    size_t valueStart;
    for (size_t i = begin + 1; i < end; ++i)
        if (keyLine(lines[i].text, k, valueStart) && sameName(k, keyName))
            return parseInt(trim(lines[i].text.substr(valueStart)));
    return static_cast<UINT>(defaultValue);
}

void recordTexts(Call& call, const char* section, const char* key, const char* value, const char* path) {
    if (JournalEntry* e = call.entry()) {
        e->section = section ? section : "";
        e->key = key ? key : "";
        e->value = value ? value : "";
        e->path = path ? path : "";
    }
}

} // namespace

extern "C" UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR path) {
    Call call(Method::GetPrivateProfileIntA, nullptr);
    recordTexts(call, section, key, nullptr, path);
    if (JournalEntry* e = call.entry()) e->args[0] = defaultValue;
    HRESULT code;
    UINT result = static_cast<UINT>(defaultValue);
    if (!call.scripted(code)) {
        // The system's profile functions do not draw on the program's heap, the stand-in's do: a
        // request of theirs that the heap refuses is made once more before the read gives up, so
        // that one refusal of the program's heap does not turn into a setting's default.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                result = readProfileInt(section, key, defaultValue, path);
                break;
            } catch (const std::bad_alloc&) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            }
        }
    }
    if (JournalEntry* e = call.entry()) e->args[1] = static_cast<INT>(result);
    call.finish(static_cast<HRESULT>(result));
    return result;
}

extern "C" BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR path) {
    Call call(Method::WritePrivateProfileStringA, nullptr);
    recordTexts(call, section, key, value, path);
    if (std::optional<BOOL> scripted = call.scriptedBool()) return *scripted;
    BOOL written = FALSE;
    try {
        written = writeProfile(section, key, value, path);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return static_cast<BOOL>(call.finish(written));
}

namespace {
thread_local DWORD lastError = 0;
}

extern "C" DWORD WINAPI GetLastError(void) {
    return lastError;
}

extern "C" void WINAPI SetLastError(DWORD code) {
    lastError = code;
}
