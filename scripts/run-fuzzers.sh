#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build tree (make fuzz) for the given seconds, a few at a
# time, then prints each target's executions, coverage and crashes. Exits 1 when any crashed.
# Usage: run-fuzzers.sh <build-dir> <seconds> [targets at a time [target names...]]
#
# Each target reads its seeds and regression inputs and grows its own corpus in
# <build-dir>/corpus/<target>, kept from run to run. Its log and the inputs that crashed it
# (crash-*, leak-*, timeout-*, oom-*) are in <build-dir>/fuzz-runs/<target>/; replay one with
#   <build-dir>/fuzz/fuzz_<target> <input>
set -euo pipefail

build=$(cd "$1" && pwd)
seconds=$2
parallel=${3:-4}
shift $(($# < 3 ? $# : 3))
runs="$build/fuzz-runs"
[ -s "$build/fuzz/targets.txt" ] || { echo "run-fuzzers: no targets listed in $build/fuzz"; exit 2; }
# The targets named, or all of them.
targets="$runs/targets.txt"
mkdir -p "$runs"
if [ $# -eq 0 ]; then
  cp "$build/fuzz/targets.txt" "$targets"
else
  : >"$targets"
  for wanted in "$@"; do
    grep "^$wanted|" "$build/fuzz/targets.txt" >>"$targets" || { echo "run-fuzzers: no target $wanted"; exit 2; }
  done
fi

# Inputs larger than this are cut when read: big seeds (real BVH captures of megabytes) still
# lend their structure, and executions stay fast.
max_len=16384
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

run_target() {
  local name=$1 binary=$2 seeds=$3 regressions=$4 flags=$5 environment=$6
  local dir="$runs/$name"
  rm -rf "$dir"
  mkdir -p "$dir/artifacts" "$dir/work" "$build/corpus/$name"
  local inputs=("$build/corpus/$name" "$seeds")
  [ -d "$regressions" ] && inputs+=("$regressions")
  # The fatal-error path waits for a key: standard input is empty. Commands run in a scratch
  # folder of the target's own, where whatever they write stays out of the tree.
  # shellcheck disable=SC2086
  (cd "$dir/work" && env $environment "$binary" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 \
     -max_len=$max_len -print_final_stats=1 -artifact_prefix="$dir/artifacts/" $flags \
     "${inputs[@]}" </dev/null >"$dir/log" 2>&1) || true
}

echo "run-fuzzers: $(wc -l <"$targets") targets, ${seconds} s each, $parallel at a time"
while IFS='|' read -r name binary seeds regressions flags environment; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  echo "run-fuzzers: $name"
  run_target "$name" "$binary" "$seeds" "$regressions" "$flags" "$environment" &
done <"$targets"
wait

crashes=0
printf '\n%-18s %12s %9s %7s %7s %8s %8s\n' target executions exec/s cov ft corpus crashes
while IFS='|' read -r name _; do
  dir="$runs/$name"
  log="$dir/log"
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  features=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  corpus=$(grep -o 'corp: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  found=$(find "$dir/artifacts" -type f | wc -l)
  # A run that ended without its final statistics stopped on something it did not save.
  if [ "$found" -eq 0 ] && [ -z "$executions" ]; then found=1; fi
  crashes=$((crashes + found))
  printf '%-18s %12s %9s %7s %7s %8s %8s\n' "$name" "${executions:-?}" "${speed:-?}" \
    "${coverage:-?}" "${features:-?}" "${corpus:-?}" "$found"
done <"$targets"

if [ "$crashes" -ne 0 ]; then
  echo
  while IFS='|' read -r name _; do
    dir="$runs/$name"
    for input in "$dir"/artifacts/*; do
      [ -e "$input" ] || continue
      echo "$name: $input"
    done
    if find "$dir/artifacts" -type f | grep -q . || ! grep -q '^stat::number_of_executed_units' "$dir/log"; then
      grep -m3 -E 'ERROR:|runtime error|FUZZ CHECK FAILED|SUMMARY' "$dir/log" | sed "s|^|  |" || true
    fi
  done <"$targets"
fi
echo
echo "run-fuzzers: $crashes crashes"
[ "$crashes" -eq 0 ]
