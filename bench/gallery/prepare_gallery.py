#!/usr/bin/env python3
"""Writes a gallery for the gallery benchmarks under DATA (the XDG_DATA_HOME the program gets).
"zip": 200 pictures of 256 KB each (a PNG header, then incompressible bytes, as real pictures
are) with their index lines. "load": one 100 MB video with the id "big". Prints the media folder."""
import json
import os
import sys

data, kind = sys.argv[1], sys.argv[2]
gallery = os.path.join(data, "com.trellion.kestrune", "gallery")
media = os.path.join(gallery, "media")
os.makedirs(media, exist_ok=True)


def line(item_id, media_type, fmt, prompt, size):
    return {"id": item_id, "mediaType": media_type, "format": fmt, "prompt": prompt, "revisedPrompt": None,
            "provider": "xai", "model": "grok-imagine", "fileSize": size, "timestamp": "2026-01-01T00:00:00Z",
            "filename": f"{item_id}.{fmt}", "processingTimeMs": 0}


lines = []
if kind == "zip":
    for n in range(200):
        item_id = f"item-{n:03d}"
        with open(os.path.join(media, item_id + ".png"), "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + os.urandom(256 * 1024 - 8))
        lines.append(line(item_id, "image", "png", f"a lighthouse at dusk {n % 50}", 256 * 1024))
else:
    with open(os.path.join(media, "big.mp4"), "wb") as out:
        for _ in range(100):
            out.write(os.urandom(1024 * 1024))
    lines.append(line("big", "video", "mp4", "waves", 100 * 1024 * 1024))
with open(os.path.join(gallery, "index.jsonl"), "w") as out:
    out.write("".join(json.dumps(item, separators=(",", ":")) + "\n" for item in lines))
print(media)
