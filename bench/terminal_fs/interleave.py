#!/usr/bin/env python3
"""Runs two commands in alternating rounds and prints each one's median and spread (min-max)
of wall time, so both meet the same machine load.
usage: interleave.py ROUNDS 'OURS' 'REFERENCE'"""
import shlex
import statistics
import subprocess
import sys
import time

rounds, commands = int(sys.argv[1]), sys.argv[2:4]
times = [[], []]
for _ in range(rounds):
    for i, command in enumerate(commands):
        start = time.monotonic()
        subprocess.run(shlex.split(command), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        times[i].append(time.monotonic() - start)
for name, taken in zip(("ours", "reference"), times):
    print(f"{name}: median {statistics.median(taken):.3f} s, spread {min(taken):.3f}-{max(taken):.3f} s")
print(f"ratio of medians: {statistics.median(times[0]) / statistics.median(times[1]):.2f}")
