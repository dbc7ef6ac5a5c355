#!/bin/sh
# The toolkit's two comparisons, with public tools: the code search beside rg -j1 on a generated
# 50,000-file tree (the same matches are checked first), and one "execute_command" call beside
# hyperfine running the same argument vector directly, in alternating rounds.
#   bench/toolkit/run_benchmarks.sh BUILD_DIR   (a release build with -DKESTRUNE_BENCH=ON)
set -eu
build=$1
tree=${TMPDIR:-/tmp}/toolkit-search-tree
here=$(dirname "$0")
[ -d "$tree" ] || python3 "$here/make_search_tree.py" "$tree"
search="$build/bench/toolkit/code_search_bench"
pattern='handle_request_\d+'
(cd "$tree" && "$search" "$pattern" "$tree" 2>/dev/null | sort >"$tree.ours")
(cd "$tree" && rg --no-config -j1 --no-heading -n --column -o "$pattern" . | sed 's|^\./||' | sort >"$tree.rg")
cmp "$tree.ours" "$tree.rg" && echo "same matches: $(wc -l <"$tree.ours")"
hyperfine -N --warmup 1 --runs 9 "$search $pattern $tree" "rg --no-config -j1 --no-heading -n --column -o $pattern $tree"

for round in 1 2 3 4 5 6 7; do
  figures=$("$build/bench/toolkit/execute_command_bench" 200 echo hi)
  ours=$(echo "$figures" | head -n 1 | cut -d' ' -f1)
  hyperfine -N --warmup 10 --runs 200 --export-json "$tree.h.json" 'echo hi' >/dev/null 2>&1
  ref=$(python3 -c "import json,sys;print('%.3f'%(json.load(open(sys.argv[1]))['results'][0]['mean']*1000))" "$tree.h.json")
  echo "round $round: execute_command $ours ms, direct $ref ms"
  echo "$figures" | tail -n 1
done
