"""Median and spread of each command of a hyperfine JSON export, and the ratio of the first
command's median to the second's (ours over the reference)."""
import json
import statistics
import sys

results = json.load(open(sys.argv[1]))["results"]
medians = [statistics.median(r["times"]) * 1000 for r in results]
for r, m in zip(results, medians):
    print(f"  {r['command'][:60]}: median {m:.1f} ms, spread {r['stddev'] * 1000:.1f} ms, "
          f"range {r['min'] * 1000:.1f}-{r['max'] * 1000:.1f} ms")
print(f"  ours / reference (medians): {medians[0] / medians[1]:.2f}")
