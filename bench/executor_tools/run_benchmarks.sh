#!/bin/sh
# edit_video with a 50 MB file beside base64 -w0 | curl posting the same JSON body to the same
# loopback stand-in, and move_to_trash of 1,000 files beside gio trash, in alternating rounds
# (hyperfine; peak memory from /usr/bin/time -v).
#   bench/executor_tools/run_benchmarks.sh BUILD_DIR   (a release build with -DKESTRUNE_BENCH=ON)
set -eu
build=$(realpath "$1")
here=$(realpath "$(dirname "$0")")
work=$(mktemp -d "${TMPDIR:-/tmp}/executor-bench-XXXXXX")
trap 'kill $fake 2>/dev/null; rm -rf "$work"' EXIT
port=${BENCH_PORT:-18437}
"$build/bench/executor_tools/video_edits_fake" "$port" &
fake=$!
sleep 0.5
mkdir -p "$work/project"
head -c 52428800 /dev/urandom >"$work/project/clip.mp4"
url="http://127.0.0.1:$port"
ours="$build/bench/executor_tools/edit_video_bench $work/project clip.mp4 $url/v1"
ref="sh $here/curl_edit.sh $work/project/clip.mp4 $url"
hyperfine -N --warmup 1 --runs 9 "$ours" "$ref"
for command in "$ours" "$ref"; do
  /usr/bin/time -f "peak %M KB: $command" $command >/dev/null
done

export XDG_DATA_HOME="$work/data"
many="$work/project/many"
make_files="rm -rf $work/data $many && mkdir -p $many && cd $many && seq 1 1000 | xargs touch"
hyperfine --warmup 1 --runs 9 --prepare "$make_files" \
  "$build/bench/executor_tools/move_to_trash_bench $work/project many" \
  "find $work/project/many -type f -exec gio trash {} +"
