#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each of them for SECONDS (default 60), side by side, from seed corpora made of the
# test fixtures. A finding is left as crash-*/timeout-* in build-fuzz/findings/ and fails the run.
# Usage: tests/fuzz/run_fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-60}"
build=build-fuzz

CXX=clang++ CC=clang cmake -S . -B "$build" -DKELVORAN_FUZZ=ON -DKELVORAN_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

# The targets' scratch directories, emptied at each run.
export TMPDIR="$PWD/$build/tmp"
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"

corpus="$build/corpus"
findings="$build/findings"
mkdir -p "$findings"
python3 tests/fuzz/make_seeds.py "$corpus" "$build/INSTDATA.FMI"

status=0
pids=()
targets=()
for target in "$build"/tests/fuzz/*_fuzz; do
  name="$(basename "$target")"
  mkdir -p "$corpus/$name"
  "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$name-" "$corpus/$name" >"$findings/$name.log" 2>&1 &
  pids+=($!)
  targets+=("$name")
done
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    runs="$(grep -o 'stat::number_of_executed_units: [0-9]*' "$findings/${targets[$i]}.log" | tail -1)"
    echo "${targets[$i]}: no finding (${runs#stat::number_of_executed_units: } runs)"
  else
    echo "${targets[$i]}: FINDING, see $findings/${targets[$i]}.log" >&2
    tail -30 "$findings/${targets[$i]}.log" >&2
    status=1
  fi
done
exit "$status"
