#!/bin/sh
# MCP tools/call round trips to the reference server (its echo tool) through our client beside the
# MCP SDK's stdio client, in alternating runs; each side times its own calls after its handshake.
#   bench/agent_run/run_mcp_benchmark.sh BUILD_DIR [CALLS] [RUNS]   (a release build with -DKESTRUNE_BENCH=ON)
set -eu
build=$(realpath "$1")
calls=${2:-2000}
runs=${3:-7}
here=$(realpath "$(dirname "$0")")
server="$here/node_modules/@modelcontextprotocol/server-everything/dist/index.js"
bench="$build/bench/agent_run/agent_run_bench"
per_call() { sed -n 's/.*, \([0-9.]*\) us per call/\1/p'; }
ours_all="" sdk_all=""
i=1
while [ "$i" -le "$runs" ]; do
  ours=$("$bench" mcp "$server" "$calls" 2>&1 >/dev/null | per_call)
  sdk=$(node "$here/mcp_sdk_client.mjs" "$server" "$calls" 2>&1 >/dev/null | per_call)
  echo "run $i: ours $ours us per call, sdk $sdk us per call"
  ours_all="$ours_all $ours" sdk_all="$sdk_all $sdk"
  i=$((i + 1))
done
median() { printf '%s\n' $1 | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ours_median=$(median "$ours_all") sdk_median=$(median "$sdk_all")
echo "median: ours $ours_median us, sdk $sdk_median us per call; ours/sdk $(awk "BEGIN { printf \"%.2f\", $ours_median / $sdk_median }")"
