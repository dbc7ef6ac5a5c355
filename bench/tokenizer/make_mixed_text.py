#!/usr/bin/env python3
"""Writes the benchmark's mixed text (code, prose, emoji, mixed scripts, space runs, long words) of
about the given size in megabytes: make_mixed_text.py OUT [MB]."""
import random
import sys

PARTS = [
    "def handle(request, *args, **kwargs):\n    if not request.ok:\n        raise ValueError(f'bad {request!r}')\n",
    "The committee met on Tuesday to discuss the proposal; after a long debate, it was accepted. ",
    "Emoji 😀 🚀 👨‍👩‍👧 and flags 🇯🇵 🇧🇷 sprinkle the chat. ",
    "日本語の文章と中文的句子，還有한국어 문장이 섞여 있습니다。 ",
    "Русский текст, ελληνικά, العربية و עברית. ",
    "                    ",
    "Pneumonoultramicroscopicsilicovolcanoconiosis" * 3 + " ",
    "for (int i = 0; i < n; ++i) { total += values[i] * 3.14159; }\n",
    "Numbers 12345 678.90 -42 1e10 0xFF\n",
]


def main():
    out = sys.argv[1]
    size = int(float(sys.argv[2] if len(sys.argv) > 2 else 10) * 1024 * 1024)
    rng = random.Random(14)
    written = 0
    with open(out, "w", encoding="utf-8") as f:
        while written < size:
            part = rng.choice(PARTS)
            f.write(part)
            written += len(part.encode())


main()
