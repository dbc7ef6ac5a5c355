#!/usr/bin/env python3
"""Writes a git work tree of 50,000 source-like files with ignore rules for the code search
benchmark: .gitignore files at several depths (some ignoring whole folders), a .ignore, and
hidden folders.  Usage: make_search_tree.py FOLDER"""
import os
import random
import subprocess
import sys

root = sys.argv[1]
random.seed(7)
words = ["alpha", "beta", "gamma", "delta", "render", "parse", "value", "buffer", "token", "error", "index",
         "config", "handle", "stream", "widget", "node", "graph", "cache"]
os.makedirs(root, exist_ok=True)
subprocess.run(["git", "init", "-q", root], check=True)
with open(os.path.join(root, ".gitignore"), "w") as f:
    f.write("*.log\n/build/\ngenerated/\n!keep.log\n")
with open(os.path.join(root, ".ignore"), "w") as f:
    f.write("vendor/\n")
count = 0
target = 50_000
folders = 0
while count < target:
    top = f"pkg{folders // 50:03d}"
    sub = f"mod{folders % 50:02d}"
    folder = os.path.join(root, top, sub)
    if folders % 17 == 0:
        folder = os.path.join(root, top, "generated")
    elif folders % 23 == 0:
        folder = os.path.join(root, top, "vendor", sub)
    elif folders % 29 == 0:
        folder = os.path.join(root, top, ".hidden", sub)
    os.makedirs(folder, exist_ok=True)
    if folders % 10 == 0:
        with open(os.path.join(folder, ".gitignore"), "w") as f:
            f.write("*.tmp\nscratch_*\n")
    for i in range(50):
        ext = random.choice(["rs", "py", "ts", "go", "c", "log", "tmp"])
        name = f"file{i:02d}.{ext}" if i % 13 else f"scratch_{i}.{ext}"
        lines = []
        for n in range(random.randint(20, 80)):
            line = " ".join(random.choice(words) for _ in range(random.randint(3, 10)))
            if random.random() < 0.02:
                line += " fn handle_request_42(ctx)"
            lines.append(line)
        with open(os.path.join(folder, name), "w") as f:
            f.write("\n".join(lines) + "\n")
        count += 1
    folders += 1
print(f"{count} files in {folders} folders under {root}")
