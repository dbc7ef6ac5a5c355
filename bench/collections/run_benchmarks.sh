#!/bin/sh
# The collections comparisons, each pair in alternating rounds (hyperfine):
# - collections_upload of a 20 MB document on xAI's direct road, beside curl -F posting the same
#   form to the same stand-in and then the same add-to-collection request;
# - rag_bulk_upload of 1,000 files (50 MB), beside curl posting the same JSON to "/ingest". Ours
#   also reads the files and asks gcloud (a script here) for its token.
#   bench/collections/run_benchmarks.sh BUILD_DIR [JSON_PREFIX]   (a release build with
#   -DKESTRUNE_BENCH=ON; with JSON_PREFIX each pair's figures, medians included, go to
#   JSON_PREFIX-upload.json and JSON_PREFIX-bulk.json)
set -eu
build=$(realpath "$1")
here=$(realpath "$(dirname "$0")")
work=$(mktemp -d "${TMPDIR:-/tmp}/collections-bench-XXXXXX")
trap 'kill ${fake:-} 2>/dev/null; rm -rf "$work"' EXIT
port=${BENCH_PORT:-18463}
export_upload=""
export_bulk=""
if [ $# -ge 2 ]; then
  export_upload="--export-json $2-upload.json"
  export_bulk="--export-json $2-bulk.json"
fi
uptime

"$build/bench/collections/collections_fake" "$port" &
fake=$!
url="http://127.0.0.1:$port"
tries=0
until curl -s -o /dev/null -X POST "$url/v1/collections/c/documents/f"; do
  tries=$((tries + 1))
  [ "$tries" -lt 100 ] || { echo "collections_fake did not start on port $port" >&2; exit 1; }
  sleep 0.1
done
base=$(python3 "$here/make_files.py" "$work")
mkdir -p "$work/bin"
printf '#!/bin/sh\necho bench-token\n' > "$work/bin/gcloud"
chmod +x "$work/bin/gcloud"
export PATH="$work/bin:$PATH"

hyperfine -N --warmup 2 --runs 15 $export_upload "$build/bench/collections/collections_bench upload $url $work/doc.md" \
  "curl -s -o /dev/null -H 'Authorization: Bearer bench-key' -F purpose=assistants -F file=@$work/doc.md;type=text/markdown $url/v1/files --next -s -o /dev/null -H 'Authorization: Bearer bench-key' -H 'Content-Type: application/json' -d '{\"fields\":{\"filename\":\"doc.md\",\"source\":\"kestrune-agent\"},\"name\":\"doc.md\"}' $url/v1/collections/bench/documents/file-1"

hyperfine -N --warmup 2 --runs 15 $export_bulk "$build/bench/collections/collections_bench bulk $url $work/files.txt $base" \
  "curl -s -N -o /dev/null -H 'Authorization: Bearer bench-token' -H 'Content-Type: application/json' --data-binary @$work/body.json $url/ingest"
