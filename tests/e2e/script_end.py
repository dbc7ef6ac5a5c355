"""How an end-to-end script reads its command line and ends: the exit status ctest reads."""
import argparse
import os
import signal
import sys

from webdriver_session import SKIP, Unavailable


def program_options(*more):
    """The command line of a script run on the program: --binary and each of `more`, all needed."""
    parser = argparse.ArgumentParser()
    for name in ("--binary", *more):
        parser.add_argument(name, required=True)
    return parser.parse_args()


def exit_status(run, as_root=None):
    """Runs the checks: `run()` answers the ones that failed. The status is SKIP when a program the
    test needs is not installed, 1 when a check failed and 0 when all passed, each said in a line.
    Run by root, `as_root()` runs instead and answers the status itself (the script again as
    another user). ctest's SIGTERM at a timeout leaves through the script's own cleanups (its with
    and finally blocks), which close the application, its X server and its fakes."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        if as_root and os.geteuid() == 0:
            return as_root()
        failures = run()
    except Unavailable as missing:
        print(f"SKIP: {missing}")
        return SKIP
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("all checks passed")
    return 0
