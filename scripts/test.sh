#!/usr/bin/env bash
# Builds and runs every test: once normally, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, then every fuzz target for a bounded time
# (scripts/fuzz.sh). Any failure, sanitizer report or fuzz finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Mesa, LLVM, X11 and D-Bus keep memory for the life of the process in the window tests.
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
jobs=$(nproc)

echo "=== format"
scripts/check-format.sh

for preset in release asan; do
  echo "=== $preset: build"
  scripts/build.sh "$preset"
  echo "=== $preset: test"
  ctest --preset "$preset" -j "$jobs"
done

echo "=== fuzz"
scripts/fuzz.sh
