#!/bin/sh
# The video editor's two comparisons, each pair in alternating rounds (hyperfine):
# - a 12-clip 1080p timeline (2 s stills with captions, 0.5 s cross-fades, an audio track) through
#   the render job, beside ffmpeg run directly with the same argument list on the stills captioned
#   beforehand by the same compositor;
# - one 1080p still captioned by the caption compositor, beside ffmpeg's drawbox and drawtext
#   writing the same caption on a dimmed band of the same still to a JPEG.
# Inputs are made here with ffmpeg.
#   bench/video_editor/run_benchmarks.sh BUILD_DIR   (a release build with -DKESTRUNE_BENCH=ON)
set -eu
build=$(realpath "$1")
bench="$build/bench/video_editor/video_editor_bench"
work=$(mktemp -d "${TMPDIR:-/tmp}/video-editor-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/direct" "$work/gallery/media"

sources="testsrc2 smptehdbars rgbtestsrc mandelbrot life cellauto testsrc2 smptehdbars rgbtestsrc mandelbrot life
cellauto"
i=0
for source in $sources; do
  ffmpeg -v error -y -f lavfi -i "$source=size=1920x1080" -frames:v 1 "$work/in/still_$i.png"
  i=$((i + 1))
done
ffmpeg -v error -y -f lavfi -i "sine=frequency=440:duration=30" -c:a aac "$work/in/audio.m4a"

"$bench" args "$work/in" "$work/direct" >"$work/direct.args"
hyperfine -N --warmup 1 --runs 5 --cleanup "rm -f $work/gallery/media/*.mp4" \
  "$bench render $work/in $work/gallery" \
  "xargs -d '\n' -a $work/direct.args ffmpeg"

caption="Benchmark caption: the harbour at dawn, clip 1"
printf '%s' "$caption" >"$work/caption.txt"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
band="drawbox=x=0:y=ih-114:w=iw:h=114:color=black@0.65:t=fill"
text="drawtext=fontfile=$font:textfile=$work/caption.txt:expansion=none:fontsize=52:fontcolor=white"
text="$text:x=(w-text_w)/2:y=h-31-ascent"
hyperfine -N --warmup 1 --runs 9 \
  "$bench caption $work/in/still_0.png $work/ours.jpg" \
  "ffmpeg -v error -y -i $work/in/still_0.png -vf $band,$text -q:v 5 $work/drawtext.jpg"
