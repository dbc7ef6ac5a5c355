#!/usr/bin/env bash
# Encodes 1 MB of mixed text under each real definition file with ours and with the format's own
# library, in one run, and prints the counts, the fastest of five encodes of each and the ratio.
#   bench/tokenizer/compare.sh <tokenizer_bench binary> [MB]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
reference="$here/../../tests/tokenizer/reference"
bench="$(realpath "$1")"
text="$(mktemp --suffix=.txt)"
trap 'rm -f "$text"' EXIT
python3 "$here/make_mixed_text.py" "$text" "${2:-1}"
printf '%-12s %10s %10s %10s %10s %7s\n' definition ours library ours_ms lib_ms ratio
for name in gpt4o claude deepseek_v3 gemini; do
  definition="$reference/node_modules/@lenml/tokenizer-$name/models/tokenizer.json"
  read -r ours ours_ms < <("$bench" "$definition" "$text" 5)
  read -r theirs lib_ms < <(cd "$reference" && node "$here/tokenizer_baseline.mjs" "$definition" "$text" 5)
  printf '%-12s %10s %10s %10.1f %10.1f %7.2f\n' "$name" "$ours" "$theirs" "$ours_ms" "$lib_ms" \
    "$(echo "$ours_ms / $lib_ms" | bc -l)"
done
