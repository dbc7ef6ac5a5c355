#!/bin/sh
# The voice benchmarks: audio-delta latency over 10,000 frames and the voice_send_audio rate of
# 2,000 chunks, ours beside the ws client in alternating rounds of one process.
#   bench/voice/run_benchmarks.sh BUILD_DIR   (a release build with -DKESTRUNE_BENCH=ON)
set -eu
build=$(realpath "$1")
here=$(realpath "$(dirname "$0")")
[ -d "$here/node_modules/ws" ] || (cd "$here" && npm ci --no-audit --no-fund)
uptime
"$build/bench/voice/voice_bench" latency "$here/ws_client.mjs" "${FRAMES:-10000}" "${ROUNDS:-3}"
"$build/bench/voice/voice_bench" send "$here/ws_client.mjs" "${CHUNKS:-2000}" "${ROUNDS:-5}"
uptime
