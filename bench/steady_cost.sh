#!/usr/bin/env bash
# Whole-process time of the batch tool, plain, adaptive and steady, beside
# OpenCV's ArUco detector (classic and ArUco 3) over the same video: the demo
# video scaled to 1280x720 and 1920x1080 (Motion-JPEG), every process run in
# turn, rounds times (default 3), the median of each. Run from anywhere after
# configuring the build folder (default build/); builds what it needs.
#   bench/steady_cost.sh [BUILD [ROUNDS [kept]]]
# With "kept", every process (ArUco's too) runs with glibc keeping freed
# memory instead of giving it back (MALLOC_MMAP_THRESHOLD_,
# MALLOC_TRIM_THRESHOLD_): per-frame pictures then come back without fresh
# page faults, which otherwise weigh more than the work on a virtual machine.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-3}
if [ "${3:-}" = kept ]; then
  export MALLOC_MMAP_THRESHOLD_=33554432 MALLOC_TRIM_THRESHOLD_=1073741824
fi
cmake --build "$build" -j2 --target demo_video ostrevim-batch ostrevim-aruco-video >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() {  # the wall time of a command, its output discarded
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

batch="$build/tools/batch/ostrevim-batch"
aruco="$build/bench/ostrevim-aruco-video"
methods=(aruco aruco3 default adaptive steady adaptive-steady)
run() {  # method video
  case $1 in
    aruco) seconds "$aruco" "$2" ;;
    aruco3) seconds "$aruco" --aruco3 "$2" ;;
    default) seconds "$batch" --quiet --markers markers --detections "$work/det.jsonl" "$2" ;;
    adaptive) seconds "$batch" --quiet --adaptive --markers markers --detections "$work/det.jsonl" "$2" ;;
    steady) seconds "$batch" --quiet --steady --markers markers --detections "$work/det.jsonl" "$2" ;;
    adaptive-steady) seconds "$batch" --quiet --adaptive --steady --markers markers --detections "$work/det.jsonl" "$2" ;;
  esac
}

echo "| size | method | seconds (300 frames) | time / faster ArUco |"
echo "|---|---|---|---|"
for size in 1280x720 1920x1080; do
  video="$work/demo_$size.avi"
  ffmpeg -loglevel error -i "$build/demo.avi" -vf "scale=${size/x/:}" -c:v mjpeg -q:v 3 "$video"
  for round in $(seq "$rounds"); do
    for m in "${methods[@]}"; do
      echo "$m $(run "$m" "$video")" >> "$work/times_$size"
    done
  done
  for m in "${methods[@]}"; do
    echo "$m $(awk -v m="$m" '$1 == m { print $2 }' "$work/times_$size" | median)"
  done > "$work/median_$size"
  reference=$(awk '$1 == "aruco" || $1 == "aruco3" { print $2 }' "$work/median_$size" | sort -n | head -1)
  awk -v s="$size" -v r="$reference" '{ printf "| %s | %s | %.2f | %.2f |\n", s, $1, $2, $2 / r }' "$work/median_$size"
done
