#!/bin/sh
# The reference of the edit_video benchmark: the same JSON body, its base64 text from base64 -w0,
# posted by curl to the same stand-in.
#   curl_edit.sh FILE BASE_URL
set -eu
{
  printf '{"model":"grok-imagine-video","prompt":"make it blue","video":{"url":"data:video/mp4;base64,'
  base64 -w0 "$1"
  printf '"}}'
} | curl -sS -o /dev/null -X POST -H 'Content-Type: application/json' -H 'Authorization: Bearer bench-key' \
  --data-binary @- "$2/v1/videos/edits"
