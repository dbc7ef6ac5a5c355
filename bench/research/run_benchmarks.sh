#!/bin/sh
# The research comparisons, each pair in alternating rounds (hyperfine):
# - research_search over 10,000 reports, beside the sqlite3 shell running the same full-text
#   MATCH (the command's own expression, its join, rank order and limit) on the same file;
# - research_start against a loopback xAI stand-in streaming a 10 MB iteration, to its last
#   research:report_chunk, beside curl -N reading the same stream; then the same in process
#   beside libcurl, start-up left out of both.
#   bench/research/run_benchmarks.sh BUILD_DIR [DELTA]   (a release build with -DKESTRUNE_BENCH=ON)
set -eu
build=$(realpath "$1")
delta=${2:-1024}
work=$(mktemp -d "${TMPDIR:-/tmp}/research-bench-XXXXXX")
trap 'kill ${fake:-} 2>/dev/null; rm -rf "$work"' EXIT
port=${BENCH_PORT:-28463}
uptime

"$build/bench/research/research_bench" prepare "$work/knowledge.db" 10000
columns="r.id, r.query, r.goal, r.depth, r.status, r.content, r.citations, r.sources_count, r.model, r.input_tokens, r.output_tokens, r.iterations, r.total_cost, r.error, r.created_at, r.updated_at"
sql="SELECT $columns FROM research_reports r JOIN research_reports_fts f ON r.rowid = f.rowid WHERE research_reports_fts MATCH '\"tidal\" \"fusion\" \"policy\"' ORDER BY rank LIMIT 20"
hyperfine -N --warmup 3 --runs 31 "$build/bench/research/research_bench search $work/knowledge.db 'tidal fusion policy'" \
  "sqlite3 -json $work/knowledge.db \"$sql\""

"$build/bench/research/xai_research_fake" "$port" "$delta" &
fake=$!
url="http://127.0.0.1:$port"
tries=0
until curl -s -o /dev/null -X POST "$url/v1/responses"; do
  tries=$((tries + 1))
  [ "$tries" -lt 100 ] || { echo "xai_research_fake did not start on port $port" >&2; exit 1; }
  sleep 0.1
done
hyperfine -N --warmup 2 --runs 21 "$build/bench/research/research_bench stream $url" \
  "curl -s -N -o /dev/null -X POST -H 'Authorization: Bearer bench-key' -H 'Content-Type: application/json' -d '{\"stream\":true}' $url/v1/responses"
uptime
"$build/bench/research/research_bench" inproc "$url" 21
