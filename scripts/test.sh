#!/usr/bin/env bash
# Builds and runs every test: once normally, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, then every fuzz target for a bounded time
# (scripts/fuzz.sh). Any failure, sanitizer report or fuzz finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

# The sanitizer options (and the leak suppressions for Mesa, LLVM, X11 and D-Bus, which keep
# memory for the life of the process in the window tests) come with the asan test preset.
jobs=$(nproc)

echo "=== format"
scripts/check-format.sh

echo "=== includes"
scripts/check-includes.sh

echo "=== routines"
scripts/check-routines.sh

for preset in release asan; do
  echo "=== $preset: build"
  scripts/build.sh "$preset"
  echo "=== $preset: test"
  ctest --preset "$preset" -j "$jobs"
done

echo "=== fuzz"
scripts/fuzz.sh
