#!/usr/bin/env python3
"""Runs two commands in turn, N times each, and prints the median wall and CPU
time (user + system) of each and the median of the paired differences.
Alternating makes a machine whose speed drifts during the measurement weigh on
both commands alike. A command is split at blanks (no shell quoting).

    bench/alternate.py N "COMMAND A" "COMMAND B"
"""
import resource
import statistics
import subprocess
import sys
import time


def run(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command.split(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
    return wall * 1000, cpu * 1000


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    n, a, b = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    times = {a: [], b: []}
    for i in range(n):
        for command in (a, b) if i % 2 == 0 else (b, a):
            times[command].append(run(command))
    for command in (a, b):
        print("%s: wall median %.1f ms, CPU median %.1f ms" % (
            command, statistics.median(t[0] for t in times[command]),
            statistics.median(t[1] for t in times[command])))
    pairs = list(zip(times[a], times[b]))
    print("second minus first, median of the pairs: wall %.1f ms, CPU %.1f ms" % (
        statistics.median(y[0] - x[0] for x, y in pairs),
        statistics.median(y[1] - x[1] for x, y in pairs)))


main()
