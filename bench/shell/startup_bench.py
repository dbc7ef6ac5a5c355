#!/usr/bin/env python3
"""Start-up and idle memory of the application beside a bare WebKitGTK window showing the same
built page (bare_webkit.c), in interleaved rounds under one Xvfb.

Start-up: from the process start to its first page request. Memory: resident and anonymous
memory of the whole process tree (the native process, WebKit's web and network processes, the
database engine host) after some idle seconds. Each round starts the application with fresh data
folders, as a first start does, unless --warm is given (the data folders are kept).

Usage: startup_bench.py --binary build/release/src/kestrune
           --bare build/release/bench/shell/bare_webkit --page build/release/src/config/ui-dist
           [--rounds 12] [--memory-rounds 3] [--settle 10]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "e2e"))
from webdriver_session import (Unavailable, VirtualDisplay, application_environment,  # noqa: E402
                              end_group)

FIRST_REQUEST = {"ours": b"[shell] first page request", "bare": b"[bare] first page request"}


def start_until_first_request(kind, command, env, timeout=60.0):
    """Starts `command`; returns (process, seconds until its first page request)."""
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, start_new_session=True)
    deadline = started + timeout
    for line in process.stdout:
        if FIRST_REQUEST[kind] in line:
            return process, time.monotonic() - started
        if time.monotonic() > deadline:
            break
    end_group(process)
    raise RuntimeError(f"no page request from {command[0]}")


def process_tree(root):
    """`root` and every process below it."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    parents[int(entry)] = int(stat.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
    tree, frontier = [root], [root]
    while frontier:
        below = [pid for pid, parent in parents.items() if parent in frontier]
        tree += below
        frontier = below
    return tree


def memory_kib(pid):
    """Resident and anonymous resident memory of one process, and its name."""
    values, name = {}, "?"
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                key, _, rest = line.partition(":")
                if key == "Name":
                    name = rest.strip()
                elif key in ("VmRSS", "RssAnon"):
                    values[key] = int(rest.split()[0])
    except OSError:
        pass
    return name, values.get("VmRSS", 0), values.get("RssAnon", 0)


def measure_memory(kind, command, env, settle):
    process, _ = start_until_first_request(kind, command, env)
    try:
        time.sleep(settle)  # the idle period is what is measured, not a wait for work
        parts = [memory_kib(pid) for pid in process_tree(process.pid)]
        return sum(p[1] for p in parts), sum(p[2] for p in parts), parts
    finally:
        end_group(process)


def summary(values, unit, scale=1.0):
    return (f"median {statistics.median(values) * scale:.0f} {unit} "
            f"(min {min(values) * scale:.0f}, max {max(values) * scale:.0f}, n={len(values)})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--page", required=True, help="folder of the built page")
    parser.add_argument("--rounds", type=int, default=12)
    parser.add_argument("--memory-rounds", type=int, default=3)
    parser.add_argument("--settle", type=float, default=10.0)
    parser.add_argument("--warm", action="store_true", help="keep the data folders between rounds")
    options = parser.parse_args()
    commands = {"ours": [os.path.abspath(options.binary)],
                "bare": [os.path.abspath(options.bare), os.path.abspath(options.page)]}
    times = {"ours": [], "bare": []}
    memory = {"ours": [], "bare": []}
    try:
        with tempfile.TemporaryDirectory(prefix="kestrune-startup-") as root, \
                VirtualDisplay() as display:
            def environment(round_number):
                home = os.path.join(root, "warm" if options.warm else f"round-{round_number}")
                return application_environment(home, display.name)

            # One unmeasured start of each, so both find their libraries in the page cache.
            for kind, command in commands.items():
                end_group(start_until_first_request(kind, command, environment(-1))[0])
            for round_number in range(options.rounds):
                order = ("ours", "bare") if round_number % 2 == 0 else ("bare", "ours")
                for kind in order:
                    process, seconds = start_until_first_request(kind, commands[kind],
                                                                 environment(round_number))
                    times[kind].append(seconds)
                    end_group(process)
            for round_number in range(options.memory_rounds):
                order = ("ours", "bare") if round_number % 2 == 0 else ("bare", "ours")
                for kind in order:
                    memory[kind].append(measure_memory(kind, commands[kind],
                                                       environment(1000 + round_number),
                                                       options.settle))
    except Unavailable as missing:
        print(f"cannot measure: {missing}")
        return 1

    print(f"start-up to the first page request, {options.rounds} interleaved rounds"
          f"{' (warm data folders)' if options.warm else ''}:")
    for kind in ("ours", "bare"):
        print(f"  {kind}: {summary(times[kind], 'ms', 1000)}")
    ratios = [o / b for o, b in zip(times["ours"], times["bare"])]
    print(f"  ours / bare: {statistics.median(times['ours']) / statistics.median(times['bare']):.2f}x "
          f"of medians (per-round ratios {min(ratios):.2f}x to {max(ratios):.2f}x)")
    print(f"whole process tree after {options.settle:.0f} s idle, {options.memory_rounds} rounds:")
    for kind in ("ours", "bare"):
        resident = [m[0] for m in memory[kind]]
        anonymous = [m[1] for m in memory[kind]]
        print(f"  {kind}: resident {summary(resident, 'MiB', 1 / 1024)}, "
              f"anonymous {summary(anonymous, 'MiB', 1 / 1024)}")
        last = memory[kind][-1][2]
        print("    " + ", ".join(f"{name} {rss / 1024:.0f}/{anon / 1024:.0f}" for name, rss, anon in last))
    for index, label in ((0, "resident"), (1, "anonymous")):
        ours = statistics.median(m[index] for m in memory["ours"])
        bare = statistics.median(m[index] for m in memory["bare"])
        print(f"  ours / bare, {label}: {ours / bare:.2f}x")
    print(f"machine load average during the run: {os.getloadavg()[0]:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
