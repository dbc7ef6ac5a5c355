#!/usr/bin/env python3
"""graph_ingest at N and 10 N generated files: wall and CPU time of the whole process, and the peak
resident memory of the engine host (the Node.js child) beside ours, for each store.

    run_ingest_bench.py <ingest_bench> <work-folder> [--files N] [--store memory|file ...] [--sdk]

The trees are generated once under the work folder and kept; a file store starts empty each run.
The load average is printed with every line, since the machine may be shared. With --sdk each
in-memory run also writes its write phase's input, which ingest_write_baseline.mjs then sends
through the npm SDK to the same engine, so both write phases' growth come from one run.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import time


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        if parent == pid:
            found.append(int(entry))
    return found


def peak_resident(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


def run(bench, tree, files, data_folder, dump=None):
    command = [bench, tree, str(files)]
    if dump:
        command += ["--dump", dump]
    if data_folder:
        shutil.rmtree(data_folder, ignore_errors=True)
        command += ["--file-store", data_folder]
    started = time.monotonic()
    before = os.times()
    child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    host_peak = 0
    ours_peak = 0
    # VmHWM is the peak so far: the last reading before a process ends is its peak.
    while child.poll() is None:
        ours_peak = max(ours_peak, peak_resident(child.pid))
        for pid in children(child.pid):
            host_peak = max(host_peak, peak_resident(pid))
        time.sleep(0.2)
    wall = time.monotonic() - started
    after = os.times()
    output = child.stdout.read()
    result = next((json.loads(line) for line in output.splitlines() if line.startswith('{"files"')), None)
    if child.returncode != 0 or result is None:
        sys.exit(f"ingest_bench failed ({child.returncode}): {output[-500:]}")
    cpu = (after.children_user - before.children_user) + (after.children_system - before.children_system)
    return {"files": files, "wall_s": round(wall, 1), "cpu_s": round(cpu, 1), "total_ms": result["total_ms"],
            "write_ms": result["write_ms"],
            "host_peak_mib": host_peak >> 20, "ours_peak_mib": ours_peak >> 20,
            "load": round(os.getloadavg()[0], 1)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bench")
    parser.add_argument("work")
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--store", action="append", choices=["memory", "file"])
    parser.add_argument("--sdk", action="store_true")
    args = parser.parse_args()
    baseline = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ingest_write_baseline.mjs")
    os.makedirs(args.work, exist_ok=True)
    for store in args.store or ["memory", "file"]:
        figures = []
        for files in (args.files, args.files * 10):
            tree = os.path.join(args.work, f"tree{files}")
            data = os.path.join(args.work, "data") if store == "file" else None
            dump = os.path.join(args.work, f"write{files}.json") if args.sdk and store == "memory" else None
            figures.append(run(args.bench, tree, files, data, dump))
            if dump:
                answer = subprocess.run(["node", baseline, dump], capture_output=True, text=True, check=True)
                figures[-1]["sdk_write_ms"] = json.loads(answer.stdout.strip().splitlines()[-1])["write_ms"]
                os.remove(dump)
            print(json.dumps({"store": store, **figures[-1]}), flush=True)
        growth = {"store": store, "wall_growth": round(figures[1]["wall_s"] / figures[0]["wall_s"], 2),
                  "write_growth": round(figures[1]["write_ms"] / figures[0]["write_ms"], 2)}
        if "sdk_write_ms" in figures[0]:
            growth["sdk_write_growth"] = round(figures[1]["sdk_write_ms"] / figures[0]["sdk_write_ms"], 2)
        print(json.dumps(growth), flush=True)


if __name__ == "__main__":
    main()
