#!/bin/sh
# The Pages direct upload of a 2,000-file, 50 MB site to a loopback stand-in, beside curl sending
# the same requests prepared beforehand (the listing, the upload token, the missing check, 40
# batches of 50, the registration and the deployment, one after another); and the walk with its
# hashing beside sha256sum over the same files. Whole processes, in interleaved rounds.
#   bench/cloudflare_pages/run_benchmarks.sh BUILD_DIR   (a release build with -DKESTRUNE_BENCH=ON)
set -eu
build=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/pages-bench-XXXXXX")
trap 'kill ${fake:-} 2>/dev/null; rm -rf "$work"' EXIT
port=${BENCH_PORT:-18471}
uptime

"$build/bench/cloudflare_pages/pages_fake" "$port" &
fake=$!
url="http://127.0.0.1:$port"
tries=0
until curl -s -o /dev/null "$url/ready"; do
  tries=$((tries + 1))
  [ "$tries" -lt 100 ] || { echo "pages_fake did not start on port $port" >&2; exit 1; }
  sleep 0.1
done

# 20 folders of 100 files of 25 KiB each, and the bodies the deploy sends, made the same way.
python3 - "$work" <<'PY'
import base64, hashlib, json, os, sys
work = sys.argv[1]
site = os.path.join(work, "site")
files = []
for d in range(20):
    os.makedirs(os.path.join(site, f"d{d:02}"))
    for f in range(100):
        data = os.urandom(25 * 1024)
        path = f"/d{d:02}/f{f:03}.js"
        open(site + path, "wb").write(data)
        files.append((path, hashlib.sha256(data).hexdigest()[:32], data))
hashes = [h for _, h, _ in files]
open(f"{work}/hashes.json", "w").write(json.dumps({"hashes": hashes}, separators=(",", ":")))
with open(f"{work}/curl.cfg", "w") as cfg:
    def request(url, method=None, data=None, auth="bench-token", json_body=True):
        cfg.write(f'url = "{url}"\noutput = "/dev/null"\nsilent\nheader = "Authorization: Bearer {auth}"\n')
        if json_body and data:
            cfg.write('header = "Content-Type: application/json"\n')
        if method:
            cfg.write(f'request = "{method}"\n')
        if data:
            cfg.write(f'data-binary = "@{data}"\n')
        cfg.write("next\n")
    base = os.environ.get("PAGES_URL", "URL")
    request(f"{base}/client/v4/accounts/bench/pages/projects?page=1")
    request(f"{base}/client/v4/accounts/bench/pages/projects/site/upload-token")
    request(f"{base}/client/v4/pages/assets/check-missing", data=f"{work}/hashes.json", auth="bench-jwt")
    for b in range(0, len(files), 50):
        batch = [{"key": h, "value": base64.b64encode(data).decode(), "metadata": {"contentType": "application/javascript"},
                  "base64": True} for _, h, data in files[b:b + 50]]
        name = f"{work}/batch{b // 50:02}.json"
        open(name, "w").write(json.dumps(batch, separators=(",", ":")))
        request(f"{base}/client/v4/pages/assets/upload", data=name, auth="bench-jwt")
    request(f"{base}/client/v4/pages/assets/upsert-hashes", data=f"{work}/hashes.json", auth="bench-jwt")
    manifest = json.dumps({p: h for p, h, _ in files}, separators=(",", ":"))
    open(f"{work}/manifest.json", "w").write(manifest)
    cfg.write(f'url = "{base}/client/v4/accounts/bench/pages/projects/site/deployments"\noutput = "/dev/null"\nsilent\n'
              f'header = "Authorization: Bearer bench-token"\nform = "manifest=<{work}/manifest.json"\nform = "branch=main"\n')
PY
sed -i "s#URL/#$url/#" "$work/curl.cfg"
du -sh "$work/site"

# Ours and the reference alternate round by round, so both see the same machine load.
python3 - "$build" "$url" "$work" <<'PY'
import statistics, subprocess, sys, time
build, url, work = sys.argv[1:]
ours = f"{build}/bench/cloudflare_pages/pages_bench"
pairs = [
    ("deploy", [ours, "deploy", url, f"{work}/site"], ["curl", "--config", f"{work}/curl.cfg"], 15, 1.3),
    ("hash", [ours, "hash", f"{work}/site"], ["sh", "-c", f"sha256sum {work}/site/*/*"], 21, 1.2),
]
for name, mine, reference, rounds, target in pairs:
    times = {"ours": [], "reference": []}
    for round_ in range(rounds + 2):
        for label, command in (("ours", mine), ("reference", reference)):
            start = time.perf_counter()
            subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
            if round_ >= 2:  # two warm-up rounds
                times[label].append(time.perf_counter() - start)
    medians = {k: statistics.median(v) for k, v in times.items()}
    for label, values in times.items():
        print(f"{name} {label}: median {medians[label] * 1000:.1f} ms, min {min(values) * 1000:.1f}, "
              f"max {max(values) * 1000:.1f}, stdev {statistics.stdev(values) * 1000:.1f} ({len(values)} runs)")
    print(f"{name}: ours / reference = {medians['ours'] / medians['reference']:.2f} (target <= {target})")
PY
