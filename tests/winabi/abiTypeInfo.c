/* The run-time type information of the plug-in's objects, read as a host's typeid and
 * dynamic_cast read it: the word before slot 0 of each table points to the table's complete-object
 * locator, which names the subobject's offset in the whole object, the type descriptor of the
 * whole object's class (its decorated name, ".?AV" name "@@") and the class hierarchy with every
 * base class. On 32-bit x86 the locator's links are addresses; on x86-64 they are offsets from the
 * DLL's base, which the locator's last word (its own offset) gives. */
#include "abiSlots.h"

#include <stdio.h>
#include <string.h>

#if defined(__i386__)
enum { kLocatorSignature = 0 };
#else
enum { kLocatorSignature = 1 };
#endif

typedef struct TypeDescriptor {
    const void* table; /* type_info's virtual table */
    void* spare;       /* the runtime's cache of the undecorated name */
    char name[1];      /* the decorated name, NUL-terminated */
} TypeDescriptor;

#if !defined(__i386__)
static const uint8_t* g_base;
#endif

static const void* link(uint32_t word) {
#if defined(__i386__)
    return (const void*)(uintptr_t)word;
#else
    return g_base + word;
#endif
}

static const uint32_t* locatorOf(const void* object) {
    const AbiSlot* table = *(const AbiSlot* const*)object;
    const uint32_t* locator = ((const uint32_t* const*)table)[-1];
#if !defined(__i386__)
    g_base = (const uint8_t*)locator - locator[5];
#endif
    return locator;
}

/* Checks the locator of the object's table at `offset` in the whole object: its signature, its
 * offset, the class's decorated name, and the decorated names of the class and its bases in the
 * hierarchy's order, with the displacement of each base. */
static void checkLocator(const char* what, const void* whole, uint32_t offset, const char* const* names,
                         const uint32_t* displacements, int count) {
    const uint32_t* locator = locatorOf((const uint8_t*)whole + offset);
    const TypeDescriptor* type = link(locator[3]);
    const uint32_t* hierarchy = link(locator[4]);
    char expected[128];
    snprintf(expected, sizeof expected, ".?AV%s@@", names[0]);
    int ok = locator[0] == kLocatorSignature && locator[1] == offset && strcmp(type->name, expected) == 0 &&
             type->table != NULL && (int)hierarchy[2] == count;
    char found[512] = "";
    size_t used = 0;
    const uint32_t* bases = link(hierarchy[3]);
    for (int i = 0; i < (int)hierarchy[2] && i < 16; ++i) {
        const uint32_t* base = link(bases[i]);
        const TypeDescriptor* baseType = link(base[0]);
        used += (size_t)snprintf(found + used, sizeof found - used, "%s%s+%u", i ? " " : "", baseType->name,
                                 (unsigned)base[2]);
        if (used >= sizeof found) used = sizeof found - 1;
        if (i < count) {
            snprintf(expected, sizeof expected, ".?AV%s@@", names[i]);
            ok = ok && strcmp(baseType->name, expected) == 0 && base[2] == displacements[i];
        }
    }
    check(ok, "%s: the locator before the table at offset %u names %s, bases %s", what, (unsigned)offset,
          type->name, found);
}

void abiCheckTypeInfo(const AbiRenderer* renderer, const AbiBitmap* bitmap) {
    static const char* const kRenderer[] = {"gfxRendererDD7", "gfxRenderer", "gfxDirectDraw7"};
    const uint32_t rendererBase = (uint32_t)sizeof(AbiRenderer);
    const uint32_t rendererOffsets[] = {0, 0, rendererBase};
    checkLocator("renderer", renderer, 0, kRenderer, rendererOffsets, 3);
    checkLocator("renderer, its device-state base", renderer, rendererBase, kRenderer, rendererOffsets, 3);

    /* On a 32-bit display, the class that the host's processor record chose. */
    char noMmx[8] = "";
    GetEnvironmentVariableA("GFXABI_NO_MMX", noMmx, sizeof noMmx);
    static const char* const kMmx[] = {"gfxBitmapDD7_32MMX", "gfxBitmapDD7_32", "?$gfxBitmapDD7Blends@$0CA@",
                                       "gfxBitmapDD7",       "gfxBitmap",       "gfxDirectDraw7"};
    const uint32_t bitmapBase = (uint32_t)sizeof(AbiBitmap);
    const uint32_t mmxOffsets[] = {0, 0, 0, 0, 0, bitmapBase};
    if (strcmp(noMmx, "1") == 0) {
        checkLocator("32-bit bitmap", bitmap, 0, kMmx + 1, mmxOffsets + 1, 5);
        checkLocator("32-bit bitmap, its device-state base", bitmap, bitmapBase, kMmx + 1, mmxOffsets + 1, 5);
    } else {
        checkLocator("32-bit MMX bitmap", bitmap, 0, kMmx, mmxOffsets, 6);
        checkLocator("32-bit MMX bitmap, its device-state base", bitmap, bitmapBase, kMmx, mmxOffsets, 6);
    }
}
