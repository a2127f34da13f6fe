#!/usr/bin/env bash
# Runs a command with an X display: as it is when DISPLAY is set, otherwise
# under a virtual one (Xvfb, the size of the 1080 x 1920 phone the game is for;
# -noreset, so a window opened just as another program closes its own still
# finds the display).
#   scripts/with-display.sh ctest --preset release -R '^Gl'
set -euo pipefail

if [[ $# -eq 0 ]]; then
  echo "usage: $0 COMMAND [ARG...]" >&2
  exit 2
fi
if [[ -n "${DISPLAY:-}" ]]; then
  exec "$@"
fi
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "error: no DISPLAY and no xvfb-run (apt-get install xvfb xauth)" >&2
  exit 1
fi
exec xvfb-run -a -s "-screen 0 1080x1920x24 -noreset" "$@"
