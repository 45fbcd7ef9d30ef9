#include "engine/gfxPng.h"

#include "files/gfxFile.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// stb_image_write's PNG encoder checks each of its own allocations, but its compressor grows its
// buffers without looking at what realloc answered. This is the same compressor (the same hash,
// the same chains of at most 2 x quality candidates trimmed to their newer half, the same lazy
// matching, fixed codes, stored blocks when those come out smaller), so that the files are byte
// for byte what stb writes; but every byte it needs is taken before it starts, sized from the
// input alone, and a refusal there is an answer (null), never a write past a buffer.
//
// The output's size: each input byte costs at most 9 bits as a literal, and a match of at least 3
// bytes at most 31 (an 8-bit length code, 5 extra bits, a 5-bit distance code, 13 extra bits):
// under 11 bits a byte either way, behind the 2 header bytes and 3 block bits, before the end
// code (7 bits), the padding and the 4 bytes of the checksum. The stored blocks that replace the
// compressed ones are used only when smaller than those.
constexpr int kHashSize = 16384;

uint32_t hashOf(const uint8_t* data) {
    uint32_t hash = data[0] + (data[1] << 8) + (data[2] << 16);
    hash ^= hash << 3;
    hash += hash >> 5;
    hash ^= hash << 4;
    hash += hash >> 17;
    hash ^= hash << 25;
    hash += hash >> 6;
    return hash;
}

int matchLength(const uint8_t* a, const uint8_t* b, int limit) {
    int i = 0;
    while (i < limit && i < 258 && a[i] == b[i])
        ++i;
    return i;
}

int bitReversed(int code, int bits) {
    int reversed = 0;
    while (bits--) {
        reversed = (reversed << 1) | (code & 1);
        code >>= 1;
    }
    return reversed;
}

// Deflate's bit stream into a buffer of fixed size; a write past its end would be a broken bound,
// and is dropped (and the stream refused) rather than made.
struct BitStream {
    uint8_t* bytes;
    size_t capacity;
    size_t length = 0;
    uint32_t buffer = 0;
    int count = 0;
    bool overflow = false;

    void byte(uint8_t b) {
        if (length < capacity)
            bytes[length++] = b;
        else
            overflow = true;
    }
    void bits(uint32_t code, int n) {
        buffer |= code << count;
        count += n;
        for (; count >= 8; count -= 8, buffer >>= 8)
            byte(static_cast<uint8_t>(buffer));
    }
    // A symbol of the fixed code (literals 0-287).
    void symbol(int n) {
        if (n <= 143)
            bits(static_cast<uint32_t>(bitReversed(0x30 + n, 8)), 8);
        else if (n <= 255)
            bits(static_cast<uint32_t>(bitReversed(0x190 + n - 144, 9)), 9);
        else if (n <= 279)
            bits(static_cast<uint32_t>(bitReversed(n - 256, 7)), 7);
        else
            bits(static_cast<uint32_t>(bitReversed(0xc0 + n - 280, 8)), 8);
    }
};

const unsigned short kLengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23,  27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 259};
const unsigned char kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const unsigned short kDistanceBase[] = {1,    2,    3,    4,    5,    7,     9,     13,    17,   25,   33,
                                        49,   65,   97,   129,  193,  257,   385,   513,   769,  1025, 1537,
                                        2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32768};
const unsigned char kDistanceExtra[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The buffers of one compression, all taken before the first byte is written.
struct Workspace {
    uint8_t* out = nullptr;
    size_t capacity = 0;
    int32_t* chains = nullptr; // per hash, up to 2 x quality earlier positions, oldest first
    int32_t* counts = nullptr; // per hash, how many of its chain's entries are in use
    int quality = 0;

    int32_t* chainOf(int hash) const {
        return chains + static_cast<size_t>(hash) * static_cast<size_t>(2 * quality);
    }
};

// Sizes and takes the workspace from the input alone; false (and nothing held) when a size does
// not fit or a request is refused.
bool takeWorkspace(int dataLength, int quality, Workspace& w) {
    const uint64_t n = static_cast<uint64_t>(dataLength);
    const uint64_t capacity = 2 + (11 * n + 3 + 7 + 7 + 7) / 8 + 4;
    const uint64_t chainEntries = static_cast<uint64_t>(kHashSize) * 2 * static_cast<uint64_t>(quality);
    if (capacity > static_cast<uint64_t>(INT_MAX) || chainEntries * sizeof(int32_t) > SIZE_MAX) return false;
    w.out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity)));
    w.chains = static_cast<int32_t*>(std::malloc(static_cast<size_t>(chainEntries) * sizeof(int32_t)));
    w.counts = static_cast<int32_t*>(std::calloc(kHashSize, sizeof(int32_t)));
    if (!w.out || !w.chains || !w.counts) {
        std::free(w.out), std::free(w.chains), std::free(w.counts);
        return false;
    }
    w.capacity = static_cast<size_t>(capacity);
    w.quality = quality;
    return true;
}

int hashIndex(const uint8_t* at) {
    return static_cast<int>(hashOf(at) & (kHashSize - 1));
}

// The start of the longest match (at least `best` bytes, which it raises) for position i among the
// chain's candidates within the window, the newest of equal lengths; -1 when there is none.
int longestMatch(const Workspace& w, int hash, const uint8_t* data, int dataLength, int i, int& best) {
    int bestAt = -1;
    const int32_t* candidates = w.chainOf(hash);
    for (int j = 0; j < w.counts[hash]; ++j) {
        if (candidates[j] > i - 32768) { // within the window
            const int d = matchLength(data + candidates[j], data + i, dataLength - i);
            if (d >= best) best = d, bestAt = candidates[j];
        }
    }
    return bestAt;
}

// Appends position i to its chain; a full chain first keeps its newer half.
void remember(Workspace& w, int hash, int i) {
    int32_t* chain = w.chainOf(hash);
    if (w.counts[hash] == 2 * w.quality) {
        std::memmove(chain, chain + w.quality, sizeof(int32_t) * static_cast<size_t>(w.quality));
        w.counts[hash] = w.quality;
    }
    chain[w.counts[hash]++] = i;
}

// Lazy matching: whether the next byte starts a match longer than `best`, which makes this byte a
// literal.
bool longerFromNext(const Workspace& w, const uint8_t* data, int dataLength, int i, int best) {
    const int hash = hashIndex(data + i + 1);
    const int32_t* next = w.chainOf(hash);
    for (int j = 0; j < w.counts[hash]; ++j) {
        if (next[j] > i - 32767 && matchLength(data + next[j], data + i + 1, dataLength - i - 1) > best)
            return true;
    }
    return false;
}

void writeMatch(BitStream& z, int length, int distance) {
    int j = 0;
    while (length > kLengthBase[j + 1] - 1)
        ++j;
    z.symbol(j + 257);
    if (kLengthExtra[j]) z.bits(static_cast<uint32_t>(length - kLengthBase[j]), kLengthExtra[j]);
    j = 0;
    while (distance > kDistanceBase[j + 1] - 1)
        ++j;
    z.bits(static_cast<uint32_t>(bitReversed(j, 5)), 5);
    if (kDistanceExtra[j]) z.bits(static_cast<uint32_t>(distance - kDistanceBase[j]), kDistanceExtra[j]);
}

// The whole input as one final block of fixed codes, padded to a byte.
void writeFixedBlock(Workspace& w, const uint8_t* data, int dataLength, BitStream& z) {
    z.bits(1, 1); // the final block
    z.bits(1, 2); // fixed codes
    int i = 0;
    while (i < dataLength - 3) {
        const int hash = hashIndex(data + i);
        int best = 3;
        int bestAt = longestMatch(w, hash, data, dataLength, i, best);
        remember(w, hash, i);
        if (bestAt >= 0 && longerFromNext(w, data, dataLength, i, best)) bestAt = -1;
        if (bestAt >= 0) {
            writeMatch(z, best, i - bestAt);
            i += best;
        } else {
            z.symbol(data[i]);
            ++i;
        }
    }
    for (; i < dataLength; ++i)
        z.symbol(data[i]);
    z.symbol(256);
    while (z.count)
        z.bits(0, 1);
}

// Replaces everything after the 2 header bytes with stored blocks of at most 32767 bytes.
void writeStoredBlocks(const uint8_t* data, int dataLength, BitStream& z) {
    z.length = 2;
    for (int j = 0; j < dataLength;) {
        const int block = dataLength - j > 32767 ? 32767 : dataLength - j;
        z.byte(dataLength - j == block);
        z.byte(static_cast<uint8_t>(block)), z.byte(static_cast<uint8_t>(block >> 8));
        z.byte(static_cast<uint8_t>(~block)), z.byte(static_cast<uint8_t>(~block >> 8));
        if (z.capacity - z.length < static_cast<size_t>(block)) {
            z.overflow = true;
            break;
        }
        std::memcpy(z.bytes + z.length, data + j, static_cast<size_t>(block));
        z.length += static_cast<size_t>(block);
        j += block;
    }
}

// Adler-32 of the input, summed in runs short enough that the sums cannot overflow, big-endian.
void writeAdler32(const uint8_t* data, int dataLength, BitStream& z) {
    uint32_t s1 = 1, s2 = 0;
    for (int j = 0, block = dataLength % 5552; j < dataLength; j += block, block = 5552) {
        for (int k = 0; k < block; ++k)
            s1 += data[j + k], s2 += s1;
        s1 %= 65521, s2 %= 65521;
    }
    z.byte(static_cast<uint8_t>(s2 >> 8)), z.byte(static_cast<uint8_t>(s2)),
        z.byte(static_cast<uint8_t>(s1 >> 8)), z.byte(static_cast<uint8_t>(s1));
}

unsigned char* compress(unsigned char* data, int dataLength, int* outLength, int quality) {
    if (dataLength < 0 || !outLength) return nullptr;
    if (quality < 5) quality = 5;
    Workspace w;
    if (!takeWorkspace(dataLength, quality, w)) return nullptr;
    BitStream z{w.out, w.capacity};
    z.byte(0x78); // a 32K window
    z.byte(0x5e); // level 1
    writeFixedBlock(w, data, dataLength, z);
    std::free(w.chains);
    std::free(w.counts);

    // Stored blocks instead when the compressed ones came out larger.
    const uint64_t n = static_cast<uint64_t>(dataLength);
    if (z.length > n + 2 + ((n + 32766) / 32767) * 5) writeStoredBlocks(data, dataLength, z);
    writeAdler32(data, dataLength, z);
    if (z.overflow) {
        std::free(w.out);
        return nullptr;
    }
    *outLength = static_cast<int>(z.length);
    return w.out;
}

} // namespace

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#define STBIW_ZLIB_COMPRESS compress
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

} // namespace

namespace {

bool writePng(const char* path, int width, int height, int channels, const uint8_t* pixels, int stride,
              std::string* error) {
    if (!path || !*path) return fail(error, "no path");
    if (!pixels || width <= 0 || height <= 0 || channels < 1 || channels > 4 ||
        static_cast<int64_t>(stride) < static_cast<int64_t>(width) * channels)
        return fail(error, std::string("bad image for ") + path);
    // The encoder counts in int.
    if ((static_cast<int64_t>(width) * channels + 1) * height > INT_MAX)
        return fail(error, std::string("image too large for ") + path);

    int length = 0;
    const std::unique_ptr<unsigned char, void (*)(void*)> png(
        stbi_write_png_to_mem(pixels, stride, width, height, channels, &length), std::free);
    if (!png) return fail(error, std::string("no memory to encode ") + path);
    return gfxFile::replace(path, png.get(), static_cast<size_t>(length), error) == gfxFile::Status::Written;
}

} // namespace

bool gfxWritePng(const char* path, int width, int height, int channels, const uint8_t* pixels, int stride,
                 std::string* error) {
    // Refused memory is one more failure, never an exception: hosts call this from code that
    // knows none. (Nine characters fit in any string without a request.)
    try {
        return writePng(path, width, height, channels, pixels, stride, error);
    } catch (const std::bad_alloc&) {
        if (error) *error = "no memory";
        return false;
    }
}
