#!/usr/bin/env bash
# The relay protocol beside its Node.js references, interleaved in one run (whole processes):
# sealing throughput of 1 MiB messages (ours vs @noble/ciphers) and the round trip of one Event to
# an echoing Node peer through a loopback relay (ours vs a Node ws client with @noble sealing).
# Usage: bench/brivel/run_benchmarks.sh [build/release]
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/release}"
bench="$build/bench/brivel/brivel_bench"
peer="tests/fakes/brivel-peer/peer.mjs"
out=$(mktemp -d)
trap 'kill "$relay_pid" 2>/dev/null || true; rm -rf "$out"' EXIT
coproc RELAY { node "$peer" relay; }
relay_pid=$RELAY_PID
read -r listening <&"${RELAY[0]}"
url="ws://127.0.0.1:$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["listening"])' "$listening")"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in 1 2 3 4 5; do
  "$bench" seal 4 >>"$out/seal_ours"
  node bench/brivel/reference.mjs seal 4 >>"$out/seal_ref"
  "$bench" rtt "$url" "$peer" 200 >>"$out/rtt_ours"
  node bench/brivel/reference.mjs rtt "$url" "$peer" 200 >>"$out/rtt_ref"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$out" <<'PY'
import statistics, sys, pathlib
folder = pathlib.Path(sys.argv[1])
def figures(name):
    # Log lines of the programs are not figures.
    values = [float(v) for v in (folder / name).read_text().split("\n") if v.strip().replace(".", "", 1).isdigit()]
    q = statistics.quantiles(values, n=4)
    return statistics.median(values), q[0], q[2], len(values)
for kind, unit, better in (("seal", "MB/s", "higher"), ("rtt", "us", "lower")):
    ours, ref = figures(f"{kind}_ours"), figures(f"{kind}_ref")
    print(f"{kind}: ours median {ours[0]:.1f} {unit} (IQR {ours[1]:.1f}-{ours[2]:.1f}, n={ours[3]}); "
          f"reference median {ref[0]:.1f} {unit} (IQR {ref[1]:.1f}-{ref[2]:.1f}, n={ref[3]}); "
          f"ratio ours/reference {ours[0] / ref[0]:.2f} ({better} is better)")
PY
