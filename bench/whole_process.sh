#!/usr/bin/env bash
# Whole processes on a real video, side by side in one run: decoding alone,
# the batch tool (default and adaptive, each also with --steady) and OpenCV's
# ArUco detector, classic and ArUco 3, each over its twin of three moving
# markers on a photograph.
# Prints per-frame time beyond decoding, the ratio to the faster ArUco, and
# page faults per frame. Needs /usr/bin/time and opencv-doc's photographs
# (scripts/install-deps). Usage: bench/whole_process.sh [build] [frames] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
frames=${2:-300}
rounds=${3:-3}
cmake --build "$build" -j2 --target ostrevim-batch ostrevim-whole >/dev/null
whole="$build/bench/ostrevim-whole"
batch="$build/tools/batch/ostrevim-batch"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# One timed run: prints "seconds minor-faults".
timed() {
  /usr/bin/time -f '%e %R' -o "$out/time" "$@" >/dev/null 2>"$out/err" || { cat "$out/err" >&2; exit 1; }
  cat "$out/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for size in 1280x720 1920x1080; do
  videos="$build/bench-videos/$size-$frames"
  if [ ! -f "$videos/aruco.avi" ]; then
    mkdir -p "$videos"
    "$whole" render "$size" "$frames" "$videos"
  fi
  methods=(decode default adaptive steady adaptive-steady aruco aruco3)
  declare -A secs=() faults=()
  for ((r = 0; r < rounds; r++)); do
    for m in "${methods[@]}"; do
      case $m in
        decode) line=$(timed "$whole" decode "$videos/ours.avi") ;;
        default) line=$(timed "$batch" --quiet --markers markers "$videos/ours.avi") ;;
        adaptive) line=$(timed "$batch" --quiet --adaptive --markers markers "$videos/ours.avi") ;;
        steady) line=$(timed "$batch" --quiet --steady --markers markers "$videos/ours.avi") ;;
        adaptive-steady) line=$(timed "$batch" --quiet --adaptive --steady --markers markers "$videos/ours.avi") ;;
        aruco) line=$(timed "$whole" aruco "$videos/aruco.avi") ;;
        aruco3) line=$(timed "$whole" aruco --aruco3 "$videos/aruco.avi") ;;
      esac
      secs[$m]+="${line% *} "
      faults[$m]+="${line#* } "
    done
  done
  declare -A ms=() pf=()
  for m in "${methods[@]}"; do
    s=$(tr ' ' '\n' <<<"${secs[$m]}" | grep . | median)
    f=$(tr ' ' '\n' <<<"${faults[$m]}" | grep . | median)
    ms[$m]=$(awk -v s="$s" -v n="$frames" 'BEGIN { printf "%.2f", 1000 * s / n }')
    pf[$m]=$(awk -v f="$f" -v n="$frames" 'BEGIN { printf "%.0f", f / n }')
  done
  beyond() { awk -v a="${ms[$1]}" -v d="${ms[decode]}" 'BEGIN { printf "%.2f", a - d }'; }
  best=$(awk -v a="$(beyond aruco)" -v b="$(beyond aruco3)" 'BEGIN { print (a < b) ? a : b }')
  echo "$size, $frames frames, median of $rounds rounds: ms per frame beyond decoding (ratio to the faster ArUco), page faults per frame"
  echo "| method | ms/frame beyond decode | ratio | page faults/frame |"
  echo "|---|---|---|---|"
  echo "| decode only | ${ms[decode]} (whole) | | ${pf[decode]} |"
  for m in default adaptive steady adaptive-steady aruco aruco3; do
    b=$(beyond "$m")
    echo "| $m | $b | $(awk -v b="$b" -v best="$best" 'BEGIN { printf "%.2f", b / best }') | ${pf[$m]} |"
  done
  echo
  unset secs faults ms pf
done
