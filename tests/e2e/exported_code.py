#!/usr/bin/env python3
"""Checks that executables with WebKit in them export no code: WebKit's libraries then always
call their own copies of inline library functions, never ours (in the sanitizer build ours check
object types and end the program, some seconds after a call from the page).

Usage: exported_code.py BINARY...
"""

import subprocess
import sys

CODE = set("TtWwi")  # text, weak and indirect-function symbols; data copied in stays (copy relocations)


def exported_code(binary):
    listing = subprocess.run(["nm", "-D", "--defined-only", binary], capture_output=True, text=True,
                             check=True).stdout
    return [fields[2] for fields in (line.split() for line in listing.splitlines())
            if len(fields) == 3 and fields[1] in CODE]


def main():
    failed = False
    for binary in sys.argv[1:]:
        found = exported_code(binary)
        print(f"{binary}: {len(found)} exported functions" + "".join(f"\n  {name}" for name in found[:20]))
        failed = failed or bool(found)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
