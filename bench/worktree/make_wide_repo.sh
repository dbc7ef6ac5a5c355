#!/bin/sh
# A repository of many small files in one commit, for arena_git_bench.
#   make_wide_repo.sh <folder> [files=20000]
set -eu
dir=$1
files=${2:-20000}
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
git init -q -b main
i=0
while [ "$i" -lt 100 ]; do mkdir "d$i"; i=$((i + 1)); done
awk -v n="$files" 'BEGIN { for (i = 0; i < n; i++) { f = "d" (i % 100) "/f" i ".txt"; print "line " i > f; close(f) } }'
git add -A
git -c user.name=Bench -c user.email=bench@example.invalid commit -q -m wide
echo "$(git ls-files | wc -l) files in $dir"
