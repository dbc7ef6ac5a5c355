#!/bin/sh
# batch_get_results of 10,000 xAI results in 100 pages from a loopback stand-in beside curl
# fetching the same 100 pages in sequence, and batch_export_results of them as JSON lines beside
# jq -c on the same page, as whole processes in alternating runs (hyperfine); then the results
# turn by turn with their CPU time (pairs.py; OLD_BENCH, another build's batch_bench, runs beside
# them when given), and in one process beside nlohmann reading and writing the same pages.
#   bench/batch/run_benchmarks.sh BUILD_DIR   (a release build with -DKESTRUNE_BENCH=ON)
set -eu
build=$1
root=$(mktemp -d)
trap 'kill $server 2>/dev/null; rm -rf "$root"' EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$build/bench/batch/batch_pages_fake" "$port" "$root/page.json" &
server=$!
base="http://127.0.0.1:$port"
until curl -s -o /dev/null "$base/v1/batches/bench/results"; do :; done
pages="$base/v1/batches/bench/results?page_size=100"
i=1
while [ $i -lt 100 ]; do
  pages="$pages $base/v1/batches/bench/results?page_size=100&pagination_token=p$i"
  i=$((i + 1))
done
set -- $pages
curl_args=""
for url; do curl_args="$curl_args -o /dev/null $url"; done
"$build/bench/batch/batch_bench" results "$base" 10000
cat /proc/loadavg
hyperfine -N --warmup 2 --runs 15 -n batch_get_results -n curl "$build/bench/batch/batch_bench results $base 10000" "curl -s$curl_args"
python3 "$(dirname "$0")/pairs.py" 15 ${OLD_BENCH:+"old=$OLD_BENCH results $base 10000"} \
  "batch_get_results=$build/bench/batch/batch_bench results $base 10000" "curl=curl -s$curl_args"
"$build/bench/batch/batch_bench" inproc "$base" 10000 41
mkdir -p "$root/out"
"$build/bench/batch/batch_bench" export "$root/page.json" "$root/out"
# The same records in the same order; members may come in another order, and jq ends its last
# line with a line feed where ours does not. Any other difference stops the run.
jq -c '.succeeded[], .failed[]' "$root/page.json" >"$root/out/jq-check.jsonl"
python3 "$(dirname "$0")/same_lines.py" "$root/out/jq-check.jsonl" "$root/out/bench.jsonl"
hyperfine --warmup 2 --runs 15 -n batch_export_results -n jq "$build/bench/batch/batch_bench export $root/page.json $root/out" \
  "jq -c '.succeeded[], .failed[]' $root/page.json > $root/out/jq.jsonl"
cat /proc/loadavg
