#!/usr/bin/env python3
"""Stands in for the template-card PDF generator: called as
`fake_pdf_gen.py --template-card CARD.json OUTPUT.pdf`, it writes a small PDF whose page text
carries the card's exchange document as a "TX-TPL:" base64 token, as a real card does.

FAKE_PDF_GEN_MODE picks the behaviour: "ok" (the default), "fail" (a message on standard error
and exit status 3) or "hang" (never ends). FAKE_PDF_GEN_LOG, when set, names a file that gets
the arguments and the card's text, for the test to read after the card was removed."""

import base64
import json
import os
import sys
import time


def pdf_with_text(text):
    stream = f"BT /F1 10 Tf 40 760 Td ({text}) Tj ET".encode()
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def main():
    mode = os.environ.get("FAKE_PDF_GEN_MODE", "ok")
    if len(sys.argv) != 4 or sys.argv[1] != "--template-card":
        print("usage: --template-card CARD OUTPUT", file=sys.stderr)
        return 2
    card_path, output = sys.argv[2], sys.argv[3]
    with open(card_path, encoding="utf-8") as f:
        card_text = f.read()
    log = os.environ.get("FAKE_PDF_GEN_LOG")
    if log:
        with open(log, "w", encoding="utf-8") as f:
            json.dump({"args": sys.argv[1:], "card": card_text}, f)
    if mode == "hang":
        while True:
            time.sleep(60)
    if mode == "fail":
        print("pdf-gen: cannot lay out the card: font missing", file=sys.stderr)
        return 3
    card = json.loads(card_text)
    content = card["template"]
    payload = {"format": card["format"], "template": {
        "name": content["name"], "description": content["description"], "prefix": content["prefix"],
        "suffix": content["suffix"], "author": content["author"], "tags": content["tags"],
        "examplePrompt": content.get("example_prompt")}}
    token = base64.b64encode(json.dumps(payload, ensure_ascii=False).encode()).decode()
    with open(output, "wb") as f:
        f.write(pdf_with_text("TX-TPL:" + token))
    return 0


if __name__ == "__main__":
    sys.exit(main())
