#!/usr/bin/env python3
"""Measures the window under Xvfb: start-up to the first page request, the bridge round trip of
a synchronous command from the page, and the native process's resident memory when idle.

Usage: window_bench.py --binary PATH [--command echo] [--starts 10] [--batches 40 --calls 50]
Build with `scripts/build release`; the binary is build/release/src/kestrune or
build/release/bench/shell/shell_bench_app (whose "echo" is a synchronous command).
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
from webdriver_session import (Driver, Session, Unavailable, VirtualDisplay,  # noqa: E402
                              application_environment, end_group)

FIRST_REQUEST = b"[shell] first page request"

ROUND_TRIPS = """
const [command, batches, calls] = arguments;
const done = arguments[arguments.length - 1];
const bridge = window.__KESTRUNE__;
const once = () => bridge.invoke(command, {}).catch(() => undefined);
(async () => {
  for (let i = 0; i < 100; i++) await once();
  const perCall = [];
  for (let b = 0; b < batches; b++) {
    const start = performance.now();
    for (let i = 0; i < calls; i++) await once();
    perCall.push((performance.now() - start) / calls);
  }
  done(perCall);
})();
"""




def start_until_first_request(binary, env, timeout=30.0):
    """Starts the binary; returns (process, seconds until it served its first page request)."""
    started = time.monotonic()
    process = subprocess.Popen([binary], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, start_new_session=True)
    deadline = started + timeout
    for line in process.stdout:
        if FIRST_REQUEST in line:
            return process, time.monotonic() - started
        if time.monotonic() > deadline:
            break
    end_group(process)
    raise RuntimeError("no page request from the application")


def memory_kib(pid):
    """Resident, proportional (shared pages divided among their users) and private memory."""
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            fields = line.split()
            if len(fields) == 3 and fields[2] == "kB":
                values[fields[0].rstrip(":")] = int(fields[1])
    return {"rss": values.get("Rss", 0), "pss": values.get("Pss", 0),
            "private": values.get("Private_Clean", 0) + values.get("Private_Dirty", 0)}


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                with open(f"/proc/{entry}/comm") as comm:
                    name = comm.read().strip()
            except OSError:
                continue
            if fields[1] == str(pid):
                found.append((int(entry), name))
    return found


def measure_start_up(binary, env, starts):
    times = []
    for _ in range(starts):
        process, seconds = start_until_first_request(binary, env)
        times.append(seconds * 1000)
        end_group(process)
    return times


def measure_idle_memory(binary, env, settle):
    process, _ = start_until_first_request(binary, env)
    try:
        time.sleep(settle)
        native = memory_kib(process.pid)
        helpers = [(name, memory_kib(pid)["rss"]) for pid, name in children(process.pid)]
        return native, helpers
    finally:
        end_group(process)


def measure_round_trips(binary, env, command, batches, calls):
    with Driver(env) as driver, Session(driver, binary, ["--automation"]) as session:
        session.set_script_timeout(60000)
        session.wait_for("return typeof window.__KESTRUNE__ === 'object'", timeout=30)
        return session.execute_async(ROUND_TRIPS, command, batches, calls, timeout=70)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--command", default="echo")
    parser.add_argument("--starts", type=int, default=10)
    parser.add_argument("--batches", type=int, default=40)
    parser.add_argument("--calls", type=int, default=50)
    parser.add_argument("--settle", type=float, default=5.0, help="idle seconds before memory")
    options = parser.parse_args()
    binary = os.path.abspath(options.binary)
    try:
        with tempfile.TemporaryDirectory(prefix="kestrune-bench-") as home, \
                VirtualDisplay() as display:
            env = application_environment(home, display.name)
            start_up = measure_start_up(binary, env, options.starts)
            native, helpers = measure_idle_memory(binary, env, options.settle)
            per_call = measure_round_trips(binary, env, options.command, options.batches,
                                           options.calls)
    except Unavailable as missing:
        print(f"cannot measure: {missing}")
        return 1
    print(f"binary: {binary}")
    print(f"start-up to first page request: median {statistics.median(start_up):.0f} ms "
          f"(min {min(start_up):.0f}, max {max(start_up):.0f}, {len(start_up)} starts)")
    print(f"bridge round trip of {options.command!r}: median {statistics.median(per_call) * 1000:.0f} us "
          f"per call (batch means from {min(per_call) * 1000:.0f} to {max(per_call) * 1000:.0f} us; "
          f"{options.batches} batches of {options.calls} sequential calls)")
    mib = {key: value / 1024 for key, value in native.items()}
    print(f"idle memory after {options.settle:.0f} s, native process: resident {mib['rss']:.1f} MiB, "
          f"proportional {mib['pss']:.1f} MiB, private {mib['private']:.1f} MiB")
    print("  its WebKit helpers, resident: "
          + ", ".join(f"{name} {kib / 1024:.1f} MiB" for name, kib in helpers))
    print(f"  machine load average during the run: {os.getloadavg()[0]:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
