#!/bin/sh
# Builds the benchmarks in Release mode and runs them all:
#   bench/run.sh [extra Google Benchmark options]
# TRAMELA_BENCH_ROWS (default 1000000) and TRAMELA_BENCH_DIR (default
# <build>/bench-data) choose the size and place of the benchmark table.
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
build=${TRAMELA_BENCH_BUILD:-$src/build-bench}
cmake -S "$src" -B "$build" -G Ninja -DTRAMELA_BENCH=ON -DTRAMELA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target benchmarks
# Only the programs: the build also leaves folders named bench_*_autogen.
for program in "$build"/bench/bench_*; do
  if [ -f "$program" ] && [ -x "$program" ]; then
    "$program" "$@"
  fi
done
