#!/bin/sh
# Whole processes, ours and the reference interleaved in one run, median and spread of each:
#   200 prompts through a fake agent that exits at once, 4 at a time: the task queue vs xargs -P 4
#   the board of 10,000 tasks: task_list (encoded to stdout) vs jq -c . on the same file
# usage: bench/task_queue/run_benchmarks.sh BUILD_DIR [ROUNDS]
set -eu
build=${1:?build folder}
rounds=${2:-9}
bench="$build/bench/task_queue/task_queue_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '#!/bin/sh\nprintf %s "{\\"result\\":\\"ok\\"}"\n' '%s' > "$work/agent"
chmod +x "$work/agent"
i=0
while [ $i -lt 200 ]; do echo "prompt $i"; i=$((i + 1)); done > "$work/prompts"
mkdir "$work/sandbox"
"$bench" make-board "$work/sandbox" 10000
board="$work/sandbox/.kestrune/tasks/board.jsonl"

ms() { echo $(( ($2 - $1) / 1000000 )); }
now() { date +%s%N; }
report() {
  sort -n "$2" > "$2.sorted"
  n=$(wc -l < "$2.sorted")
  printf '%s: median %s ms (min %s, max %s)\n' "$1" "$(sed -n "$(( (n + 1) / 2 ))p" "$2.sorted")" \
    "$(head -1 "$2.sorted")" "$(tail -1 "$2.sorted")"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
round=1
while [ $round -le "$rounds" ]; do
  t0=$(now); "$bench" queue "$work/agent" "$work/prompts" 4; t1=$(now)
  xargs -P 4 -I{} "$work/agent" -p {} --output-format json --dangerously-skip-permissions < "$work/prompts" > /dev/null
  t2=$(now)
  echo "$(ms "$t0" "$t1")" >> "$work/queue"; echo "$(ms "$t1" "$t2")" >> "$work/xargs"
  t0=$(now); "$bench" list "$work/sandbox" > /dev/null; t1=$(now)
  jq -c . "$board" > /dev/null; t2=$(now)
  echo "$(ms "$t0" "$t1")" >> "$work/list"; echo "$(ms "$t1" "$t2")" >> "$work/jq"
  round=$((round + 1))
done
report "task queue, 200 tasks, parallelism 4" "$work/queue"
report "xargs -P 4, same program and prompts " "$work/xargs"
report "task_list, 10,000 tasks              " "$work/list"
report "jq -c ., same board file             " "$work/jq"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
