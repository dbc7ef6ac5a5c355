#!/usr/bin/env python3
"""Times whole processes turn by turn, wall and CPU (user + system) time: each round runs every
command once, in an order that rotates from round to round, so a change in the machine's load
meets them all alike. Prints each one's median and p10-p90, and its ratio to the last command
(the reference), computed round by round.

  pairs.py ROUNDS NAME=COMMAND... REFERENCE=COMMAND

Each COMMAND is split like a shell line (no expansion); its output is discarded; a failure stops
the run."""
import os
import shlex
import subprocess
import sys
import time


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[round(fraction * (len(ordered) - 1))]


def run(argv):
    started = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = (time.perf_counter() - started) * 1000
    if status != 0:
        sys.exit(f"{argv[0]} failed with status {status}")
    return wall, (usage.ru_utime + usage.ru_stime) * 1000


def main():
    rounds = int(sys.argv[1])
    commands = [(name, shlex.split(line)) for name, line in (arg.split("=", 1) for arg in sys.argv[2:])]
    for _, argv in commands:  # warm the page cache
        run(argv)
    wall = {name: [] for name, _ in commands}
    cpu = {name: [] for name, _ in commands}
    for r in range(rounds):
        order = commands[r % len(commands):] + commands[:r % len(commands)]
        for name, argv in order:
            w, c = run(argv)
            wall[name].append(w)
            cpu[name].append(c)
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    reference = commands[-1][0]
    print(f"{rounds} rounds, load average after: {load}")
    for name, _ in commands:
        ratios = [a / b for a, b in zip(wall[name], wall[reference])]
        cpu_ratios = [a / b for a, b in zip(cpu[name], cpu[reference]) if b > 0]
        print(f"  {name:<22} wall {percentile(wall[name], 0.5):8.2f} ms "
              f"({percentile(wall[name], 0.1):.2f}-{percentile(wall[name], 0.9):.2f}) "
              f"x{percentile(ratios, 0.5):.2f} ({percentile(ratios, 0.1):.2f}-{percentile(ratios, 0.9):.2f})   "
              f"cpu {percentile(cpu[name], 0.5):8.2f} ms x{percentile(cpu_ratios, 0.5):.2f}  of {reference}")


if __name__ == "__main__":
    main()
