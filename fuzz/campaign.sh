#!/usr/bin/env bash
# Runs a fuzz campaign per target and prints its figures: inputs run, inputs a second (of the wall clock, and of the
# processor time the target had, which does not depend on what else the machine runs), coverage (edges) and
# features at the end. Build the targets first:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTB_FUZZ=ON -DTB_TESTS=OFF -DTB_BENCH=OFF
#   cmake --build build-fuzz --target fuzz_document ...
# Usage: fuzz/campaign.sh SECONDS TARGET...   (the corpus grows in build-fuzz/campaign/TARGET, seeded from
# fuzz/corpus/TARGET; crashes land in build-fuzz/campaign/TARGET-crashes)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=$1
shift
for target in "$@"; do
  bin=$root/build-fuzz/fuzz/$target
  [ -x "$bin" ] || { echo "$target: not built" >&2; continue; }
  work=$root/build-fuzz/campaign/$target
  mkdir -p "$work" "$work-crashes"
  log=$root/build-fuzz/campaign/$target.log
  QT_QPA_PLATFORM=offscreen /usr/bin/time -o "$log.time" -f '%U %S' nice "$bin" "$work" "$root/fuzz/corpus/$target" \
    -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work-crashes/" >"$log" 2>&1
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  crashes=$(ls "$work-crashes" | wc -l)
  cpu=$(awk '{print $1 + $2}' "$log.time" | tail -1)
  perCpu=$(awk -v r="${runs:-0}" -v c="$cpu" 'BEGIN { printf "%d", c > 0 ? r / c : 0 }')
  printf '%-18s %6ss %10s runs %7s/s (%6s per processor second)  cov %6s  ft %7s  crashes %s\n' "$target" \
    "$seconds" "$runs" "$speed" "$perCpu" "$cov" "$ft" "$crashes"
done
