#!/usr/bin/env python3
"""A source tree of N small files in nested folders, with .gitignore'd build output, a skipped
node_modules and hidden folders, so both searches walk the same rules.
usage: make_tree.py FOLDER N"""
import os
import subprocess
import sys

root, count = sys.argv[1], int(sys.argv[2])
os.makedirs(root)
subprocess.run(["git", "init", "-q", root], check=True)
with open(os.path.join(root, ".gitignore"), "w") as f:
    f.write("build/\n*.log\n")
for i in range(count):
    folder = os.path.join(root, f"pkg{i % 100}", f"mod{(i // 100) % 40}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"file{i}.c"), "w") as f:
        for j in range(40):
            f.write(f"static int handle_request_{(i * 40 + j) % 997}(int x) {{ return x + {j}; }}\n")
for skipped in ("build", "node_modules", ".hidden"):
    folder = os.path.join(root, skipped)
    os.makedirs(folder, exist_ok=True)
    for i in range(1000):
        with open(os.path.join(folder, f"f{i}.c"), "w") as f:
            f.write("handle_request_7 here\n")
