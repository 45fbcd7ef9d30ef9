#!/usr/bin/env python3
"""The C host of the binary-interface check (tests/winabi) with the platform compiler's DLL, under
the proxy ddraw.dll: clean, then once per fault. The host has no scene to compare frame by frame and
no stand-in build; a run must end (no crash, no hang, the summary line printed), with the checks
that do not depend on DirectDraw passing: every call left the stack pointer where it was, and every
memory category balances where the host got as far as checking it."""
import argparse
import concurrent.futures
import queue
import re
import shlex
import sys

from faultSweep import CODE_NAMES, GENERIC, UNFAILABLE, WINE_TIMEOUT, Display, Fault

HOST_CHECKS = re.compile(r"^abi: FAIL: .*(stack pointer|memory category|every memory category balances)")


def judge(o):
    if o.timedOut:
        return "hung (stopped after %d s)" % WINE_TIMEOUT
    if o.status not in (0, 1):
        return "exit status %d%s" % (o.status, (" (" + o.crash + ")") if o.crash else "")
    if not re.search(r"^abi: \d+ passed, \d+ failed", o.log, re.M):
        return "no summary line"
    failed = [l for l in o.log.splitlines() if HOST_CHECKS.match(l)]
    return "; ".join(failed)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", required=True)
    ap.add_argument("--arch", required=True)
    ap.add_argument("--command", required=True)
    ap.add_argument("--prefixes", nargs="+", required=True)
    ap.add_argument("--full", action="store_true")
    ap.add_argument("--every", type=int, default=1, help="with --full, every N-th call only")
    ap.add_argument("--only", type=int, default=0)
    a = ap.parse_args()
    prefixes = queue.Queue()
    for p in a.prefixes:
        prefixes.put(p)
    host = Display("abi-" + a.arch, a.work, shlex.split(a.command),
                   {"GFXDD7_STILL_DRAWING_BOUND_MS": "20", "WINEDLLOVERRIDES": "mscoree,mshtml=;ddraw=n,b"},
                   prefixes, outArg=False)
    label = "wine faults, C host (%s)" % a.arch
    host.keepLogs = a.only != 0
    clean = host.run({}, "clean", True)
    if clean.status != 0 or not clean.calls:
        print("%s: FAIL: the clean run exited %d with %d DirectDraw calls" % (label, clean.status, len(clean.calls)))
        print(clean.log)
        return 1
    failable = [(k, m) for k, m, _, _ in clean.calls if m not in UNFAILABLE]
    if a.full:
        faults = [Fault(k, m) for k, m in failable[::a.every]]
    else:
        chosen = {}
        for k, m in failable:
            chosen.setdefault(m, k)  # the first call of every kind
        faults = [Fault(k, m) for m, k in sorted(chosen.items(), key=lambda e: e[1])]
    if a.only:
        faults = [f for f in faults if f.k == a.only]
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=len(a.prefixes))
    outcomes = list(pool.map(lambda f: (f, host.run(f.env(), "k%d" % f.k)), faults))
    ended = 0
    table, hostOwn = [], []
    for fault, o in outcomes:
        why = judge(o)
        if not why:
            ended += 1
        elif o.crash.endswith("called from gfxabicheck.exe"):
            # The check program reads what the call it checks should have filled (a bitmap's
            # alpha layer, a lock's memory) without looking at the answer first: its own failure.
            hostOwn.append((fault.name(), why))
        else:
            table.append((fault.name(), why))
    print("%s: %d DirectDraw calls, %d with a failure to inject; %d fault runs" %
          (label, len(clean.calls), len(failable), len(faults)))
    print("wine faults, C host: ended cleanly %d of %d, %d crashed in the check program's own code (%s)" %
          (ended, len(faults), len(hostOwn), a.arch))
    for name, why in hostOwn:
        print("%s: the check program's own: %-44s %s" % (label, name, why))
    for name, why in table:
        print("%s: FAIL: %-44s %s" % (label, name, why))
    return 1 if table else 0


if __name__ == "__main__":
    sys.exit(main())
