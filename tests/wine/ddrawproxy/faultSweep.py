#!/usr/bin/env python3
"""The fault sweep on the system's own DirectDraw under Wine, beside the same sweep on the stand-in.

Driven by scripts/wine-fault-sweep, which builds everything and prepares the Wine prefixes. The
demo's scene runs once clean and then once per fault, on each display, with the proxy (proxyCore.h)
numbering the DirectDraw calls and failing the chosen one. A run is judged by the rules of
scripts/fault-sweep against the clean run of its own display: from the second frame after the fault
every frame is presented and shows the clean run's picture, no bitmap is lost, the failure is not
answered as success, and the settings file ends as the clean run's. Then each fault's outcome on
Wine is compared with its outcome on the stand-in.
"""
import argparse
import concurrent.futures
import os
import queue
import re
import shlex
import shutil
import subprocess
import sys
import threading
import time

GENERIC = 0x80004005
SURFACELOST = 0x887601C2
STILLDRAWING = 0x8876021C
CODE_NAMES = {GENERIC: "DDERR_GENERIC", SURFACELOST: "DDERR_SURFACELOST", STILLDRAWING: "DDERR_WASSTILLDRAWING"}
SURFACE_METHODS = {"Blt", "BltFast", "Flip", "Lock", "Unlock", "Restore", "GetAttachedSurface", "GetSurfaceDesc",
                   "SetClipper"}
REPEATED = {"Blt", "BltFast", "Flip"}
UNFAILABLE = {"AddRef", "Release"}
# The demo's own failure lines (level 2); its progress lines share the "[demo]" prefix.
DEMO_FAILURE = re.compile(r"^\[demo\] (frame \d+ was not presented|the renderer did not start|setFullscreen refused|"
                          r"bitmaps could not be made again|leak after shutdown|shutdown returned 0|cannot |"
                          r"out of memory|the outside display change .* was refused|the renderer gives no bitmaps)")
WINE_TIMEOUT = 90  # seconds; a run takes about one


class Fault:
    def __init__(self, k, method, code=GENERIC, count=1, dead=False):
        self.k, self.method, self.code, self.count, self.dead = k, method, code, count, dead

    def env(self):
        e = {"GFXDDPROXY_FAIL_CODE": "0x%08x" % self.code}
        if self.dead:
            e["GFXDDPROXY_FAIL_FROM"] = str(self.k)
        else:
            e["GFXDDPROXY_FAIL_AT"] = str(self.k)
            e["GFXDDPROXY_FAIL_COUNT"] = str(self.count)
        return e

    def name(self):
        what = "dead from call" if self.dead else "call"
        times = " x%d" % self.count if self.count > 1 else ""
        return "%s %d %s %s%s" % (what, self.k, self.method, CODE_NAMES.get(self.code, hex(self.code)), times)


class Outcome:
    """What one run showed: its calls, presents, log and settings."""

    def __init__(self, status, calls, presents, log, settings, timedOut=False, keepCalls=False):
        self.status, self.presents, self.log = status, presents, log
        self.callCount = len(calls)
        self.calls = calls if keepCalls else None  # a sweep keeps only its clean runs' calls
        self.settings, self.timedOut = settings, timedOut
        self.notPresented = {int(m.group(1)) for m in re.finditer(r"^\[demo\] frame (\d+) was not presented", log, re.M)}
        self.failureLines = [l for l in log.splitlines() if l.startswith("DirectDraw: ") or DEMO_FAILURE.match(l)]

    def reports(self, code):
        return any(l.startswith("DirectDraw: %s:" % CODE_NAMES[code]) for l in self.failureLines)


def readCalls(path):
    """The calls, the presents and the crash line ("" for none) of a proxy log."""
    calls, presents, crash = [], [], ""
    try:
        with open(path, "rb") as f:
            for raw in f.read().decode("latin-1").replace("\r", "").splitlines():
                parts = raw.split()
                if parts and parts[0] == "crash":
                    crash = raw
                elif parts and parts[0] == "present":
                    presents.append((int(parts[1]), parts[2]))
                elif len(parts) >= 3 and parts[0].isdigit():
                    calls.append((int(parts[0]), parts[1], int(parts[2], 16), len(parts) > 3))
    except OSError:
        pass
    return calls, presents, crash


class Display:
    """One place the demo runs: the stand-in (a preloaded proxy) or Wine (the proxy ddraw.dll)."""

    def __init__(self, name, work, command, env, prefixes=None, outArg=True):
        self.name, self.work, self.command, self.env = name, work, command, env
        self.outArg = outArg  # the demo takes its output folder; the C host has none
        self.keepLogs = False
        self.prefixes = prefixes  # a queue of Wine prefixes, one per worker; None for the stand-in
        self.lock = threading.Lock()
        self.serial = 0

    def run(self, faultEnv, tag, keepCalls=False):
        with self.lock:
            self.serial += 1
            folder = os.path.join(self.work, self.name, "%s-%d" % (tag, self.serial))
        for attempt in range(3):
            o = self._once(folder, faultEnv, keepCalls)
            # A run that failed before any DirectDraw call (the engine window not made, a prefix
            # that was busy) says nothing of DirectDraw: run it again.
            if o.callCount or o.timedOut or attempt == 2:
                return o
            shutil.rmtree(folder, ignore_errors=True)
        return o

    @staticmethod
    def _wait(process, calls):
        """The exit status, whether the run was stopped for taking too long, and whether it was
        stopped at all. A program that
        crashed (the proxy noted it) is stopped at once: Wine may wait for a debugger."""
        deadline = time.time() + WINE_TIMEOUT
        while True:
            try:
                return process.wait(timeout=0.25), False, False
            except subprocess.TimeoutExpired:
                pass
            crashed = False
            try:
                with open(calls, "rb") as f:
                    f.seek(max(0, os.path.getsize(calls) - 200))
                    crashed = b"\ncrash " in f.read()
            except OSError:
                pass
            if crashed or time.time() > deadline:
                process.kill()
                process.wait()
                # A crash ends with the low byte of its code, as Wine's own ending would.
                return (-1 if not crashed else 0xC0000005 & 0xff), not crashed, True

    def _once(self, folder, faultEnv, keepCalls):
        os.makedirs(os.path.join(folder, "out"), exist_ok=True)
        calls = os.path.join(folder, "calls.log")
        env = dict(os.environ)
        env.update(self.env)
        env.update(faultEnv)
        prefix = None
        if self.prefixes is not None:
            prefix = self.prefixes.get()
            env["WINEPREFIX"] = prefix
            env["GFXDDPROXY_LOG"] = "Z:" + calls
            out = "Z:" + os.path.join(folder, "out")
        else:
            env["GFXDDPROXY_LOG"] = calls
            out = os.path.join(folder, "out")
        timedOut = False
        try:
            with open(os.path.join(folder, "log.txt"), "wb") as log:
                status, timedOut, stopped = self._wait(subprocess.Popen(
                    self.command + (["--out", out] if self.outArg else []), stdin=subprocess.DEVNULL, stdout=log,
                    stderr=subprocess.STDOUT, env=env, cwd=folder), calls)
            if prefix:
                if stopped:
                    subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
                subprocess.run(["wineserver", "-w"], env=env)
        finally:
            if prefix:
                self.prefixes.put(prefix)
        with open(os.path.join(folder, "log.txt"), "rb") as f:
            log = f.read().decode("latin-1").replace("\r", "")
        try:
            with open(os.path.join(folder, "out", "gfxdd7.ini"), "rb") as f:
                settings = f.read().decode("latin-1").replace("\r", "")
        except OSError:
            settings = None
        c, p, crash = readCalls(calls)
        # The call logs of a whole sweep would fill the disk; --only keeps them.
        if not keepCalls and not self.keepLogs:
            os.remove(calls)
        o = Outcome(status, c, p, log.replace(folder, "RUN").replace("Z:RUN", "RUN"), settings, timedOut, keepCalls)
        o.crash = crash
        return o


def frameName(i, perPhase):
    return "frame %d of phase %d" % (i % perPhase + 1, i // perPhase + 1)


def judge(clean, o, fault, perPhase):
    """Why the run did not recover from the fault (empty when it did), by scripts/fault-sweep's rules."""
    why = []
    if o.timedOut:
        return "hung (stopped after %d s)" % WINE_TIMEOUT
    if o.status not in (0, 1, 4):
        why.append("exit status %d%s" % (o.status, (" (" + o.crash + ")") if o.crash else ""))
    if fault.dead:
        # Nothing can recover from a dead driver: the host must hear of it and the run must end.
        if o.status == 0 and not o.notPresented:
            why.append("the host heard of no failure")
        if not o.reports(fault.code):
            why.append("the code is not reported")
        return "; ".join(why)
    if o.status == 4:
        return "; ".join(why + ["never started (start-up refused)"])
    frames = len(clean.presents)
    # The frame in progress when the fault struck: the presents of the clean run before it.
    struck = sum(1 for k, _ in clean.presents if k < fault.k)
    checked = range(struck + 2, frames)
    # A present whose surface was lost counts as presented once the surface is restored, though
    # nothing was shown (the lost-surface rule), so the presents before the checked frames need not
    # match the frames renderFrame answered presented; the checked frames are the run's last presents.
    shown = [i for i in checked if i not in o.notPresented]
    tail = o.presents[len(o.presents) - len(shown):] if shown else []
    picture = {i: p[1] for i, p in zip(shown, tail)} if len(tail) == len(shown) else {}
    for i in checked:
        if picture.get(i) == clean.presents[i][1]:
            continue
        after = sum(1 for f in range(struck + 1, frames) if f not in o.notPresented)
        why.append("%s from %s (%d of %d frames presented after the fault)" %
                   ("nothing presented" if i in o.notPresented else "another picture", frameName(i, perPhase),
                    after, frames - struck - 1))
        break
    if any("bitmaps could not be made again" in l for l in o.failureLines):
        why.append("lost: the scene's bitmaps")
    expectReported = fault.method not in ("GetSurfaceDesc",) and not (
        fault.method in REPEATED and fault.code in (SURFACELOST, STILLDRAWING))
    if expectReported and not o.reports(fault.code):
        why.append("not reported")
    if fault.method in REPEATED and fault.code in (SURFACELOST, STILLDRAWING) and o.reports(fault.code):
        why.append("reported, though the system goes on")
    if fault.code == STILLDRAWING and fault.method in REPEATED and o.callCount != clean.callCount + fault.count:
        why.append("not repeated as often as still drawing (%d calls)" % o.callCount)
    if why and not o.failureLines and o.status == 0:
        why.append("the failure answered as success")
    if o.settings != clean.settings:
        why.append("settings file differs: %r (clean: %r)" % (o.settings, clean.settings))
    return "; ".join(why)


def chooseFaults(clean, full, boundSettable, every=1):
    failable = [(k, m) for k, m, _, _ in clean.calls if m not in UNFAILABLE]
    byMethod = {}
    for k, m in failable:
        byMethod.setdefault(m, []).append(k)
    specials = []
    presentBlt = next((k for k, _ in clean.presents if any(c[0] == k and c[1] == "Blt" for c in clean.calls)), None)
    flip = next((k for k, m in failable if m == "Flip"), None)
    for k, method in ((presentBlt, "Blt"), (flip, "Flip"), (byMethod.get("BltFast", [None])[0], "BltFast")):
        if k:
            specials.append(Fault(k, method, SURFACELOST))
            specials.append(Fault(k, method, STILLDRAWING, 3))
    for k in (byMethod.get("Lock", [None])[0], byMethod.get("GetAttachedSurface", [None])[0]):
        if k:
            specials.append(Fault(k, clean.calls[k - 1][1], SURFACELOST))
    dead = []
    for k in (presentBlt, flip) if boundSettable else ():
        if k:
            dead.append(Fault(k, clean.calls[k - 1][1], STILLDRAWING, dead=True))
    stride = max(1, len(failable) // 15)
    dead += [Fault(k, m, GENERIC, dead=True) for k, m in failable[:: (97 if full else max(1, len(failable) // 3))]]
    if full:
        singles = [Fault(k, m) for k, m in failable[::every]]
    else:
        # Every kind of call at its first and last, the rest spread evenly over the scene.
        chosen = set()
        for m, ks in byMethod.items():
            chosen.update({ks[0], ks[-1]})
        for k, _ in failable[::stride]:
            chosen.add(k)
        singles = [Fault(k, clean.calls[k - 1][1]) for k in sorted(chosen)]
    return singles + specials, dead, len(failable)


def comparable(o):
    """What two displays must share for one fault: the failures the log names and the exit status."""
    return (o.status, tuple(o.failureLines))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", required=True)
    ap.add_argument("--arch", required=True)
    ap.add_argument("--standin", required=True, help="the stand-in demo's command line")
    ap.add_argument("--wine", required=True, help="the Windows demo's command line under wine")
    ap.add_argument("--prefixes", nargs="+", required=True)
    ap.add_argument("--frames", type=int, required=True)
    ap.add_argument("--full", action="store_true")
    ap.add_argument("--every", type=int, default=1, help="with --full, every N-th call only")
    ap.add_argument("--clean-runs", type=int, default=3)
    ap.add_argument("--only", type=int, default=0)
    ap.add_argument("--bound-settable", action="store_true",
                    help="the plug-in reads GFXDD7_STILL_DRAWING_BOUND_MS: sweep devices still drawing for ever")
    ap.add_argument("--quirks", default="", help="a file of explained disagreements, 'method code' per line")
    a = ap.parse_args()

    prefixes = queue.Queue()
    for p in a.prefixes:
        prefixes.put(p)
    common = {"GFXDD7_STILL_DRAWING_BOUND_MS": "20"}
    standin = Display("standin-" + a.arch, a.work, shlex.split(a.standin), common)
    wine = Display("wine-" + a.arch, a.work, shlex.split(a.wine), dict(common, WINEDLLOVERRIDES="mscoree,mshtml=;ddraw=n,b"),
                   prefixes)
    workers = len(a.prefixes)
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=workers)
    started = time.time()

    # ---- the clean runs -------------------------------------------------------------------------
    standin.keepLogs = wine.keepLogs = a.only != 0
    cleanS = standin.run({}, "clean", True)
    cleans = list(pool.map(lambda i: wine.run({}, "clean", True), range(max(1, a.clean_runs))))
    clean = cleans[0]
    label = "wine faults (%s)" % a.arch
    bad = 0
    if not clean.presents or clean.status != 0 or not cleanS.presents or cleanS.status != 0:
        print("%s: the clean run failed (Wine exit %d, stand-in exit %d)" % (label, clean.status, cleanS.status))
        return 1
    order = [(k, m) for k, m, _, _ in clean.calls]
    orderS = [(k, m) for k, m, _, _ in cleanS.calls]
    if order != orderS:
        first = next((i for i in range(min(len(order), len(orderS))) if order[i] != orderS[i]), min(len(order), len(orderS)))
        print("%s: FAIL: the call order differs from the stand-in's from call %d (Wine %s, stand-in %s)" %
              (label, first + 1, order[first:first + 1], orderS[first:first + 1]))
        bad += 1
    else:
        print("%s: the clean run makes %d DirectDraw calls, in the stand-in's order" % (label, len(order)))
    answers = [(c[0], c[1], hex(c[2]), hex(s[2])) for c, s in zip(clean.calls, cleanS.calls)
               if c[2] != s[2] and c[1] not in UNFAILABLE]
    for k, m, w, s in answers:
        print("%s: call %d %s answers %s on Wine, %s on the stand-in" % (label, k, m, w, s))
    if [p[1] for p in clean.presents] != [p[1] for p in cleanS.presents]:
        print("%s: the clean run's pictures differ from the stand-in's" % label)
    else:
        print("%s: %d presents, every picture as on the stand-in" % (label, len(clean.presents)))
    varying = [i for i, c in enumerate(cleans[1:], 2) if [p[1] for p in c.presents] != [p[1] for p in clean.presents]
               or c.settings != clean.settings or len(c.calls) != len(clean.calls)]
    print("%s: %d clean runs, %d with other pictures, settings or calls%s" %
          (label, len(cleans), len(varying), (": runs " + ", ".join(map(str, varying))) if varying else ""))
    if varying:
        bad += 1

    singles, dead, failable = chooseFaults(clean, a.full, a.bound_settable, a.every)
    if not a.bound_settable:
        # Each of the calls that a device still drawing for ever would answer waits for the
        # plug-in's whole bound: a run would take hours.
        print("%s: a device still drawing for ever: not swept, the plug-in's bound cannot be lowered for a test run "
              "(GFXDD7_STILL_DRAWING_BOUND_MS)" % label)
    if a.only:
        # The call alone, with every code the sweep gives it, whether or not the sweep chose it.
        method = clean.calls[a.only - 1][1] if 0 < a.only <= len(clean.calls) else "?"
        singles = [Fault(a.only, method)] + [f for f in singles if f.k == a.only and f.code != GENERIC]
        dead = [f for f in dead if f.k == a.only]
    quirks = set()
    if a.quirks and os.path.exists(a.quirks):
        for line in open(a.quirks):
            line = line.split("#")[0].strip()
            if line:
                quirks.add(tuple(line.split()[:2]))

    def both(fault):
        return fault, wine.run(fault.env(), "k%d" % fault.k), standin.run(fault.env(), "k%d" % fault.k)

    recovered, table, disagreements, explained, crashes, varied = 0, [], [], [], [], []
    results = list(pool.map(both, singles))

    def disagree(fault, o, s):
        return judge(clean, o, fault, a.frames) != judge(cleanS, s, fault, a.frames) or comparable(o) != comparable(s)

    # A fault on which the displays disagree runs again on Wine, twice: an outcome that comes out
    # as the stand-in's once more varies from run to run (it is listed, with both outcomes), and
    # the rerun's stands.
    again = [r for r in results if disagree(*r)]
    rerun = dict(pool.map(lambda r: (r[0], [wine.run(r[0].env(), "k%d-again" % r[0].k) for _ in range(2)]), again))
    for n, (fault, o, s) in enumerate(results):
        if fault not in rerun:
            continue
        agreeing = [x for x in rerun[fault] if not disagree(fault, x, s)]
        if agreeing:
            varied.append((fault, judge(clean, o, fault, a.frames) or "recovered", len(agreeing), o))
            results[n] = (fault, agreeing[0], s)
    for fault, o, s in results:
        why, whyS = judge(clean, o, fault, a.frames), judge(cleanS, s, fault, a.frames)
        if not why:
            recovered += 1
        else:
            table.append((fault.name(), why))
        if o.timedOut or o.status not in (0, 1, 4):
            crashes.append((fault.name(), why))
        if why != whyS or comparable(o) != comparable(s):
            entry = (fault, why or "recovered", whyS or "recovered", o, s)
            if (fault.method, CODE_NAMES.get(fault.code, "")) in quirks:
                explained.append(entry)
            else:
                disagreements.append(entry)
    deadEnded = 0
    deadTable = []
    for fault, o, s in pool.map(both, dead):
        why, whyS = judge(clean, o, fault, a.frames), judge(cleanS, s, fault, a.frames)
        if not why:
            deadEnded += 1
        else:
            deadTable.append((fault.name(), why))
        if bool(why) != bool(whyS):
            disagreements.append((fault, why or "ended", whyS or "ended", o, s))
    elapsed = time.time() - started

    print("%s: %d calls, %d with a failure to inject; %d fault runs%s, %d dead-driver runs, %d workers, %.0f s" %
          (label, len(clean.calls), failable, len(singles), (" (every %d-th call)" % a.every if a.every > 1 else "") if a.full else " (reduced)", len(dead), workers, elapsed))
    print("%s: dead driver: ended cleanly, the host told, %d of %d" % (label, deadEnded, len(dead)))
    for name, why in deadTable:
        print("%s: dead driver: FAIL: %s: %s" % (label, name, why))
    print("%s: compared with the stand-in: %d agree, %d disagree as docs/wine.md explains, %d disagree unexplained" %
          (label, len(results) + len(dead) - len(disagreements) - len(explained), len(explained), len(disagreements)))

    def show(entries, title):
        for fault, why, whyS, o, s in entries:
            print("%s: %s: %s" % (label, title, fault.name()))
            print("    Wine:      %s (exit %d)" % (why, o.status))
            print("    stand-in:  %s (exit %d)" % (whyS, s.status))
            lw, ls = set(o.failureLines), set(s.failureLines)
            for l in sorted(lw - ls):
                print("    Wine only:     %s" % l)
            for l in sorted(ls - lw):
                print("    stand-in only: %s" % l)
    for fault, why, agreeing, o in varied:
        print("%s: varies: %s: once %s (exit %d), then as on the stand-in %d of 2 times" %
              (label, fault.name(), why, o.status, agreeing))
        for l in o.failureLines:
            print("    that run:  %s" % l)
    show(explained, "explained")
    show(disagreements, "DISAGREES")
    for name, why in crashes:
        print("%s: FAIL: %s: %s" % (label, name, why))
    print("wine faults: recovered %d of %d (%s)" % (recovered, len(singles), a.arch))
    if table:
        print("not recovered: runs that did not recover, by call (call, method, code: why)")
        for name, why in table:
            print("not recovered:   %-44s %s" % (name, why))
    bad += len(disagreements) + len(crashes) + len(deadTable)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
