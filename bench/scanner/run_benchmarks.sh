#!/bin/sh
# The scanners' two comparisons with public tools on a generated 20,000-file tree:
# static_scan beside rg -j1 searching the same files for the same eight patterns, and
# concatenate_path beside cat of the same file list into one file (GNU time for peak memory).
# Each pair is reported with CPU beside wall time. Every run of ours appends a digest of its whole
# answer; the rounds must all agree.
#   bench/scanner/run_benchmarks.sh BUILD_DIR   (a release build with -DKESTRUNE_BENCH=ON)
set -eu
build=$1
tree=${TMPDIR:-/tmp}/scanner-bench-tree
here=$(dirname "$0")
bench="$build/bench/scanner/scanner_bench"
[ -d "$tree" ] || python3 "$here/make_scan_tree.py" "$tree"
cat >"$tree.patterns" <<'PATTERNS'
(?i)\b(TODO|FIXME|HACK|XXX|WARN)\b[:\s]?(.*)
\b(todo!|unimplemented!|panic!\(|unreachable!)\b
catch\s*\([^)]*\)\s*\{\s*\}
(?:return|=)\s*(?:"(?:test|placeholder|dummy|TODO|FIXME|temp|fake|mock)[^"]*"|'(?:test|placeholder|dummy|TODO|FIXME|temp|fake|mock)[^']*')
^\s*//\s*(?:fn |pub |let |const |import |export |class |def |func |var |if |for |while |return |async |await )
\bconsole\.(log|warn|error|debug|info)\(
\bdbg!\(
\.(unwrap|expect)\(
PATTERNS
(cd "$tree" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' '\0' >"$tree.list")
digests=$tree.digests
rm -f "$digests.static" "$digests.concat"
"$bench" static "$tree"
uptime
hyperfine -N --warmup 1 --runs 9 --export-json "$tree.static.json" "$bench static $tree $digests.static" \
  "rg --no-config -j1 -c -f $tree.patterns $tree"
hyperfine --warmup 1 --runs 9 --export-json "$tree.concat.json" "$bench concat $tree $tree.joined $digests.concat" \
  "cd $tree && xargs -0 cat <$tree.list >$tree.cat"
python3 "$here/cpu_beside_wall.py" "$tree.static.json"
python3 "$here/cpu_beside_wall.py" "$tree.concat.json"
for d in "$digests.static" "$digests.concat"; do
  [ "$(sort -u "$d" | wc -l)" -eq 1 ] || { echo "answers differ between rounds: $d" >&2; exit 1; }
  echo "$(wc -l <"$d") rounds, one answer: $(head -1 "$d")"
done
/usr/bin/time -f 'concatenate_path peak %M KiB' "$bench" concat "$tree" "$tree.joined"
/usr/bin/time -f 'cat peak %M KiB' sh -c "cd $tree && xargs -0 cat <$tree.list >$tree.cat"
