// Reading a fuzzer's bytes as typed values. Past the end every read answers 0, so any input,
// however short, is a complete case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : _data(data), _size(size) {}

    uint8_t byte() { return _at < _size ? _data[_at++] : 0; }
    bool flag() { return byte() & 1; }
    uint32_t word() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | byte();
        return value;
    }
    // 1 to limit.
    int size(int limit) { return 1 + byte() % limit; }
    // Mostly small coordinates around a surface (-128 to 127), sometimes any 32-bit value, so that
    // both the clipping edges and the overflow corners are reached.
    int32_t coordinate() {
        const uint8_t mode = byte();
        if (mode < 224) return static_cast<int8_t>(byte());
        return static_cast<int32_t>(word());
    }
    // A text of up to `limit` bytes, ended by a 0 byte or by the limit.
    std::string text(size_t limit) {
        std::string s;
        while (s.size() < limit && _at < _size) {
            const char c = static_cast<char>(_data[_at++]);
            if (c == '\0') break;
            s += c;
        }
        return s;
    }
    // Everything not read yet.
    std::string rest() {
        std::string s(reinterpret_cast<const char*>(_data) + _at, _size - _at);
        _at = _size;
        return s;
    }
    bool done() const { return _at >= _size; }

private:
    const uint8_t* _data;
    size_t _size;
    size_t _at = 0;
};

// A broken invariant: said plainly, then the fuzzer's crash report and reproducer.
[[noreturn]] inline void fuzzFail(const std::string& what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// A directory of its own for the run's files, removed when the process ends normally. Never
// destroyed itself, so that the removal at exit can still name it.
inline const std::string& fuzzScratchDirectory() {
    static const std::string* directory = [] {
        // In memory where there is such a place: the settings writes sync every file.
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string path = (base / "gfxfuzz-XXXXXX").string();
        if (!mkdtemp(&path[0])) fuzzFail("cannot make a scratch directory");
        auto* kept = new std::string(path);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(fuzzScratchDirectory(), ignored);
        });
        return kept;
    }();
    return *directory;
}

// Writes the seeds of a target into the directory named by GFX_FUZZ_SEEDS and ends the process,
// when that variable is set; scripts/fuzz starts each corpus from them.
template <class WriteSeeds> void writeSeedsIfAsked(WriteSeeds&& write) {
    const char* directory = std::getenv("GFX_FUZZ_SEEDS");
    if (!directory || !*directory) return;
    std::filesystem::create_directories(directory);
    write(std::string(directory));
    std::exit(0);
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
        fuzzFail("cannot write " + path);
}
