#!/usr/bin/env python3
"""Reads Google Benchmark JSON files and prints the blend comparisons.

Blend benchmarks are named <operation>/<layout>/<size>/<contender>; the contender gfxdd7 is
compared with the fastest peer.* contender of the same operation, layout and size (the layout
x888-lanes takes the peers of x888), and with bound/<n>B/<size>/read2write1 of its bytes per
pixel. Every figure is the median of the samples a benchmark has across the files (one per pass) or,
for a run with repetitions, the median that Google Benchmark computed. Other benchmarks are
listed as they are.
The report opens with a summary: per operation and layout, the ratio of gfxdd7 to the fastest
peer at each size. The details follow; the comparison lines come last, then the worst ratio.
"""
import json
import statistics
import sys

BYTES_PER_PIXEL = {"565": 2, "555": 2, "24": 3, "x888": 4, "x888-lanes": 4}
PEER_LAYOUT = {"x888-lanes": "x888"}
MMX_NOTE = [
    "x888-lanes is the alpha-layer blend of the 32-bit MMX bitmap class: one pixel per pass in MMX",
    "registers, bytes 0 to 2 the channels whatever the masks. It is what a host gets at 32 bits on any",
    "processor with MMX, so it is timed as that class runs it rather than as the fastest kernel of the",
    "table (the wider lanes rows are measured in the details, not used). It blends the same pixels as",
    "x888, so it meets the x888 peers, and must give the plain 32-bit blend's result to the bit.",
]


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
    return results


def mpix(rate):
    return rate / 1e6 if rate is not None else None


def main(argv):
    if len(argv) < 2:
        print("usage: report.py results.json...", file=sys.stderr)
        return 2
    results = load(argv[1:])

    cells = {}  # (op, layout, size) -> {contender: entry}, in order of appearance
    others = []
    for name, entry in results.items():
        parts = name.split("/")
        if len(parts) == 4:
            op, layout, size, contender = parts
            cells.setdefault((op, layout, size), {})[contender] = entry
        else:
            others.append((name, entry))

    comparisons = compare(cells)
    print_summary(comparisons)
    print()
    print("details")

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

    ratios = []
    for c in comparisons:
        if c["ratio"] is not None:
            ratios.append(c["ratio"])
            peer_text = f"peer={c['peer']}:{c['peer_rate']:.1f} ratio={c['ratio']:.2f}"
        else:
            peer_text = "peer=none ratio=-"
        bound_text = f"{c['bound']:.2f}" if c["bound"] is not None else "-"
        print(f"{c['op']} {c['layout']} {c['size']} gfxdd7={c['rate']:.1f} {peer_text} bound={bound_text}")
    print(f"worst ratio {min(ratios):.2f}" if ratios else "worst ratio -")
    return 0


def compare(cells):
    """One entry per operation, layout and size that gfxdd7 ran: its rate, the fastest peer's, the
    ratio of the two and the fraction of the memory bound."""
    comparisons = []
    for (op, layout, size), contenders in cells.items():
        ours = contenders.get("gfxdd7")
        if op in ("bound", "baseline") or ours is None or ours["pixels"] is None:
            continue
        rate = mpix(ours["pixels"])
        peers = cells.get((op, PEER_LAYOUT.get(layout, layout), size), {})
        best = None
        for contender, entry in peers.items():
            if contender.startswith("peer.") and entry["pixels"] is not None:
                if best is None or entry["pixels"] > best[1]:
                    best = (contender[len("peer."):], entry["pixels"])
        bound = cells.get(("bound", f"{BYTES_PER_PIXEL.get(layout, 0)}B", size), {}).get("read2write1")
        comparisons.append({
            "op": op, "layout": layout, "size": size, "rate": rate,
            "peer": best[0] if best else None,
            "peer_rate": mpix(best[1]) if best else None,
            "ratio": rate / mpix(best[1]) if best else None,
            "bound": rate / mpix(bound["pixels"]) if bound and bound["pixels"] else None,
        })
    return comparisons


def print_summary(comparisons):
    """A table of ratios to the fastest peer: a row per operation and layout, a column per size."""
    sizes, rows = [], {}
    for c in comparisons:
        if c["size"] not in sizes:
            sizes.append(c["size"])
        rows.setdefault((c["op"], c["layout"]), {})[c["size"]] = c["ratio"]
    print("summary: gfxdd7's speed over the fastest peer's on the same pixels (above 1: gfxdd7 faster)")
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


if __name__ == "__main__":
    sys.exit(main(sys.argv))
