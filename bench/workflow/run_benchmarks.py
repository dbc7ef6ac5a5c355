#!/usr/bin/env python3
"""The workflow engine's run order and the workflow listing beside their references.

1. `topological_order` and `compute_levels` of a 10,000-node, 30,000-edge workflow (read from its
   file, ordered, grouped into levels) beside graphlib's `alg.topsort` reading the same file.
2. `workflow_list` over 1,000 saved workflows beside jq reading the same fields from the same
   files (and sorting them newest first, as the list does).

Whole processes each sample; the rounds interleave ours and the reference, alternating which goes
first. Prints medians with the spread (lowest and highest quartile), the ratio and the load average.

usage: bench/workflow/run_benchmarks.py BUILD_DIR [ROUNDS]   (a release build with -DKESTRUNE_BENCH=ON)
"""

import glob
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIELDS = ("map({id, name, nodeCount: (.nodes | length), edgeCount: (.edges | length), modified})"
          " | sort_by(-.modified)")


def timed(args):
    start = time.perf_counter()
    done = subprocess.run(args, capture_output=True)
    elapsed = (time.perf_counter() - start) * 1000
    if done.returncode != 0:
        sys.exit(f"{args[0]} failed: {done.stderr.decode(errors='replace')[-500:]}")
    return elapsed


def spread(samples):
    q = statistics.quantiles(samples, n=4)
    return f"{statistics.median(samples):8.1f} ms (quartiles {q[0]:.1f} to {q[2]:.1f})"


def compare(name, ours, reference, reference_name, rounds, target):
    timed(ours), timed(reference)  # warm the page cache
    mine, theirs = [], []
    for i in range(rounds):
        pair = [(ours, mine), (reference, theirs)]
        for args, into in pair if i % 2 == 0 else reversed(pair):
            into.append(timed(args))
    ratio = statistics.median(mine) / statistics.median(theirs)
    print(f"{name:34} {spread(mine)}")
    print(f"{reference_name:34} {spread(theirs)}")
    print(f"{'ratio (target at most ' + str(target) + 'x)':34} {ratio:8.3f}x\n")


def main():
    build = os.path.realpath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 21
    bench = os.path.join(build, "bench/workflow/workflow_bench")
    with tempfile.TemporaryDirectory(prefix="workflow-bench-") as work:
        graph = os.path.join(work, "graph.json")
        subprocess.run([bench, "graph", graph, "10000", "30000"], check=True)
        sandbox = os.path.join(work, "sandbox")
        os.makedirs(sandbox)
        subprocess.run([bench, "saved", sandbox, "1000"], check=True)
        files = sorted(glob.glob(os.path.join(sandbox, ".kestrune/workflows/*.json")))
        print(subprocess.run([bench, "order", graph], capture_output=True, text=True).stdout.strip(), "/",
              subprocess.run(["node", os.path.join(HERE, "topsort.mjs"), graph], capture_output=True,
                             text=True).stdout.strip(), "ordered by graphlib")
        print(subprocess.run([bench, "list", sandbox], capture_output=True, text=True).stdout.strip(), "/",
              subprocess.run(["jq", "-s", FIELDS + " | length", *files], capture_output=True,
                             text=True).stdout.strip(), "read by jq\n")
        print("load average before:", os.getloadavg())
        compare("topological_order+compute_levels", [bench, "order", graph],
                ["node", os.path.join(HERE, "topsort.mjs"), graph], "graphlib alg.topsort", rounds, 0.5)
        compare("workflow_list", [bench, "list", sandbox], ["jq", "-s", FIELDS, *files], "jq", rounds, 1.0)
        print("load average after:", os.getloadavg())


if __name__ == "__main__":
    main()
