#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
#  1. the full build (Qt programs, core, GUI and end-to-end tests);
#  2. the core alone without Qt, under AddressSanitizer and UBSan;
#  3. the libFuzzer targets for a bounded time over their committed corpora;
#  4. the Debian package, made from the full build and checked.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKORVEL_WITH_QT=OFF -DKORVEL_BENCH=OFF \
  -DKORVEL_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_WITH_QT=OFF \
  -DKORVEL_TESTS=OFF -DKORVEL_BENCH=OFF -DKORVEL_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs"

fuzz_seconds=${KORVEL_FUZZ_SECONDS:-30}
for fuzzer in build-fuzz/tests/fuzz/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus="tests/fuzz/corpus/${name%_fuzz}"
  mkdir -p "$corpus"
  scratch=$(mktemp -d)
  echo "== fuzzing $name for ${fuzz_seconds}s"
  # New finds go to a scratch folder; crashes are written beside it and fail the run.
  "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=5 -rss_limit_mb=2048 \
    -artifact_prefix="$scratch/" "$scratch" "$corpus" 2>&1 | tail -n 3
  rm -rf "$scratch"
done

echo "== core tests under AddressSanitizer and UBSan (no Qt)"
ctest --test-dir build-asan --output-on-failure --no-tests=error -j"$jobs"
echo "== full test suite"
ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs"
echo "== Debian package"
./tools/check-package.sh build
