#!/bin/sh
# The web search comparisons, each pair in alternating rounds (hyperfine):
# - brave_search against a loopback Brave stand-in, beside curl making the same two requests in
#   parallel (the web search with the same form query, the answers request with the same body);
# - list_search_history over 50,000 saved entries, beside jq sorting the same index.jsonl by
#   timestamp.
#   bench/web_search/run_benchmarks.sh BUILD_DIR   (a release build with -DKESTRUNE_BENCH=ON)
set -eu
build=$(realpath "$1")
here=$(realpath "$(dirname "$0")")
work=$(mktemp -d "${TMPDIR:-/tmp}/web-search-bench-XXXXXX")
trap 'kill ${fake:-} 2>/dev/null; rm -rf "$work"' EXIT
port=${BENCH_PORT:-18452}
uptime

"$build/bench/web_search/brave_fake" "$port" &
fake=$!
url="http://127.0.0.1:$port"
tries=0
until curl -s -o /dev/null "$url/res/v1/web/search"; do
  tries=$((tries + 1))
  [ "$tries" -lt 100 ] || { echo "brave_fake did not start on port $port" >&2; exit 1; }
  sleep 0.1
done
export BRAVE_SEARCH_API_KEY=bench-key
query='q=lighthouses+still+standing&count=8&extra_snippets=true&text_decorations=false'
body='{"messages":[{"content":"lighthouses still standing","role":"user"}],"model":"brave","stream":false}'
hyperfine -N --warmup 2 --runs 21 "$build/bench/web_search/web_search_bench brave $url" \
  "curl -s -Z -o /dev/null -H 'X-Subscription-Token: bench-key' -H 'Accept: application/json' $url/res/v1/web/search?$query --next -s -o /dev/null -H 'X-Subscription-Token: bench-key' -H 'Content-Type: application/json' -d '$body' $url/res/v1/chat/completions"

index=$(python3 "$here/prepare_history.py" "$work/data" 50000)
hyperfine -N --warmup 1 --runs 11 "env XDG_DATA_HOME=$work/data $build/bench/web_search/web_search_bench history" \
  "jq -c -s 'sort_by(.timestamp) | reverse' $index"
