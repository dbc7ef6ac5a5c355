#!/bin/sh
# The Pages direct upload of a 2,000-file, 50 MB site to a loopback stand-in, beside curl sending
# the same requests prepared beforehand (the listing, the upload token, the missing check, 40
# batches of 50, the registration and the deployment, one after another); the walk with its
# hashing beside sha256sum over the same files; and the scan of a 5,000-file site of text (pages,
# minified bundles, source maps, i18n files, styles, docs, every file judged whole by each rule
# set since none holds a secret) beside sha256sum over it; and the scan of a bundle of 8,000
# Firebase web configs on one 0.9 MB line beside the same configs one to a line (each key found is
# passed over as meant for the page, so a cost per finding that grows with its line shows there).
# Whole processes, in interleaved rounds.
#   bench/cloudflare_pages/run_benchmarks.sh BUILD_DIR [BASELINE_BUILD_DIR]
# (release builds with -DKESTRUNE_BENCH=ON); with a second build, its pages_bench scans the same
# sites in the same rounds, and the scans' ratios to it are printed too.
set -eu
build=$(realpath "$1")
baseline=${2:+$(realpath "$2")}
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

# 5,000 text files in 50 folders, made the same way every run: words that the rules' keywords name
# (key, token, auth, secret, password, api) stand in them as a site's own code and copy has them.
python3 - "$work/text-site" <<'PY'
import json, os, random, sys
site = sys.argv[1]
rng = random.Random(5000)
words = ("the site page user account sign in password token key secret api auth access build deploy "
         "release notes guide install config option value button form field label error retry cache "
         "image video link menu search result list item order cart checkout price").split()
def ident():
    return rng.choice(words) + rng.choice(words).capitalize() + str(rng.randrange(100))
def prose(n):
    return " ".join(rng.choice(words) for _ in range(n))
def bundle(size):
    parts = []
    while sum(map(len, parts)) < size:
        parts.append(f'var {ident()}=function(e,t){{return e.{ident()}("{prose(4)}",t.{rng.choice(words)}Key||"{rng.choice(words)}")}};'
                     f'{ident()}.authToken=null;{ident()}={{apiBase:"/api/{rng.choice(words)}",retries:{rng.randrange(9)}}};')
    return "".join(parts)
kinds = [("html", 0.40), ("js", 0.25), ("map", 0.10), ("json", 0.10), ("css", 0.10), ("md", 0.05)]
for n in range(5000):
    folder = os.path.join(site, f"s{n % 50:02}")
    os.makedirs(folder, exist_ok=True)
    kind = rng.choices([k for k, _ in kinds], [w for _, w in kinds])[0]
    if kind == "html":
        body = "".join(f"<p>{prose(30)}</p><a href=\"/{rng.choice(words)}\">{prose(3)}</a>\n" for _ in range(25))
        text = f"<!doctype html><html><head><title>{prose(4)}</title></head><body>{body}" \
               f"<script>window.config={{apiBase:\"/api\",authRequired:true}}</script></body></html>\n"
        name = f"page{n}.html"
    elif kind == "js":
        text, name = bundle(30000), f"app{n}.min.js"
    elif kind == "map":
        text = json.dumps({"version": 3, "sources": [f"src/{ident()}.ts"], "sourcesContent": [bundle(30000)],
                           "mappings": "AAAA;" * 2000})
        name = f"app{n}.min.js.map"
    elif kind == "json":
        text = json.dumps({f"{rng.choice(words)}.{rng.choice(words)}": prose(6) for _ in range(120)}, indent=1)
        name = f"locale{n}.json"
    elif kind == "css":
        text = "".join(f".{rng.choice(words)}-{rng.choice(words)}{{color:#{rng.randrange(1 << 24):06x};margin:{rng.randrange(40)}px}}\n"
                       for _ in range(160))
        name = f"style{n}.css"
    else:
        text = "".join(f"## {prose(3)}\n\n{prose(60)}\n\n    {rng.choice(words)}_key = \"<your {rng.choice(words)} key>\"\n\n"
                       for _ in range(8))
        name = f"doc{n}.md"
    open(os.path.join(folder, name), "w").write(text)
PY
du -sh "$work/text-site"

# The configs as a minifier leaves them, all on one line, and the same configs one to a line.
python3 - "$work" <<'PY'
import os, random, sys
work = sys.argv[1]
rng = random.Random(8000)
chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
configs = []
for n in range(8000):
    key = "AIza" + "".join(rng.choice(chars) for _ in range(35))
    configs.append(f'a{n}={{apiKey:"{key}",projectId:"site-{n}",'
                   f'appId:"1:{rng.randrange(10**11, 10**12)}:web:{rng.randrange(16**12):012x}"}}')
for folder, separator in (("long-line-site", ","), ("lines-site", ",\n")):
    os.makedirs(os.path.join(work, folder))
    open(os.path.join(work, folder, "firebase.min.js"), "w").write("var " + separator.join(configs) + ";\n")
PY
du -sh "$work/long-line-site"

# Ours and the reference (and the baseline build's scan) alternate round by round, so all see the
# same machine load.
python3 - "$build" "$url" "$work" "$baseline" <<'PY'
import statistics, subprocess, sys, time
build, url, work, baseline = sys.argv[1:]
ours = f"{build}/bench/cloudflare_pages/pages_bench"
def scan_baseline(site):
    return {"baseline": [f"{baseline}/bench/cloudflare_pages/pages_bench", "hash", f"{work}/{site}"]} if baseline else {}
pairs = [
    ("deploy", [ours, "deploy", url, f"{work}/site"], ["curl", "--config", f"{work}/curl.cfg"], {}, 15, 1.3),
    ("hash", [ours, "hash", f"{work}/site"], ["sh", "-c", f"sha256sum {work}/site/*/*"], {}, 21, 1.2),
    ("scan", [ours, "hash", f"{work}/text-site"], ["sh", "-c", f"sha256sum {work}/text-site/*/*"],
     scan_baseline("text-site"), 11, 4.0),
    # The reference is our own scan of the configs one to a line: one line's cost should not grow past it.
    ("long line", [ours, "hash", f"{work}/long-line-site"], [ours, "hash", f"{work}/lines-site"],
     scan_baseline("long-line-site"), 7, 1.5),
]
for name, mine, reference, others, rounds, target in pairs:
    commands = {"ours": mine, "reference": reference, **others}
    times = {label: [] for label in commands}
    for round_ in range(rounds + 2):
        for label, command in commands.items():
            start = time.perf_counter()
            subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
            if round_ >= 2:  # two warm-up rounds
                times[label].append(time.perf_counter() - start)
    medians = {k: statistics.median(v) for k, v in times.items()}
    for label, values in times.items():
        print(f"{name} {label}: median {medians[label] * 1000:.1f} ms, min {min(values) * 1000:.1f}, "
              f"max {max(values) * 1000:.1f}, stdev {statistics.stdev(values) * 1000:.1f} ({len(values)} runs)")
    print(f"{name}: ours / reference = {medians['ours'] / medians['reference']:.2f} (target <= {target})")
    if "baseline" in medians:
        print(f"{name}: ours / baseline = {medians['ours'] / medians['baseline']:.2f} (target <= 1.5)")
PY
