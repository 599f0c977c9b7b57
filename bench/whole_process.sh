#!/usr/bin/env bash
# Whole processes on real videos, side by side in one run: decoding alone, the
# batch tool (default and adaptive, each also with --steady) and the peers:
# OpenCV's ArUco detector, classic and ArUco 3, and ArUco Nano when
# ../shared/peers/aruco_nano is there (built into the build tree, never into
# the project), each over its twin of the same markers at the same poses.
# Two videos per size: three markers drifting over a photograph, and the
# hand-held sequence, where markers are lost and the steady mode follows them
# by flow.
# Prints per-frame time beyond decoding, the ratio to the fastest peer, and
# page faults per frame (start-up included), each the best of the rounds; the
# cases alternate within each round. Needs /usr/bin/time and opencv-doc's photographs
# (scripts/install-deps).
# Usage: bench/whole_process.sh [build] [frames] [rounds] [videos] [sizes]
#   videos: drift,hand-held (default both); sizes: 1280x720,1920x1080
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
frames=${2:-300}
rounds=${3:-3}
IFS=, read -r -a kinds <<<"${4:-drift,hand-held}"
IFS=, read -r -a sizes <<<"${5:-1280x720,1920x1080}"
cmake --build "$build" -j2 --target ostrevim-batch ostrevim-whole >/dev/null
whole="$build/bench/ostrevim-whole"
batch="$build/tools/batch/ostrevim-batch"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

peers=(aruco aruco3)
nano_dir=${OSTREVIM_PEERS:-../shared/peers}/aruco_nano
nano="$build/peers/nano_video"
if [ -f "$nano_dir/nano_video.cpp" ]; then
  if [ ! -x "$nano" ] || [ "$nano_dir/nano_video.cpp" -nt "$nano" ] || [ "$nano_dir/aruco_nano.h" -nt "$nano" ]; then
    mkdir -p "$build/peers"
    # The build line from nano_video.cpp's first lines.
    g++ -O3 -march=native -std=c++17 "$nano_dir/nano_video.cpp" -o "$nano" $(pkg-config --cflags --libs opencv4)
  fi
  peers+=(nano)
else
  echo "ArUco Nano not found in $nano_dir: compared with OpenCV's ArUco only"
fi

# One timed run: prints "seconds minor-faults".
timed() {
  /usr/bin/time -f '%e %R' -o "$out/time" "$@" >/dev/null 2>"$out/err" || { cat "$out/err" >&2; exit 1; }
  cat "$out/time"
}

best() { sort -g | head -n 1; }

for kind in "${kinds[@]}"; do
  case $kind in
    drift) render=render ;;
    hand-held) render=render-hand-held ;;
    *) echo "unknown video $kind (drift, hand-held)" >&2; exit 2 ;;
  esac
  for size in "${sizes[@]}"; do
    videos="$build/bench-videos/$kind-$size-$frames"
    if [ ! -f "$videos/aruco.avi" ]; then
      mkdir -p "$videos"
      "$whole" "$render" "$size" "$frames" "$videos"
    fi
    methods=(decode default adaptive steady adaptive-steady "${peers[@]}")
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
          nano) line=$(timed "$nano" "$videos/aruco.avi") ;;
        esac
        secs[$m]+="${line% *} "
        faults[$m]+="${line#* } "
      done
    done
    declare -A ms=() pf=()
    for m in "${methods[@]}"; do
      s=$(tr ' ' '\n' <<<"${secs[$m]}" | grep . | best)
      f=$(tr ' ' '\n' <<<"${faults[$m]}" | grep . | best)
      ms[$m]=$(awk -v s="$s" -v n="$frames" 'BEGIN { printf "%.2f", 1000 * s / n }')
      pf[$m]=$(awk -v f="$f" -v n="$frames" 'BEGIN { printf "%.0f", f / n }')
    done
    beyond() { awk -v a="${ms[$1]}" -v d="${ms[decode]}" 'BEGIN { printf "%.2f", a - d }'; }
    fastest=
    for p in "${peers[@]}"; do
      fastest=$(awk -v a="$(beyond "$p")" -v b="$fastest" 'BEGIN { print (b == "" || a < b) ? a : b }')
    done
    echo "$kind, $size, $frames frames, best of $rounds rounds: ms per frame beyond decoding (ratio to the fastest peer), page faults per frame"
    echo "| method | ms/frame beyond decode | ratio | page faults/frame |"
    echo "|---|---|---|---|"
    echo "| decode only | ${ms[decode]} (whole) | | ${pf[decode]} |"
    for m in "${methods[@]:1}"; do
      b=$(beyond "$m")
      echo "| $m | $b | $(awk -v b="$b" -v f="$fastest" 'BEGIN { printf "%.2f", b / f }') | ${pf[$m]} |"
    done
    echo
    unset secs faults ms pf
  done
done
