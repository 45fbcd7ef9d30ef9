#!/usr/bin/env python3
"""The slot tables (vftables) of the plug-in's classes, read out of a built Windows DLL.

    scripts/wine/vtables.py DLL [--check] [--nm llvm-nm] [--undname llvm-undname]

For each table the DLL's symbol table names (??_7<class>@@6B<base>@@@), the entries are read from
the image and named by the symbol at their address, so that what is shown is what a host's call
through slot N reaches. With --check, the tables of gfxRendererDD7 and of the four bitmap classes
must hold the interfaces' slots in their order, slot 0 the deleting destructor that takes the
flags word, and each class's table for its device-state base one slot that reaches the same
object's deleting destructor; the exit code says whether they do.
"""
import argparse
import re
import struct
import subprocess
import sys

RENDERER_SLOTS = [
    "~", "initialize", "shutdown", "setFullscreen", "displayChanged", "extDisplayChanged", "beginFrame",
    "endFrame", "renderFrame", "createBitmap", "clearFrame", "moveWindow", "host:registerThread",
    "host:unregisterThread", "drawLine", "drawPoint", "host:suspend", "host:suspendRenderer", "getScreen",
    "isHWRenderer",
]
BITMAP_SLOTS = [
    "~", "unload", "host:clone", "reload", "load", "host:setupAlphaTest", "host:alphaTest", "blit", "blitAlpha",
    "blitAlphaLayer", "blitTinted", "blitTintedAlphaLayer", "emptyOp10", "create", "setTarget", "emptyOp0", "lock",
    "unlock", "getPixel", "setPixel",
]
CHECKED = {
    "gfxRendererDD7": ("gfxRenderer", RENDERER_SLOTS),
    "gfxBitmapDD7_16": ("gfxBitmap", BITMAP_SLOTS),
    "gfxBitmapDD7_24": ("gfxBitmap", BITMAP_SLOTS),
    "gfxBitmapDD7_32": ("gfxBitmap", BITMAP_SLOTS),
    "gfxBitmapDD7_32MMX": ("gfxBitmap", BITMAP_SLOTS),
}
TABLE = re.compile(r"^\?\?_7(\w+)@@6B(?:(\w+)@@)?@$")


def run(*command, check=True):
    return subprocess.run(command, check=check, capture_output=True, text=True).stdout


def demangle(undname, names):
    """Each name as the platform compiler's demangler reads it; names it cannot read stay out."""
    readable = {}
    for name in names:
        text = run(undname, name, check=False).strip()
        if text and "error" not in text.lower():
            readable[name] = text.splitlines()[-1]
    return readable


def symbols(nm, dll):
    by_address, tables = {}, {}
    for line in run(nm, dll).splitlines():
        parts = line.split()
        if len(parts) != 3:
            continue
        address, kind, name = int(parts[0], 16), parts[1], parts[2]
        match = TABLE.match(name)
        if match:
            tables[(match.group(1), match.group(2) or match.group(1))] = address
        elif kind in "Tt" and address not in by_address:
            by_address[address] = name
    return by_address, tables


class Image:
    """The mapped view of a PE file: its word size and the bytes at a virtual address."""

    def __init__(self, path):
        with open(path, "rb") as file:
            self.data = file.read()
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        sections, optional_size = struct.unpack_from("<H12xH", self.data, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", self.data, optional)[0]
        self.width = 8 if magic == 0x20B else 4
        self.base = struct.unpack_from("<Q" if self.width == 8 else "<I", self.data, optional + (24 if self.width == 8 else 28))[0]
        self.sections = []
        for i in range(sections):
            header = optional + optional_size + 40 * i
            size, address, raw_size, raw = struct.unpack_from("<IIII", self.data, header + 8)
            self.sections.append((address, max(size, raw_size), raw))

    def words(self, address, count):
        """`count` little-endian pointer-sized words at virtual address `address`."""
        rva = address - self.base
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                offset = raw + rva - start
                fmt = "<" + ("Q" if self.width == 8 else "I") * count
                return list(struct.unpack_from(fmt, self.data, offset))
        return []


def slot_ok(expected, entry, cls, host):
    """Whether the symbol in a slot is the operation the interface has there."""
    if expected == "~":
        # The deleting destructor (scalar or vector form) of the class itself, taking the flags word.
        return re.match(rf"^\?\?_[GE]{cls}@@", entry) is not None and entry.endswith("XI@Z")
    if expected.startswith("host:"):
        return entry.startswith(f"?{expected[5:]}@{host}@@")
    return entry.startswith(f"?{expected}@")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dll")
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--nm", default="llvm-nm")
    parser.add_argument("--undname", default="llvm-undname")
    args = parser.parse_args()

    image = Image(args.dll)
    by_address, tables = symbols(args.nm, args.dll)
    failures = 0
    read = {}
    for (cls, base), address in sorted(tables.items()):
        if cls not in CHECKED:
            continue
        slots = len(CHECKED[cls][1]) if base == CHECKED[cls][0] else 1
        read[(cls, base)] = [by_address.get(word, f"{word:#x}")
                             for word in image.words(address, slots)]
    demangled = demangle(args.undname, sorted({e for entries in read.values() for e in entries}))
    for (cls, base), entries in read.items():
        primary = base == CHECKED[cls][0]
        print(f"{cls} (table for {base}):")
        for slot, entry in enumerate(entries):
            print(f"  {slot:2}  {entry:58}  {demangled.get(entry, '')}")
        if not args.check:
            continue
        host, expected = CHECKED[cls]
        if primary:
            for slot, (want, entry) in enumerate(zip(expected, entries)):
                if not slot_ok(want, entry, cls, host):
                    print(f"vtables: FAIL: {cls} slot {slot} holds {entry}, not {want}")
                    failures += 1
            if len(entries) != len(expected):
                print(f"vtables: FAIL: {cls}: {len(entries)} slots read, {len(expected)} expected")
                failures += 1
        elif not (entries and re.match(rf"^\?\?_[GE]{cls}@@", entries[0]) and entries[0].endswith("XI@Z")):
            print(f"vtables: FAIL: {cls}'s table for {base} does not reach its deleting destructor: {entries}")
            failures += 1
    if args.check:
        seen = {cls for cls, _ in tables}
        for cls in CHECKED:
            if cls not in seen:
                print(f"vtables: FAIL: no table of {cls} in {args.dll}")
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
