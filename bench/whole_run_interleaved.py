#!/usr/bin/env python3
"""Whole runs of two builds, interleaved: `wcluster -C FOLDER -q -f CODE --method METHOD` of
the base and of this build in alternating pairs (the order swapped every pair), so that a
change in the machine's load falls on both alike, which back-to-back blocks of runs do not
ensure. Prints the median wall and CPU (user + system) time of each and the ratios.

    bench/whole_run_interleaved.py BASE_WCLUSTER NEW_WCLUSTER FOLDER CODE [PAIRS [METHOD]]

FOLDER holds CODE.in (bench/whole_run_compare.sh's inputs, or wcluster-gen's); PAIRS
defaults to 100 and METHOD to divisive. Three pairs of warm-up runs are not counted."""
import os
import statistics
import sys
import time


def run_once(binary, folder, code, method):
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        quiet = os.open(os.devnull, os.O_WRONLY)
        os.dup2(quiet, 1)
        os.dup2(quiet, 2)
        os.execv(binary, [binary, "-C", folder, "-q", "-f", code, "--method", method])
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        sys.exit(f"{binary} failed on {code} (status {status})")
    return time.perf_counter() - start, usage.ru_utime + usage.ru_stime


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    base, new, folder, code = sys.argv[1:5]
    pairs = int(sys.argv[5]) if len(sys.argv) > 5 else 100
    method = sys.argv[6] if len(sys.argv) > 6 else "divisive"
    builds = {"base": base, "new": new}
    times = {"base": [], "new": []}
    for _ in range(3):
        for binary in builds.values():
            run_once(binary, folder, code, method)
    for i in range(pairs):
        order = ("base", "new") if i % 2 == 0 else ("new", "base")
        for name in order:
            times[name].append(run_once(builds[name], folder, code, method))
    wall = {k: statistics.median(t[0] for t in v) for k, v in times.items()}
    cpu = {k: statistics.median(t[1] for t in v) for k, v in times.items()}
    for name in ("base", "new"):
        print(f"{code} {method} {name}: median wall {wall[name] * 1000:.1f} ms, "
              f"median CPU {cpu[name] * 1000:.1f} ms")
    print(f"{code} {method}: {wall['base'] / wall['new']:.2f}x wall, "
          f"{cpu['base'] / cpu['new']:.2f}x CPU ({pairs} interleaved pairs, "
          f"load {os.getloadavg()[0]:.1f})")


if __name__ == "__main__":
    main()
