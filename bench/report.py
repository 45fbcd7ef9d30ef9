#!/usr/bin/env python3
"""Reads Google Benchmark JSON files and prints the blend comparisons.

Blend benchmarks are named <operation>/<layout>/<size>/<contender>; the contender gfxdd7 is
compared with the fastest fair peer.* contender of the same operation, layout and size, and with
the bound of the streams it moves: bound/<n>B/<size>/read2write1 for blitAlpha and blitTinted,
read3write1 (the layer's byte as well) for the layer operations. The layout x888-lanes, the MMX
bitmap class held to one pixel per pass in MMX registers, takes the peers of x888 whose label says
they use no vector unit wider than MMX (simd=none or simd=mmx); every other layout takes all its
peers. Every figure is the median of the samples a benchmark has across the files (one per pass) or,
for a run with repetitions, the median that Google Benchmark computed. Other benchmarks are
listed as they are.
Whole frames are named frame/<mode>/<size>/<contender>: gfxdd7 is compared with each peer.* in
frames per second, and every contender's microseconds per frame by phase (counters us.<phase>)
are listed.
The report opens with a summary: per operation and layout, the ratio of gfxdd7 to the fastest fair
peer at each size. The details follow; the comparison lines come last, the frames first, then the
worst ratio of all of them.
"""
import json
import statistics
import sys

BYTES_PER_PIXEL = {"565": 2, "555": 2, "24": 3, "x888": 4, "x888-lanes": 4}
PEER_LAYOUT = {"x888-lanes": "x888"}
# The peers' vector units that a class limited in its own is compared with.
FAIR_SIMD = {"x888-lanes": ("none", "mmx")}
LAYER_OPS = ("blitAlphaLayer", "blitTintedAlphaLayer")
MMX_NOTE = [
    "x888-lanes is the alpha-layer blend of the 32-bit MMX bitmap class: one pixel per pass in MMX",
    "registers, bytes 0 to 2 the channels whatever the masks. It is what a host gets at 32 bits on any",
    "processor with MMX, so it is timed as that class runs it rather than as the fastest kernel of the",
    "table. It blends the same pixels as x888 and must give the plain 32-bit blend's result to the",
    "bit; being held to the MMX unit, it meets only the x888 peers that use no wider vector unit.",
]


def simd_of(entry):
    for part in entry["label"].split():
        if part.startswith("simd="):
            return part[len("simd="):]
    return None


def load(paths):
    """run name -> {"pixels": rate or None, "maxdev": value or None, "label": text, "time": ns}"""
    medians, samples = {}, {}
    for path in paths:
        # An executable whose benchmarks the filter leaves out writes an empty file.
        with open(path) as f:
            text = f.read()
        if not text.strip():
            continue
        data = json.loads(text)
        for b in data.get("benchmarks", []):
            if b.get("error_occurred"):
                continue
            name = b.get("run_name", b["name"])
            entry = {
                "pixels": b.get("pixels"),
                "maxdev": b.get("maxdev"),
                "label": b.get("label", ""),
                "time": b.get("cpu_time"),
                "unit": b.get("time_unit", "ns"),
                "phases": {k[len("us."):]: v for k, v in b.items() if k.startswith("us.")},
                "frames": b.get("frames"),
            }
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    medians[name] = entry
            else:
                samples.setdefault(name, []).append(entry)
    results = dict(medians)
    for name, runs in samples.items():
        if name in results:
            continue
        pixels = [r["pixels"] for r in runs if r["pixels"] is not None]
        times = [r["time"] for r in runs if r["time"] is not None]
        results[name] = dict(runs[0])
        results[name]["pixels"] = statistics.median(pixels) if pixels else None
        results[name]["time"] = statistics.median(times) if times else None
        frames = [r["frames"] for r in runs if r["frames"] is not None]
        results[name]["frames"] = statistics.median(frames) if frames else None
        results[name]["phases"] = {
            phase: statistics.median(r["phases"][phase] for r in runs if phase in r["phases"])
            for phase in runs[0]["phases"]
        }
    return results


def mpix(rate):
    return rate / 1e6 if rate is not None else None


def compare(cells):
    """One entry per operation, layout and size that gfxdd7 ran: its rate, the fastest fair peer's,
    the ratio of the two and the fraction of the bound of the streams the operation moves."""
    comparisons = []
    for (op, layout, size), contenders in cells.items():
        ours = contenders.get("gfxdd7")
        if op in ("bound", "baseline") or ours is None or ours["pixels"] is None:
            continue
        rate = mpix(ours["pixels"])
        peers = cells.get((op, PEER_LAYOUT.get(layout, layout), size), {})
        fair = FAIR_SIMD.get(layout)
        best = None
        for contender, entry in peers.items():
            if not contender.startswith("peer.") or entry["pixels"] is None:
                continue
            if fair is not None and simd_of(entry) not in fair:
                continue
            if best is None or entry["pixels"] > best[1]:
                best = (contender[len("peer."):], entry["pixels"])
        streams = "read3write1" if op in LAYER_OPS else "read2write1"
        bound = cells.get(("bound", f"{BYTES_PER_PIXEL.get(layout, 0)}B", size), {}).get(streams)
        comparisons.append({
            "op": op, "layout": layout, "size": size, "rate": rate, "fair": fair,
            "peer": best[0] if best else None,
            "peer_rate": mpix(best[1]) if best else None,
            "ratio": rate / mpix(best[1]) if best else None,
            "bound": rate / mpix(bound["pixels"]) if bound and bound["pixels"] else None,
        })
    return comparisons


def print_summary(comparisons):
    """A table of ratios to the fastest fair peer: a row per operation and layout, a column per size."""
    sizes, rows = [], {}
    for c in comparisons:
        if c["size"] not in sizes:
            sizes.append(c["size"])
        rows.setdefault((c["op"], c["layout"]), {})[c["size"]] = c["ratio"]
    print("summary: gfxdd7's speed over the fastest fair peer's on the same pixels (above 1: gfxdd7 faster)")
    if not rows:
        print("  (no blend benchmarks ran)")
        return
    op_width = max(len("operation"), *(len(op) for op, _ in rows))
    layout_width = max(len("layout"), *(len(layout) for _, layout in rows))
    print(f"  {'operation':<{op_width}}  {'layout':<{layout_width}}" + "".join(f"  {s:>9}" for s in sizes))
    for (op, layout), by_size in rows.items():
        cells = "".join(
            f"  {by_size[s]:>9.2f}" if by_size.get(s) is not None else f"  {'-':>9}" for s in sizes)
        print(f"  {op:<{op_width}}  {layout:<{layout_width}}{cells}")
    if any(layout in PEER_LAYOUT for _, layout in rows):
        for line in MMX_NOTE:
            print("  " + line)


def main(argv):
    if len(argv) < 2:
        print("usage: report.py results.json...", file=sys.stderr)
        return 2
    results = load(argv[1:])

    cells = {}  # (op, layout, size) -> {contender: entry}, in order of appearance
    frames = {}  # (mode, size) -> {contender: entry}
    others = []
    for name, entry in results.items():
        parts = name.split("/")
        if len(parts) == 4 and parts[0] == "frame":
            frames.setdefault((parts[1], parts[2]), {})[parts[3]] = entry
        elif len(parts) == 4:
            op, layout, size, contender = parts
            cells.setdefault((op, layout, size), {})[contender] = entry
        else:
            others.append((name, entry))

    print_summary(compare(cells))

    if others:
        print("other benchmarks (median):")
        for name, entry in others:
            rate = mpix(entry["pixels"])
            extra = f" {rate:.1f} Mpix/s" if rate is not None else ""
            print(f"  {name}: {entry['time']:.0f} {entry['unit']}{extra}")

    print("all contenders, Mpix/s (median), dev = largest field difference from gfxdd7's generic kernel:")
    for (op, layout, size), contenders in cells.items():
        items = []
        for contender, entry in contenders.items():
            rate = mpix(entry["pixels"])
            text = f"{contender}={rate:.1f}" if rate is not None else f"{contender}=?"
            if entry["maxdev"] is not None:
                text += f" (dev {entry['maxdev']:.0f})"
            if entry["label"]:
                text += f" [{entry['label']}]"
            items.append(text)
        print(f"  {op} {layout} {size}: " + ", ".join(items))

    lines, ratios = [], []
    if frames:
        print("whole frames, frames per second (median), and microseconds per frame by phase:")
    for (mode, size), contenders in frames.items():
        ours = contenders.get("gfxdd7")
        for contender, entry in contenders.items():
            phases = " ".join(f"{phase}={us:.1f}" for phase, us in entry["phases"].items())
            print(f"  frame {mode} {size} {contender}: {entry['frames']:.0f} fps; {phases}")
        if not ours or not ours["frames"]:
            continue
        for contender, entry in contenders.items():
            if contender.startswith("peer.") and entry["frames"]:
                ratio = ours["frames"] / entry["frames"]
                ratios.append((ratio, f"frame {mode} {size} against {contender[len('peer.'):]}"))
                lines.append(f"frame {mode} {size} gfxdd7={ours['frames']:.0f} fps "
                             f"{contender[len('peer.'):]}={entry['frames']:.0f} fps ratio={ratio:.2f}")
    for c in compare(cells):
        if c["ratio"] is not None:
            ratios.append((c["ratio"], f"{c['op']} {c['layout']} {c['size']} against {c['peer']}"))
            peer_text = f"peer={c['peer']}:{c['peer_rate']:.1f} ratio={c['ratio']:.2f}"
            if c["fair"] is not None:
                peer_text += " (fair peers: simd " + " or ".join(c["fair"]) + ")"
        else:
            peer_text = "peer=none ratio=-"
        bound_text = f"{c['bound']:.2f}" if c["bound"] is not None else "-"
        lines.append(f"{c['op']} {c['layout']} {c['size']} gfxdd7={c['rate']:.1f} {peer_text} bound={bound_text}")

    for line in lines:
        print(line)
    if ratios:
        worst = min(ratios)
        limited = ", ".join(f"{layout} only against peers of simd " + " or ".join(simd) for layout, simd in FAIR_SIMD.items())
        print(f"worst ratio against fair peers {worst[0]:.2f} ({worst[1]}; every class against its "
              f"fastest peer, {limited})")
    else:
        print("worst ratio against fair peers -")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
