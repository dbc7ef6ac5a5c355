#!/bin/sh
# The research pipeline comparisons, each pair in alternating rounds (interleave.py: the order
# rotates every round, wall and CPU time):
# - a whole local run on the xAI road against an instant stand-in (one worker, no stagger),
#   beside curl sending the run's very requests (recorded by the stand-in) one after another;
#   then the same in one process beside libcurl and beside our client alone sending them, and
#   the connections each side opens;
# - one guarded execute_command of a short program, beside bash -c running it.
#   bench/research_pipeline/run_benchmarks.sh BUILD_DIR   (a release build with -DKESTRUNE_BENCH=ON)
set -eu
build=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/research-bench-XXXXXX")
trap 'kill ${fake:-} ${recorder:-} 2>/dev/null; rm -rf "$work"' EXIT
port=${BENCH_PORT:-18461}
uptime
mkdir -p "$work/project" "$work/record"
bench="$build/bench/research_pipeline/research_pipeline_bench"

wait_for() {
  tries=0
  until curl -s -o /dev/null "$1/res/v1/web/search"; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { echo "pipeline_fake did not start at $1" >&2; exit 1; }
    sleep 0.1
  done
}

# One recorded run gives the reference its requests, in the order the run made them.
"$build/bench/research_pipeline/pipeline_fake" $((port + 1)) "$work/record" &
recorder=$!
wait_for "http://127.0.0.1:$((port + 1))"
rm -f "$work/record"/*
"$bench" run "http://127.0.0.1:$((port + 1))" "$work/project" > /dev/null
kill "$recorder"
recorder=

"$build/bench/research_pipeline/pipeline_fake" "$port" &
fake=$!
url="http://127.0.0.1:$port"
wait_for "$url"
reference="curl -s"
first=1
for method in "$work/record"/*.method; do
  n=${method%.method}
  [ "$first" -eq 1 ] || reference="$reference --next -s"
  first=0
  if [ "$(cat "$method")" = "GET" ]; then
    reference="$reference -o /dev/null -H 'X-Subscription-Token: bench-key' -H 'Accept: application/json' '$url$(cat "$n.path")'"
  else
    reference="$reference -o /dev/null -H 'Expect:' -H 'Authorization: Bearer bench-key' -H 'Content-Type: application/json' --data-binary @$n.body $url$(cat "$n.path")"
  fi
done
echo "reference: $(ls "$work/record"/*.method | wc -l) requests in sequence"
interleave() { python3 "$(dirname "$0")/interleave.py" "$@"; }

interleave 41 "ours=$bench run $url $work/project" "curl=$reference"
# The connections one run of each side opens, as the stand-in counts them.
curl -s -o /dev/null "$url/bench/connections"
"$bench" run "$url" "$work/project" > /dev/null
echo "connections: ours $(curl -s "$url/bench/connections")"
sh -c "$reference"
echo "connections: curl $(curl -s "$url/bench/connections")"
"$bench" inproc "$url" "$work/project" "$work/record" 41

interleave 61 "ours=$bench command $work/project 'uname -a'" "bash=bash -c 'uname -a'"
# The unconfined road in one process: each call in a pid namespace of its own, beside
# posix_spawnp of the program and of bubblewrap's namespace around it.
"$build/bench/toolkit/execute_command_bench" 200 uname -a
# The guarded road in one process: each call confined by bubblewrap (no probe before it), beside
# posix_spawnp of the same program; start-up left out of both.
"$build/bench/toolkit/execute_command_bench" --confined 200 uname -a
