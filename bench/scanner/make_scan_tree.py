#!/usr/bin/env python3
"""Writes a folder of 20,000 source files in the scanned languages for the scanner benchmarks,
with a few lines per file that the eight line rules report.  Usage: make_scan_tree.py FOLDER"""
import os
import random
import sys

root = sys.argv[1]
random.seed(11)
words = ["alpha", "beta", "render", "parse", "value", "buffer", "token", "index", "config", "handle",
         "stream", "widget", "node", "graph", "cache", "result", "context", "request"]
hits = ["// TODO: tidy this up", "let v = thing.unwrap();", "console.log(state);", "dbg!(value);",
        "// let old = compute();", 'let name = "placeholder";', "try { run(); } catch (e) {}",
        "unimplemented!x", "# FIXME later"]
exts = ["rs", "ts", "js", "py", "go", "c", "java", "kt"]
count = 0
for folder in range(200):
    path = os.path.join(root, f"pkg{folder // 20:02d}", f"mod{folder % 20:02d}")
    os.makedirs(path, exist_ok=True)
    for i in range(100):
        ext = exts[(folder + i) % len(exts)]
        lines = []
        for n in range(random.randint(40, 120)):
            if random.random() < 0.03:
                lines.append(random.choice(hits))
            else:
                lines.append("    " + " ".join(random.choice(words) for _ in range(random.randint(3, 9))) + ";")
        with open(os.path.join(path, f"file{i:03d}.{ext}"), "w") as f:
            f.write("\n".join(lines) + "\n")
        count += 1
print(f"{count} files under {root}")
