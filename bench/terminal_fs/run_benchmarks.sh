#!/bin/sh
# Find in files beside rg -j1 on a generated 200,000-file tree with ignore files (the same
# matches are checked first), and a 100 MB file catted through a terminal session beside
# script reading it through a pty; each pair runs in alternating rounds.
#   bench/terminal_fs/run_benchmarks.sh BUILD_DIR   (a release build)
set -eu
build=$1
here=$(dirname "$0")
tree=${TMPDIR:-/tmp}/terminal-fs-tree
[ -d "$tree" ] || python3 "$here/make_tree.py" "$tree" 200000
search="$build/bench/terminal_fs/fs_search_bench"
query=handle_request_7
# ripgrep with our skip names: the rest (hidden files, .gitignore) it honours by itself.
skip='!{.git,node_modules,target,dist,venv,.next,.cache,vendor,coverage,__pycache__,.svelte-kit}'
"$search" "$query" "$tree" | sort >"$tree.ours"
(cd "$tree" && rg --no-config -j1 -s -F -g "$skip" --no-heading -n --column "$query" . \
  | sed 's|^\./||' | cut -d: -f1-3 | sort >"$tree.rg")
cmp "$tree.ours" "$tree.rg" && echo "same matches: $(wc -l <"$tree.ours")"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$here/interleave.py" 9 "$search $query $tree" \
  "rg --no-config -j1 -s -F -g $skip --no-heading -n --column $query $tree"

file=${TMPDIR:-/tmp}/terminal-fs-100mb.txt
[ -f "$file" ] || python3 -c "
import sys
line = ('x' * 99 + '\n').encode()
with open(sys.argv[1], 'wb') as f:
    for _ in range(1000000): f.write(line)" "$file"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$here/interleave.py" 9 "$build/bench/terminal_fs/terminal_cat_bench $file" \
  "script -qc 'cat $file' /dev/null"
