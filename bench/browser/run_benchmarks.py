#!/usr/bin/env python3
"""browser_fetch_page and browser_screenshot_url beside chromium's own headless dump and capture.

Ours: one running browser_bench process (the application's page commands through the headless
shell, its shared browser started by a warm-up call and kept, as in the application), timed per
call. The reference: a whole `chromium --headless --dump-dom URL` or `--screenshot
--window-size=1280,800 URL` process per sample (a profile folder kept between its runs). Both
read the same loopback page; the rounds interleave ours and the reference, alternating which goes
first. Prints medians with the spread, the ratio and the load average.

usage: bench/browser/run_benchmarks.py BUILD_DIR [ROUNDS]   (a release build with -DKESTRUNE_BENCH=ON)
"""

import http.server
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PAGE = ("<!doctype html><html><head><title>Bench page</title></head><body><nav>menu</nav><main>"
        + "<p>A paragraph of the benchmark page, long enough to be read as the main region.</p>" * 40
        + "</main></body></html>").encode()


def serve():
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(PAGE)))
            self.end_headers()
            self.wfile.write(PAGE)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/"


def main():
    build = os.path.realpath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    chromium = shutil.which("chromium") or shutil.which("chromium-browser") or shutil.which("google-chrome")
    if not chromium:
        sys.exit("no chromium on PATH")
    server, url = serve()
    work = tempfile.mkdtemp(prefix="browser-bench-")
    profile = os.path.join(work, "reference-profile")
    reference_base = [chromium, "--headless", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
                      f"--user-data-dir={profile}"]
    if os.geteuid() == 0:
        reference_base.append("--no-sandbox")
    ours = subprocess.Popen([os.path.join(build, "bench/browser/browser_bench")], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, text=True, env=dict(os.environ, XDG_DATA_HOME=work))

    def call(verb):
        ours.stdin.write(f"{verb} {url}\n")
        ours.stdin.flush()
        answer = ours.stdout.readline().strip()
        if answer.startswith("error") or not answer:
            sys.exit(f"browser_bench {verb}: {answer!r}")
        return float(answer)

    def reference(args):
        start = time.perf_counter()
        done = subprocess.run(reference_base + args + [url], cwd=work, capture_output=True)
        elapsed = (time.perf_counter() - start) * 1000
        if done.returncode != 0:
            sys.exit(f"reference failed: {done.stderr.decode(errors='replace')[-500:]}")
        return elapsed, done.stdout

    try:
        print("load average before:", os.getloadavg())
        call("fetch")  # starts the shared browser
        _, dom = reference(["--dump-dom"])
        assert b"Bench page" in dom
        pairs = {
            "browser_fetch_page vs chromium --dump-dom": ("fetch", ["--dump-dom"]),
            "browser_screenshot_url vs chromium --screenshot": (
                "shot", ["--screenshot=" + os.path.join(work, "reference.png"), "--window-size=1280,800"]),
        }
        for name, (verb, args) in pairs.items():
            mine, theirs = [], []
            for round_ in range(rounds):
                if round_ % 2 == 0:
                    mine.append(call(verb))
                    theirs.append(reference(args)[0])
                else:
                    theirs.append(reference(args)[0])
                    mine.append(call(verb))
            m, t = statistics.median(mine), statistics.median(theirs)
            print(f"{name}: ours median {m:.0f} ms ({min(mine):.0f}-{max(mine):.0f}), "
                  f"reference median {t:.0f} ms ({min(theirs):.0f}-{max(theirs):.0f}), ratio {m / t:.2f}x "
                  f"over {rounds} rounds")
        print("load average after:", os.getloadavg())
    finally:
        ours.stdin.close()
        ours.wait(timeout=30)
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
