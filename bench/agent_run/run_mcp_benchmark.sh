#!/bin/sh
# MCP tools/call round trips to the reference server (its echo tool) through our client, a raw
# stdio client with no threads of its own (the floor) and the MCP SDK's stdio client, interleaved
# round by round with the order rotated; each side measures its own calls after its handshake:
# wall time, CPU time of the client's process and of its calling thread, context switches of both,
# and the server's CPU time, per call. Prints every round and the medians, with the load average.
#   bench/agent_run/run_mcp_benchmark.sh BUILD_DIR [CALLS] [ROUNDS]   (a release build with -DKESTRUNE_BENCH=ON)
# LOAD=N adds N busy loops for the rounds' time (a loaded machine); PIN=CPU runs each client and
# its server on that one CPU; BEFORE=PROGRAM adds an agent_run_bench of another build (an earlier
# client) as the side "before".
set -eu
build=$(realpath "$1")
calls=${2:-2000}
rounds=${3:-7}
here=$(realpath "$(dirname "$0")")
server="$here/node_modules/@modelcontextprotocol/server-everything/dist/index.js"
results=$(mktemp)
loops=""
cleanup() {
  for pid in $loops; do kill "$pid" 2>/dev/null || true; done
  rm -f "$results"
}
trap cleanup EXIT INT TERM
i=0
while [ "$i" -lt "${LOAD:-0}" ]; do
  sh -c 'while :; do :; done' &
  loops="$loops $!"
  i=$((i + 1))
done
pin() { if [ -n "${PIN:-}" ]; then taskset -c "$PIN" "$@"; else "$@"; fi; }
side() {
  case "$1" in
    ours) pin "$build/bench/agent_run/agent_run_bench" mcp "$server" "$calls" ;;
    before) pin "$BEFORE" mcp "$server" "$calls" 2>&1 >/dev/null | sed 's/^ours: /before: /' >&2 ;;
    raw) pin "$build/bench/agent_run/mcp_raw_client" "$server" "$calls" ;;
    sdk) pin node "$here/mcp_sdk_client.mjs" "$server" "$calls" ;;
  esac
}
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); $calls calls a round, ${LOAD:-0} busy loops, pinned to ${PIN:-no CPU}"
sides="ours raw sdk"
[ -z "${BEFORE:-}" ] || sides="$sides before"
round=1
while [ "$round" -le "$rounds" ]; do
  # Each round starts one side later than the one before.
  set -- $sides
  turn=1
  while [ "$turn" -lt $(((round - 1) % $# + 1)) ]; do
    first=$1
    shift
    set -- "$@" "$first"
    turn=$((turn + 1))
  done
  order="$*"
  for who in $order; do
    line=$(side "$who" 2>&1 >/dev/null | grep "^$who: ")
    echo "round $round $line"
    echo "$line" >>"$results"
  done
  round=$((round + 1))
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
# The medians of each figure, by side: wall, CPU, thread CPU, switches, thread switches, server CPU.
awk '
  {
    who = $1; sub(":", "", who)
    m = ++n[who]
    # Numbers read up to their first other character: "20.1)," is 20.1.
    v[who, 1, m] = $4; v[who, 2, m] = $8; v[who, 3, m] = $14
    v[who, 4, m] = $15; v[who, 5, m] = $20; v[who, 6, m] = $22
  }
  function median(who, k,    i, j, t, a, m) {
    m = n[who]
    for (i = 1; i <= m; i++) a[i] = v[who, k, i] + 0
    for (i = 2; i <= m; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return a[int((m + 1) / 2)]
  }
  END {
    printf "%-7s %12s %12s %12s %12s %12s %12s\n", "", "us/call", "CPU us", "thread CPU", "switches", "thread sw", "server CPU"
    split("ours raw sdk before", sides, " ")
    for (s = 1; s <= 4; s++) {
      who = sides[s]
      if (!n[who]) continue
      printf "%-7s %12.1f %12.1f %12.1f %12.2f %12.2f %12.1f\n", who, median(who, 1), median(who, 2), median(who, 3), median(who, 4), median(who, 5), median(who, 6)
    }
    if (n["ours"] && n["raw"] && n["sdk"])
      printf "ours/raw %.2f, ours/sdk %.2f (round trip medians)\n", median("ours", 1) / median("raw", 1), median("ours", 1) / median("sdk", 1)
    if (n["ours"] && n["before"])
      printf "ours/before %.2f (round trip medians)\n", median("ours", 1) / median("before", 1)
  }' "$results"
