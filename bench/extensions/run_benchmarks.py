#!/usr/bin/env python3
"""Times extensions_bench beside its references as whole processes, the two runs of each pair
alternating so that both see the same machine; prints median and spread (interquartile range)
of each, their ratio, and the load average.

    bench/extensions/run_benchmarks.py BUILD_DIR [RUNS]   (a release build with -DKESTRUNE_BENCH=ON)

1. list_user_extensions of 500 manifests, beside jq -c on the same files.
2. One extension HTTP tool call to a loopback HTTPS server, beside curl --cacert.
"""
import glob
import http.server
import json
import os
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time


def manifest(n, url):
    return {"id": f"ext-{n:03d}", "name": f"Extension {n:03d}", "description": "Benchmark extension " * 5,
            "version": "1.0.0", "icon": "Puzzle", "accent": "#6366f1",
            "panels": [{"id": f"p{p}", "label": f"Panel {p}", "widgets": [
                {"id": f"w{w}", "widgetType": "stat", "title": f"Widget {w}", "span": 1,
                 "source": {"sourceType": "http", "url": url, "responsePath": "data.value", "refreshSeconds": 60},
                 "config": {"color": "#fff"}} for w in range(4)]} for p in range(2)],
            "tools": [{"name": f"ext_ext-{n:03d}_get", "description": "Gets it", "toolType": "http",
                       "permission": "graylist", "http": {"url": url, "method": "GET",
                                                          "headers": {"Accept": "application/json"}},
                       "parameters": {"type": "object", "properties": {}}}]}


def timed(command, env):
    start = time.perf_counter()
    subprocess.run(command, env=env, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def compare(title, ours, reference, env, runs):
    for _ in range(3):  # warm the caches of both
        timed(ours, env)
        timed(reference, env)
    a, b = [], []
    for _ in range(runs):
        a.append(timed(ours, env))
        b.append(timed(reference, env))

    def summary(values):
        q = statistics.quantiles(values, n=4)
        return statistics.median(values), q[2] - q[0]

    (ma, sa), (mb, sb) = summary(a), summary(b)
    print(f"{title}\n  ours      median {ma * 1000:8.2f} ms  IQR {sa * 1000:6.2f} ms\n"
          f"  reference median {mb * 1000:8.2f} ms  IQR {sb * 1000:6.2f} ms\n  ratio {ma / mb:.2f}")


def main():
    build, runs = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 30
    bench = os.path.join(build, "bench", "extensions", "extensions_bench")
    with tempfile.TemporaryDirectory() as home:
        cert, key = os.path.join(home, "cert.pem"), os.path.join(home, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                        "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=localhost",
                        "-addext", "subjectAltName=IP:127.0.0.1"], check=True, capture_output=True)
        body = json.dumps({"data": {"value": 42, "items": list(range(200))}}).encode()

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        url = f"https://127.0.0.1:{server.server_address[1]}/data"

        folder = os.path.join(home, ".kestrune", "extensions")
        for n in range(500):
            os.makedirs(os.path.join(folder, f"ext-{n:03d}"))
            with open(os.path.join(folder, f"ext-{n:03d}", "manifest.json"), "w") as out:
                json.dump(manifest(n, url), out, indent=2)
        env = dict(os.environ, HOME=home)
        print(f"load average before: {os.getloadavg()}")
        compare("list_user_extensions, 500 manifests (target <= 1.0x jq -c)", [bench, "list"],
                ["jq", "-c", "."] + sorted(glob.glob(os.path.join(folder, "*", "manifest.json"))), env, runs)
        # The tool call reads every installed manifest first: one extension only, as most users have few.
        single = os.path.join(home, "single")
        os.makedirs(os.path.join(single, ".kestrune", "extensions", "ext-000"))
        with open(os.path.join(single, ".kestrune", "extensions", "ext-000", "manifest.json"), "w") as out:
            json.dump(manifest(0, url), out, indent=2)
        compare("extension HTTP tool call over HTTPS (target <= 1.5x curl --cacert)",
                [bench, "tool", cert, "ext_ext-000_get"], ["curl", "-s", "--cacert", cert, url],
                dict(os.environ, HOME=single), runs)
        print(f"load average after: {os.getloadavg()}")
        server.shutdown()


if __name__ == "__main__":
    main()
