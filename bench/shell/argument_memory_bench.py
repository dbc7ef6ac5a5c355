#!/usr/bin/env python3
"""Peak resident memory of the native process for one call with a long string argument, beside
the argument's size.

The application runs under Xvfb and is driven through WebKitWebDriver. The page builds the
string ("x" repeated) and passes it as `sandboxPath` to get_usage_records, a real command that
reads the argument and does not keep it, so what is measured is the way of the argument: the
page's message, the bridge, the router, the argument record, the command. Before the call the
process's peak is reset (/proc/PID/clear_refs), after it the peak (VmHWM) is read; each run is a
fresh process.

Usage: argument_memory_bench.py --binary build/release/src/kestrune [--megabytes 50] [--runs 3]
Build with `scripts/build release`.
"""

import argparse
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "e2e"))
from webdriver_session import (Driver, Session, Unavailable, VirtualDisplay,  # noqa: E402
                              application_environment, application_pids)

ONE_CALL = """
const [command, key, size] = arguments;
const done = arguments[arguments.length - 1];
const text = "x".repeat(size);
window.__KESTRUNE__.invoke(command, { [key]: text })
  .then((value) => done({ ok: true, length: JSON.stringify(value).length }),
        (error) => done({ ok: false, error: String(error).slice(0, 200) }));
"""




def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"no {field} for process {pid}")




def one_run(binary, env, command, key, size, settle):
    with Driver(env) as driver, Session(driver, binary, ["--automation"]) as session:
        session.set_script_timeout(120000)
        session.wait_for("return document.readyState === 'complete' && "
                         "typeof window.__KESTRUNE__ === 'object'", timeout=30)
        pids = application_pids(driver)
        if not pids:
            raise RuntimeError("the application is not running")
        pid = pids[0]
        session.execute_async(ONE_CALL, command, key, 16)  # the command's own first-use costs
        time.sleep(settle)
        idle = status_kib(pid, "VmRSS")
        with open(f"/proc/{pid}/clear_refs", "w") as clear:
            clear.write("5")  # resets VmHWM to the current resident size
        answer = session.execute_async(ONE_CALL, command, key, size, timeout=130)
        if not answer.get("ok"):
            raise RuntimeError(f"the call failed: {answer!r}")
        return idle, status_kib(pid, "VmHWM")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--command", default="get_usage_records")
    parser.add_argument("--key", default="sandboxPath")
    parser.add_argument("--megabytes", type=int, default=50)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--settle", type=float, default=3.0, help="idle seconds before the call")
    options = parser.parse_args()
    binary = os.path.abspath(options.binary)
    size = options.megabytes * 1000 * 1000
    results = []
    try:
        for _ in range(options.runs):
            with tempfile.TemporaryDirectory(prefix="kestrune-bench-") as home, \
                    VirtualDisplay() as display:
                results.append(one_run(binary, application_environment(home, display.name), options.command,
                                       options.key, size, options.settle))
    except Unavailable as missing:
        print(f"cannot measure: {missing}")
        return 1
    argument_mib = size / 2**20
    print(f"binary: {binary}")
    print(f"one call of {options.command} with a {argument_mib:.1f} MiB string argument "
          f"({options.megabytes} MB), {options.runs} fresh processes:")
    above = []
    for idle, peak in results:
        above.append((peak - idle) / 1024)
        print(f"  idle resident {idle / 1024:.1f} MiB, peak {peak / 1024:.1f} MiB, above idle "
              f"{(peak - idle) / 1024:.1f} MiB = {(peak - idle) / 1024 / argument_mib:.2f}x the argument")
    print(f"median above idle: {statistics.median(above):.1f} MiB = "
          f"{statistics.median(above) / argument_mib:.2f}x the argument")
    print(f"machine load average during the run: {os.getloadavg()[0]:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
