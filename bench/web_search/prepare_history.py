#!/usr/bin/env python3
"""Writes a search history of COUNT entries (50,000 unless given) under DATA, the XDG_DATA_HOME the
program gets, with timestamps in no particular order; prints the index's path."""
import json
import os
import random
import sys

data = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 50000
folder = os.path.join(data, "com.trellion.kestrune", "search_history")
os.makedirs(folder, exist_ok=True)
rng = random.Random(7)
path = os.path.join(folder, "index.jsonl")
with open(path, "w") as out:
    for n in range(count):
        seconds = rng.randrange(0, 365 * 86400)
        day, rest = divmod(seconds, 86400)
        stamp = "2026-%02d-%02dT%02d:%02d:%02dZ" % (day // 28 % 12 + 1, day % 28 + 1, rest // 3600, rest // 60 % 60,
                                                  rest % 60)
        entry = {"id": "%08x-0000-4000-8000-%012x" % (n, n), "query": f"question number {n} about lighthouses",
                 "mode": "web", "content": "An answer of a few sentences about the lights of the coast. " * 4,
                 "citations": [f"https://example.com/{n}/a", f"https://example.com/{n}/b"], "model": "brave",
                 "inputTokens": n % 500, "outputTokens": n % 900, "timestamp": stamp}
        out.write(json.dumps(entry, separators=(",", ":")) + "\n")
print(path)
