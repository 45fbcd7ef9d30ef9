// The host's preferences object as the plug-in reads it: by the layout such a host gives it, not
// through the reference host's accessors, which a real host does not have.
//
// The object's second word points to the settings record and its third to the section name (a
// NUL-terminated text); the record holds one leading 32-bit word, then the settings file's path
// (NUL-terminated), and 4096 characters after the path's first character the text buffer into
// which a number is formatted before it is written.
#pragma once

#include "host/gfxRenderer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class gfxPreferencesView {
public:
    // Characters after the path's first one at which the text buffer starts.
    static constexpr std::size_t kTextOffset = 4096;
    // What gfxFormatDecimal writes at most: a sign, ten digits and the NUL.
    static constexpr std::size_t kDecimalSize = 12;

    explicit gfxPreferencesView(const gfxPreferences* preferences) {
        // The words are read as bytes: the object is the host's, of a type the plug-in only names.
        const unsigned char* object = reinterpret_cast<const unsigned char*>(preferences);
        std::memcpy(&_record, object + offsetof(Words, record), sizeof _record);
        std::memcpy(&_section, object + offsetof(Words, section), sizeof _section);
    }

    const char* section() const { return _section; }
    const char* settingsPath() const { return _record + sizeof(uint32_t); }
    char* settingsText() const { return _record + sizeof(uint32_t) + kTextOffset; }

private:
    struct Words {
        uint32_t first; // not read
        char* record;
        char* section;
    };

    char* _record;
    char* _section;
};

// `value` in decimal as "%d" writes it, NUL-terminated, into at least kDecimalSize characters.
inline void gfxFormatDecimal(int32_t value, char* text) {
    char digits[gfxPreferencesView::kDecimalSize];
    std::size_t count = 0;
    // Worked on the magnitude as unsigned, so that the most negative value needs no special case.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *text++ = '-';
    while (count)
        *text++ = digits[--count];
    *text = '\0';
}
