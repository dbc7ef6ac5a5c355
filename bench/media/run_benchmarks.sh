#!/bin/sh
# The media toolkit's comparisons, each pair in alternating rounds (hyperfine; GNU time for peak
# memory):
# - a 200 MB video fetched through the Veo job (submit, poll, download) from a loopback stand-in and
#   base64-encoded, beside curl fetching the same address piped into coreutils base64;
# - three 2 MB partial images streamed as server-sent events, read and the image decoded, beside
#   eventsource-parser with JSON.parse under Node.js (npm ci in bench/media first);
# - a 20 MB OpenAI images reply decoded through its records beside the nlohmann-json reader they
#   replaced (one Google Benchmark run, the two interleaved at random).
#   bench/media/run_benchmarks.sh BUILD_DIR   (a release build with -DKESTRUNE_BENCH=ON)
set -eu
build=$(realpath "$1")
here=$(realpath "$(dirname "$0")")
work=$(mktemp -d "${TMPDIR:-/tmp}/media-bench-XXXXXX")
trap 'kill ${fake:-} 2>/dev/null; rm -rf "$work"' EXIT
port=${BENCH_PORT:-18451}

# An MP4 box header ("ftyp") then random bytes: the download checks only the first bytes.
{ printf '\000\000\000\040ftypisom\000\000\002\000isomiso2avc1mp41'; head -c 209715168 /dev/urandom; } \
  >"$work/video.mp4"
"$build/bench/media/veo_fake" "$port" "$work/video.mp4" &
fake=$!
url="http://127.0.0.1:$port"
# The stand-in reads the whole file before it listens: wait until it answers (up to a minute).
tries=0
until curl -s -o /dev/null "$url/"; do
  tries=$((tries + 1))
  [ "$tries" -lt 600 ] || { echo "veo_fake did not start on port $port" >&2; exit 1; }
  sleep 0.1
done
# The text must be the same as coreutils' before it is timed.
"$build/bench/media/veo_download_bench" "$url" "$work/ours.b64" >/dev/null
base64 -w0 "$work/video.mp4" | cmp -s - "$work/ours.b64" || { echo "veo download: base64 text differs" >&2; exit 1; }
rm -f "$work/ours.b64"
ours="$build/bench/media/veo_download_bench $url"
ref="sh -c 'curl -s $url/files/video.mp4 | base64 -w0 >/dev/null'"
hyperfine -N --warmup 1 --runs 9 "$ours" "$ref"
/usr/bin/time -f 'veo download peak %M KiB' $ours >/dev/null
/usr/bin/time -f 'curl peak %M KiB' curl -s "$url/files/video.mp4" -o /dev/null
curl -s "$url/files/video.mp4" | /usr/bin/time -f 'base64 peak %M KiB' base64 -w0 >/dev/null

python3 "$here/make_image_stream.py" "$work/stream.sse" >/dev/null
[ -d "$here/node_modules" ] || (cd "$here" && npm ci --silent)
hyperfine -N --warmup 1 --runs 9 "$build/bench/media/image_stream_bench $work/stream.sse" \
  "node $here/image_stream.mjs $work/stream.sse"

"$build/bench/media/openai_reply_bench"
