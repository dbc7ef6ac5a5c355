"""Commands run one after another in rounds, the order rotated every round, so that a change of
load on a shared machine falls on every side alike. Each command's median wall time with its
range, its CPU time (user and system, its children included), and the ratios to the last
command (the reference): of the medians, and per round.

    interleave.py ROUNDS NAME=COMMAND ... REFERENCE=COMMAND
"""
import os
import shlex
import statistics
import subprocess
import sys
import time

WARMUP = 2
rounds = int(sys.argv[1])
commands = [argument.split('=', 1) for argument in sys.argv[2:]]
wall = {name: [] for name, _ in commands}
cpu = {name: [] for name, _ in commands}
for round_number in range(WARMUP + rounds):
    shift = round_number % len(commands)
    for name, command in commands[shift:] + commands[:shift]:
        began = time.perf_counter()
        child = subprocess.Popen(shlex.split(command), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - began
        if status != 0:
            sys.exit(f'{name} failed: {command}')
        if round_number >= WARMUP:
            wall[name].append(elapsed * 1e3)
            cpu[name].append((usage.ru_utime + usage.ru_stime) * 1e3)
reference = commands[-1][0]
for name, _ in commands:
    ratios = sorted(ours / theirs for ours, theirs in zip(wall[name], wall[reference]))
    print(f'  {name}: wall median {statistics.median(wall[name]):.1f} ms ({min(wall[name]):.1f}-{max(wall[name]):.1f}),'
          f' cpu median {statistics.median(cpu[name]):.1f} ms;'
          f' / {reference}: wall {statistics.median(wall[name]) / statistics.median(wall[reference]):.2f}'
          f' (per round {ratios[len(ratios) // 2]:.2f}, {ratios[0]:.2f}-{ratios[-1]:.2f}),'
          f' cpu {statistics.median(cpu[name]) / statistics.median(cpu[reference]):.2f}')
