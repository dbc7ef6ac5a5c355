#!/usr/bin/env python3
"""Writes the benchmark's inputs into FOLDER: doc.md (20 MB of text), 1,000 files of 50 KB under
files/ with their list, and body.json, the ingestion request that rag_bulk_upload sends for them."""
import json
import os
import sys

folder = sys.argv[1]
line = "The kestrel hovers over the field, then drops on what it saw. Ünïcödé too.\n"
with open(os.path.join(folder, "doc.md"), "w") as doc:
    doc.write(line * (20 * 1024 * 1024 // len(line.encode())))
base = os.path.join(folder, "files")
paths, files = [], []
for i in range(1000):
    sub = os.path.join(base, f"part{i % 10}")
    os.makedirs(sub, exist_ok=True)
    path = os.path.join(sub, f"note{i}.md")
    text = (f"# Note {i}\n" + line * (50 * 1024 // len(line.encode())))
    with open(path, "w") as out:
        out.write(text)
    paths.append(path)
    files.append({"name": os.path.relpath(path, base), "content": text})
with open(os.path.join(folder, "files.txt"), "w") as listed:
    listed.write("\n".join(paths) + "\n")
with open(os.path.join(folder, "body.json"), "w") as body:
    json.dump({"corpus_id": "bench", "files": files, "chunk_size": 512, "chunk_overlap": 100, "workers": 40}, body,
              ensure_ascii=False, separators=(",", ":"))
print(base)
