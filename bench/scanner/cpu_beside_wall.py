#!/usr/bin/env python3
# Prints CPU time beside wall time for each command of a hyperfine JSON export, and the ratios of
# the first command to the second: a parallel tool's wall ratio follows the free cores, its CPU
# ratio does not. hyperfine keeps only the mean of user and system time, so CPU is a mean.
#   cpu_beside_wall.py EXPORT.json
import json
import sys

results = json.load(open(sys.argv[1]))["results"]
for r in results:
    cpu = r["user"] + r["system"]
    print(f"{r['command'][:60]:60}  wall median {r['median'] * 1000:9.1f} ms"
          f" (min {r['min'] * 1000:.1f}, max {r['max'] * 1000:.1f})"
          f"  cpu mean {cpu * 1000:9.1f} ms (user {r['user'] * 1000:.1f}, sys {r['system'] * 1000:.1f})")
if len(results) >= 2:
    a, b = results[0], results[1]
    print(f"ratio first/second: wall {a['median'] / b['median']:.2f}x"
          f"  cpu {(a['user'] + a['system']) / (b['user'] + b['system']):.2f}x")
