#!/usr/bin/env python3
"""Start-up and idle memory of the application beside a bare WebKitGTK window showing the same
built page (bare_webkit.c), in interleaved rounds under one Xvfb.

Start-up: from the process start to its first page request, and for the application also to
the page's first answered call (a usable window: calls wait until the stores are open), both
beside the bare window's first request; the bare window also gives the moment its page makes its
first call ("bare-calls": the same window with a bridge that refuses every call at once), after
the same page scripts have run; it runs in the start-up rounds only, as a window of its own, so
that the bare window's own figures stay what they were. Memory: resident and anonymous memory of the whole process
tree (the native process, WebKit's web and network processes, the database engine host) after
some idle seconds. Each round starts the application with fresh data folders, as a first start
does, unless --warm is given (the data folders are kept). Where the application logs that the
display has no hardware GL (as under Xvfb) it draws without accelerated compositing, and the bare
window is then run the same way, so that the two are compared under one rendering decision.

--before runs a second build of the application (an earlier one) in the same interleaved rounds;
--before-env NAME=VALUE sets its environment (such as KESTRUNE_ENGINE_HOST for its host script).

Usage: startup_bench.py --binary build/release/src/kestrune
           --bare build/release/bench/shell/bare_webkit --page build/release/src/config/ui-dist
           [--rounds 12] [--memory-rounds 3] [--settle 10] [--warm]
           [--before <binary> [--before-env NAME=VALUE ...]]
"""

import argparse
import http.server
import os
import select
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "e2e"))
from webdriver_session import (Unavailable, VirtualDisplay, application_environment,  # noqa: E402
                              end_group)

APP_REQUEST = b"[shell] first page request"
APP_ANSWER = b"[shell] first page call answered"
BARE_REQUEST = b"[bare] first page request"
BARE_CALL = b"[bare] first page call"
# What the application logs where the display has no hardware GL: it then draws without
# accelerated compositing, and the bare window is run under the same decision (--no-compositing).
SOFTWARE_GL = b"[shell] no hardware GL"
# The outside services the application may reach without being asked, set to the loopback one.
OUTSIDE_ADDRESSES = ("KESTRUNE_GUIDE_BASE_URL", "KESTRUNE_TRELLION_AI_BASE_URL", "KESTRUNE_BROKER_BASE_URL",
                     "KESTRUNE_OPENAI_BASE_URL", "KESTRUNE_ANTHROPIC_BASE_URL", "KESTRUNE_GEMINI_BASE_URL",
                     "KESTRUNE_XAI_BASE_URL", "KESTRUNE_DEEPSEEK_BASE_URL", "KESTRUNE_GITHUB_API_BASE_URL",
                     "KESTRUNE_COINGECKO_BASE_URL", "KESTRUNE_CLOUDFLARE_BASE_URL", "KESTRUNE_QUILLET_BASE_URL")


def start_until_ready(kind, command, env, timeout=60.0):
    """Starts `command`; returns (process, seconds until its first page request, seconds until
    the page's first answered call (for "bare-calls" its page's first call; None for "bare"), CPU
    seconds its process tree had used by then (a bare window's: by its first request), whether it
    logged that it draws without accelerated compositing). The deadline holds even while the program prints nothing: its
    output is waited on with a time limit, never read blindly."""
    markers = {"bare": [BARE_REQUEST], "bare-calls": [BARE_REQUEST, BARE_CALL]}.get(kind, [APP_REQUEST, APP_ANSWER])
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, start_new_session=True)
    deadline = started + timeout
    seen = {}
    pending = b""
    cpu = None
    output = process.stdout.fileno()
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        readable, _, _ = select.select([output], [], [], left)
        if not readable:
            break
        chunk = os.read(output, 65536)
        if not chunk:
            break
        arrived = time.monotonic() - started
        pending += chunk
        *lines, pending = pending.split(b"\n")
        for line in lines:
            for marker in markers + [SOFTWARE_GL]:
                if marker not in seen and marker in line:
                    seen[marker] = arrived
        if BARE_REQUEST in seen and cpu is None:
            cpu = tree_cpu_seconds(process.pid)
        if all(marker in seen for marker in markers):
            if cpu is None:
                cpu = tree_cpu_seconds(process.pid)
            # What the program prints later is read and dropped, so it never blocks on a full pipe.
            threading.Thread(target=drain, args=(process.stdout,), daemon=True).start()
            return (process, seen[markers[0]], seen.get(markers[1]) if len(markers) > 1 else None, cpu,
                    SOFTWARE_GL in seen)
    end_group(process)
    raise RuntimeError(f"{command[0]} did not show {[m.decode() for m in markers if m not in seen]}"
                       f" within {timeout:.0f} s")


def drain(stream):
    try:
        while stream.read(65536):
            pass
    except (OSError, ValueError):
        pass


class RefusingService:
    """A loopback HTTP service that answers every request 404 at once: where the application's
    outside addresses (the guide source among them) point, so that no round waits on the network."""

    def __init__(self):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_error(404)

            do_POST = do_PUT = do_HEAD = do_GET

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def environment(self):
        return {name: self.url for name in OUTSIDE_ADDRESSES}

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def process_tree(root):
    """`root` and every process below it."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    parents[int(entry)] = int(stat.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
    tree, frontier = [root], [root]
    while frontier:
        below = [pid for pid, parent in parents.items() if parent in frontier]
        tree += below
        frontier = below
    return tree


def tree_cpu_seconds(root):
    """User and system time of `root` and every live process below it, with what each has
    reaped from its own ended children (short helpers started and waited for)."""
    ticks = 0
    for pid in process_tree(root):
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        ticks += sum(int(value) for value in fields[11:15])  # utime, stime, cutime, cstime
    return ticks / os.sysconf("SC_CLK_TCK")


def memory_kib(pid):
    """Resident and anonymous resident memory of one process, and its name."""
    values, name = {}, "?"
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                key, _, rest = line.partition(":")
                if key == "Name":
                    name = rest.strip()
                elif key in ("VmRSS", "RssAnon"):
                    values[key] = int(rest.split()[0])
    except OSError:
        pass
    return name, values.get("VmRSS", 0), values.get("RssAnon", 0)


def measure_memory(kind, command, env, settle):
    process = start_until_ready(kind, command, env)[0]
    try:
        time.sleep(settle)  # the idle period is what is measured, not a wait for work
        parts = [memory_kib(pid) for pid in process_tree(process.pid)]
        return sum(p[1] for p in parts), sum(p[2] for p in parts), parts
    finally:
        end_group(process)


def summary(values, unit, scale=1.0):
    return (f"median {statistics.median(values) * scale:.0f} {unit} "
            f"(min {min(values) * scale:.0f}, max {max(values) * scale:.0f}, n={len(values)})")


def rotated(kinds, round_number):
    shift = round_number % len(kinds)
    return kinds[shift:] + kinds[:shift]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--page", required=True, help="folder of the built page")
    parser.add_argument("--rounds", type=int, default=12)
    parser.add_argument("--memory-rounds", type=int, default=3)
    parser.add_argument("--settle", type=float, default=10.0)
    parser.add_argument("--warm", action="store_true", help="keep the data folders between rounds")
    parser.add_argument("--before", help="an earlier build of the application, measured alongside")
    parser.add_argument("--before-env", action="append", default=[], metavar="NAME=VALUE")
    options = parser.parse_args()
    load_at_start = os.getloadavg()[0]
    commands = {"ours": [os.path.abspath(options.binary)],
                "bare": [os.path.abspath(options.bare), os.path.abspath(options.page)]}
    extra_env = {"ours": {}, "bare": {}}
    if options.before:
        commands["before"] = [os.path.abspath(options.before)]
        extra_env["before"] = dict(item.split("=", 1) for item in options.before_env)
    kinds = list(commands)
    requests = {kind: [] for kind in kinds}
    answers = {kind: [] for kind in kinds if kind != "bare"}
    cpu = {kind: [] for kind in kinds}
    # The bare window with its refusing bridge: start-up rounds only.
    start_kinds = kinds + ["bare-calls"]
    commands["bare-calls"] = commands["bare"] + ["--calls"]
    extra_env["bare-calls"] = {}
    requests["bare-calls"], cpu["bare-calls"], bare_calls = [], [], []
    memory = {kind: [] for kind in kinds}
    outside = RefusingService()
    try:
        with tempfile.TemporaryDirectory(prefix="kestrune-startup-") as root, \
                VirtualDisplay() as display:
            def environment(kind, round_number):
                # Each build keeps its own warm folders: their stores need not be of one format.
                home = os.path.join(root, f"warm-{kind}" if options.warm else f"round-{round_number}-{kind}")
                return dict(application_environment(home, display.name), **outside.environment(),
                            **extra_env[kind])

            # One unmeasured start of each, so both find their libraries in the page cache (and,
            # warm, so that their stores exist). Ours goes first: where it draws without
            # accelerated compositing, so does the bare window, like for like.
            for kind in start_kinds:
                started = start_until_ready(kind, commands[kind], environment(kind, -1))
                end_group(started[0])
                if kind == "ours" and started[4]:
                    for bare in ("bare", "bare-calls"):
                        commands[bare].append("--no-compositing")
            compositing = "without" if "--no-compositing" in commands["bare"] else "with"
            print(f"rendering: every window draws {compositing} accelerated compositing, as ours decided")
            for round_number in range(options.rounds):
                for kind in rotated(start_kinds, round_number):
                    process, request, answer, used, _ = start_until_ready(kind, commands[kind],
                                                                          environment(kind, round_number))
                    end_group(process)
                    requests[kind].append(request)
                    cpu[kind].append(used)
                    if kind == "bare-calls":
                        bare_calls.append(answer)
                    elif answer is not None:
                        answers[kind].append(answer)
            for round_number in range(options.memory_rounds):
                for kind in rotated(kinds, round_number):
                    memory[kind].append(measure_memory(kind, commands[kind],
                                                       environment(kind, 1000 + round_number),
                                                       options.settle))
    except Unavailable as missing:
        print(f"cannot measure: {missing}")
        return 1
    finally:
        outside.close()

    def ratio_line(label, values, reference):
        ratios = [v / r for v, r in zip(values, reference)]
        print(f"  {label}: {statistics.median(values) / statistics.median(reference):.2f}x of medians "
              f"(per-round ratios {min(ratios):.2f}x to {max(ratios):.2f}x)")

    warm = " (warm data folders)" if options.warm else ""
    print(f"start-up to the first page request, {options.rounds} interleaved rounds{warm}:")
    for kind in kinds:
        print(f"  {kind}: {summary(requests[kind], 'ms', 1000)}")
    for kind in answers:
        ratio_line(f"{kind} / bare", requests[kind], requests["bare"])
    print(f"start-up to the page's first answered call, beside the bare window's first request{warm}:")
    for kind in answers:
        print(f"  {kind}: {summary(answers[kind], 'ms', 1000)}")
    for kind in answers:
        ratio_line(f"{kind} / bare", answers[kind], requests["bare"])
    print(f"the same beside the page's first call in the bare window with a refusing bridge (bare-calls){warm}:")
    print(f"  bare-calls: {summary(bare_calls, 'ms', 1000)} (its first request: "
          f"{summary(requests['bare-calls'], 'ms', 1000)})")
    for kind in answers:
        ratio_line(f"{kind} / bare-calls", answers[kind], bare_calls)
    print("CPU time of the process tree by then (the bare window: by its first request):")
    for kind in kinds:
        print(f"  {kind}: {summary(cpu[kind], 'ms', 1000)}")
    for kind in answers:
        ratio_line(f"{kind} / bare", cpu[kind], cpu["bare"])
    if not options.memory_rounds:
        print(f"machine load average: {load_at_start:.1f} at the start, {os.getloadavg()[0]:.1f} at the end")
        return 0
    print(f"whole process tree after {options.settle:.0f} s idle, {options.memory_rounds} rounds:")
    for kind in kinds:
        resident = [m[0] for m in memory[kind]]
        anonymous = [m[1] for m in memory[kind]]
        print(f"  {kind}: resident {summary(resident, 'MiB', 1 / 1024)}, "
              f"anonymous {summary(anonymous, 'MiB', 1 / 1024)}")
        last = memory[kind][-1][2]
        print("    " + ", ".join(f"{name} {rss / 1024:.0f}/{anon / 1024:.0f}" for name, rss, anon in last))
    for kind in answers:
        for index, label in ((0, "resident"), (1, "anonymous")):
            ours = statistics.median(m[index] for m in memory[kind])
            bare = statistics.median(m[index] for m in memory["bare"])
            print(f"  {kind} / bare, {label}: {ours / bare:.2f}x")
    print(f"machine load average: {load_at_start:.1f} at the start, {os.getloadavg()[0]:.1f} at the end")
    return 0


if __name__ == "__main__":
    sys.exit(main())
