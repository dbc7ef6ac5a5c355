#!/usr/bin/env python3
"""Times whole processes turn by turn: each round runs every command once, in an order that
rotates from round to round, so that a change in the machine's load meets them all alike. Prints
the median and p10-p90 wall time of each, and its ratio to the last command (the reference).

  interleave.py ROUNDS NAME=COMMAND... REFERENCE=COMMAND

Each COMMAND is split like a shell line (no expansion), leading VAR=value words setting its
environment; its output is discarded. Exit status 1 is taken as "nothing found" (rg's, grep's); any
other failure stops the run."""
import os
import re
import shlex
import subprocess
import sys
import time


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[round(fraction * (len(ordered) - 1))]


def run(argv, env):
    status = subprocess.run(argv, env=env, stdout=subprocess.DEVNULL).returncode
    if status not in (0, 1):
        sys.exit(f"{argv[0]} failed with status {status}")


def main():
    rounds = int(sys.argv[1])
    named = [arg.split("=", 1) for arg in sys.argv[2:]]
    commands = []
    for name, line in named:
        words = shlex.split(line)
        env = dict(os.environ)
        while words and re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", words[0]):
            key, value = words.pop(0).split("=", 1)
            env[key] = value
        commands.append((name, (words, env)))
    times = {name: [] for name, _ in commands}
    for _, (argv, env) in commands:  # warm the page cache
        run(argv, env)
    for r in range(rounds):
        order = commands[r % len(commands):] + commands[:r % len(commands)]
        for name, (argv, env) in order:
            started = time.perf_counter()
            run(argv, env)
            times[name].append((time.perf_counter() - started) * 1000)
    with open("/proc/loadavg") as f:
        load = f.read().split()[:3]
    reference = commands[-1][0]
    ref_median = percentile(times[reference], 0.5)
    print(f"{rounds} rounds, load average after: {' '.join(load)}")
    for name, _ in commands:
        m = percentile(times[name], 0.5)
        print(f"  {name:<16} {m:7.2f} ms ({percentile(times[name], 0.1):.2f}-{percentile(times[name], 0.9):.2f})"
              f"   x{m / ref_median:.2f} of {reference}")


if __name__ == "__main__":
    main()
