#!/usr/bin/env python3
"""Writes the benchmark's stream: three partial-image events, each a 2 MB picture in base64."""
import base64
import json
import os
import sys

out = sys.argv[1] if len(sys.argv) > 1 else "/tmp/image_stream.sse"
with open(out, "w") as f:
    for index in range(3):
        picture = base64.b64encode(os.urandom(2 * 1024 * 1024)).decode()
        event = {"type": "image_generation.partial_image", "b64_json": picture, "partial_image_index": index}
        f.write("event: image_generation.partial_image\ndata: " + json.dumps(event) + "\n\n")
print(out)
