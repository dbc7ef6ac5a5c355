#!/bin/sh
# trading_get_bars for 10,000 bars from a loopback static server, beside curl fetching the same
# body, as whole processes in alternating runs (hyperfine); then in one process, round by round, the
# command beside the same exchange parsed and written again by nlohmann.
#   bench/trading/run_benchmarks.sh BUILD_DIR   (a release build with -DKESTRUNE_BENCH=ON)
set -eu
build=$1
here=$(dirname "$0")
root=$(mktemp -d)
trap 'kill $server 2>/dev/null; rm -rf "$root"' EXIT
python3 "$here/make_bars.py" "$root"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$root" >/dev/null 2>&1 &
server=$!
base="http://127.0.0.1:$port"
until curl -s -o /dev/null "$base/v2/stocks/AAPL/bars"; do :; done
"$build/bench/trading/trading_bars_bench" "$base" 10000
hyperfine -N --warmup 2 --runs 15 "$build/bench/trading/trading_bars_bench $base 10000" \
  "curl -s -o /dev/null $base/v2/stocks/AAPL/bars?feed=iex&timeframe=1Min&start=2024-01-01T00:00:00Z"
cat /proc/loadavg
"$build/bench/trading/trading_bars_bench" "$base" 10000 41
