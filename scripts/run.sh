#!/usr/bin/env bash
# Builds the game and runs it. Arguments are passed on to the skydive executable.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
scripts/build.sh release skydive
exec build/release/game/skydive "$@"
