#!/usr/bin/env python3
"""Exits 1 unless two JSON-lines files hold the same records in the same order.

Members may come in another order within a record, and one file may end its last line with a
line feed where the other does not; anything else is a difference, printed with its line number.
    same_lines.py EXPECTED ACTUAL
"""
import json
import sys


def records(path):
    with open(path, encoding="utf-8") as file:
        text = file.read()
    if text.endswith("\n"):
        text = text[:-1]
    return [json.loads(line) for line in text.split("\n")] if text else []


def main():
    expected, actual = records(sys.argv[1]), records(sys.argv[2])
    for number, (want, got) in enumerate(zip(expected, actual), start=1):
        if want != got:
            print(f"line {number} differs:\n  expected {json.dumps(want)[:300]}\n  actual   {json.dumps(got)[:300]}")
            return 1
    if len(expected) != len(actual):
        print(f"{len(expected)} records expected, {len(actual)} written")
        return 1
    print(f"same records: {len(actual)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
