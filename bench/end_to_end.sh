#!/usr/bin/env bash
# Frames per second of the batch tool on the demo video, beside decoding the
# same file alone. Run from anywhere after configuring the build folder
# (default build/); builds what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" -j2 --target demo_video ostrevim-batch ostrevim-bench >/dev/null
video="$build/demo.avi"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

OSTREVIM_BENCH_VIDEO="$video" "$build/bench/ostrevim-bench" --benchmark_filter='^Video.Decode' \
  --benchmark_min_time=1 | awk '/^Video.Decode/ { print "decode only: " $NF }'

start=$(date +%s.%N)
"$build/tools/batch/ostrevim-batch" --quiet --markers markers --detections "$work/det.jsonl" "$video"
end=$(date +%s.%N)
frames=$(wc -l < "$work/det.jsonl")
awk -v n="$frames" -v a="$start" -v b="$end" 'BEGIN { printf "batch tool:  %.1f/s (%d frames in %.2f s)\n", n / (b - a), n, b - a }'
