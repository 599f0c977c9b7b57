#!/usr/bin/env bash
# The batch tool writing video against ffmpeg's own transcode to the same
# codec, side by side in one run, on one lossless 1920 x 1080 input (three
# markers moving over a photograph, rendered by ostrevim-whole and stored as
# FFV1 in yuv420p, as a camera's video decodes).
# Per codec: best-of-rounds time of `ostrevim-batch --output OUT IN` and of
# `ffmpeg -i IN -c:v CODEC OUT`, alternating, each first in every other round; the PSNR of each file against
# what its encoder was given (the tool's own lossless result, ffmpeg's input),
# both taken in the codec's pixel format by ffmpeg's psnr filter; the sizes.
# Needs ffmpeg (scripts/install-deps). Usage: bench/batch_output.sh [build] [frames] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
frames=${2:-150}
rounds=${3:-3}
size=1920x1080
cmake --build "$build" -j2 --target ostrevim-batch ostrevim-whole >/dev/null
whole="$build/bench/ostrevim-whole"
batch="$build/tools/batch/ostrevim-batch"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

videos="$build/bench-videos/$size-$frames"
if [ ! -f "$videos/ours.avi" ]; then
  mkdir -p "$videos"
  "$whole" render "$size" "$frames" "$videos"
fi
input="$videos/lossless.mkv"
[ -f "$input" ] || ffmpeg -v error -y -i "$videos/ours.avi" -c:v ffv1 -pix_fmt yuv420p "$input"

# One timed run: prints "seconds processor-seconds" (user and system, all threads).
timed() {
  /usr/bin/time -f '%e %U %S' -o "$out/time" "$@" >/dev/null 2>"$out/err" || { cat "$out/err" >&2; exit 1; }
  awk '{ printf "%s,%.2f", $1, $2 + $3 }' "$out/time"
}
least() { sort -g | head -1; }
# PSNR (average over planes and frames) of $1 against $2, both in pixel format $3.
psnr() {
  ffmpeg -v info -nostats -i "$1" -i "$2" \
    -lavfi "[0:v]format=$3[d];[1:v]format=$3[r];[d][r]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p'
}

# The tool's lossless result: the reference for its lossy files.
"$batch" --quiet --markers markers --output "$out/reference.mkv" "$input" 2>/dev/null

# name extension ffmpeg-codec pixel-format [extra ffmpeg options]: a case with
# options is a second ffmpeg reference for the tool's run of the case before.
cases=("H.264 .mp4 libx264 yuv420p" "Motion-JPEG .avi mjpeg yuvj420p" "FFV1 .mkv ffv1 bgr0" "FFV1 .mkv ffv1 bgr0 -pix_fmt bgr0")
declare -A tool=() ff=()
# The tool and ffmpeg take turns at going first: on this virtual machine the
# second of two runs that take the same memory finds it ready, and the first
# pays up to 1.5 s of system time for x264's huge pages.
for ((r = 0; r < rounds; r++)); do
  tool[none]+="$(timed "$batch" --quiet --markers markers "$input") "
  for i in "${!cases[@]}"; do
    read -r name ext codec pix extra <<<"${cases[$i]}"
    if ((r % 2)); then
      ff[$i]+="$(timed ffmpeg -v error -y -i "$input" -c:v "$codec" $extra "$out/ff$i$ext") "
    fi
    if [ -z "$extra" ]; then
      tool[$i]+="$(timed "$batch" --quiet --markers markers --output "$out/tool$ext" "$input") "
    fi
    if ((r % 2 == 0)); then
      ff[$i]+="$(timed ffmpeg -v error -y -i "$input" -c:v "$codec" $extra "$out/ff$i$ext") "
    fi
  done
done

# Best of the rounds, of the wall time (field 1) or the processor time (field 2).
best() { tr ' ' '\n' <<<"$1" | grep . | cut -d, -f"$2" | least; }
# The same content through ffmpeg: the tool's own lossless result, so that the
# encoders alone are compared (the tool's pictures went through BGR and carry
# the painted replacements).
for i in 0 1; do
  read -r name ext codec pix extra <<<"${cases[$i]}"
  ffmpeg -v error -y -i "$out/reference.mkv" -c:v "$codec" -pix_fmt "$pix" "$out/same$ext"
  echo "$name on the tool's own lossless result: ffmpeg $(psnr "$out/same$ext" "$out/reference.mkv" "$pix") dB," \
    "$(stat -c %s "$out/same$ext") bytes; the tool $(psnr "$out/tool$ext" "$out/reference.mkv" "$pix") dB, $(stat -c %s "$out/tool$ext") bytes"
done
echo "$size, $frames frames, best of $rounds rounds (alternating); the tool without output: $(best "${tool[none]}" 1) s, $(best "${tool[none]}" 2) processor-s"
echo "| output | tool, s | ffmpeg, s | time ratio | processor-s ratio | tool PSNR, dB | ffmpeg PSNR, dB | tool size, MB | ffmpeg size, MB | size ratio |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for i in "${!cases[@]}"; do
  read -r name ext codec pix extra <<<"${cases[$i]}"
  if [ -n "$extra" ]; then
    j=$((i - 1))
    label="$name $ext (ffmpeg $extra)"
  else
    j=$i
    label="$name $ext"
  fi
  ts=$(best "${tool[$j]}" 1)
  fs=$(best "${ff[$i]}" 1)
  tc=$(best "${tool[$j]}" 2)
  fc=$(best "${ff[$i]}" 2)
  if [ "$codec" = ffv1 ]; then
    tp="lossless"
    fp="lossless"
  else
    tp=$(psnr "$out/tool$ext" "$out/reference.mkv" "$pix")
    fp=$(psnr "$out/ff$i$ext" "$input" "$pix")
  fi
  tb=$(stat -c %s "$out/tool$ext")
  fb=$(stat -c %s "$out/ff$i$ext")
  awk -v l="$label" -v ts="$ts" -v fs="$fs" -v tc="$tc" -v fc="$fc" -v tp="$tp" -v fp="$fp" -v tb="$tb" -v fb="$fb" 'BEGIN {
    printf "| %s | %.2f | %.2f | %.2f | %.2f | %s | %s | %.2f | %.2f | %.3f |\n", l, ts, fs, ts / fs, tc / fc, tp, fp, tb / 1e6, fb / 1e6, tb / fb }'
done
