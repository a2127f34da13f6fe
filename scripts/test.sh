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

# The web build: its dependencies once (cached in build/web-deps), the game and the unit
# tests that need no browser, under node. The release suite's web_tests play it in Chromium.
echo "=== web: build"
scripts/web-deps.sh build
cmake --preset web >/dev/null
NODE_PATH=/usr/share/nodejs cmake --build --preset web
echo "=== web: test"
ctest --preset web -j "$jobs"

for preset in release asan; do
  echo "=== $preset: build"
  scripts/build.sh "$preset"
  echo "=== $preset: test"
  ctest --preset "$preset" -j "$jobs"
done

echo "=== fuzz"
scripts/fuzz.sh
