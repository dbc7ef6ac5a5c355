#!/usr/bin/env python3
"""Writes the edit benchmarks' inputs into the folder given: a 10,000-line source file, the block
a fuzzy edit finds (re-indented with tabs) and its replacement, and a second version of the file
with 50 changed lines spread through it."""
import os
import sys

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
lines = [f"    let value_{i} = compute({i}, \"item {i}\");" for i in range(10000)]
with open(os.path.join(folder, "base.txt"), "w") as f:
    f.write("\n".join(lines) + "\n")
# The block near the end, as the model writes it: tabs and doubled blanks.
block = [line.replace("    ", "\t").replace(" = ", "  =  ") for line in lines[9000:9003]]
with open(os.path.join(folder, "search.txt"), "w") as f:
    f.write("\n".join(block))
with open(os.path.join(folder, "replace.txt"), "w") as f:
    f.write("    let replaced = 0;")
changed = list(lines)
for k in range(50):
    i = 100 + k * 195
    changed[i] = changed[i].replace("compute", "recompute")
with open(os.path.join(folder, "changed.txt"), "w") as f:
    f.write("\n".join(changed) + "\n")
