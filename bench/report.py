#!/usr/bin/env python3
"""Reads Google Benchmark JSON files and prints the blend comparisons.

Blend benchmarks are named <operation>/<layout>/<size>/<contender>. The contender host is the blend
through the public interface (slots, clipping and locks on the stand-in, the class createBitmap
picks), gfxdd7 the kernel alone; each is compared with the fastest fair peer.* contender of the same
operation, layout and size. The layout x888-lanes, the MMX bitmap class held to one pixel per pass
in MMX registers, takes the peers of x888 whose label says they use no vector unit wider than MMX
(simd=none or simd=mmx); every other layout takes all its peers. The host row of blitAlphaLayer
x888 is the plain 32-bit class, which no host on an x86 processor gets (createBitmap picks the MMX
class wherever MMX exists): it is listed, and left out of the goals. plain.c and plain.c-native are
the blend as a plain C loop, built with the build's flags and with -march=native. At 1920x1080 the
host and gfxdd7 rows carry the memory ceiling measured between their calls on the same buffers
(counter "ceiling", the best of the memory loops). Every figure is the median of the samples a
benchmark has across the files (one per pass).
Per-call costs are named percall/<operation>/<layout>/<size>/<part>: the whole host call and apart
from it the two lock pairs, the clipping and the kernel, in nanoseconds (counter "ns").
Whole frames are named frame/<mode>/<size>/<contender>: gfxdd7 is compared with each peer.* in
frames per second, in every pass and as medians, and every contender's microseconds per frame by
phase (counters us.<phase>) are listed; cap is the peer's whole frame over gfxdd7's clear, tiles and
present alone: the ratio gfxdd7 would reach if its blends cost nothing.

The report opens with the tables of ratios to the fastest fair peer (through the interface, then the
kernels alone), the per-call costs, the frames; the comparison lines follow, one per row, in the
form "host OPERATION LAYOUT WxH gfxdd7=X peer=NAME:Y ratio=R" (Mpix/s); the summary of the goals,
each as its worst ratio, comes last.
"""
import json
import statistics
import sys

PEER_LAYOUT = {"x888-lanes": "x888"}
# The peers' vector units that a class limited in its own is compared with.
FAIR_SIMD = {"x888-lanes": ("none", "mmx")}
SIZES = ["8x8", "16x16", "32x32", "64x64", "256x256", "1920x1080"]
SPRITE_SIZES = ("64x64", "256x256")
MEMORY_SIZE = "1920x1080"
# The frame's phases that only move memory (clear, opaque tiles, present).
MEMORY_PHASES = ("clear", "tiles", "present")
# Rows whose host figure is not what a host gets: listed, never counted in the goals.
NOT_HOSTS = {("blitAlphaLayer", "x888")}
MMX_NOTE = [
    "x888-lanes is the alpha-layer blend of the 32-bit MMX bitmap class: one pixel per pass in MMX",
    "registers, bytes 0 to 2 the channels whatever the masks. It is what a host gets at 32 bits on any",
    "processor with MMX; it must give the plain 32-bit blend's result to the bit and, being held to the",
    "MMX unit, meets only the x888 peers that use no wider vector unit. The blitAlphaLayer x888 row is",
    "the plain 32-bit class and the table's kernel, which no host gets where MMX exists.",
]


def simd_of(entry):
    for part in entry["label"].split():
        if part.startswith("simd="):
            return part[len("simd="):]
    return None


def entry_of(b):
    counters = {k: v for k, v in b.items() if isinstance(v, (int, float)) and k not in (
        "iterations", "real_time", "cpu_time", "repetitions", "repetition_index", "threads",
        "family_index", "per_family_instance_index")}
    return {
        "label": b.get("label", ""),
        "time": b.get("real_time", b.get("cpu_time")),
        "unit": b.get("time_unit", "ns"),
        "counters": counters,
    }


def base_name(b):
    name = b.get("run_name", b["name"])
    for suffix in ("/real_time", "/manual_time"):
        if name.endswith(suffix):
            name = name[: -len(suffix)]
    return name


def load(paths):
    """run name -> entry with every counter the median of its samples; and per file the samples."""
    samples, per_file = {}, []
    for path in paths:
        # An executable whose benchmarks the filter leaves out writes an empty file.
        with open(path) as f:
            text = f.read()
        if not text.strip():
            continue
        data = json.loads(text)
        here = {}
        for b in data.get("benchmarks", []):
            if b.get("error_occurred") or b.get("run_type") == "aggregate":
                continue
            name = base_name(b)
            entry = entry_of(b)
            samples.setdefault(name, []).append(entry)
            here[name] = entry
        per_file.append(here)
    results = {}
    for name, runs in samples.items():
        merged = dict(runs[0])
        keys = set().union(*(r["counters"].keys() for r in runs))
        merged["counters"] = {k: statistics.median(r["counters"][k] for r in runs if k in r["counters"])
                              for k in keys}
        times = [r["time"] for r in runs if r["time"] is not None]
        merged["time"] = statistics.median(times) if times else None
        merged["samples"] = len(runs)
        results[name] = merged
    return results, per_file


def counter(entry, name):
    return entry["counters"].get(name) if entry else None


def mpix(rate):
    return rate / 1e6 if rate is not None else None


def fastest_peer(cells, op, layout, size):
    peers = cells.get((op, PEER_LAYOUT.get(layout, layout), size), {})
    fair = FAIR_SIMD.get(layout)
    best = None
    for contender, entry in peers.items():
        rate = counter(entry, "pixels")
        if not contender.startswith("peer.") or rate is None:
            continue
        if fair is not None and simd_of(entry) not in fair:
            continue
        if best is None or rate > best[1]:
            best = (contender[len("peer."):], rate)
    return best


def compare(cells, who):
    """One entry per operation, layout and size that `who` (host or gfxdd7) ran."""
    rows = []
    for (op, layout, size), contenders in cells.items():
        ours = contenders.get(who)
        rate = counter(ours, "pixels")
        if op == "baseline" or rate is None:
            continue
        best = fastest_peer(cells, op, layout, size)
        plain = {k: counter(contenders.get(k), "pixels") for k in ("plain.c", "plain.c-native")}
        ceiling = counter(ours, "ceiling")
        rows.append({
            "op": op, "layout": layout, "size": size, "rate": rate, "fair": FAIR_SIMD.get(layout),
            "peer": best[0] if best else None, "peer_rate": best[1] if best else None,
            "ratio": rate / best[1] if best else None,
            "plain": rate / plain["plain.c"] if plain["plain.c"] else None,
            "native": rate / plain["plain.c-native"] if plain["plain.c-native"] else None,
            "ceiling": rate / ceiling if ceiling else None, "ceiling_rate": ceiling,
            "ns": counter(ours, "ns"), "label": ours["label"],
        })
    return rows


def print_table(title, rows, key="ratio"):
    sizes = [s for s in SIZES if any(r["size"] == s for r in rows)]
    table = {}
    for r in rows:
        table.setdefault((r["op"], r["layout"]), {})[r["size"]] = r[key]
    print(title)
    if not table:
        print("  (no blend benchmarks ran)")
        return
    op_width = max(len("operation"), *(len(op) for op, _ in table))
    layout_width = max(len("layout"), *(len(layout) for _, layout in table))
    print(f"  {'operation':<{op_width}}  {'layout':<{layout_width}}" + "".join(f"  {s:>9}" for s in sizes))
    for (op, layout), by_size in table.items():
        cells = "".join(
            f"  {by_size[s]:>9.2f}" if by_size.get(s) is not None else f"  {'-':>9}" for s in sizes)
        note = "  (table kernel: no host gets it)" if (op, layout) in NOT_HOSTS else ""
        print(f"  {op:<{op_width}}  {layout:<{layout_width}}{cells}{note}")


def print_percall(percall):
    """percall[(op, layout, size)][part] = ns; locks and clip under op 'any'."""
    if not percall:
        return
    print("per call, nanoseconds (median): the host call, and apart from it the two lock pairs, the "
          "clipping and the kernel; rest = what the plug-in's own path costs (dispatch, checks, lookup)")
    for (op, layout, size), parts in percall.items():
        if op == "any" or "host" not in parts:
            continue
        shared = percall.get(("any", layout.replace("-lanes", ""), size), {})
        host, kernel = parts["host"], parts.get("kernel")
        locks, clip = shared.get("locks"), shared.get("clip")
        items = [f"host={host:.0f}"]
        known = 0.0
        for name, value in (("locks", locks), ("clip", clip), ("kernel", kernel)):
            if value is not None:
                items.append(f"{name}={value:.0f} ({100 * value / host:.0f}%)")
                known += value
        items.append(f"rest={host - known:.0f} ({100 * (host - known) / host:.0f}%)")
        if "host.journal" in parts:
            items.append(f"host with the journal on={parts['host.journal']:.0f}")
        if shared.get("locks.journal") is not None:
            items.append(f"locks with the journal on={shared['locks.journal']:.0f}")
        print(f"  percall {op} {layout} {size}: " + " ".join(items))


def frame_ratios(per_file):
    """(mode, size, peer) -> list of gfxdd7 fps / peer fps, one per file that has both."""
    out = {}
    for here in per_file:
        for name, entry in here.items():
            parts = name.split("/")
            if len(parts) != 4 or parts[0] != "frame" or not parts[3].startswith("peer."):
                continue
            ours = here.get("/".join(parts[:3] + ["gfxdd7"]))
            theirs = counter(entry, "frames")
            mine = counter(ours, "frames")
            if theirs and mine:
                out.setdefault((parts[1], parts[2], parts[3][len("peer."):]), []).append(mine / theirs)
    return out


def worst(rows, key, keep):
    chosen = [r for r in rows if keep(r) and r[key] is not None]
    return min(chosen, key=lambda r: r[key]) if chosen else None


def goal_line(text, need, found, describe):
    if found is None:
        print(f"  {text}: -")
        return
    value, where = describe(found)
    verdict = "met" if value >= need else "NOT met"
    print(f"  {text}: worst {value:.2f} ({where}), needs {need:.2f}: {verdict}")


def main(argv):
    if len(argv) < 2:
        print("usage: report.py results.json...", file=sys.stderr)
        return 2
    results, per_file = load(argv[1:])

    cells = {}  # (op, layout, size) -> {contender: entry}, in order of appearance
    frames = {}  # (mode, size) -> {contender: entry}
    percall = {}  # (op, layout, size) -> {part: ns}
    others = []
    for name, entry in results.items():
        parts = name.split("/")
        if len(parts) == 4 and parts[0] == "frame":
            frames.setdefault((parts[1], parts[2]), {})[parts[3]] = entry
        elif len(parts) == 5 and parts[0] == "percall":
            if counter(entry, "ns") is not None:
                percall.setdefault((parts[1], parts[2], parts[3]), {})[parts[4]] = counter(entry, "ns")
        elif len(parts) == 4:
            op, layout, size, contender = parts
            cells.setdefault((op, layout, size), {})[contender] = entry
        else:
            others.append((name, entry))

    host_rows, kernel_rows = compare(cells, "host"), compare(cells, "gfxdd7")
    print_table("through the interface: the host's speed over the fastest fair peer's on the same pixels "
                "(above 1: gfxdd7 faster)", host_rows)
    print_table("the kernels alone over the fastest fair peer (the second table: no locks, no clipping, "
                "no slot)", kernel_rows)
    if any(layout in PEER_LAYOUT for _, layout, _ in cells):
        for line in MMX_NOTE:
            print("  " + line)
    print_percall(percall)

    if others:
        print("other benchmarks (median):")
        for name, entry in others:
            rate = mpix(counter(entry, "pixels"))
            extra = f" {rate:.1f} Mpix/s" if rate is not None else ""
            time = f"{entry['time']:.0f} {entry['unit']}" if entry["time"] is not None else "-"
            print(f"  {name}: {time}{extra}")

    print("all contenders, Mpix/s (median), dev = largest field difference from gfxdd7's generic kernel:")
    for (op, layout, size), contenders in cells.items():
        items = []
        for contender, entry in contenders.items():
            rate = mpix(counter(entry, "pixels"))
            text = f"{contender}={rate:.1f}" if rate is not None else f"{contender}=?"
            if counter(entry, "maxdev") is not None:
                text += f" (dev {counter(entry, 'maxdev'):.0f})"
            if counter(entry, "ceiling") is not None:
                text += f" (ceiling {mpix(counter(entry, 'ceiling')):.1f})"
            if entry["label"]:
                text += f" [{entry['label']}]"
            items.append(text)
        print(f"  {op} {layout} {size}: " + ", ".join(items))

    per_pass = frame_ratios(per_file)
    if frames:
        print("whole frames, frames per second (median), and microseconds per frame by phase:")
    frame_lines = []
    for (mode, size), contenders in frames.items():
        ours = contenders.get("gfxdd7")
        for contender, entry in contenders.items():
            phases = " ".join(f"{k[len('us.'):]}={v:.1f}" for k, v in entry["counters"].items()
                              if k.startswith("us."))
            fps = counter(entry, "frames")
            print(f"  frame {mode} {size} {contender}: {fps:.0f} fps; {phases}" if fps else
                  f"  frame {mode} {size} {contender}: -")
        if not ours or not counter(ours, "frames"):
            continue
        for contender, entry in contenders.items():
            if contender.startswith("peer.") and counter(entry, "frames"):
                name = contender[len("peer."):]
                ratio = counter(ours, "frames") / counter(entry, "frames")
                passes = per_pass.get((mode, size, name), [])
                each = " passes=" + ",".join(f"{r:.2f}" for r in passes) if passes else ""
                # The phases that only move memory, the same work for both (a fill, opaque copies,
                # one copy of the frame): with its blends free gfxdd7 would reach `cap`.
                moves = sum(counter(ours, f"us.{p}") or 0 for p in MEMORY_PHASES)
                theirs = sum(v for k, v in entry["counters"].items() if k.startswith("us."))
                cap = f" cap={theirs / moves:.2f}" if moves else ""
                frame_lines.append(f"frame {mode} {size} gfxdd7={counter(ours, 'frames'):.0f} fps "
                                   f"{name}={counter(entry, 'frames'):.0f} fps ratio={ratio:.2f}{each}{cap}")

    def row_line(kind, r):
        text = f"{kind} {r['op']} {r['layout']} {r['size']} gfxdd7={mpix(r['rate']):.1f}"
        if r["ratio"] is not None:
            text += f" peer={r['peer']}:{mpix(r['peer_rate']):.1f} ratio={r['ratio']:.2f}"
            if r["fair"] is not None:
                text += " (fair peers: simd " + " or ".join(r["fair"]) + ")"
        else:
            text += " peer=none ratio=-"
        if r["plain"] is not None:
            text += f" plain-c={r['plain']:.2f}"
        if r["native"] is not None:
            text += f" plain-c-native={r['native']:.2f}"
        if r["ceiling"] is not None:
            text += f" ceiling={r['ceiling']:.2f}"
        if kind == "host" and r["ns"] is not None:
            text += f" ns={r['ns']:.0f}"
        if kind == "host" and (r["op"], r["layout"]) in NOT_HOSTS:
            text += " (table kernel: no host gets it)"
        return text

    for line in frame_lines:
        print(line)
    for r in kernel_rows:
        print(row_line("kernel", r))
    for r in host_rows:
        print(row_line("host", r))

    hosts = [r for r in host_rows if (r["op"], r["layout"]) not in NOT_HOSTS]
    describe_peer = lambda r: (r["ratio"], f"{r['op']} {r['layout']} {r['size']} against {r['peer']}")
    print("goals (worst ratio of each, medians of the passes; through the interface unless said):")
    goal_line("every blend from 16x16 up over the fastest fair peer", 1.5,
              worst(hosts, "ratio", lambda r: r["size"] != "8x8" and r["layout"] not in FAIR_SIMD),
              describe_peer)
    goal_line("every blend at 8x8 over the fastest fair peer", 1.0,
              worst(hosts, "ratio", lambda r: r["size"] == "8x8" and r["layout"] not in FAIR_SIMD), describe_peer)
    goal_line("the MMX class over every peer held to MMX (all sizes)", 1.0,
              worst(hosts, "ratio", lambda r: r["layout"] in FAIR_SIMD), describe_peer)
    goal_line("every blend at sprite sizes (64x64, 256x256) over the plain C loop (build's flags)", 1.5,
              worst(hosts, "plain", lambda r: r["size"] in SPRITE_SIZES),
              lambda r: (r["plain"], f"{r['op']} {r['layout']} {r['size']}"))
    goal_line("every blend at sprite sizes over the plain C loop built with -march=native", 1.0,
              worst(hosts, "native", lambda r: r["size"] in SPRITE_SIZES),
              lambda r: (r["native"], f"{r['op']} {r['layout']} {r['size']}"))
    goal_line("every 1920x1080 row over the memory ceiling measured beside it", 0.9,
              worst(hosts, "ceiling", lambda r: r["size"] == MEMORY_SIZE),
              lambda r: (r["ceiling"], f"{r['op']} {r['layout']}"))
    frame_worst = None
    for (mode, size, peer), ratios in per_pass.items():
        for i, ratio in enumerate(ratios):
            if frame_worst is None or ratio < frame_worst[0]:
                frame_worst = (ratio, f"frame {mode} {size} against {peer}, pass {i + 1} of {len(ratios)}")
    goal_line("the whole frame over SDL2's renderer at every depth and size, in every pass", 1.5,
              frame_worst, lambda w: w)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
