#!/bin/sh
# Eight read_file calls per step (20 steps) on a copy of src/ beside xargs -P8 -n1 cat of the same
# files once per step, and a 20-command pseudo batch beside pseudo_reference.sh, each pair timed
# in alternating runs (hyperfine -N; medians and spread).
#   bench/agent_extras/run_benchmarks.sh BUILD_DIR   (a release build with -DKESTRUNE_BENCH=ON)
set -eu
export GIT_AUTHOR_NAME=bench GIT_AUTHOR_EMAIL=bench@example.invalid GIT_COMMITTER_NAME=bench GIT_COMMITTER_EMAIL=bench@example.invalid
build=$(realpath "$1")
here=$(realpath "$(dirname "$0")")
source_tree=$(realpath "$here/../../src")
work=$(mktemp -d "${TMPDIR:-/tmp}/agent-extras-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
steps=${STEPS:-20}
bench="$build/bench/agent_extras/agent_extras_bench"

cp -r "$source_tree" "$work/tree"
files="commands/agent/session/xai_road.cpp commands/agent/session/session_run.cpp
commands/agent/session/pseudo_batch.cpp commands/voice/voice_event_loop.cpp net/websocket_client.cpp
net/http_client.cpp records/records.h shell/headless_shell.cpp"
printf '%s\n' $files >"$work/list"
cat >"$work/cat_steps.sh" <<SCRIPT
cd $work/tree && for i in \$(seq $steps); do xargs -P8 -n1 cat <$work/list >/dev/null; done
SCRIPT
hyperfine -N --warmup 1 --runs 15 "$bench read $work/tree $steps $(echo $files)" "sh $work/cat_steps.sh"
"$bench" read "$work/tree" "$steps" $files

for side in ours reference; do
  mkdir "$work/$side" && git -C "$work/$side" init -q && git -C "$work/$side" commit -q --allow-empty -m start
done
hyperfine -N --warmup 1 --runs 15 "$bench pseudo $work/ours 20" "sh $here/pseudo_reference.sh $work/reference 20"
"$bench" pseudo "$work/ours" 20
