// The host's log with its three sinks. Each call is rendered whole: markup is a property of one
// call's text, so a colour still open at the end of a call is closed there, never leaked into the
// terminal's next line.
#include "engine/gfxHostLog.h"

#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <new>

#if defined(_WIN32)
#include <io.h>
#define GFX_ISATTY(fd) _isatty(fd)
#define GFX_FILENO(stream) _fileno(stream)
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define GFX_ISATTY(fd) isatty(fd)
#define GFX_FILENO(stream) fileno(stream)
#endif

namespace {

struct LoggerState {
    std::mutex mutex;
    std::FILE* terminal = stderr;
    bool colour = gfxHostLog::colourWanted(stderr);
    std::FILE* file = nullptr;
    bool capture = false;
    std::vector<gfxHostLog::Entry> entries;
};

// Never destroyed, so that static destructors elsewhere may still log.
LoggerState& state() {
    static LoggerState* s = new LoggerState();
    return *s;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A colour token at text[i]: "^C" and six hex digits (rgb set, 8 chars) or "^c" (rgb -1, 2 chars).
// 0 when there is none.
std::size_t markupAt(const std::string& text, std::size_t i, long& rgb) {
    if (text[i] != '^' || i + 1 >= text.size()) return 0;
    if (text[i + 1] == 'c') {
        rgb = -1;
        return 2;
    }
    if (text[i + 1] != 'C' || i + 8 > text.size()) return 0;
    long value = 0;
    for (std::size_t k = i + 2; k < i + 8; ++k) {
        const int digit = hexDigit(text[k]);
        if (digit < 0) return 0;
        value = value * 16 + digit;
    }
    rgb = value;
    return 8;
}

// Form feeds end lines like newlines do; "\f\n" is one line end, not two.
void appendLineEnds(std::string& out, const std::string& text, std::size_t& i) {
    if (text[i] == '\f') {
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
        out += text[i];
    }
}

// ansi: markup becomes 24-bit colour sequences, else it is dropped. lineEnds: form feeds become
// newlines, as a sink shows them.
std::string render(const std::string& text, bool ansi, bool lineEnds) {
    std::string out;
    out.reserve(text.size() + 16);
    bool open = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        long rgb;
        const std::size_t length = markupAt(text, i, rgb);
        if (length == 0) {
            if (lineEnds)
                appendLineEnds(out, text, i);
            else
                out += text[i];
            continue;
        }
        i += length - 1;
        if (!ansi) continue;
        if (rgb < 0) {
            if (open) out += "\x1b[39m";
            open = false;
        } else {
            out += "\x1b[38;2;" + std::to_string((rgb >> 16) & 0xff) + ";" +
                   std::to_string((rgb >> 8) & 0xff) + ";" + std::to_string(rgb & 0xff) + "m";
            open = true;
        }
    }
    if (open) {
        // Keep the line end after the reset so the terminal's next line starts uncoloured.
        std::size_t tail = out.size();
        while (tail > 0 && (out[tail - 1] == '\n' || out[tail - 1] == '\f'))
            --tail;
        out.insert(tail, "\x1b[39m");
    }
    return out;
}

std::string format(const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[512];
    const int length = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (length < 0) return std::string();
    if (static_cast<std::size_t>(length) < sizeof small) return std::string(small, length);
    std::string big(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(&big[0], big.size(), fmt, args);
    big.resize(length);
    return big;
}

void writeLine(int level, std::string text) {
    LoggerState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.terminal) {
        const std::string shown = render(text, s.colour, true);
        std::fwrite(shown.data(), 1, shown.size(), s.terminal);
        std::fflush(s.terminal);
    }
    if (s.file) {
        const std::string plain = render(text, false, true);
        std::fwrite(plain.data(), 1, plain.size(), s.file);
        std::fflush(s.file);
    }
    if (s.capture) s.entries.push_back(gfxHostLog::Entry{level, std::move(text)});
}

} // namespace

void qoLogger::log(int level, const char* fmt, ...) {
    if (!fmt) return;
    va_list args;
    va_start(args, fmt);
    // The plug-in knows no exceptions: a line that finds no memory is lost, and only that line.
    std::string text;
    try {
        text = format(fmt, args);
    } catch (const std::bad_alloc&) {
        va_end(args);
        return;
    }
    va_end(args);
    try {
        writeLine(level, std::move(text));
    } catch (const std::bad_alloc&) {
    }
}

void gfxHostLog::setTerminal(std::FILE* stream, bool colour) {
    LoggerState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.terminal = stream;
    s.colour = stream && colour;
}

bool gfxHostLog::colourWanted(std::FILE* stream) {
    if (!stream) return false;
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour && *noColour) return false;
    return GFX_ISATTY(GFX_FILENO(stream)) != 0;
}

bool gfxHostLog::setLogFile(const char* path) {
    LoggerState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    if (!path) return true;
#if defined(_WIN32)
    s.file = std::fopen(path, "w");
#else
    // As the host's other writers open their files: a symbolic link at path is not followed (its
    // target is never truncated), and nothing waits on a FIFO or a device; only a regular file,
    // found or made, is taken, and emptied only once it is known to be one.
    const int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0 ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || !(s.file = fdopen(fd, "w"))) {
        close(fd);
        return false;
    }
#endif
    return s.file != nullptr;
}

void gfxHostLog::setCapture(bool on) {
    LoggerState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.capture = on;
}

const std::vector<gfxHostLog::Entry>& gfxHostLog::captured() {
    return state().entries;
}

void gfxHostLog::clearCapture() {
    LoggerState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.entries.clear();
}

std::string gfxHostLog::toAnsi(const std::string& text) {
    return render(text, true, false);
}

std::string gfxHostLog::stripMarkup(const std::string& text) {
    return render(text, false, false);
}
